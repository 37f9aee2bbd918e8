// Navigation trees: insertion, removal, lookup, moves by copying and deep copies, with the index / level /
// parent invariant checked over the whole tree after every step.
#include <zodedado/g_navigation.h>
#include <zodedado/g_treenode.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Payload that counts its live instances, to see that each is deleted exactly once.
class CountedData : public G_NodeData {
public:
    // Registers with node type "Counted" and the given text. live counts constructions minus
    // destructions, so a leak or a double delete leaves it off zero.
    explicit CountedData(const char* text) : G_NodeData("Counted", text, nullptr) { ++live; }
    ~CountedData() override { --live; }
    static int live;
};
// Shared by every test: each test that uses CountedData must end with all of them deleted, or the
// next one's starting check fails.
int CountedData::live = 0;

// Builds an outline payload whose node text and title are both the given text. The node that
// receives it takes ownership, so callers delete it only when an insertion is refused.
G_OutlineItem* Outline(const char* text) {
    auto* item = new G_OutlineItem();
    item->nodeText = text;
    item->title = text;
    return item;
}

// The whole-tree invariant: sub-node i has index i, this node as parent and level + 1.
::testing::AssertionResult TreeIsConsistent(const G_TreeNode* node) {
    // Walks the whole subtree recursively and stops at the first broken sub-node, returning a
    // message with its position, index and level. Returning an AssertionResult lets EXPECT_TRUE
    // print that message.
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        const G_TreeNode* sub = node->SubNode(i);
        if (!sub)
            return ::testing::AssertionFailure()
                   << "null sub-node " << i << " under '" << node->NodeText() << "'";
        if (sub->Index() != i || sub->ParentNode() != node || sub->Level() != node->Level() + 1)
            return ::testing::AssertionFailure()
                   << "sub-node '" << sub->NodeText() << "' at " << i << " has index " << sub->Index()
                   << ", level " << sub->Level() << " under level " << node->Level();
        auto nested = TreeIsConsistent(sub);
        if (!nested) return nested;
    }
    return ::testing::AssertionSuccess();
}

// The texts of the subtree in pre-order, children in brackets: "a[b c[d]]".
std::string Shape(const G_TreeNode* node) {
    // The node's own text is left out, so the root contributes nothing. A sub-node with children
    // adds its bracketed subtree after its text; a leaf adds just its text.
    std::string out;
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        const G_TreeNode* sub = node->SubNode(i);
        if (i) out += ' ';
        out += sub->NodeText().str();
        if (!sub->IsLeaf()) out += "[" + Shape(sub) + "]";
    }
    return out;
}

// root: a[a1 a2[a21]] b c
std::unique_ptr<G_TreeNode> SampleTree() {
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    // Index -1 appends. AddSubNode returns the new node, which is how a and a2 get their children.
    G_TreeNode* a = root->AddSubNode(-1, Outline("a"));
    root->AddSubNode(-1, Outline("b"));
    root->AddSubNode(-1, Outline("c"));
    a->AddSubNode(-1, Outline("a1"));
    a->AddSubNode(-1, Outline("a2"))->AddSubNode(-1, Outline("a21"));
    return root;
}

TEST(TreeNode, ConstructedNodeIsDetached) {
    // A node built directly sits outside any tree: its level and index are -1, it has no parent
    // and it is not a root. CreateRoot, by contrast, yields a root with no payload.
    G_TreeNode node;
    EXPECT_EQ(node.Level(), -1);
    EXPECT_EQ(node.Index(), -1);
    EXPECT_EQ(node.ParentNode(), nullptr);
    EXPECT_FALSE(node.IsRoot());
    EXPECT_TRUE(node.IsLeaf());
    EXPECT_EQ(node.NodeText(), CCA_String(""));
    EXPECT_EQ(node.NodeType(), CCA_String(""));
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    EXPECT_TRUE(root->IsRoot());
    EXPECT_EQ(root->NodeData(), nullptr);
}

TEST(TreeNode, AddSubNodeAppendsOutOfRangeIndices) {
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    // 0 and 1 are valid positions at the time of each call. -1 and 99 both lie outside 0..count,
    // so they append and get indices 2 and 3.
    root->AddSubNode(0, Outline("x"));
    root->AddSubNode(1, Outline("y"));
    G_TreeNode* minus = root->AddSubNode(-1, Outline("m"));
    EXPECT_EQ(minus->Index(), 2);
    G_TreeNode* far = root->AddSubNode(99, Outline("f"));
    EXPECT_EQ(far->Index(), 3);
    EXPECT_EQ(Shape(root.get()), "x y m f");
    EXPECT_TRUE(TreeIsConsistent(root.get()));
}

