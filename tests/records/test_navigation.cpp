// Navigation records: outline items, bookmarks, custom tags, page-object references and descriptions.
#include <zodedado/g_navigation.h>

#include "records/record_test_util.h"

#include <gtest/gtest.h>

namespace {

// Builds an outline item holding five actions, each of a different action class. A round trip can
// then check that the reader rebuilds each action by its kind. The caller owns the returned item.
G_OutlineItem* FilledOutline() {
    auto* item = new G_OutlineItem();
    item->nodeText = "Chapter 1";
    item->title = "第一章";
    item->count = 3;
    item->expanded = false;
    auto* go = new G_ActionGoto();
    // The action's dest is already allocated by its constructor, so it is filled in place.
    go->dest->pageIndex = 2;
    item->actions.Add(go);
    auto* uri = new G_ActionURI();
    uri->uri = "https://example.org";
    item->actions.Add(uri);
    auto* sound = new G_ActionSound();
    sound->volume = 40;
    item->actions.Add(sound);
    auto* movie = new G_ActionMovie();
    movie->op = G_ActionMovie::Pause;
    item->actions.Add(movie);
    auto* gotoA = new G_ActionGotoA();
    gotoA->attachID = 8;
    item->actions.Add(gotoA);
    return item;
}

G_Bookmark* FilledBookmark() {
    auto* bookmark = new G_Bookmark();
    bookmark->nodeText = "mark";
    bookmark->bookmarkName = "name";
    bookmark->dest->type = G_Dest::FitH;
    bookmark->dest->pageIndex = 4;
    bookmark->dest->top = 100;
    return bookmark;
}

// Builds a reference whose two object IDs include one that only fits unsigned 32-bit storage.
G_PageObjRef* FilledRef(uint32_t page) {
    auto* ref = new G_PageObjRef();
    ref->pageID = page;
    ref->objIDs.Add(1);
    ref->objIDs.Add(4000000000u);  // above INT32_MAX
    return ref;
}

// Owns two page-object references, for pages 1 and 2, so copies and round trips must duplicate
// pointer arrays.
G_CustomTagItem* FilledTag() {
    auto* tag = new G_CustomTagItem();
    tag->nodeText = "tag";
    tag->customTagName = "Invoice";
    tag->objData.Add("a");
    tag->objData.Add("b");
    tag->pageObjRefs.Add(FilledRef(1));
    tag->pageObjRefs.Add(FilledRef(2));
    return tag;
}

// Each case gives a record filled by a factory above, an empty record of the same class to read
// into, and the list of member names for that record.
class NavigationRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(NavigationRoundTrip, WritesAndReadsBack) { ExpectRoundTrip(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Records, NavigationRoundTrip,
    testing::Values(RoundTripCase{"Outline",
                                  [] { return static_cast<G_Object*>(FilledOutline()); },
                                  [] { return static_cast<G_Object*>(new G_OutlineItem()); },
                                  {"Type", "Text", "Title", "Count", "Expanded", "Actions"}},
                    RoundTripCase{"Bookmark",
                                  [] { return static_cast<G_Object*>(FilledBookmark()); },
                                  [] { return static_cast<G_Object*>(new G_Bookmark()); },
                                  {"Type", "Text", "BookmarkName", "Dest"}},
                    RoundTripCase{"CustomTag",
                                  [] { return static_cast<G_Object*>(FilledTag()); },
                                  [] { return static_cast<G_Object*>(new G_CustomTagItem()); },
                                  {"Type", "Text", "CustomTagName", "ObjData", "PageObjRef"}},
                    RoundTripCase{"PageObjRef",
                                  [] { return static_cast<G_Object*>(FilledRef(9)); },
                                  [] { return static_cast<G_Object*>(new G_PageObjRef()); },
                                  {"PageID", "ObjRef"}},
                    RoundTripCase{"PageObjInfo",
                                  [] {
                                      auto* info = new G_PageObjInfo();
                                      info->pageIndex = 6;
                                      info->objType = G_PageObjText;
                                      return static_cast<G_Object*>(info);
                                  },
                                  [] { return static_cast<G_Object*>(new G_PageObjInfo()); },
                                  {"PageIndex", "ObjType", "PathData"}}),
    RoundTripName);

// The constructor sets the node type to the class's word, and the text starts empty.
TEST(Navigation, NodeTypeWords) {
    EXPECT_EQ(G_OutlineItem().nodeType, CCA_String("Outline"));
    EXPECT_EQ(G_Bookmark().nodeType, CCA_String("Bookmark"));
    EXPECT_EQ(G_CustomTagItem().nodeType, CCA_String("CustomTag"));
    EXPECT_EQ(G_OutlineItem().nodeText, CCA_String(""));
}

// expanded defaults to true, yet reading an empty object sets it to false. The node type also
// reads as empty. The actions array is kept with all five entries.
TEST(Navigation, OutlineReaderDefaultsKeepActions) {
    std::unique_ptr<G_OutlineItem> item(FilledOutline());
    item->expanded = true;
    EXPECT_TRUE(G_OutlineItem().expanded);
    item->FromString("{}");
    EXPECT_FALSE(item->expanded);
    EXPECT_EQ(item->count, 0);
    EXPECT_EQ(item->title, CCA_String(""));
    EXPECT_EQ(item->nodeType, CCA_String(""));
    EXPECT_EQ(item->nodeText, CCA_String(""));
    EXPECT_EQ(item->actions.GetSize(), 5);
}

// The class of each action is chosen from its "ActionType" word. A missing word and an unknown
// word such as "Link" both make a G_ActionGoto.
TEST(Navigation, OutlineActionsAreMadeByTheirKind) {
    G_OutlineItem item;
    item.FromString(R"({"Actions":[{"ActionType":"Sound","Volume":40},{"Volume":3},{"ActionType":"Link"},
                       {"ActionType":"GotoA","AttachID":5},{"ActionType":"Movie","Operator":"Stop"},
                       {"ActionType":"URI","URI":"u"}]})");
    ASSERT_EQ(item.actions.GetSize(), 6);
    auto* sound = dynamic_cast<G_ActionSound*>(item.actions[0]);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->volume, 40);
    EXPECT_NE(dynamic_cast<G_ActionGoto*>(item.actions[1]), nullptr);  // no "ActionType"
    EXPECT_NE(dynamic_cast<G_ActionGoto*>(item.actions[2]), nullptr);  // unrecognised word
    auto* gotoA = dynamic_cast<G_ActionGotoA*>(item.actions[3]);
    ASSERT_NE(gotoA, nullptr);
    EXPECT_EQ(gotoA->attachID, 5u);
    auto* movie = dynamic_cast<G_ActionMovie*>(item.actions[4]);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->op, G_ActionMovie::Stop);
    auto* uri = dynamic_cast<G_ActionURI*>(item.actions[5]);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->uri, CCA_String("u"));
}

