// Default bodies of the attachment, signature-count and object-lookup operations: a document type that
// has no attachments or signatures inherits "none", so hosts can call them on any document.
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_package_parts.h>

CCA_ObjArrayTemplate<G_AttachmentInfo> IG_Document::Attachments() { return {}; }

bool IG_Document::ReadAttachment(unsigned int, ICA_StreamWriter*) { return false; }

unsigned int IG_Document::AddAttachment(const CCA_String&, const CCA_String&, const uint8_t*, uint32_t) {
    return 0;
}

bool IG_Document::RemoveAttachment(unsigned int) { return false; }

int IG_Document::SignatureCount() { return 0; }

IG_PageObject* IG_Page::PageObjectByID(unsigned int id) {
    for (int i = 0, n = LayerCount(); i < n; ++i) {
        IG_Layer* layer = Layer(i);
        if (IG_PageObject* object = layer ? layer->PageObject(id) : nullptr) return object;
    }
    return nullptr;
}

INQPackageParts* IG_Document::PackageParts() { return nullptr; }

INQPackageParts::~INQPackageParts() = default;