TEST(TreeNode, InsertingAtZeroShiftsTheOthers) {
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    G_TreeNode* x = root->AddSubNode(-1, Outline("x"));
    G_TreeNode* y = root->AddSubNode(-1, Outline("y"));
    // Inserting at 0 renumbers the existing sub-nodes to 1 and 2, and the new node gets level 1
    // under the root.
    G_TreeNode* first = root->AddSubNode(0, Outline("first"));
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(x->Index(), 1);
    EXPECT_EQ(y->Index(), 2);
    EXPECT_EQ(first->Level(), 1);
    EXPECT_TRUE(TreeIsConsistent(root.get()));
}

TEST(TreeNode, AddSubTreeNodeRenumbersTheWholeSubtree) {
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    root->AddSubNode(-1, Outline("old"));
    auto* n = new G_TreeNode(Outline("n"));
    n->AddSubNode(-1, Outline("n1"))->AddSubNode(-1, Outline("n11"));
    EXPECT_EQ(n->SubNode(0)->Level(), 0);  // under a detached node (level -1)
    // Insertion relevels the whole subtree relative to the new parent, not just its top node: n
    // becomes level 1, n1 level 2 and n11 level 3.
    ASSERT_TRUE(root->AddSubTreeNode(0, n));
    EXPECT_EQ(n->Level(), 1);
    EXPECT_EQ(n->SubNode(0)->Level(), 2);
    EXPECT_EQ(n->SubNode(0)->SubNode(0)->Level(), 3);
    EXPECT_EQ(Shape(root.get()), "n[n1[n11]] old");
    EXPECT_TRUE(TreeIsConsistent(root.get()));
    // A null subtree is refused with false and leaves the tree unchanged, as the shape check after
    // the next append shows.
    EXPECT_FALSE(root->AddSubTreeNode(0, nullptr));
    // An index at the count or beyond appends.
    ASSERT_TRUE(root->AddSubTreeNode(2, new G_TreeNode(Outline("end"))));
    EXPECT_EQ(Shape(root.get()), "n[n1[n11]] old end");
    EXPECT_TRUE(TreeIsConsistent(root.get()));
}

TEST(TreeNode, RemoveSubNodeDeletesThePayloadAndSubtree) {
    ASSERT_EQ(CountedData::live, 0);
    {
        std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
        // Each node owns its payload, so removing a node must delete its payload and everything
        // below it.
        root->AddSubNode(-1, new CountedData("0"));
        G_TreeNode* one = root->AddSubNode(-1, new CountedData("1"));
        one->AddSubNode(-1, new CountedData("1a"));
        root->AddSubNode(-1, new CountedData("2"));
        EXPECT_EQ(CountedData::live, 4);
        // Removing "1" deletes its payload and that of its child "1a", so live drops from 4 to 2,
        // and "2" moves up to index 1.
        EXPECT_TRUE(root->RemoveSubNode(1));
        EXPECT_EQ(CountedData::live, 2);
        EXPECT_EQ(Shape(root.get()), "0 2");
        EXPECT_EQ(root->SubNode(1)->Index(), 1);
        EXPECT_TRUE(TreeIsConsistent(root.get()));
        // With two sub-nodes left, indices 2 and -1 are out of range; both return false and delete
        // nothing.
        EXPECT_FALSE(root->RemoveSubNode(2));
        EXPECT_FALSE(root->RemoveSubNode(-1));
        // Removal by text deletes the matching direct sub-node. A second try finds nothing, and a
        // null text is refused.
        EXPECT_TRUE(root->RemoveSubNode("0"));
        EXPECT_FALSE(root->RemoveSubNode("0"));
        EXPECT_FALSE(root->RemoveSubNode(static_cast<const char*>(nullptr)));
        EXPECT_EQ(CountedData::live, 1);
    }
    // Destroying the root deletes the last payload, "2".
    EXPECT_EQ(CountedData::live, 0);
}