// Reading again appends: actions 2 + 2 = 4, ObjData and PageObjRef 2 + 2 = 4, ObjRef 2 + 1 = 3.
TEST(Navigation, ReadingTwiceAppends) {
    const char* outline = R"({"Actions":[{"ActionType":"URI"},{"ActionType":"Sound"}]})";
    G_OutlineItem item;
    item.FromString(outline);
    item.FromString(outline);
    EXPECT_EQ(item.actions.GetSize(), 4);

    const char* tag = R"({"ObjData":["a","b"],"PageObjRef":[{"PageID":1,"ObjRef":[1,2]},{"PageID":2}]})";
    G_CustomTagItem item2;
    item2.FromString(tag);
    ASSERT_EQ(item2.objData.GetSize(), 2);
    EXPECT_EQ(item2.objData[0], CCA_String("a"));
    EXPECT_EQ(item2.objData[1], CCA_String("b"));
    ASSERT_EQ(item2.pageObjRefs.GetSize(), 2);
    EXPECT_EQ(item2.pageObjRefs[0]->pageID, 1u);
    EXPECT_EQ(item2.pageObjRefs[0]->objIDs.GetSize(), 2);
    EXPECT_EQ(item2.pageObjRefs[1]->pageID, 2u);
    item2.FromString(tag);
    EXPECT_EQ(item2.objData.GetSize(), 4);
    EXPECT_EQ(item2.pageObjRefs.GetSize(), 4);

    G_PageObjRef ref;
    ref.FromString(R"({"ObjRef":[7,8]})");
    ref.FromString(R"({"ObjRef":[9]})");
    EXPECT_EQ(ref.objIDs.GetSize(), 3);
}

