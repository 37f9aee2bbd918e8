// Navigation tree nodes (their payload base, G_NodeData, is a record: src/records/g_node_data.cpp).
#include <zodedado/g_navigation.h>
#include <zodedado/g_treenode.h>

#include <utility>

namespace {

// A payload can only be duplicated through the copy constructor of its own record class. The class is
// taken from the object itself rather than from its node-type word, which FromJson may have changed:
// casting by the word could treat a bookmark as an outline item. Payloads of other classes are not
// copied.
G_NodeData* CopyPayload(const G_NodeData* data) {
    if (auto* outline = dynamic_cast<const G_OutlineItem*>(data)) return new G_OutlineItem(*outline);
    if (auto* bookmark = dynamic_cast<const G_Bookmark*>(data)) return new G_Bookmark(*bookmark);
    if (auto* tag = dynamic_cast<const G_CustomTagItem*>(data)) return new G_CustomTagItem(*tag);
    return nullptr;
}

const CCA_String& EmptyText() {
    static const CCA_String empty;
    return empty;
}

bool IsInSubtree(const G_TreeNode* node, const G_TreeNode* subtreeRoot) {
    for (; node; node = node->ParentNode())
        if (node == subtreeRoot) return true;
    return false;
}

// Moves the sub-nodes of from, last to first, each to position 0 of to, so their order stays the same.
bool MoveAllSubNodes(G_TreeNode* from, G_TreeNode* to) {
    for (int i = from->SubNodeCount() - 1; i >= 0; --i)
        if (!G_TreeNode::MoveSubNode(from, i, to, 0)) return false;
    return true;
}

}  // namespace

G_TreeNode::G_TreeNode(G_NodeData* data) : m_nodeData(data) {}

G_TreeNode::G_TreeNode(const G_TreeNode& other)
    : m_level(other.m_level), m_index(other.m_index), m_nodeData(CopyPayload(other.m_nodeData)) {
    CopySubtreeFrom(other);
}

G_TreeNode& G_TreeNode::operator=(const G_TreeNode& other) {
    if (this == &other) return *this;
    // Copy first: other may lie inside the subtree that is about to be replaced.
    G_TreeNode copy(other);
    std::swap(m_nodeData, copy.m_nodeData);
    std::swap(m_subNodes, copy.m_subNodes);
    for (G_TreeNode* sub : m_subNodes) {
        sub->m_parent = this;
        FixLevel(sub, m_level + 1);
    }
    return *this;  // copy now holds the old payload and sub-nodes and deletes them
}

G_TreeNode::~G_TreeNode() {
    delete m_nodeData;
    for (G_TreeNode* sub : m_subNodes) delete sub;
    m_subNodes.RemoveAll();
}

void G_TreeNode::CopySubtreeFrom(const G_TreeNode& other) {
    for (const G_TreeNode* source : other.m_subNodes) {
        auto* node = new G_TreeNode(CopyPayload(source->m_nodeData));
        node->m_level = m_level + 1;
        node->m_index = m_subNodes.GetSize();
        node->m_parent = this;
        m_subNodes.Add(node);
        node->CopySubtreeFrom(*source);
    }
}

G_TreeNode* G_TreeNode::CreateRoot() {
    auto* root = new G_TreeNode();
    root->m_level = 0;
    return root;
}

G_TreeNode* G_TreeNode::AddSubNode(int index, G_NodeData* data) {
    int count = SubNodeCount();
    if (index < 0 || index > count) index = count;
    G_TreeNode* node = _AddSubNode(index, data);
    if (!node) return nullptr;
    m_subNodes.InsertAt(index, node);
    FixSubNodeIndex(index + 1, 1);
    return node;
}

G_TreeNode* G_TreeNode::_AddSubNode(int index, G_NodeData* data) {
    auto* node = new G_TreeNode(data);
    node->m_level = m_level + 1;
    node->m_index = index;
    node->m_parent = this;
    return node;
}

bool G_TreeNode::AddSubTreeNode(int index, G_TreeNode* node) {
    if (!node) return false;
    int count = SubNodeCount();
    if (index < 0 || index >= count) index = count;
    m_subNodes.InsertAt(index, node);
    node->m_index = index;
    node->m_parent = this;
    FixLevel(node, m_level + 1);
    FixSubNodeIndex(index + 1, 1);
    return true;
}