TEST(TreeNode, SubNodeByTextMatchesExactlyAmongDirectSubNodes) {
    std::unique_ptr<G_TreeNode> root = SampleTree();
    root->AddSubNode(0, nullptr);  // a node without payload is skipped
    EXPECT_EQ(root->SubNode("b"), root->SubNode(2));
    // Matching is case-sensitive and limited to direct sub-nodes.
    EXPECT_EQ(root->SubNode("B"), nullptr);
    EXPECT_EQ(root->SubNode("a1"), nullptr);  // a grandchild
    EXPECT_EQ(root->SubNode(""), nullptr);
    EXPECT_EQ(root->SubNode(static_cast<const char*>(nullptr)), nullptr);
    const G_TreeNode* constRoot = root.get();
    // The const overloads find the same nodes. With four sub-nodes, indices 4 and -1 are out of
    // range.
    EXPECT_EQ(constRoot->SubNode("c"), root->SubNode(3));
    EXPECT_EQ(constRoot->SubNode(4), nullptr);
    EXPECT_EQ(constRoot->SubNode(-1), nullptr);
}

TEST(TreeNode, SetNodeDataReplacesAndDeletesTheOldPayload) {
    G_TreeNode node(new CountedData("old"));
    EXPECT_EQ(CountedData::live, 1);
    // A null payload is ignored: the old payload and its text stay in place.
    node.SetNodeData(nullptr);
    EXPECT_EQ(node.NodeText(), CCA_String("old"));
    node.SetNodeData(new CountedData("new"));
    // Setting a new payload deletes the old one, so only one CountedData is alive.
    EXPECT_EQ(CountedData::live, 1);
    EXPECT_EQ(node.NodeText(), CCA_String("new"));
    node.SetNodeData(node.NodeData());  // the same payload again: kept, not deleted
    EXPECT_EQ(node.NodeText(), CCA_String("new"));
    EXPECT_EQ(node.NodeType(), CCA_String("Counted"));
}

// A plugin-style subclass observing the hooks.
class HookedNode : public G_TreeNode {
public:
    // Each hook call appends one line here.
    std::vector<std::string> events;
    // When true, _AddSubNode refuses by returning null without calling the base.
    bool refuseAdd = false;

protected:
    G_TreeNode* _AddSubNode(int index, G_NodeData* data) override {
        events.push_back("add " + std::to_string(index));
        // AddSubNode has already clamped the index before it gets here: 5 on an empty node arrives
        // as 0.
        return refuseAdd ? nullptr : G_TreeNode::_AddSubNode(index, data);
    }
    void _RemoveSubNode(int index) override {
        // The count recorded is 1 for the single sub-node, so the hook runs before the removal
        // shows in SubNodeCount.
        events.push_back("remove " + std::to_string(index) + " count " + std::to_string(SubNodeCount()));
    }
    // Receives the new payload and reads its text.
    void _SetValue(G_NodeData* data) override { events.push_back("set " + std::string(data->nodeText)); }
};

TEST(TreeNode, HooksSeeEveryChange) {
    HookedNode node;
    node.AddSubNode(5, Outline("x"));
    node.RemoveSubNode(0);
    node.SetNodeData(Outline("v"));
    EXPECT_EQ(node.events, (std::vector<std::string>{"add 0", "remove 0 count 1", "set v"}));

    node.refuseAdd = true;
    auto* data = Outline("refused");
    EXPECT_EQ(node.AddSubNode(0, data), nullptr);  // nothing inserted; data stays the caller's
    EXPECT_EQ(node.SubNodeCount(), 0);
    // The refused payload was never taken over, so the test deletes it itself.
    delete data;
}

// A move copies the subtree into its new place and deletes the source node together with its
// payload. The node at index 2 therefore holds a fresh Outline payload rather than the old one.
TEST(TreeNode, MoveWithinParentKeepsTheSubtreeInOrder) {
    std::unique_ptr<G_TreeNode> root = SampleTree();
    G_NodeData* oldPayload = root->SubNode(0)->NodeData();
    ASSERT_TRUE(G_TreeNode::MoveSubNode(root.get(), 0, root.get(), 2));
    EXPECT_EQ(Shape(root.get()), "b c a[a1 a2[a21]]");
    EXPECT_NE(root->SubNode(2)->NodeData(), nullptr);
    EXPECT_EQ(root->SubNode(2)->NodeType(), CCA_String("Outline"));
    EXPECT_TRUE(TreeIsConsistent(root.get()));
    (void)oldPayload;  // deleted with the source node: only its address may be compared
}

struct MoveCase {
    const char* name;
    const char* fromParent;  // text of the parent, "" for the root
    int fromIndex;
    // Text of the target parent, with the same convention.
    const char* toParent;
    // Final index of the moved node once the move is done; -1 or any index past the end appends.
    int toIndex;
    // Expected return value; a failed move must leave the tree as it was.
    bool result;
    // Expected Shape of the whole tree afterwards.
    const char* shape;
};