TEST(Navigation, BookmarkRoundTripKeepsEverything) {
    std::unique_ptr<G_Bookmark> source(FilledBookmark());
    G_Bookmark read;
    read.FromJson(source->ToJson());
    EXPECT_EQ(read.nodeType, CCA_String("Bookmark"));
    EXPECT_EQ(read.nodeText, CCA_String("mark"));
    EXPECT_EQ(read.bookmarkName, CCA_String("name"));
    EXPECT_EQ(read.dest->type, G_Dest::FitH);
    EXPECT_EQ(read.dest->pageIndex, 4);
    EXPECT_EQ(read.dest->top, 100);
}

// The copy constructor resets the node type to the class's own word, while copy assignment keeps
// the source's word.
TEST(Navigation, CopyRestoresTheClassNodeType) {
    G_Bookmark bookmark;
    bookmark.FromString(R"({"Type":"Outline","Text":"t"})");
    EXPECT_EQ(bookmark.nodeType, CCA_String("Outline"));
    G_Bookmark copy(bookmark);
    EXPECT_EQ(copy.nodeType, CCA_String("Bookmark"));
    EXPECT_EQ(copy.nodeText, CCA_String("t"));
    // Assignment copies the node type as it is.
    G_Bookmark assigned;
    assigned = bookmark;
    EXPECT_EQ(assigned.nodeType, CCA_String("Outline"));

    G_OutlineItem outline;
    outline.nodeType = "Other";
    EXPECT_EQ(G_OutlineItem(outline).nodeType, CCA_String("Outline"));
    G_CustomTagItem tag;
    tag.nodeType = "Other";
    EXPECT_EQ(G_CustomTagItem(tag).nodeType, CCA_String("CustomTag"));
}

// PathData is written as an object but not read back. Reading an empty object leaves the path as
// it was, while objType falls to G_PageObjUnknown.
TEST(Navigation, PageObjInfoDoesNotReadThePath) {
    G_PageObjInfo info;
    info.pageIndex = 2;
    info.objType = G_PageObjImage;
    info.path.AppendRect(CCA_GRect(0, 0, 10, 10));
    NQSharedPtr<NQJson> json = info.ToJson();
    ASSERT_TRUE(json->GetMember("PathData"));
    EXPECT_TRUE(json->GetMember("PathData")->IsObject());
    G_PageObjInfo read;
    read.FromJson(json);
    EXPECT_TRUE(read.path.IsEmpty());
    EXPECT_EQ(read.pageIndex, 2);
    EXPECT_EQ(read.objType, G_PageObjImage);

    G_PageObjInfo keep;
    keep.path.MoveTo(1, 1);
    keep.objType = G_PageObjSVG;
    keep.FromString("{}");
    EXPECT_EQ(keep.path.GetPointCount(), 1);
    EXPECT_EQ(keep.objType, G_PageObjUnknown);
}

