#include "doc_query.h"

#include <memory>

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_sign.h>

#include "nq_bridge.h"

namespace zcli {
namespace {

std::string Str(const CCA_String& s) { return std::string(s.c_str(), static_cast<size_t>(s.GetLength())); }

int CountBelow(const G_TreeNode* node) {
    if (!node) return 0;
    int n = 0;
    for (int i = 0; i < node->SubNodeCount(); ++i) n += 1 + CountBelow(node->SubNode(i));
    return n;
}

// The document model names no attachment or signature-count operations yet; these pick them up as
// soon as the document class offers them, and answer "none" until then.
template <class Doc>
std::vector<AttachmentEntry> ListAttachmentsOf(Doc* doc) {
    std::vector<AttachmentEntry> out;
    if constexpr (requires { doc->Attachments(); }) {
        auto list = doc->Attachments();
        for (int i = 0; i < list.GetSize(); ++i) {
            const auto& a = list[i];
            out.push_back({Str(a.name), Str(a.format), Str(a.creationDate), Str(a.fileLoc), a.size, a.attachID});
        }
    }
    return out;
}

template <class Doc>
bool ReadAttachmentOf(Doc* doc, uint32_t id, std::string* data) {
    if constexpr (requires(ICA_StreamWriter* w) { doc->ReadAttachment(id, w); }) {
        std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
        if (!writer || !doc->ReadAttachment(id, writer.get())) return false;
        const uint8_t* bytes = writer->GetBuffer();
        data->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(writer->GetLength()));
        return true;
    } else {
        return false;
    }
}

template <class Doc>
int DocumentSignatureCount(Doc* doc) {
    if constexpr (requires { doc->SignatureCount(); }) {
        if (NQFailed(doc->LoadSignature())) return 0;
        return doc->SignatureCount();
    } else {
        return 0;
    }
}

JsonValue MetadataFromRecord(IG_Document* doc, JsonAlloc& alloc) {
    G_MetaDatas m = doc->AllMetadatas();
    JsonValue out(rapidjson::kObjectType);
    const std::pair<const char*, const CCA_String*> fields[] = {
        {"DocID", &m.docID},       {"Title", &m.title},       {"Author", &m.author},
        {"Subject", &m.subject},   {"Abstract", &m.abstract}, {"CreationDate", &m.creationDate},
        {"ModDate", &m.modDate},   {"DocUsage", &m.docUsage}, {"Cover", &m.cover},
        {"Keywords", &m.keywords}, {"Creator", &m.creator},   {"CreatorVersion", &m.creatorVersion},
    };
    for (const auto& [key, value] : fields)
        if (!value->IsEmpty()) out.AddMember(JsonValue(key, alloc), JsonString(Str(*value), alloc), alloc);
    if (m.customDatas.GetCount() > 0) {
        JsonValue custom(rapidjson::kObjectType);
        CA_POSITION pos = m.customDatas.GetStartPosition();
        while (pos) {
            CCA_String key, value;
            m.customDatas.GetNextAssoc(pos, key, value);
            custom.AddMember(JsonString(Str(key), alloc), JsonString(Str(value), alloc), alloc);
        }
        out.AddMember("CustomDatas", custom, alloc);
    }
    return out;
}

}  // namespace

PageHold::PageHold(IG_Document* doc, int index) : doc_(doc), index_(index), page_(doc->LoadPage(index)) {}

PageHold::~PageHold() {
    if (page_) doc_->ClosePage(index_);
}

JsonValue PageInfo(Context& ctx, int index, JsonAlloc& alloc) {
    JsonValue out(rapidjson::kObjectType);
    out.AddMember("Index", index, alloc);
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
    if (dom->CheckSupportMethod(doc->DocType(), NQ_DOM_GETMETADATA)) {
        JsonDoc meta = FromNQJson(dom->GetMetadata(ctx.Get(), NQSharedPtr<NQJson>()));
        if (meta.IsObject()) return JsonValue(meta, alloc);
    }
    return MetadataFromRecord(doc, alloc);
}

int CountOutlines(IG_Document* doc) { return CountBelow(doc->Outlines()); }
int CountBookmarks(IG_Document* doc) { return CountBelow(doc->Bookmarks()); }

int CountAnnotations(IG_Document* doc) {
    int total = 0;
    for (int i = 0; i < doc->PageCount(); ++i) {
        PageHold page(doc, i);
        if (page && !NQFailed(page.get()->LoadAnnot())) total += page.get()->AnnotCount();
    }
    return total;
}

int CountSignatures(Context& ctx) {
    IG_Document* doc = ctx.Document();
    INQApiSign* sign = ctx.HostRef().Api()->GetSign();
    if (sign && sign->CheckSupportMethod(doc->DocType(), NQ_SIGN_GETSIGNCOUNT)) {
        int n = sign->GetSignCount(ctx.Get(), NQSharedPtr<NQJson>());
        if (!NQFailed(ctx.Get()->GetErrorCode())) return n;
    }
    return DocumentSignatureCount(doc);
}

std::vector<AttachmentEntry> Attachments(Context& ctx) { return ListAttachmentsOf(ctx.Document()); }

std::string AttachmentData(Context& ctx, const AttachmentEntry& entry) {
    std::string data;
    if (!ReadAttachmentOf(ctx.Document(), entry.id, &data))
        throw Failure("cannot read attachment " + entry.name + " (the document model offers no reader)");
    return data;
}

std::string PageText(IG_Document* doc, int index) {
    PageHold page(doc, index);
    if (!page || !page.get()->IsValid()) throw Failure("page " + std::to_string(index + 1) + " does not load");
    IG_TextPage* text = page.get()->TextPage(NQSharedPtr<const NQJson>());
    return text ? Str(text->GetText()) : std::string();
}

JsonValue PageObjects(IG_Document* doc, int index, JsonAlloc& alloc) {
    PageHold page(doc, index);
    if (!page || !page.get()->IsValid()) throw Failure("page " + std::to_string(index + 1) + " does not load");
    NQErrorCode parsed = page.get()->ParseContent();
    if (NQFailed(parsed)) throw Failure("page " + std::to_string(index + 1) + " does not parse", parsed);
    JsonValue out(rapidjson::kObjectType);
    out.AddMember("Index", index, alloc);
    JsonValue layers(rapidjson::kArrayType);
    for (int i = 0; i < page.get()->LayerCount(); ++i) {
        IG_Layer* layer = page.get()->Layer(i);
        IG_Appearance* appearance = layer ? layer->Appearance() : nullptr;
        JsonValue entry(rapidjson::kObjectType);
        entry.AddMember("Index", i, alloc);
        JsonDoc objects = appearance ? FromNQJson(appearance->ToJson()) : JsonDoc();
        if (!objects.IsArray()) objects.SetArray();
        entry.AddMember("Objects", JsonValue(objects, alloc), alloc);
        layers.PushBack(entry, alloc);
    }
    out.AddMember("Layers", layers, alloc);
    return out;
}

}  // namespace zcli
