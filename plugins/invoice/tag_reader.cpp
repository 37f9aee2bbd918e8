/*
 * Reads an invoice record from a document's custom tags. InvoiceTagRoot finds a tag whose top node
 * is named eInvoice or holds an InvoiceNo or TaxInclusiveTotalAmount child. TagWalker descends
 * that tree and matches each leaf name against the invoice field table, then the party fields,
 * then the goods fields. A leaf's value is the text of the page objects it references, read
 * through PageTexts, which loads each page once and closes it when the walker is destroyed. Each
 * GoodsInfo subtree becomes one goods line, and goods fields found elsewhere are gathered into one
 * extra line appended last.
 */
#include "tag_reader.h"

#include <zodedado/g_navigation.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include <cstring>
#include <map>

#include "text_util.h"

namespace invoice {
namespace {

// Drops a namespace prefix: "x:InvoiceNo" becomes "InvoiceNo".
std::string TagName(const G_TreeNode* node) {
    std::string name = node->NodeText().str();
    size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The node under a custom tag's root that holds the invoice fields, or null.
const G_TreeNode* InvoiceTagRoot(IG_Document* doc, int index) {
    G_TreeNode* root = doc->CustomTag(index);
    if (!root) return nullptr;
    // A root without data of its own is a container, so its first child is taken as the top.
    const G_TreeNode* top = root->NodeData() ? root : root->SubNode(0);
    if (!top) return nullptr;
    if (TagName(top) == "eInvoice") return top;
    for (int i = 0; i < top->SubNodeCount(); ++i) {
        std::string name = TagName(top->SubNode(i));
        if (name == "InvoiceNo" || name == "TaxInclusiveTotalAmount") return top;
    }
    return nullptr;
}

// Loads the pages a tag tree points at, once each, and closes them at the end.
class PageTexts {
public:
    explicit PageTexts(IG_Document* doc) : doc_(doc) {}
    ~PageTexts() {
        // Closes only pages that loaded. Failed loads are cached as null, so they are not retried
        // for later objects.
        for (auto& [index, page] : pages_)
            if (page) doc_->ClosePage(index);
    }

    // Returns "" when the page ID is unknown, the page fails to load, or the object is missing or
    // is not text.
    std::string ObjectText(unsigned pageID, unsigned objectID) {
        int index = doc_->PageIndexByID(pageID);
        if (index < 0) return "";
        auto it = pages_.find(index);
        if (it == pages_.end()) it = pages_.emplace(index, doc_->LoadPage(index)).first;
        IG_Page* page = it->second;
        if (!page) return "";
        IG_PageObject* object = page->PageObjectByID(objectID);
        if (!object || object->Type() != G_PageObjText) return "";
        NQSharedPtr<NQJson> json = object->ToJson();
        return json ? json->GetString("Text", "").str() : "";
    }

private:
    IG_Document* doc_;
    std::map<int, IG_Page*> pages_;
};

std::string NodeValue(const G_TreeNode* node, PageTexts& pages) {
    const auto* item = dynamic_cast<const G_CustomTagItem*>(node->NodeData());
    if (!item) return "";
    std::string text;
    for (int r = 0; r < item->pageObjRefs.GetSize(); ++r) {
        const G_PageObjRef* ref = item->pageObjRefs[r];
        if (!ref) continue;
        for (int k = 0; k < ref->objIDs.GetSize(); ++k) text += pages.ObjectText(ref->pageID, ref->objIDs[k]);
    }
    // The tag's stored data is used only when the referenced objects gave no text at all.
    if (text.empty())
        for (int k = 0; k < item->objData.GetSize(); ++k) text += item->objData[k].str();
    return Trim(text);
}

void ReadGoodsNode(const G_TreeNode* node, G_GoodsInfosData& goods, PageTexts& pages) {
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        const G_TreeNode* c = node->SubNode(i);
        std::string name = TagName(c);
        if (CCA_String* t = GoodsTextField(goods, name)) {
            // Text fields are appended, so repeated nodes of the same name are joined in tree
            // order.
            SetText(*t, t->str() + NodeValue(c, pages));
        } else if (double* a = GoodsAmountField(goods, name)) {
            SetAmount(*a, NodeValue(c, pages));
        }
    }
}

struct TagWalker {
    ReadInvoice& out;
    PageTexts pages;
    G_GoodsInfosData flatGoods;  // goods fields tagged directly under the root (one line)
    bool haveFlatGoods = false;

    // Each leaf is matched in order against the field table, then the party fields, then the goods
    // fields. The first match wins. Text and party fields keep the first non-empty value, while
    // amounts go through SetAmount on every match.
    void Field(const G_TreeNode* node, const std::string& name) {
        size_t count = 0;
        const FieldRef* refs = InvoiceFields(&count);
        for (size_t i = 0; i < count; ++i) {
            if (name != refs[i].name) continue;
            std::string value = NodeValue(node, pages);
            if (refs[i].text) {
                CCA_String& field = out.data.*(refs[i].text);
                if (field.IsEmpty()) SetText(field, value);
            } else {
                SetAmount(out.data.*(refs[i].amount), value);
            }
            return;
        }
        if (CCA_String* party = PartyField(out.data, name)) {
            if (party->IsEmpty()) SetText(*party, NodeValue(node, pages));
        } else if (CCA_String* t = GoodsTextField(flatGoods, name)) {
            SetText(*t, t->str() + NodeValue(node, pages));
            haveFlatGoods = true;
        } else if (double* a = GoodsAmountField(flatGoods, name)) {
            SetAmount(*a, NodeValue(node, pages));
            haveFlatGoods = true;
        }
    }

    void Walk(const G_TreeNode* node, int depth) {
        // The depth limit of 32 bounds recursion on deep or cyclic trees. A node with children is
        // only descended into; its own value is never read.
        if (depth > 32) return;
        for (int i = 0; i < node->SubNodeCount(); ++i) {
            const G_TreeNode* c = node->SubNode(i);
            std::string name = TagName(c);
            if (name == "GoodsInfo") {
                G_GoodsInfosData goods;
                ReadGoodsNode(c, goods, pages);
                out.data.goodsInfos.Add(goods);
            } else if (c->SubNodeCount() > 0) {
                Walk(c, depth + 1);
            } else {
                Field(c, name);
            }
        }
    }
};

}  // namespace

bool HasInvoiceTags(IG_Document* doc) {
    int n = doc->CustomTagsCount();
    for (int i = 0; i < n; ++i)
        if (InvoiceTagRoot(doc, i)) return true;
    return false;
}

// Only the first invoice tag tree is read. The record is marked as an invoice even when no field
// inside it matched.
bool ReadTags(IG_Document* doc, ReadInvoice& out) {
    int n = doc->CustomTagsCount();
    for (int i = 0; i < n; ++i) {
        const G_TreeNode* top = InvoiceTagRoot(doc, i);
        if (!top) continue;
        // The PageTexts member lives as long as the walker, so the pages it loaded are closed at
        // the end of this iteration.
        TagWalker walker{out, PageTexts(doc), {}};
        walker.Walk(top, 0);
        // The flat goods line is added after any GoodsInfo lines, so it always comes last.
        if (walker.haveFlatGoods) out.data.goodsInfos.Add(walker.flatGoods);
        out.isInvoice = true;
        return true;
    }
    return false;
}

}  // namespace invoice
