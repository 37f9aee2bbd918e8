// IG_Package: the table of loaded documents.
//
// A loaded document lives in the slot of its document index, so that LoadDocument, Document and
// CloseDocument agree on where it is. A second document for an index whose slot is taken (an
// explicit version of a document already loaded) goes to a side list that DocumentCount does not
// count. CloseDocument finds the entry by pointer, so renumbered documents still close correctly.

#include <zodedado/ig_package.h>

#include <vector>

#include "errorpath/guard.h"

namespace {

struct DocumentEntry {
    bool owned = true;
    int useCount = 1;
    IG_Document* document = nullptr;
};

}  // namespace

struct IG_Package::Impl {
    CCA_MutexObject mutex;
    std::vector<DocumentEntry*> slots;
    std::vector<DocumentEntry*> extra;

    // Finds the entry of doc; *fromSlots tells which list holds it, *position where.
    DocumentEntry* Find(IG_Document* doc, bool* fromSlots, size_t* position) {
        int hint = doc->DocumentIndex();
        if (hint >= 0 && static_cast<size_t>(hint) < slots.size() && slots[hint] &&
            slots[hint]->document == doc) {
            *fromSlots = true;
            *position = static_cast<size_t>(hint);
            return slots[hint];
        }
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] && slots[i]->document == doc) {
                *fromSlots = true;
                *position = i;
                return slots[i];
            }
        }
        for (size_t i = 0; i < extra.size(); ++i) {
            if (extra[i]->document == doc) {
                *fromSlots = false;
                *position = i;
                return extra[i];
            }
        }
        return nullptr;
    }
};

void IG_Package::DeleteDocument(IG_Document* doc) {
    zod::errorpath::GuardHook("IG_Package::CloseDocument", [doc] { delete doc; });
}

IG_Package::IG_Package() : m_impl(new Impl) { NQLogDebug("IG_Package::IG_Package"); }

IG_Package::~IG_Package() {
    NQLogDebug("IG_Package::~IG_Package");
    for (DocumentEntry* entry : m_impl->slots) delete entry;
    for (DocumentEntry* entry : m_impl->extra) delete entry;
    delete m_impl;
}

int IG_Package::DocumentCount() const {
    CCA_MutexLock hold(m_impl->mutex);
    return static_cast<int>(m_impl->slots.size());
}

IG_Document* IG_Package::LoadDocument(int docIndex, int versionIndex) {
    NQLogDebug("%s, docIndex(%d), versionIndex(%d)", "IG_Package::LoadDocument", docIndex, versionIndex);
    CCA_MutexLock hold(m_impl->mutex);
    if (docIndex < 0 || docIndex > static_cast<int>(m_impl->slots.size())) return nullptr;
    if (IG_Document* loaded = Document(docIndex, versionIndex)) return loaded;
    IG_Document* doc = zod::errorpath::GuardHook("IG_Package::_LoadDocument", static_cast<IG_Document*>(nullptr),
                                            [&] { return _LoadDocument(docIndex, versionIndex); });
    if (!doc) return nullptr;
    auto* entry = new DocumentEntry;
    entry->document = doc;
    auto& slots = m_impl->slots;
    if (static_cast<size_t>(docIndex) == slots.size())
        slots.push_back(entry);
    else if (!slots[docIndex])
        slots[docIndex] = entry;
    else
        m_impl->extra.push_back(entry);
    return doc;
}

IG_Document* IG_Package::AddDocument(int docIndex, int versionIndex) {
    return zod::errorpath::GuardHook("IG_Package::_AddDocument", static_cast<IG_Document*>(nullptr),
                                [&] { return _AddDocument(docIndex, versionIndex); });
}

IG_Document* IG_Package::Document(int docIndex, int versionIndex) {
    NQLogDebug("%s, docIndex(%d), versionIndex(%d)", "IG_Package::Document", docIndex, versionIndex);
    CCA_MutexLock hold(m_impl->mutex);
    if (docIndex < 0 || docIndex > static_cast<int>(m_impl->slots.size())) return nullptr;
    // Only the default version is looked up; a document whose version is not settled yet (negative
    // until it is parsed) becomes its default version, so it counts as one.
    if (versionIndex >= 0) return nullptr;
    auto matches = [docIndex](DocumentEntry* entry) {
        if (!entry) return false;
        IG_Document* doc = entry->document;
        return zod::errorpath::GuardHook("IG_Package::Document", false, [&] {
            if (doc->DocumentIndex() != docIndex) return false;
            int version = doc->VersionIndex();
            return version < 0 || version == doc->DefaultVersionIndex();
        });
    };
    for (auto* list : {&m_impl->slots, &m_impl->extra}) {
        for (DocumentEntry* entry : *list) {
            if (matches(entry)) {
                ++entry->useCount;
                return entry->document;
            }
        }
    }
    return nullptr;
}

void IG_Package::CloseDocument(IG_Document* doc) {
    if (!doc) return;
    NQLogDebug("%s, docIndex(%d), versionIndex(%d)", "IG_Package::CloseDocument", doc->DocumentIndex(),
               doc->VersionIndex());
    CCA_MutexLock hold(m_impl->mutex);
    bool fromSlots = false;
    size_t position = 0;
    DocumentEntry* entry = m_impl->Find(doc, &fromSlots, &position);
    if (!entry || --entry->useCount > 0) return;
    if (fromSlots)
        m_impl->slots[position] = nullptr;
    else
        m_impl->extra.erase(m_impl->extra.begin() + static_cast<std::ptrdiff_t>(position));
    if (entry->owned) DeleteDocument(entry->document);
    delete entry;
}

void IG_Package::SetDocumentCount(int n) {
    CCA_MutexLock hold(m_impl->mutex);
    size_t size = n > 0 ? static_cast<size_t>(n) : 0;
    auto& slots = m_impl->slots;
    for (size_t i = size; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        if (slots[i]->owned) DeleteDocument(slots[i]->document);
        delete slots[i];
    }
    slots.resize(size, nullptr);
}

void IG_Package::CloseAllDocument() {
    CCA_MutexLock hold(m_impl->mutex);
    for (DocumentEntry*& entry : m_impl->slots) {
        if (!entry) continue;
        DocumentEntry* gone = entry;
        entry = nullptr;
        if (gone->owned) DeleteDocument(gone->document);
        delete gone;
    }
    std::vector<DocumentEntry*> extra;
    extra.swap(m_impl->extra);
    for (DocumentEntry* entry : extra) {
        if (entry->owned) DeleteDocument(entry->document);
        delete entry;
    }
}