bool G_TreeNode::RemoveSubNode(int index) {
    if (index < 0 || index >= SubNodeCount()) return false;
    _RemoveSubNode(index);
    G_TreeNode* node = m_subNodes.GetAt(index);
    m_subNodes.RemoveAt(index);
    FixSubNodeIndex(index, -1);
    delete node;
    return true;
}

bool G_TreeNode::RemoveSubNode(const char* text) {
    G_TreeNode* node = SubNode(text);
    return node && RemoveSubNode(node->m_index);
}

void G_TreeNode::_RemoveSubNode(int) {}

void G_TreeNode::_SetValue(G_NodeData*) {}

bool G_TreeNode::MoveSubNode(G_TreeNode* fromParent, int fromIndex, G_TreeNode* toParent, int toIndex) {
    if (!fromParent || !toParent) return false;
    G_TreeNode* source = fromParent->SubNode(fromIndex);
    // A node cannot move into its own subtree: copying it there would copy the copy, endlessly.
    if (!source || IsInSubtree(toParent, source)) return false;

    G_NodeData* payload = CopyPayload(source->m_nodeData);
    int insertAt = toIndex;
    if (fromParent == toParent) {
        // toIndex is the final position, counted in the list without the source. The copy is added
        // before the source is removed, so a copy that cannot be made leaves the tree as it was.
        int shortCount = fromParent->SubNodeCount() - 1;
        if (toIndex < 0 || toIndex > shortCount) toIndex = shortCount;
        insertAt = toIndex < fromIndex ? toIndex : toIndex + 1;
    }
    G_TreeNode* copy = toParent->AddSubNode(insertAt, payload);
    if (!copy) {
        delete payload;
        return false;
    }
    if (!MoveAllSubNodes(source, copy)) return false;
    return fromParent->RemoveSubNode(source->m_index);
}

G_TreeNode* G_TreeNode::SubNode(int index) {
    return index >= 0 && index < SubNodeCount() ? m_subNodes.GetAt(index) : nullptr;
}

const G_TreeNode* G_TreeNode::SubNode(int index) const {
    return const_cast<G_TreeNode*>(this)->SubNode(index);
}

G_TreeNode* G_TreeNode::SubNode(const char* text) {
    if (!text) return nullptr;
    for (G_TreeNode* sub : m_subNodes)
        if (sub->m_nodeData && sub->m_nodeData->nodeText.Compare(text) == 0) return sub;
    return nullptr;
}

const G_TreeNode* G_TreeNode::SubNode(const char* text) const {
    return const_cast<G_TreeNode*>(this)->SubNode(text);
}

int G_TreeNode::SubNodeCount() const { return m_subNodes.GetSize(); }

int G_TreeNode::Index() const { return m_index; }

int G_TreeNode::Level() const { return m_level; }

G_TreeNode* G_TreeNode::ParentNode() { return m_parent; }

const G_TreeNode* G_TreeNode::ParentNode() const { return m_parent; }

G_NodeData* G_TreeNode::NodeData() { return m_nodeData; }

const G_NodeData* G_TreeNode::NodeData() const { return m_nodeData; }

bool G_TreeNode::IsLeaf() const { return SubNodeCount() == 0; }

bool G_TreeNode::IsRoot() const { return m_level == 0; }

const CCA_String& G_TreeNode::NodeText() const { return m_nodeData ? m_nodeData->nodeText : EmptyText(); }

const CCA_String& G_TreeNode::NodeType() const { return m_nodeData ? m_nodeData->nodeType : EmptyText(); }

void G_TreeNode::SetNodeData(G_NodeData* data) {
    if (!data || data == m_nodeData) return;
    _SetValue(data);
    delete m_nodeData;
    m_nodeData = data;
}

void G_TreeNode::FixLevel(G_TreeNode* node, int level) {
    node->m_level = level;
    for (G_TreeNode* sub : node->m_subNodes) FixLevel(sub, level + 1);
}

void G_TreeNode::FixSubNodeIndex(int from, int delta) {
    for (int i = from; i < SubNodeCount(); ++i) m_subNodes[i]->m_index += delta;
}