G_TreeNode* FindByText(G_TreeNode* node, const std::string& text) {
    // An empty text selects the starting node itself, which is how "" names the root. Otherwise
    // the search runs in pre-order and returns the first match; texts are unique in SampleTree.
    if (text.empty()) return node;
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        G_TreeNode* sub = node->SubNode(i);
        if (sub->NodeText().str() == text) return sub;
        if (G_TreeNode* found = FindByText(sub, text)) return found;
    }
    return nullptr;
}

class TreeMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(TreeMoves, GiveTheExpectedShape) {
    const MoveCase& c = GetParam();
    std::unique_ptr<G_TreeNode> root = SampleTree();
    G_TreeNode* from = FindByText(root.get(), c.fromParent);
    G_TreeNode* to = FindByText(root.get(), c.toParent);
    EXPECT_EQ(G_TreeNode::MoveSubNode(from, c.fromIndex, to, c.toIndex), c.result);
    EXPECT_EQ(Shape(root.get()), c.shape);
    EXPECT_TRUE(TreeIsConsistent(root.get()));
}

// The target index is the position after the source has been taken out: moving b from 1 to 2 gives
// "a c b", and moving c from 2 to 0 gives "c a b". A node cannot move into itself or below itself,
// and a source index outside 0..count-1 fails. Failed moves keep the tree unchanged.
INSTANTIATE_TEST_SUITE_P(
    TreeNode, TreeMoves,
    testing::Values(MoveCase{"LeafBackwards", "", 2, "", 0, true, "c a[a1 a2[a21]] b"},
                    MoveCase{"LeafForwards", "", 1, "", 2, true, "a[a1 a2[a21]] c b"},
                    MoveCase{"LeafToSamePlace", "", 1, "", 1, true, "a[a1 a2[a21]] b c"},
                    MoveCase{"LeafAppendNegative", "", 1, "", -1, true, "a[a1 a2[a21]] c b"},
                    MoveCase{"SubtreeForwards", "", 0, "", 1, true, "b a[a1 a2[a21]] c"},
                    MoveCase{"SubtreeToSamePlace", "", 0, "", 0, true, "a[a1 a2[a21]] b c"},
                    MoveCase{"SubtreeAppendNegative", "", 0, "", -1, true, "b c a[a1 a2[a21]]"},
                    MoveCase{"SubtreeAppendFar", "", 0, "", 99, true, "b c a[a1 a2[a21]]"},
                    MoveCase{"SubtreeBackwards", "a", 1, "a", 0, true, "a[a2[a21] a1] b c"},
                    MoveCase{"AcrossParentsDown", "", 2, "a2", 0, true, "a[a1 a2[c a21]] b"},
                    MoveCase{"AcrossParentsUp", "a", 1, "", 1, true, "a[a1] a2[a21] b c"},
                    MoveCase{"IntoSibling", "", 0, "b", -1, true, "b[a[a1 a2[a21]]] c"},
                    MoveCase{"IntoItself", "", 0, "a", 0, false, "a[a1 a2[a21]] b c"},
                    MoveCase{"IntoOwnDescendant", "", 0, "a2", 0, false, "a[a1 a2[a21]] b c"},
                    MoveCase{"FromOutOfRange", "", 3, "", 0, false, "a[a1 a2[a21]] b c"},
                    MoveCase{"FromNegative", "", -1, "", 0, false, "a[a1 a2[a21]] b c"}),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

// A null source parent or a null target parent is refused.
TEST(TreeNode, MoveRefusesNullParents) {
    std::unique_ptr<G_TreeNode> root = SampleTree();
    EXPECT_FALSE(G_TreeNode::MoveSubNode(nullptr, 0, root.get(), 0));
    EXPECT_FALSE(G_TreeNode::MoveSubNode(root.get(), 0, nullptr, 0));
}

TEST(TreeNode, MoveCopiesEachPayloadByItsClass) {
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    auto* bookmark = new G_Bookmark();
    bookmark->nodeText = "bm";
    bookmark->bookmarkName = "name";
    bookmark->dest->pageIndex = 4;
    bookmark->nodeType = "Outline";  // a word that no longer matches the class
    // The bookmark keeps its class even though its type word says Outline; the copy made by a move
    // follows the class, not the word.
    root->AddSubNode(-1, bookmark);
    auto* tag = new G_CustomTagItem();
    tag->nodeText = "tag";
    tag->objData.Add("data");
    tag->pageObjRefs.Add(new G_PageObjRef());
    root->AddSubNode(-1, tag);
    root->AddSubNode(-1, new CountedData("other"));
    EXPECT_EQ(CountedData::live, 1);

    // Each move takes the first sub-node to the end. After three moves every payload has been
    // copied once, and the order is back to bm, tag, other.
    ASSERT_TRUE(G_TreeNode::MoveSubNode(root.get(), 0, root.get(), 2));
    ASSERT_TRUE(G_TreeNode::MoveSubNode(root.get(), 0, root.get(), 2));
    ASSERT_TRUE(G_TreeNode::MoveSubNode(root.get(), 0, root.get(), 2));
    // A payload of a class the tree cannot copy is dropped by a move.
    EXPECT_EQ(CountedData::live, 0);
    EXPECT_EQ(root->SubNode(2)->NodeData(), nullptr);
    auto* movedBookmark = dynamic_cast<G_Bookmark*>(root->SubNode(0)->NodeData());
    ASSERT_NE(movedBookmark, nullptr);
    // The copy's type word is reset from its class, and its name and destination page come
    // through.
    EXPECT_EQ(movedBookmark->nodeType, CCA_String("Bookmark"));
    EXPECT_EQ(movedBookmark->bookmarkName, CCA_String("name"));
    EXPECT_EQ(movedBookmark->dest->pageIndex, 4);
    auto* movedTag = dynamic_cast<G_CustomTagItem*>(root->SubNode(1)->NodeData());
    ASSERT_NE(movedTag, nullptr);
    // The tag's object data and page-object references are copied too, one entry each.
    EXPECT_EQ(movedTag->objData.GetSize(), 1);
    EXPECT_EQ(movedTag->pageObjRefs.GetSize(), 1);
    EXPECT_TRUE(TreeIsConsistent(root.get()));
}

// Every node of the subtree, in pre-order.
void Collect(const G_TreeNode* node, std::vector<const G_TreeNode*>& out) {
    // The node itself comes first, so the root is part of the result.
    out.push_back(node);
    for (int i = 0; i < node->SubNodeCount(); ++i) Collect(node->SubNode(i), out);
}

TEST(TreeNode, CopyIsDeepAndOwnsNothingOfTheSource) {
    std::unique_ptr<G_TreeNode> root = SampleTree();
    // Two actions of different classes on a's payload check that the deep copy copies each action
    // by its class.
    auto* outline = static_cast<G_OutlineItem*>(root->SubNode(0)->NodeData());
    outline->actions.Add(new G_ActionURI());
    outline->actions.Add(new G_ActionGoto());

    // Copying the root copies every node, payload and action below it. The copy has no parent and
    // counts as a root.
    auto copy = std::make_unique<G_TreeNode>(*root);
    EXPECT_EQ(Shape(copy.get()), Shape(root.get()));
    EXPECT_TRUE(copy->IsRoot());
    EXPECT_EQ(copy->ParentNode(), nullptr);
    EXPECT_TRUE(TreeIsConsistent(copy.get()));

    std::vector<const G_TreeNode*> original, copied;
    Collect(root.get(), original);
    Collect(copy.get(), copied);
    ASSERT_EQ(original.size(), copied.size());
    // Holds every node and payload address of the source; no copied node or payload may appear in
    // this set.
    std::set<const void*> seen;
    for (const G_TreeNode* node : original) {
        seen.insert(node);
        if (node->NodeData()) seen.insert(node->NodeData());
    }
    for (const G_TreeNode* node : copied) {
        EXPECT_EQ(seen.count(node), 0u);
        if (node->NodeData()) {
            EXPECT_EQ(seen.count(node->NodeData()), 0u);
        }
    }
    auto* copiedOutline = dynamic_cast<const G_OutlineItem*>(copy->SubNode(0)->NodeData());
    ASSERT_NE(copiedOutline, nullptr);
    ASSERT_EQ(copiedOutline->actions.GetSize(), 2);
    // The actions are new objects, and the second keeps its Goto type.
    EXPECT_NE(copiedOutline->actions[0], outline->actions[0]);
    EXPECT_EQ(copiedOutline->actions[1]->actionType, G_Action::Goto);

    // Destroy the source first, then the copy: each payload and action goes exactly once (sanitizers).
    root.reset();
    // The copy keeps its full shape after the source is gone, so nothing in it pointed into the
    // source.
    EXPECT_EQ(Shape(copy.get()), "a[a1 a2[a21]] b c");
    copy.reset();
}

TEST(TreeNode, CopyOfAnInnerNodeHasNoParent) {
    std::unique_ptr<G_TreeNode> root = SampleTree();
    // Copying an inner node keeps its level 2 and index 1 but not its parent. Its own sub-node a21
    // stays at level 3, so the invariant still holds inside the copy.
    G_TreeNode inner(*root->SubNode(0)->SubNode(1));  // a2[a21]
    EXPECT_EQ(inner.Level(), 2);
    EXPECT_EQ(inner.Index(), 1);
    EXPECT_EQ(inner.ParentNode(), nullptr);
    EXPECT_EQ(inner.NodeText(), CCA_String("a2"));
    EXPECT_EQ(Shape(&inner), "a21");
    EXPECT_TRUE(TreeIsConsistent(&inner));
}

TEST(TreeNode, AssignmentReplacesContentAndKeepsPlace) {
    std::unique_ptr<G_TreeNode> root = SampleTree();
    std::unique_ptr<G_TreeNode> other = SampleTree();
    G_TreeNode* b = root->SubNode(1);
    *b = *other->SubNode(0);  // b takes a copy of a[a1 a2[a21]]
    // Assignment keeps the target's index, level and parent and relevels the copied subtree below
    // it.
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(b->Level(), 1);
    EXPECT_EQ(b->ParentNode(), root.get());
    EXPECT_EQ(Shape(root.get()), "a[a1 a2[a21]] a[a1 a2[a21]] c");
    EXPECT_TRUE(TreeIsConsistent(root.get()));

    // From a node inside the target's own subtree.
    G_TreeNode* a = root->SubNode(0);
    *a = *a->SubNode(1);  // a becomes a copy of a2[a21]
    // The result is a2[a21] even though the source lived inside the subtree that was being
    // replaced.
    EXPECT_EQ(Shape(root.get()), "a2[a21] a[a1 a2[a21]] c");
    EXPECT_TRUE(TreeIsConsistent(root.get()));

    G_TreeNode& self = *root->SubNode(2);
    // Self-assignment leaves the node and the tree unchanged.
    self = self;
    EXPECT_EQ(Shape(root.get()), "a2[a21] a[a1 a2[a21]] c");
}

// A long deterministic walk of random edits; the invariant must hold after every single step.
TEST(TreeNode, RandomEditsKeepTheInvariant) {
    // A fixed seed makes every run take the same edits, so the step number in a failure can be
    // reproduced.
    std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
    std::mt19937 random(20261213);
    std::vector<G_TreeNode*> nodes;
    // The list is rebuilt before each step because removals and moves delete nodes, which would
    // leave stored pointers dangling.
    auto refresh = [&] {
        std::vector<const G_TreeNode*> all;
        Collect(root.get(), all);
        nodes.assign(all.size(), nullptr);
        for (size_t i = 0; i < all.size(); ++i) nodes[i] = const_cast<G_TreeNode*>(all[i]);
    };
    // The root is always in the list, so it is never empty and the modulo is defined.
    auto pick = [&]() { return nodes[random() % nodes.size()]; };
    int made = 0;
    for (int step = 0; step < 600; ++step) {
        refresh();
        G_TreeNode* node = pick();
        // Indices from -1 to 4 cover appending, valid positions and positions past the end.
        int index = static_cast<int>(random() % 6) - 1;
        // Cases 0 and 1 add a node, making that twice as likely. Case 2 removes, case 3 inserts a
        // two-node subtree, and cases 4 and 5 move.
        switch (random() % 6) {
            case 0:
            case 1:
                node->AddSubNode(index, Outline(("n" + std::to_string(made++)).c_str()));
                break;
            case 2:
                node->RemoveSubNode(index);
                break;
            case 3: {
                auto* sub = new G_TreeNode(Outline(("t" + std::to_string(made++)).c_str()));
                sub->AddSubNode(-1, Outline(("t" + std::to_string(made++)).c_str()));
                node->AddSubTreeNode(index, sub);
                break;
            }
            default: {
                // The target may be the moved node itself or lie inside it; such moves fail.
                // Return values go unchecked, and only the invariant is asserted.
                G_TreeNode* to = pick();
                // Guards the modulo below against a node with no sub-nodes.
                if (node->SubNodeCount() > 0)
                    G_TreeNode::MoveSubNode(node, static_cast<int>(random() % node->SubNodeCount()), to,
                                            index);
                break;
            }
        }
        ASSERT_TRUE(TreeIsConsistent(root.get())) << "after step " << step;
    }
}

}  // namespace
