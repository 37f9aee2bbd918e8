/*
 * Answers the commands' questions about an open document. It prefers the library's interface
 * families (DOM page info and metadata, the signature count) and falls back to the document model
 * when a later document of a package is selected or the family does not serve the method. A page
 * stays loaded only for the scope of a PageHold, which closes it only if it loaded. Readers of
 * text or objects first check that the page loaded, is valid and parses, and throw Failure
 * otherwise, while PageInfo reports a page that does not load as an "Error" member.
 * PrintPageObjects streams through its callback so only one page object at a time becomes a
 * RapidJSON value.
 */
#include "doc_query.h"

#include <functional>
#include <memory>

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_sign.h>

#include "nq_bridge.h"

namespace zcli {
namespace {

// Counts every descendant, not only direct children: a root with two children, one of which has
// three of its own, gives 2 + 3 = 5. The root itself is not counted.
int CountBelow(const G_TreeNode* node) {
    if (!node) return 0;
    int n = 0;
    for (int i = 0; i < node->SubNodeCount(); ++i) n += 1 + CountBelow(node->SubNode(i));
    return n;
}

JsonValue MetadataFromRecord(IG_Document* doc, JsonAlloc& alloc) {
    G_MetaDatas m = doc->AllMetadatas();
    JsonValue out(rapidjson::kObjectType);
    // Members come out in this order and only when non-empty, so an unset field is absent rather
    // than an empty string.
    const std::pair<const char*, const CCA_String*> fields[] = {
        {"DocID", &m.docID},       {"Title", &m.title},       {"Author", &m.author},
        {"Subject", &m.subject},   {"Abstract", &m.abstract}, {"CreationDate", &m.creationDate},
        {"ModDate", &m.modDate},   {"DocUsage", &m.docUsage}, {"Cover", &m.cover},
        {"Keywords", &m.keywords}, {"Creator", &m.creator},   {"CreatorVersion", &m.creatorVersion},
    };
    for (const auto& [key, value] : fields)
        if (!value->IsEmpty()) out.AddMember(JsonValue(key, alloc), JsonString(ToStd(*value), alloc), alloc);
    // CustomDatas appears only when there is at least one custom entry.
    if (m.customDatas.GetCount() > 0) {
        JsonValue custom(rapidjson::kObjectType);
        CA_POSITION pos = m.customDatas.GetStartPosition();
        while (pos) {
            CCA_String key, value;
            m.customDatas.GetNextAssoc(pos, key, value);
            custom.AddMember(JsonString(ToStd(key), alloc), JsonString(ToStd(value), alloc), alloc);
        }
        out.AddMember("CustomDatas", custom, alloc);
    }
    return out;
}

}  // namespace

// page_ is null when LoadPage fails; the destructor then skips ClosePage, and callers test the
// hold through its bool operator.
PageHold::PageHold(IG_Document* doc, int index) : doc_(doc), index_(index), page_(doc->LoadPage(index)) {}

PageHold::~PageHold() {
    if (page_) doc_->ClosePage(index_);
}

JsonValue PageInfo(Context& ctx, int index, JsonAlloc& alloc) {
    JsonValue out(rapidjson::kObjectType);
    out.AddMember("Index", index, alloc);
    // The family's GetPageInfo answers for the context's first document, so a later document is
    // measured through its own loaded page.
    if (ctx.OnLaterDocument()) {
        PageHold page(ctx.Document(), index);
        if (!page) {
            out.AddMember("Error", "page does not load", alloc);
            return out;
        }
        out.AddMember("Width", static_cast<double>(page.get()->Width()), alloc);
        out.AddMember("Height", static_cast<double>(page.get()->Height()), alloc);
        out.AddMember("Rotate", page.get()->Rotate(), alloc);
        return out;
    }
    // Only Width, Height and Rotate are copied from the family's answer, each only when present.
    JsonDoc info = FromNQJson(ctx.HostRef().Dom()->GetPageInfo(ctx.Get(), index, NQSharedPtr<NQJson>()));
    if (!info.IsObject()) {
        out.AddMember("Error", "page does not load", alloc);
        return out;
    }
    for (const char* key : {"Width", "Height", "Rotate"}) {
        auto it = info.FindMember(key);
        if (it != info.MemberEnd()) out.AddMember(JsonValue(key, alloc), JsonValue(it->value, alloc), alloc);
    }
    return out;
}

JsonValue Metadata(Context& ctx, JsonAlloc& alloc) {
    IG_Document* doc = ctx.Document();
    INQApiDom* dom = ctx.HostRef().Dom();
    // The family's answer is used only for the first document, when the plugin supports the method
    // and returns an object. Any other case builds the record from AllMetadatas.
    if (!ctx.OnLaterDocument() && dom->CheckSupportMethod(doc->DocType(), NQ_DOM_GETMETADATA)) {
        JsonDoc meta = FromNQJson(dom->GetMetadata(ctx.Get(), NQSharedPtr<NQJson>()));
        if (meta.IsObject()) return JsonValue(meta, alloc);
    }
    return MetadataFromRecord(doc, alloc);
}

int CountOutlines(IG_Document* doc) { return CountBelow(doc->Outlines()); }
int CountBookmarks(IG_Document* doc) { return CountBelow(doc->Bookmarks()); }

int CountAnnotations(IG_Document* doc) {
    int total = 0;
    // Each page is loaded in turn and closed as its hold leaves scope. A page that does not load,
    // or whose annotations fail to load, adds nothing instead of stopping the count.
    for (int i = 0; i < doc->PageCount(); ++i) {
        PageHold page(doc, i);
        if (page && !NQFailed(page.get()->LoadAnnot())) total += page.get()->AnnotCount();
    }
    return total;
}

int CountSignatures(Context& ctx) {
    IG_Document* doc = ctx.Document();
    INQApiSign* sign = ctx.HostRef().Api()->GetSign();
    if (sign && !ctx.OnLaterDocument() && sign->CheckSupportMethod(doc->DocType(), NQ_SIGN_GETSIGNCOUNT)) {
        int n = sign->GetSignCount(ctx.Get(), NQSharedPtr<NQJson>());
        // The family's count is kept only when the context's error code after the call is not a
        // failure. Otherwise the document model's signatures are loaded and counted, giving 0 when
        // that load fails.
        if (!NQFailed(ctx.Get()->GetErrorCode())) return n;
    }
    if (NQFailed(doc->LoadSignature())) return 0;
    return doc->SignatureCount();
}

std::vector<AttachmentEntry> Attachments(Context& ctx) {
    std::vector<AttachmentEntry> out;
    CCA_ObjArrayTemplate<G_AttachmentInfo> list = ctx.Document()->Attachments();
    for (int i = 0; i < list.GetSize(); ++i) {
        const G_AttachmentInfo& a = list[i];
        out.push_back(
            {ToStd(a.name), ToStd(a.format), ToStd(a.creationDate), ToStd(a.fileLoc), a.size, a.attachID});
        // The declared size is often wrong or 0: the data itself says how large it is.
        try {
            // The whole attachment is read into memory to learn its length; a read failure records
            // -1 and keeps the entry.
            out.back().bytes = static_cast<int64_t>(AttachmentData(ctx, out.back()).size());
        } catch (const Failure&) {
            out.back().bytes = -1;
        }
    }
    return out;
}

JsonValue AttachmentJson(const AttachmentEntry& entry, JsonAlloc& alloc) {
    JsonValue item(rapidjson::kObjectType);
    item.AddMember("Name", JsonString(entry.name, alloc), alloc);
    item.AddMember("Format", JsonString(entry.format, alloc), alloc);
    // Size in KB, as documents state it, but of the real data when it can be read; Bytes exactly.
    item.AddMember("Size", entry.bytes >= 0 ? static_cast<double>(entry.bytes) / 1024.0 : entry.size, alloc);
    if (entry.bytes >= 0) item.AddMember("Bytes", entry.bytes, alloc);
    return item;
}

std::string AttachmentData(Context& ctx, const AttachmentEntry& entry) {
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    // Failing to create the writer and failing to read both throw; an empty buffer yields an empty
    // string, not a failure.
    if (!writer || !ctx.Document()->ReadAttachment(entry.id, writer.get()))
        throw Failure("cannot read the attachment's data");
    const uint8_t* bytes = writer->GetBuffer();
    int64_t length = writer->GetLength();
    if (!bytes || length <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

std::string PageText(IG_Document* doc, int index) {
    PageHold page(doc, index);
    if (!page || !page.get()->IsValid())
        throw Failure("page " + std::to_string(index + 1) + " does not load");
    if (NQFailed(page.get()->ParseContent()))
        throw Failure("page " + std::to_string(index + 1) + " does not parse: " + IG_FailureReason());
    IG_TextPage* text = page.get()->TextPage(NQSharedPtr<const NQJson>());
    // A page without a text page yields an empty string.
    return text ? ToStd(text->GetText()) : std::string();
}

namespace {
// The page, loaded and parsed; throws Failure otherwise.
void OpenForObjects(PageHold& page, int index) {
    if (!page || !page.get()->IsValid())
        throw Failure("page " + std::to_string(index + 1) + " does not load");
    NQErrorCode parsed = page.get()->ParseContent();
    // Unlike PageText, this parse failure carries the library's code, so the reported line can
    // show it.
    if (NQFailed(parsed)) throw Failure("page " + std::to_string(index + 1) + " does not parse", parsed);
}
}  // namespace

void CheckPageObjects(IG_Document* doc, int index) {
    PageHold page(doc, index);
    // The same loading and parsing as PrintPageObjects, with no output; the page closes when the
    // hold ends.
    OpenForObjects(page, index);
}

void PrintPageObjects(IG_Document* doc, int index, int indent,
                      const std::function<void(std::string_view)>& write) {
    PageHold page(doc, index);
    OpenForObjects(page, index);
    // The layout of PrettyJson (two spaces a level), written piece by piece.
    auto pad = [indent](int level) { return std::string(static_cast<size_t>(indent + 2 * level), ' '); };
    write(pad(0) + "{\n" + pad(1) + "\"Index\": " + std::to_string(index) + ",\n" + pad(1) + "\"Layers\": ");
    int layers = page.get()->LayerCount();
    // An empty list is written as [] on one line; otherwise the closing bracket is written after
    // the items.
    write(layers > 0 ? "[\n" : "[]\n");
    for (int i = 0; i < layers; ++i) {
        IG_Layer* layer = page.get()->Layer(i);
        IG_Appearance* appearance = layer ? layer->Appearance() : nullptr;
        write(pad(2) + "{\n" + pad(3) + "\"Index\": " + std::to_string(i) + ",\n" + pad(3) + "\"Objects\": ");
        // One object at a time through the bridge: a page of a million objects never becomes one RapidJSON
        // document (the library's list is compact; its RapidJSON copy and text would be eight times larger).
        NQSharedPtr<NQJson> objects = appearance ? appearance->ToJson() : nullptr;
        // A missing layer or appearance, or an answer that is not an array, counts as no objects.
        int count = objects && objects->IsArray() ? objects->Size() : 0;
        write(count > 0 ? "[\n" : "[]\n");
        for (int k = 0; k < count; ++k)
            write(PrettyJson(FromNQJson(objects->At(k)), indent + 8) + (k + 1 < count ? ",\n" : "\n"));
        if (count > 0) write(pad(3) + "]\n");
        write(pad(2) + (i + 1 < layers ? "},\n" : "}\n"));
    }
    if (layers > 0) write(pad(1) + "]\n");
    // No newline after the closing brace, as PrettyJson leaves it.
    write(pad(0) + "}");
}

}  // namespace zcli
