// Destinations and actions: JSON round trips, reader defaults, validity, copies.
#include <zodedado/g_action.h>

#include "records/record_test_util.h"

#include <gtest/gtest.h>

namespace {

// Sets every destination field away from both its constructor and reader defaults, so the round
// trip and the reader-default test both see a change. The pageID 4000000000 lies above the signed
// 32-bit maximum of 2147483647, so the text only reads back equal if the value stays unsigned from
// writer to reader. The caller owns the returned object.
G_Dest* FilledDest() {
    auto* dest = new G_Dest();
    dest->type = G_Dest::FitR;
    dest->pageID = 4000000000u;
    dest->pageIndex = 7;
    dest->left = 1.5f;
    dest->right = 2.25f;
    dest->top = -3.0f;
    dest->bottom = 4.0f;
    dest->zoom = 1.25f;
    return dest;
}

// Every action writer emits these two keys before the members of its own class. ActionKeys appends
// the class's own keys, so ActionKeys({"URI", "Base"}) gives EventType, ActionType, URI, Base.
const std::vector<std::string> kActionHead = {"EventType", "ActionType"};

std::vector<std::string> ActionKeys(std::vector<std::string> own) {
    std::vector<std::string> keys = kActionHead;
    keys.insert(keys.end(), own.begin(), own.end());
    return keys;
}

// Each RoundTripCase below becomes one test, named after its name field through RoundTripName.
class ActionRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ActionRoundTrip, WritesAndReadsBack) { ExpectRoundTrip(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Records, ActionRoundTrip,
    testing::Values(
        RoundTripCase{"Dest",
                      [] { return FilledDest(); },
                      [] { return new G_Dest(); },
                      {"DestType", "PageID", "PageIndex", "Left", "Right", "Top", "Bottom", "Zoom"}},
        RoundTripCase{"GotoA",
                      [] {
                          // PO differs from the DO that a fresh action writes, so EventType is
                          // part of the compared text too.
                          auto* a = new G_ActionGotoA();
                          a->eventType = G_Action::PO;
                          a->attachID = 77;
                          a->newWindow = true;
                          return a;
                      },
                      [] { return new G_ActionGotoA(); }, ActionKeys({"AttachID", "NewWindow"})},
        RoundTripCase{"URI",
                      [] {
                          auto* a = new G_ActionURI();
                          a->eventType = G_Action::CLICK;
                          // The quotes, ampersand, question mark and equals signs make the writer
                          // escape the string and the reader unescape it. The round trip fails if
                          // either side changes a character.
                          a->uri = "https://example.org/a?b=c&d=\"e\"";
                          a->base = "https://example.org/";
                          return a;
                      },
                      [] { return new G_ActionURI(); }, ActionKeys({"URI", "Base"})},
        RoundTripCase{"Sound",
                      [] {
                          // Volume 40 differs from both the constructor value 100 and the reader
                          // default 0, so a lost Volume member shows in the text.
                          auto* a = new G_ActionSound();
                          a->resourceID = 12;
                          a->volume = 40;
                          a->repeat = true;
                          a->synchronous = true;
                          return a;
                      },
                      [] { return new G_ActionSound(); },
                      ActionKeys({"ResourceID", "Volume", "Repeat", "Synchronous"})},
        RoundTripCase{"Movie",
                      [] {
                          // Resume differs from Play, which a read from an empty object sets.
                          auto* a = new G_ActionMovie();
                          a->resourceID = 3;
                          a->op = G_ActionMovie::Resume;
                          return a;
                      },
                      [] { return new G_ActionMovie(); }, ActionKeys({"ResourceID", "Operator"})}),
    RoundTripName);

// A fresh action of each kind writes EventType first and ActionType second. Until it is set, the
// event is "DO", and ActionType is the kind string of the action's class.
TEST(Actions, WritersStartWithEventAndKind) {
    struct Case {
        G_Action* action;
        const char* kind;
    } cases[] = {{new G_ActionGoto(), "Goto"},
                 {new G_ActionURI(), "URI"},
                 {new G_ActionSound(), "Sound"},
                 {new G_ActionMovie(), "Movie"},
                 {new G_ActionGotoA(), "GotoA"}};
    for (const Case& c : cases) {
        NQSharedPtr<NQJson> json = c.action->ToJson();
        std::vector<std::string> keys = MemberKeys(json);
        // Stops this case before keys[0] and keys[1] are read from a list shorter than two.
        ASSERT_GE(keys.size(), 2u);
        EXPECT_EQ(keys[0], "EventType");
        EXPECT_EQ(keys[1], "ActionType");
        EXPECT_EQ(json->GetString("EventType"), CCA_String("DO"));
        EXPECT_EQ(json->GetString("ActionType"), CCA_String(c.kind));
        delete c.action;
    }
}

// The writer emits the name under "BookmarkName", while the reader takes it from "Bookmark".
// Reading the written JSON therefore leaves the name empty, while the event and the destination
// still come back.
TEST(Actions, GotoLosesItsBookmarkNameOnARoundTrip) {
    G_ActionGoto source;
    source.eventType = G_Action::CLICK;
    source.bookmarkName = "chapter-1";
    *source.dest = *std::unique_ptr<G_Dest>(FilledDest());
    NQSharedPtr<NQJson> json = source.ToJson();
    EXPECT_EQ(MemberKeys(json), ActionKeys({"Dest", "BookmarkName"}));
    EXPECT_EQ(json->GetString("BookmarkName"), CCA_String("chapter-1"));

    G_ActionGoto read;
    read.FromJson(json);
    // The name is empty because the JSON holds only "BookmarkName", and a missing member reads as
    // an empty name.
    EXPECT_EQ(read.bookmarkName, CCA_String(""));
    EXPECT_EQ(read.eventType, G_Action::CLICK);
    EXPECT_EQ(read.dest->ToString(), source.dest->ToString());

    // Confirms which key the reader takes the name from.
    G_ActionGoto named;
    named.FromString("{\"Bookmark\":\"by-reader-key\"}");
    EXPECT_EQ(named.bookmarkName, CCA_String("by-reader-key"));
}

// A text without a Dest member leaves the existing destination fields as they were. Members that
// are present, here EventType, are still read.
TEST(Actions, GotoWithoutDestKeepsItsDestination) {
    G_ActionGoto action;
    action.dest->pageIndex = 9;
    action.dest->zoom = 2;
    action.FromString("{\"EventType\":\"PO\"}");
    EXPECT_EQ(action.dest->pageIndex, 9);
    EXPECT_EQ(action.dest->zoom, 2);
    EXPECT_EQ(action.eventType, G_Action::PO);
}

// Reading "{}" resets each absent member to its reader default, which may differ from the
// constructor's. Volume is 100 after construction but 0 after this read, and the event falls back
// to DO. The kind stays Sound because it comes from the class.
TEST(Actions, ReaderDefaultsFromEmptyObject) {
    G_ActionSound sound;
    EXPECT_EQ(sound.volume, 100);
    sound.eventType = G_Action::CLICK;
    sound.resourceID = 5;
    sound.repeat = sound.synchronous = true;
    sound.FromString("{}");
    EXPECT_EQ(sound.volume, 0);
    EXPECT_EQ(sound.eventType, G_Action::DO);
    EXPECT_EQ(sound.resourceID, 0u);
    EXPECT_FALSE(sound.repeat);
    EXPECT_FALSE(sound.synchronous);
    EXPECT_EQ(sound.actionType, G_Action::Sound);

    G_ActionURI uri;
    uri.uri = "u";
    uri.base = "b";
    uri.FromString("{}");
    EXPECT_EQ(uri.uri, CCA_String(""));
    EXPECT_EQ(uri.base, CCA_String(""));

    G_ActionGotoA gotoA;
    gotoA.attachID = 3;
    gotoA.newWindow = true;
    gotoA.FromString("{}");
    EXPECT_EQ(gotoA.attachID, 0u);
    EXPECT_FALSE(gotoA.newWindow);

    G_ActionMovie movie;
    movie.op = G_ActionMovie::Stop;
    movie.resourceID = 1;
    movie.FromString("{}");
    // The operator is Play after the read even though Stop was set, so it has a reader default of
    // its own.
    EXPECT_EQ(movie.op, G_ActionMovie::Play);
    EXPECT_EQ(movie.resourceID, 0u);

    G_ActionGoto go;
    go.bookmarkName = "x";
    go.FromString("{}");
    EXPECT_EQ(go.bookmarkName, CCA_String(""));
}

// The class decides actionType, not the text. A URI action handed "Sound" stays URI and still
// reads its URI member.
TEST(Actions, ReaderIgnoresTheActionTypeKey) {
    G_ActionURI uri;
    uri.FromString("{\"ActionType\":\"Sound\",\"URI\":\"x\"}");
    EXPECT_EQ(uri.actionType, G_Action::URI);
    EXPECT_EQ(uri.uri, CCA_String("x"));
}

// The constructor starts pageIndex at -1, but a read from "{}" gives 0 and the type falls back to
// XYZ. A default-constructed Dest and one read from an empty object therefore differ.
TEST(Dest, ReaderDefaultsDifferFromConstructor) {
    G_Dest fresh;
    EXPECT_EQ(fresh.pageIndex, -1);
    std::unique_ptr<G_Dest> dest(FilledDest());
    dest->FromString("{}");
    EXPECT_EQ(dest->type, G_Dest::XYZ);
    EXPECT_EQ(dest->pageID, 0u);
    EXPECT_EQ(dest->pageIndex, 0);  // not -1
    EXPECT_EQ(dest->left, 0);
    EXPECT_EQ(dest->right, 0);
    EXPECT_EQ(dest->top, 0);
    EXPECT_EQ(dest->bottom, 0);
    EXPECT_EQ(dest->zoom, 0);
}

// The table expects a page, given by a pageIndex of 0 or more or by a non-zero pageID. It also
// expects at least one coordinate or zoom of magnitude 0.0001 or more. Negative values count, as
// NegativeTop shows, while BelowThreshold has only values smaller than 0.0001.
TEST(Dest, Validity) {
    struct Case {
        const char* name;
        uint32_t pageID;
        int32_t pageIndex;
        float left, right, top, bottom, zoom;
        bool valid;
    } cases[] = {
        {"Fresh", 0, -1, 0, 0, 0, 0, 0, false},
        {"IndexAndLeft", 0, 0, 10, 0, 0, 0, 0, true},
        {"IdWithoutCoordinates", 5, -1, 0, 0, 0, 0, 0, false},
        {"NoPageWithCoordinates", 0, -1, 10, 10, 10, 10, 1, false},
        {"OnlyZoom", 5, -1, 0, 0, 0, 0, 1, true},
        {"NegativeTop", 0, 3, 0, 0, -0.5f, 0, 0, true},
        {"BelowThreshold", 0, 3, 0.00009f, -0.00009f, 0, 0.00005f, 0, false},
        {"AtThreshold", 0, 3, 0, 0, 0, 0.0001f, 0, true},
    };
    // Each case starts from a fresh Dest and sets every field the table gives. The case name
    // labels a failure.
    for (const Case& c : cases) {
        G_Dest dest;
        dest.pageID = c.pageID;
        dest.pageIndex = c.pageIndex;
        dest.left = c.left;
        dest.right = c.right;
        dest.top = c.top;
        dest.bottom = c.bottom;
        dest.zoom = c.zoom;
        EXPECT_EQ(dest.IsValid(), c.valid) << c.name;
    }
}

// Copy construction gives the copy its own Dest. Assignment writes into the Dest the target
// already owns, and self-assignment keeps the values.
TEST(Actions, GotoCopiesOwnTheirDestination) {
    auto* source = new G_ActionGoto();
    source->eventType = G_Action::PO;
    source->bookmarkName = "b";
    source->dest->pageIndex = 3;
    source->region.MoveTo(1, 2);
    source->region.LineTo(3, 4);
    G_ActionGoto copy(*source);
    EXPECT_NE(copy.dest, source->dest);
    // Deleting the source before reading the copy proves that the copy shares no destination with
    // it.
    delete source;
    EXPECT_EQ(copy.dest->pageIndex, 3);
    EXPECT_EQ(copy.bookmarkName, CCA_String("b"));
    EXPECT_EQ(copy.eventType, G_Action::PO);
    EXPECT_EQ(copy.region.GetPointCount(), 2);

    G_ActionGoto target;
    G_Dest* own = target.dest;
    // The pointer check after this line shows that assignment copies into the existing Dest
    // instead of replacing it.
    target = copy;
    EXPECT_EQ(target.dest, own);
    EXPECT_EQ(target.dest->pageIndex, 3);
    EXPECT_EQ(target.region, copy.region);
    // Self-assignment must not clear the destination it copies from.
    target = target;
    EXPECT_EQ(target.dest->pageIndex, 3);
}

// The region is compared separately because the Sound writer has no region member. Equal texts
// alone would not show that the region was copied.
TEST(Actions, CopiesCarryEveryField) {
    G_ActionSound sound;
    sound.eventType = G_Action::CLICK;
    sound.volume = 7;
    sound.repeat = true;
    sound.region.AppendRect(CCA_GRect(0, 0, 1, 1));
    G_ActionSound copy(sound);
    EXPECT_EQ(copy.ToString(), sound.ToString());
    EXPECT_EQ(copy.region, sound.region);
    G_ActionSound assigned;
    assigned = sound;
    EXPECT_EQ(assigned.ToString(), sound.ToString());
    EXPECT_EQ(assigned.actionType, G_Action::Sound);
}

// A fresh Goto writes all its members, including a nested Dest whose PageIndex is the
// constructor's -1. The fallback 99 tells a missing key apart from that value.
TEST(Records, ToStringOfAFreshRecordHasEveryMember) {
    G_ActionGoto go;
    NQSharedPtr<NQJson> parsed = NQJsonFactory::ParseJsonString(go.ToString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(MemberKeys(parsed), ActionKeys({"Dest", "BookmarkName"}));
    EXPECT_EQ(parsed->GetMember("Dest")->GetInt("PageIndex", 99), -1);
    CCA_String text("previous content");
    // The out-parameter form replaces what the string held rather than appending to it.
    go.ToString(text);
    EXPECT_EQ(text, go.ToString());
}

}  // namespace
