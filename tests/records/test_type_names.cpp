// The words of the record enumerations, in both directions, with their fallbacks.
#include <zodedado/g_action.h>
#include <zodedado/g_content.h>
#include <zodedado/g_object.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of a word table: an enumeration value as a plain int, and the exact word expected for
// it.
struct WordCase {
    int value;
    const char* word;
};

// Values 1 to 5 map both ways, and Goto is the fallback in both directions.
TEST(TypeNames, ActionTypes) {
    const WordCase cases[] = {{1, "Goto"}, {2, "URI"}, {3, "Sound"}, {4, "Movie"}, {5, "GotoA"}};
    for (const WordCase& c : cases) {
        G_Action::ActionType type = static_cast<G_Action::ActionType>(c.value);
        EXPECT_EQ(ActionTypeToString(type), CCA_String(c.word));
        EXPECT_EQ(ActionTypeFromString(c.word), type);
    }
    // 0, 6, -1 and 100 are outside the table and each one writes "Goto".
    for (int outside : {0, 6, -1, 100}) {
        G_Action::ActionType type = static_cast<G_Action::ActionType>(outside);
        EXPECT_EQ(ActionTypeToString(type), CCA_String("Goto")) << outside;
    }
    // Reading matches words exactly: a different case, a trailing space or newline, or an empty
    // word reads as Goto, just as an unknown word does.
    for (const char* word : {"Link", "", "goto", "GOTO", "Goto ", "URI\n"})
        EXPECT_EQ(ActionTypeFromString(word), G_Action::Goto) << word;
}

// The annotation values are single bits, with 0 as Unknown.
TEST(TypeNames, AnnotTypes) {
    const WordCase cases[] = {{0, "Unknown"}, {1, "Link"},       {2, "Path"},     {4, "Highlight"},
                              {8, "Stamp"},   {16, "Watermark"}, {32, "PreSeal"}, {64, "Seal"}};
    for (const WordCase& c : cases) {
        EXPECT_EQ(AnnotTypeToString(static_cast<G_AnnotType>(c.value)), CCA_String(c.word));
        EXPECT_EQ(AnnotTypeFromString(c.word), c.value);
    }
    // Combinations of bits and other values are outside the table.
    for (int outside : {3, 5, 128, -1, 127})
        EXPECT_EQ(AnnotTypeToString(static_cast<G_AnnotType>(outside)), CCA_String("Unknown")) << outside;
    // Lower case, a word from another table and a bit combination written out all read as Unknown.
    for (const char* word : {"link", "", "Goto", "Link|Path"})
        EXPECT_EQ(AnnotTypeFromString(word), G_AnnotUnknown) << word;
}

// As with annotations, single-bit values map both ways, and Unknown is the fallback.
TEST(TypeNames, PageObjTypes) {
    const WordCase cases[] = {{0, "Unknown"}, {1, "Image"},      {2, "Path"}, {4, "Text"},
                              {8, "Video"},   {16, "Composite"}, {32, "SVG"}};
    for (const WordCase& c : cases) {
        EXPECT_EQ(PageObjTypeToString(static_cast<G_PageObjType>(c.value)), CCA_String(c.word));
        EXPECT_EQ(PageObjTypeFromString(c.word), c.value);
    }
    // 64 lies one bit past the table, and 3 combines Image and Path; neither has a word.
    for (int outside : {64, 3, -1})
        EXPECT_EQ(PageObjTypeToString(static_cast<G_PageObjType>(outside)), CCA_String("Unknown")) << outside;
    EXPECT_EQ(PageObjTypeFromString(""), G_PageObjUnknown);
    EXPECT_EQ(PageObjTypeFromString("svg"), G_PageObjUnknown);
}

// The conversions that are not exported are seen through the records that use them: each word is
// written from its value and read back from JSON holding it; a value outside the table writes the
// fallback word and an unknown word reads as the fallback value.
template <typename Record, typename Owner, typename Enum>
void ExpectWordsThrough(Enum Owner::*field, const char* key, const std::vector<WordCase>& cases, int outside,
                        const char* unknownWord) {
    // The first case of each table is taken as the fallback in both directions, so each caller
    // must list its fallback first.
    const WordCase& fallback = cases.front();
    for (size_t i = 0; i < cases.size(); ++i) {
        const WordCase& c = cases[i];
        Record record;
        record.*field = static_cast<Enum>(c.value);
        EXPECT_EQ(record.ToJson()->GetString(key), CCA_String(c.word));
        Record read;
        // The field is set to the next case's value before reading, so a read that leaves the
        // field untouched fails. With three cases and i = 2, (2 + 1) % 3 picks case 0.
        read.*field = static_cast<Enum>(cases[(i + 1) % cases.size()].value);  // another value before reading
        read.FromString((std::string("{\"") + key + "\":\"" + c.word + "\"}").c_str());
        EXPECT_EQ(read.*field, c.value) << c.word;
    }
    Record outsideRecord;
    outsideRecord.*field = static_cast<Enum>(outside);
    EXPECT_EQ(outsideRecord.ToJson()->GetString(key), CCA_String(fallback.word));
    Record unknown;
    // Starting from the last case makes a read of the unknown word change the field to the first
    // case's value.
    unknown.*field = static_cast<Enum>(cases.back().value);
    unknown.FromString((std::string("{\"") + key + "\":\"" + unknownWord + "\"}").c_str());
    EXPECT_EQ(unknown.*field, fallback.value) << unknownWord;
}

TEST(TypeNames, EventWordsThroughActions) {
    // 9 has no word, so it writes "DO". "click" differs from "CLICK" only in case and reads as DO
    // (1).
    ExpectWordsThrough<G_ActionURI>(&G_ActionURI::eventType, "EventType",
                                    {{1, "DO"}, {2, "PO"}, {3, "CLICK"}}, 9, "click");
}

TEST(TypeNames, DestWordsThroughDestinations) {
    ExpectWordsThrough<G_Dest>(&G_Dest::type, "DestType",
                               {{0, "XYZ"}, {1, "Fit"}, {2, "FitH"}, {3, "FitV"}, {4, "FitR"}}, 7, "Fitt");
}

TEST(TypeNames, MediaWordsThroughMultimedia) {
    // Here 0 is the outside value, and the fallback is Image (1).
    ExpectWordsThrough<G_MultiMediaInfo>(&G_MultiMediaInfo::type, "Type",
                                         {{1, "Image"}, {2, "Audio"}, {3, "Video"}}, 0, "Sound");
}

TEST(TypeNames, MovieOperatorWordsThroughMovies) {
    // "STOP" reads as Play (0), so operator words are matched with their case.
    ExpectWordsThrough<G_ActionMovie>(&G_ActionMovie::op, "Operator",
                                      {{0, "Play"}, {1, "Stop"}, {2, "Pause"}, {3, "Resume"}}, 4, "STOP");
}

}  // namespace
