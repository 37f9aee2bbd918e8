// The payload base of navigation tree nodes: outline items, bookmarks and custom tags derive from it.
#include <zodedado/g_treenode.h>

G_NodeData::G_NodeData(const char* nodeType, const char* nodeText, void*)
    : nodeType(nodeType), nodeText(nodeText) {}

G_NodeData::~G_NodeData() = default;
