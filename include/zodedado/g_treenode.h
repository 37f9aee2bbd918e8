// G_TreeNode: the owned, ordered tree in which documents expose outlines, bookmarks and custom tags;
// G_NodeData: the payload a node owns. A tree is used from one thread at a time; nothing here locks
// or logs.
//
// Invariant kept by every operation: the sub-node at position i of a node has index i, that node as
// parent and the node's level + 1 as level. A detached node has level -1 and index -1; a root made by
// CreateRoot has level 0.
#pragma once

#include <zodedado/zodedado_export.h>

#include <zaz20/zaz20.h>

// Payload of a tree node: a node type word ("Outline", "Bookmark", "CustomTag" for the records of
// <zodedado/g_navigation.h>) and the text shown for the node. Public fields, as in every record.
class ZODEDADO_API G_NodeData {
public:
    G_NodeData(const G_NodeData&) = default;
    G_NodeData& operator=(const G_NodeData&) = default;
    virtual ~G_NodeData();

    CCA_String nodeType;
    CCA_String nodeText;

protected:
    // Stores both texts (null counts as empty); the third argument is left to subclasses and ignored.
    G_NodeData(const char* nodeType, const char* nodeText, void* reserved);
};

class ZODEDADO_API G_TreeNode {
public:
    // A detached node (level -1, index -1, no parent) that owns data (may be null).
    explicit G_TreeNode(G_NodeData* data = nullptr);
    // Deep copy: the copy owns copies of the payload and of the whole subtree (payloads of the
    // navigation records are copied through their copy constructors; a payload of another class is
    // not copied and leaves the copied node without payload). The copy keeps the source's level and
    // index but has no parent: it is listed by no node until it is inserted.
    G_TreeNode(const G_TreeNode& other);
    // Replaces this node's payload and subtree with deep copies of other's (as above). This node keeps
    // its own place (parent, index, level); the copied sub-nodes get levels below it. Safe when other
    // is this node or lies inside this node's subtree.
    G_TreeNode& operator=(const G_TreeNode& other);
    // Deletes the payload, then the whole subtree.
    virtual ~G_TreeNode();

    // A new root (level 0, no payload); the caller owns it.
    static G_TreeNode* CreateRoot();

    // Creates a node owning data through _AddSubNode and inserts it at index (an index < 0 or beyond
    // the count appends). Returns the node (owned by this node), or null when _AddSubNode made none.
    G_TreeNode* AddSubNode(int index, G_NodeData* data);
    // Inserts node with its subtree and takes ownership (index < 0 or >= count appends); renumbers the
    // levels of the subtree. False for null. The caller must first detach node from a former parent.
    bool AddSubTreeNode(int index, G_TreeNode* node);
    // Removes and deletes the sub-node at index with its payload and subtree; false when out of range.
    bool RemoveSubNode(int index);
    // Removes the first direct sub-node whose node text is text; false when none.
    bool RemoveSubNode(const char* text);
    // Moves the sub-node at fromIndex of fromParent, with its subtree, to toIndex of toParent by
    // copying: every node of the moved subtree is a new object afterwards, and pointers to the old
    // nodes and payloads are invalid. False for null parents, fromIndex out of range, or when a
    // node could not be made (the move may then be left half done).
    static bool MoveSubNode(G_TreeNode* fromParent, int fromIndex, G_TreeNode* toParent, int toIndex);

    // The sub-node at index (borrowed), null when out of range.
    G_TreeNode* SubNode(int index);
    const G_TreeNode* SubNode(int index) const;
    // The first direct sub-node whose node text equals text exactly (case-sensitive); null when none
    // or for null text. Nodes without payload are skipped; deeper levels are not searched.
    G_TreeNode* SubNode(const char* text);
    const G_TreeNode* SubNode(const char* text) const;

    int SubNodeCount() const;
    int Index() const;
    int Level() const;
    G_TreeNode* ParentNode();
    const G_TreeNode* ParentNode() const;
    G_NodeData* NodeData();
    const G_NodeData* NodeData() const;
    bool IsLeaf() const;
    bool IsRoot() const;  // level 0
    // The payload's node text / node type, or an empty string for a node without payload.
    const CCA_String& NodeText() const;
    const CCA_String& NodeType() const;
    // Replaces (and deletes) the payload after calling _SetValue; null does nothing.
    void SetNodeData(G_NodeData* data);

protected:
    // Makes the node that AddSubNode inserts at index; null cancels the insertion. The default makes
    // a G_TreeNode(data) with this node as parent, level + 1 and the given index.
    virtual G_TreeNode* _AddSubNode(int index, G_NodeData* data);
    // Called before the sub-node at index is removed; the default does nothing.
    virtual void _RemoveSubNode(int index);
    // Called before the payload is replaced by data; the default does nothing.
    virtual void _SetValue(G_NodeData* data);

private:
    static void FixLevel(G_TreeNode* node, int level);
    void FixSubNodeIndex(int from, int delta);
    void CopySubtreeFrom(const G_TreeNode& other);

    int m_level = -1;
    int m_index = -1;
    G_NodeData* m_nodeData = nullptr;
    G_TreeNode* m_parent = nullptr;
    CCA_ArrayTemplate<G_TreeNode*> m_subNodes;
};
