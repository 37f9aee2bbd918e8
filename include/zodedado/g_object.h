// G_Object: the base of every plain record that zodedado exchanges with hosts and plugins, and the
// enumerations whose words appear in the records' JSON.
//
// How records read
// ----------------
// Records are value types. Their fields are public data members named in lower camel case after the
// field they hold (`pageIndex`, `bookmarkName`, `taxInclusiveTotalAmount`); read and write them
// directly. Fields that hold an owned object (a go-to action's or a bookmark's destination) are const
// pointers to an object that lives as long as the record: change the pointee, never the pointer.
// Arrays of owned pointers (an outline item's actions, a custom tag's page object references) own
// every element: append objects made with `new` and let the record delete them.
//
// Every record has a default constructor, copy constructor and copy assignment (deep: no sub-record is
// ever shared between two records). Records are not synchronised: one thread at a time per record.
//
// JSON conventions shared by every record:
// - ToJson writes every member on every call, in a fixed order, even when empty or zero.
// - FromJson with a null pointer does nothing. Otherwise it reads every key it knows, so a missing key
//   resets the field to the read default (0, 0.0, false, empty text), which can differ from the
//   constructor default. Array members are appended to what the record already holds.
// - A member of the wrong JSON type reads as the default of its key's kind (the NQJson rule).
#pragma once

#include <zodedado/zodedado_export.h>

#include <ravuzudez/ravuzudez.h>
#include <zaz20/zaz20.h>

class ZODEDADO_API G_Object {
public:
    G_Object() = default;
    G_Object(const G_Object&) = default;
    G_Object& operator=(const G_Object&) = default;
    virtual ~G_Object();

    // Fills the record from a JSON object; a null pointer leaves the record unchanged.
    virtual void FromJson(NQSharedPtr<const NQJson> json) = 0;
    // A new JSON object holding every member of the record (empty pointer only for G_PathObj).
    virtual NQSharedPtr<NQJson> ToJson() = 0;

    // Replaces out with the JSON text of ToJson().
    void ToString(CCA_String& out);
    CCA_String ToString();
    // Parses text (UTF-8, zero-terminated) and hands it to FromJson. Text that is null or not JSON
    // leaves the record unchanged. Nesting deeper than the JSON parser's limit counts as not JSON.
    void FromString(const char* text);
};

// Annotation kinds: each value is a single bit.
enum G_AnnotType : int {
    G_AnnotUnknown = 0,
    G_AnnotLink = 1,
    G_AnnotPath = 2,
    G_AnnotHighlight = 4,
    G_AnnotStamp = 8,
    G_AnnotWatermark = 16,
    G_AnnotPreSeal = 32,
    G_AnnotSeal = 64,
};

// Page object kinds: each value is a single bit.
enum G_PageObjType : int {
    G_PageObjUnknown = 0,
    G_PageObjImage = 1,
    G_PageObjPath = 2,
    G_PageObjText = 4,
    G_PageObjVideo = 8,
    G_PageObjComposite = 16,
    G_PageObjSVG = 32,
};

// "Link", "Path", ... ; a value outside the table (also a combination of bits) gives "Unknown".
ZODEDADO_API CCA_String AnnotTypeToString(G_AnnotType type);
// Exact, case-sensitive match; an unrecognised word gives G_AnnotUnknown.
ZODEDADO_API G_AnnotType AnnotTypeFromString(CCA_String text);
// "Image", "Path", "Text", "Video", "Composite", "SVG"; anything else gives "Unknown".
ZODEDADO_API CCA_String PageObjTypeToString(G_PageObjType type);
// Exact, case-sensitive match; an unrecognised word gives G_PageObjUnknown.
ZODEDADO_API G_PageObjType PageObjTypeFromString(CCA_String text);

// The action-type words (ActionTypeToString, ActionTypeFromString) are declared in
// <zodedado/g_action.h> beside G_Action, whose nested enumeration they convert.
