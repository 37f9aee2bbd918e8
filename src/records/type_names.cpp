// The words that record enumerations carry in JSON, and G_Object's text forms.
#include "records/type_names.h"

#include <zodedado/g_action.h>
#include <zodedado/g_content.h>
#include <zodedado/g_object.h>

#include <iterator>

namespace {

// Pairs one enumerator with the word it is written as. Each table below is an array of these and
// is searched front to back.
template <typename E>
struct WordEntry {
    E value;
    const char* word;
};

// Each table lists the words in the order the reader tries them; the first row is also the fallback
// in both directions.
template <typename E, size_t N>
CCA_String WordOf(const WordEntry<E> (&table)[N], E value) {
    // Returns the word of the first row holding value. A value found in no row gets the word of
    // row 0.
    for (const auto& entry : table)
        if (entry.value == value) return CCA_String(entry.word);
    return CCA_String(table[0].word);
}

// Matches text against each word with Compare and returns the first hit. For example, "Launch" is
// in no action row, so it yields Goto.
template <typename E, size_t N>
E ValueOf(const WordEntry<E> (&table)[N], const CCA_String& text) {
    for (const auto& entry : table)
        if (text.Compare(entry.word) == 0) return entry.value;
    return table[0].value;
}

// Row 0 is Goto, so unknown action words read as Goto and NewAction builds a Goto action for them.
const WordEntry<G_Action::ActionType> kActionTypes[] = {
    {G_Action::Goto, "Goto"},   {G_Action::URI, "URI"},     {G_Action::Sound, "Sound"},
    {G_Action::Movie, "Movie"}, {G_Action::GotoA, "GotoA"},
};

// Unknown event words read as DO.
const WordEntry<G_Action::EventType> kEventTypes[] = {
    {G_Action::DO, "DO"},
    {G_Action::PO, "PO"},
    {G_Action::CLICK, "CLICK"},
};

// Unknown destination words read as XYZ.
const WordEntry<G_Dest::DestType> kDestTypes[] = {
    {G_Dest::XYZ, "XYZ"},   {G_Dest::Fit, "Fit"},   {G_Dest::FitH, "FitH"},
    {G_Dest::FitV, "FitV"}, {G_Dest::FitR, "FitR"},
};

// Row 0 is the explicit Unknown type, so an unrecognised word reads back as G_AnnotUnknown rather
// than as a real annotation kind.
const WordEntry<G_AnnotType> kAnnotTypes[] = {
    {G_AnnotUnknown, "Unknown"},     {G_AnnotLink, "Link"},   {G_AnnotPath, "Path"},
    {G_AnnotHighlight, "Highlight"}, {G_AnnotStamp, "Stamp"}, {G_AnnotWatermark, "Watermark"},
    {G_AnnotPreSeal, "PreSeal"},     {G_AnnotSeal, "Seal"},
};

// Follows the same scheme as the annotation table: unknown words and unknown values both meet at
// "Unknown".
const WordEntry<G_PageObjType> kPageObjTypes[] = {
    {G_PageObjUnknown, "Unknown"}, {G_PageObjImage, "Image"}, {G_PageObjPath, "Path"},
    {G_PageObjText, "Text"},       {G_PageObjVideo, "Video"}, {G_PageObjComposite, "Composite"},
    {G_PageObjSVG, "SVG"},
};

// Unknown media words read as Image.
const WordEntry<G_MultiMediaInfo::MediaType> kMediaTypes[] = {
    {G_MultiMediaInfo::Image, "Image"},
    {G_MultiMediaInfo::Audio, "Audio"},
    {G_MultiMediaInfo::Video, "Video"},
};

// Unknown movie operators read as Play.
const WordEntry<G_ActionMovie::Operator> kMovieOperators[] = {
    {G_ActionMovie::Play, "Play"},
    {G_ActionMovie::Stop, "Stop"},
    {G_ActionMovie::Pause, "Pause"},
    {G_ActionMovie::Resume, "Resume"},
};

}  // namespace

// Each converter passes its table to WordOf or ValueOf, whose template parameters take the element
// type and the row count from the array itself, so adding a row needs no other change.
CCA_String ActionTypeToString(const G_Action::ActionType& type) { return WordOf(kActionTypes, type); }
G_Action::ActionType ActionTypeFromString(const CCA_String& text) { return ValueOf(kActionTypes, text); }
CCA_String AnnotTypeToString(G_AnnotType type) { return WordOf(kAnnotTypes, type); }
G_AnnotType AnnotTypeFromString(CCA_String text) { return ValueOf(kAnnotTypes, text); }
CCA_String PageObjTypeToString(G_PageObjType type) { return WordOf(kPageObjTypes, type); }
G_PageObjType PageObjTypeFromString(CCA_String text) { return ValueOf(kPageObjTypes, text); }

CCA_String EventTypeToString(const G_Action::EventType& type) { return WordOf(kEventTypes, type); }
G_Action::EventType EventTypeFromString(const CCA_String& text) { return ValueOf(kEventTypes, text); }
CCA_String DestTypeToString(const G_Dest::DestType& type) { return WordOf(kDestTypes, type); }
G_Dest::DestType DestTypeFromString(const CCA_String& text) { return ValueOf(kDestTypes, text); }
CCA_String MediaTypeToString(const G_MultiMediaInfo::MediaType& type) { return WordOf(kMediaTypes, type); }
G_MultiMediaInfo::MediaType MediaTypeFromString(const CCA_String& text) { return ValueOf(kMediaTypes, text); }
CCA_String MovieOperatorToString(const G_ActionMovie::Operator& op) { return WordOf(kMovieOperators, op); }
G_ActionMovie::Operator MovieOperatorFromString(const CCA_String& text) {
    return ValueOf(kMovieOperators, text);
}
