// The words of the record enumerations, in both directions, with their fallbacks.
#include <zodedado/g_action.h>
#include <zodedado/g_content.h>
#include <zodedado/g_object.h>

#include <gtest/gtest.h>

namespace {

struct WordCase {
    int value;
    const char* word;
};

TEST(TypeNames, ActionTypes)
{
    const WordCase cases[] = {{1, "Goto"}, {2, "URI"}, {3, "Sound"}, {4, "Movie"}, {5, "GotoA"}};
    for (const WordCase& c : cases) {
        G_Action::ActionType type = static_cast<G_Action::ActionType>(c.value);
        EXPECT_EQ(ActionTypeToString(type), CCA_String(c.word));
        EXPECT_EQ(ActionTypeFromString(c.word), type);
    }
    for (int outside : {0, 6, -1, 100}) {
        G_Action::ActionType type = static_cast<G_Action::ActionType>(outside);
        EXPECT_EQ(ActionTypeToString(type), CCA_String("Goto")) << outside;
    }
    for (const char* word : {"Link", "", "goto", "GOTO", "Goto ", "URI\n"})
        EXPECT_EQ(ActionTypeFromString(word), G_Action::Goto) << word;
}

TEST(TypeNames, AnnotTypes)
{
    const WordCase cases[] = {{0, "Unknown"}, {1, "Link"},       {2, "Path"},     {4, "Highlight"},
                              {8, "Stamp"},   {16, "Watermark"}, {32, "PreSeal"}, {64, "Seal"}};
    for (const WordCase& c : cases) {
        EXPECT_EQ(AnnotTypeToString(static_cast<G_AnnotType>(c.value)), CCA_String(c.word));
        EXPECT_EQ(AnnotTypeFromString(c.word), c.value);
    }
    // Combinations of bits and other values are outside the table.
    for (int outside : {3, 5, 128, -1, 127})
        EXPECT_EQ(AnnotTypeToString(static_cast<G_AnnotType>(outside)), CCA_String("Unknown")) << outside;
    for (const char* word : {"link", "", "Goto", "Link|Path"})
        EXPECT_EQ(AnnotTypeFromString(word), G_AnnotUnknown) << word;
}

TEST(TypeNames, PageObjTypes)
{
    const WordCase cases[] = {{0, "Unknown"}, {1, "Image"},      {2, "Path"}, {4, "Text"},
                              {8, "Video"},   {16, "Composite"}, {32, "SVG"}};
    for (const WordCase& c : cases) {
        EXPECT_EQ(PageObjTypeToString(static_cast<G_PageObjType>(c.value)), CCA_String(c.word));
        EXPECT_EQ(PageObjTypeFromString(c.word), c.value);
    }
    for (int outside : {64, 3, -1})
        EXPECT_EQ(PageObjTypeToString(static_cast<G_PageObjType>(outside)), CCA_String("Unknown")) << outside;
    EXPECT_EQ(PageObjTypeFromString(""), G_PageObjUnknown);
    EXPECT_EQ(PageObjTypeFromString("svg"), G_PageObjUnknown);
}

// The conversions that are not exported are seen through the records that use them.
TEST(TypeNames, EventWordsThroughActions)
{
    const WordCase cases[] = {{1, "DO"}, {2, "PO"}, {3, "CLICK"}};
    for (const WordCase& c : cases) {
        G_ActionURI action;
        action.eventType = static_cast<G_Action::EventType>(c.value);
        EXPECT_EQ(action.ToJson()->GetString("EventType"), CCA_String(c.word));
        G_ActionURI read;
        read.eventType = G_Action::CLICK;
        read.FromString((std::string("{\"EventType\":\"") + c.word + "\"}").c_str());
        EXPECT_EQ(read.eventType, c.value);
    }
    G_ActionURI outside;
    outside.eventType = static_cast<G_Action::EventType>(9);
    EXPECT_EQ(outside.ToJson()->GetString("EventType"), CCA_String("DO"));
    G_ActionURI unknown;
    unknown.eventType = G_Action::PO;
    unknown.FromString("{\"EventType\":\"click\"}");
    EXPECT_EQ(unknown.eventType, G_Action::DO);
}

TEST(TypeNames, DestWordsThroughDestinations)
{
    const WordCase cases[] = {{0, "XYZ"}, {1, "Fit"}, {2, "FitH"}, {3, "FitV"}, {4, "FitR"}};
    for (const WordCase& c : cases) {
        G_Dest dest;
        dest.type = static_cast<G_Dest::DestType>(c.value);
        EXPECT_EQ(dest.ToJson()->GetString("DestType"), CCA_String(c.word));
        G_Dest read;
        read.type = G_Dest::FitR;
        read.FromString((std::string("{\"DestType\":\"") + c.word + "\"}").c_str());
        EXPECT_EQ(read.type, c.value);
    }
    G_Dest outside;
    outside.type = static_cast<G_Dest::DestType>(7);
    EXPECT_EQ(outside.ToJson()->GetString("DestType"), CCA_String("XYZ"));
    G_Dest unknown;
    unknown.type = G_Dest::Fit;
    unknown.FromString("{\"DestType\":\"Fitt\"}");
    EXPECT_EQ(unknown.type, G_Dest::XYZ);
}

TEST(TypeNames, MediaWordsThroughMultimedia)
{
    const WordCase cases[] = {{1, "Image"}, {2, "Audio"}, {3, "Video"}};
    for (const WordCase& c : cases) {
        G_MultiMediaInfo info;
        info.type = static_cast<G_MultiMediaInfo::MediaType>(c.value);
        EXPECT_EQ(info.ToJson()->GetString("Type"), CCA_String(c.word));
        G_MultiMediaInfo read;
        read.FromString((std::string("{\"Type\":\"") + c.word + "\"}").c_str());
        EXPECT_EQ(read.type, c.value);
    }
    G_MultiMediaInfo outside;
    outside.type = static_cast<G_MultiMediaInfo::MediaType>(0);
    EXPECT_EQ(outside.ToJson()->GetString("Type"), CCA_String("Image"));
    G_MultiMediaInfo unknown;
    unknown.type = G_MultiMediaInfo::Video;
    unknown.FromString("{\"Type\":\"Sound\"}");
    EXPECT_EQ(unknown.type, G_MultiMediaInfo::Image);
}

TEST(TypeNames, MovieOperatorWordsThroughMovies)
{
    const WordCase cases[] = {{0, "Play"}, {1, "Stop"}, {2, "Pause"}, {3, "Resume"}};
    for (const WordCase& c : cases) {
        G_ActionMovie movie;
        movie.op = static_cast<G_ActionMovie::Operator>(c.value);
        EXPECT_EQ(movie.ToJson()->GetString("Operator"), CCA_String(c.word));
        G_ActionMovie read;
        read.op = G_ActionMovie::Pause;
        read.FromString((std::string("{\"Operator\":\"") + c.word + "\"}").c_str());
        EXPECT_EQ(read.op, c.value);
    }
    G_ActionMovie outside;
    outside.op = static_cast<G_ActionMovie::Operator>(4);
    EXPECT_EQ(outside.ToJson()->GetString("Operator"), CCA_String("Play"));
    G_ActionMovie unknown;
    unknown.op = G_ActionMovie::Resume;
    unknown.FromString("{\"Operator\":\"STOP\"}");
    EXPECT_EQ(unknown.op, G_ActionMovie::Play);
}

}  // namespace