TEST(Navigation, CopiesOwnTheirSubRecords) {
    std::unique_ptr<G_OutlineItem> outline(FilledOutline());
    // The copy is built by the action's class, not by its actionType word, so the second action
    // stays a URI action.
    outline->actions[1]->actionType = G_Action::Goto;  // a changed kind word does not change the copy's class
    auto copy = std::make_unique<G_OutlineItem>(*outline);
    ASSERT_EQ(copy->actions.GetSize(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(copy->actions[i], outline->actions[i]);
    EXPECT_NE(dynamic_cast<G_ActionURI*>(copy->actions[1]), nullptr);
    EXPECT_EQ(copy->ToString(), outline->ToString());
    // Each action is deleted exactly once whichever record goes first (sanitizer runs).
    copy.reset();
    outline.reset();

    std::unique_ptr<G_OutlineItem> first(FilledOutline());
    G_OutlineItem target;
    target.actions.Add(new G_ActionURI());
    // Assignment replaces the target's own action with copies of the source's five.
    target = *first;
    EXPECT_EQ(target.actions.GetSize(), 5);
    EXPECT_NE(target.actions[0], first->actions[0]);
    // Self-assignment leaves all five actions in place.
    target = target;
    EXPECT_EQ(target.actions.GetSize(), 5);

    std::unique_ptr<G_CustomTagItem> tag(FilledTag());
    G_CustomTagItem tagCopy(*tag);
    ASSERT_EQ(tagCopy.pageObjRefs.GetSize(), 2);
    EXPECT_NE(tagCopy.pageObjRefs[0], tag->pageObjRefs[0]);
    EXPECT_EQ(tagCopy.ToString(), tag->ToString());
    G_CustomTagItem tagAssigned;
    tagAssigned.pageObjRefs.Add(new G_PageObjRef());
    tagAssigned = *tag;
    EXPECT_EQ(tagAssigned.ToString(), tag->ToString());
    tag.reset();
    // The copy's references outlive the deleted source.
    EXPECT_EQ(tagCopy.pageObjRefs[1]->pageID, 2u);

    std::unique_ptr<G_Bookmark> bookmark(FilledBookmark());
    G_Bookmark bookmarkCopy(*bookmark);
    EXPECT_NE(bookmarkCopy.dest, bookmark->dest);
    G_Bookmark bookmarkAssigned;
    G_Dest* own = bookmarkAssigned.dest;
    bookmarkAssigned = *bookmark;
    // Bookmark assignment copies into the destination object it already has, so the pointer stays
    // the same.
    EXPECT_EQ(bookmarkAssigned.dest, own);
    bookmark.reset();
    EXPECT_EQ(bookmarkCopy.dest->pageIndex, 4);
    EXPECT_EQ(bookmarkAssigned.dest->pageIndex, 4);
}

// Null entries are left out of both the written JSON and copies.
TEST(Navigation, NullEntriesInOwnedArraysAreSkipped) {
    G_OutlineItem item;
    item.actions.Add(nullptr);
    item.actions.Add(new G_ActionURI());
    EXPECT_EQ(item.ToJson()->GetMember("Actions")->Size(), 1);
    G_OutlineItem copy(item);
    EXPECT_EQ(copy.actions.GetSize(), 1);

    G_CustomTagItem tag;
    tag.pageObjRefs.Add(nullptr);
    EXPECT_EQ(tag.ToJson()->GetMember("PageObjRef")->Size(), 0);
    G_CustomTagItem tagCopy(tag);
    EXPECT_EQ(tagCopy.pageObjRefs.GetSize(), 0);
}

TEST(Navigation, PageObjRefKeepsUnsignedIdentifiers) {
    G_PageObjRef ref;
    // Traced through the reader: values within 0 to 4294967295 are kept, 4294967296 gives 0, -1
    // gives 4294967295, and "x" and 1.5 each give 0.
    ref.FromString(R"({"PageID":1,"ObjRef":[0,2147483647,2147483648,4294967295,4294967296,-1,"x",1.5]})");
    std::vector<unsigned int> ids(ref.objIDs.begin(), ref.objIDs.end());
    EXPECT_EQ(ids,
              (std::vector<unsigned int>{0, 2147483647u, 2147483648u, 4294967295u, 0, 4294967295u, 0, 0}));
}

}  // namespace
