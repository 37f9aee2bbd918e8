// Arbitrary bytes as XML: parse, walk by index and by local name, write out.
#include <cstdint>
#include <memory>

#include <zaz20/ca_xml.h>

namespace {

void Walk(ICA_XMLNode* node, int depth) {
    if (depth > 64) return;
    node->GetContent();
    node->GetChildByName(node->GetLocalName());
    for (int i = 0; i < node->CountChildren() && i < 32; ++i) Walk(node->GetChild(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<ICA_XMLNode> root(
        CCA_XMLFactory::ParseXML(reinterpret_cast<const char*>(data), static_cast<int64_t>(size)));
    if (!root) return 0;
    Walk(root.get(), 0);
    root->ToXMLString();
    return 0;
}
