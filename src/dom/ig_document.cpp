// IG_Document: one-time parse and signature loading, the page table with use counts, the
// closed-page cache and page renumbering around the plugin's page hooks.
//
// A closed page stays in its page-table slot, marked cached and linked into the cache list (oldest
// first); a page is therefore always found at its position, whether loaded or cached, and every page
// edit is a plain edit of the table followed by one renumbering pass that hands each moved page its
// new position. The cache list and its object count are changed only with the page lock held and
// the cache lock taken inside it.

#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "dom/dom_guard.h"
#include "dom/dom_json.h"

using zod_dom::GuardPlugin;
using zod_dom::GuardPluginVoid;

namespace {

constexpr int kDefaultMaxCacheCount = 100000;

struct PageEntry {
    bool owned = true;
    int useCount = 1;
    IG_Page* page = nullptr;
    bool discard = false;
    // In the cache list (use count 0, not modified) rather than in use.
    bool cached = false;
    // Position in the page table; the page's PageIndex() is kept equal to it.
    int position = 0;
    // ParsedObjCount() when the page entered the cache; taken back out when it leaves.
    int weight = 0;
    PageEntry* older = nullptr;
    PageEntry* newer = nullptr;
};

using Lock = CCA_MutexLock;

}  // namespace

struct IG_Document::Impl {
    std::atomic<int> docIndex;
    std::atomic<int> versionIndex;
    std::atomic<int> maxCacheCount{kDefaultMaxCacheCount};
    std::atomic<int> parseResult{-1};
    std::atomic<int> signatureResult{-1};
    CCA_MutexObject docMutex;

    CCA_MutexObject pageMutex;
    std::vector<PageEntry*> table;

    CCA_MutexObject cacheMutex;
    PageEntry* oldest = nullptr;
    PageEntry* newest = nullptr;
    int cachedObjCount = 0;

    std::mutex paramMutex;
    NQSharedPtr<NQJson> textPageParam;

    CCA_ArrayTemplate<IG_AnnotProxy*> proxies;

    Impl(int doc, int version) : docIndex(doc), versionIndex(version) {}

    bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < table.size(); }

    // Cache list; callers hold the page lock.
    void Link(PageEntry* e) {
        Lock hold(cacheMutex);
        e->cached = true;
        e->weight = e->page->ParsedObjCount();
        e->older = newest;
        e->newer = nullptr;
        (newest ? newest->newer : oldest) = e;
        newest = e;
        cachedObjCount += e->weight;
    }
    void Unlink(PageEntry* e) {
        Lock hold(cacheMutex);
        (e->older ? e->older->newer : oldest) = e->newer;
        (e->newer ? e->newer->older : newest) = e->older;
        e->older = e->newer = nullptr;
        e->cached = false;
        cachedObjCount -= e->weight;
        e->weight = 0;
    }

    static void Destroy(PageEntry* e) {
        if (e->owned) DeletePage(e->page);
        delete e;
    }

    // Evicts oldest-closed pages until the cached objects fit limit; a limit below 1 empties the cache.
    void Trim(int limit) {
        Lock hold(cacheMutex);
        while (oldest && (cachedObjCount > limit || limit < 1)) {
            PageEntry* victim = oldest;
            Unlink(victim);
            table[victim->position] = nullptr;
            Destroy(victim);
        }
    }

    // The last use of e ended: cache it, or destroy it when caching is off.
    void Retire(PageEntry* e) {
        int limit = maxCacheCount.load();
        if (limit < 1) {
            table[e->position] = nullptr;
            Destroy(e);
            return;
        }
        Lock hold(cacheMutex);
        Link(e);
        Trim(limit);
    }

    // Destroys e with its page, taking it out of the cache first; the caller has cleared its slot.
    void Drop(PageEntry* e) {
        if (e->cached) Unlink(e);
        Destroy(e);
    }

    // Hands every page in table positions [from, to) the position it now has.
    void Renumber(size_t from, size_t to) {
        Lock hold(cacheMutex);
        to = std::min(to, table.size());
        for (size_t i = from; i < to; ++i) {
            PageEntry* e = table[i];
            if (e && e->position != static_cast<int>(i)) {
                FixPageIndex(e->page, static_cast<int>(i) - e->position);
                e->position = static_cast<int>(i);
            }
        }
    }
    void RenumberAll(size_t from) { Renumber(from, table.size()); }

    // A new entry for page placed at position (the page is told its position).
    PageEntry* NewEntry(IG_Page* page) {
        auto* e = new PageEntry;
        e->page = page;
        e->position = page->PageIndex();
        return e;
    }
};

void IG_Document::DeletePage(IG_Page* page) {
    GuardPluginVoid("IG_Document::DeletePage", [page] { delete page; });
}

void IG_Document::FixPageIndex(IG_Page* page, int delta) { page->FixIndex(delta); }

IG_Document::IG_Document(int docIndex, int versionIndex) : m_impl(new Impl(docIndex, versionIndex)) {
    NQLogDebug("IG_Document::IG_Document");
}

IG_Document::~IG_Document() {
    NQLogDebug("IG_Document::~IG_Document");
    RemoveAllAnnotProxies();
    // Pages still here are the derived document's to close (CloseAllPage); only the entries go.
    for (PageEntry* e : m_impl->table) delete e;
    delete m_impl;
}

int IG_Document::DocumentIndex() const { return m_impl->docIndex.load(); }
int IG_Document::VersionIndex() const { return m_impl->versionIndex.load(); }
void IG_Document::FixDocIndex(int delta) { m_impl->docIndex += delta; }
void IG_Document::FixDocVerIndex(int delta) { m_impl->versionIndex += delta; }

int IG_Document::TemplatePageCount() { return 0; }
unsigned int IG_Document::TemplatePageID(int) { return 0; }
CCA_String IG_Document::TemplatePageName(unsigned int) { return CCA_String(); }
CCA_String IG_Document::TemplatePageType(unsigned int) { return CCA_String(); }
bool IG_Document::SetTemplatePageDisplay(unsigned int, bool) { return false; }

// ---- one-time results ----

NQErrorCode IG_Document::ParseDocument() {
    NQLogDebug("IG_Document::ParseDocument");
    int result = m_impl->parseResult.load();
    if (result != -1) return result;
    Lock hold(m_impl->docMutex);
    result = m_impl->parseResult.load();
    if (result != -1) return result;
    if (m_impl->versionIndex.load() < 0)
        m_impl->versionIndex =
            GuardPlugin("IG_Document::DefaultVersionIndex", 0, [this] { return DefaultVersionIndex(); });
    NQLogDebug("%s, %s", "IG_Document::ParseDocument", "Real");
    bool parsed = GuardPlugin("IG_Document::_ParseDocument", false, [this] { return _ParseDocument(); });
    result = parsed ? NQ_OK : NQ_ERR_PARSE_DOCUMENT;
    if (parsed) {
        int count = GuardPlugin("IG_Document::_PageCount", 0, [this] { return _PageCount(); });
        if (count > 0) {
            Lock pages(m_impl->pageMutex);
            if (static_cast<size_t>(count) > m_impl->table.size()) m_impl->table.resize(count, nullptr);
        }
    }
    m_impl->parseResult = result;
    return result;
}

bool IG_Document::SignatureIsLoaded() const { return m_impl->signatureResult.load() != -1; }

NQErrorCode IG_Document::LoadSignature() {
    NQLogDebug("IG_Document::LoadSignature");
    int result = m_impl->signatureResult.load();
    if (result != -1) return result;
    Lock hold(m_impl->docMutex);
    result = m_impl->signatureResult.load();
    if (result != -1) return result;
    bool loaded = GuardPlugin("IG_Document::_LoadSignature", false, [this] { return _LoadSignature(); });
    result = loaded ? NQ_OK : NQ_ERR_LOAD_SIGN_OR_ANNOT;
    m_impl->signatureResult = result;
    return result;
}

// ---- page table and cache ----

void IG_Document::SetMaxCacheCount(int count) {
    NQLogDebug("%s, cacheCount(%d)", "IG_Document::SetMaxCacheCount", count);
    if (count < 0) count = 0;
    Lock pages(m_impl->pageMutex);
    Lock cache(m_impl->cacheMutex);
    m_impl->Trim(count);
    m_impl->maxCacheCount = count;
}

int IG_Document::MaxCacheCount() const { return m_impl->maxCacheCount.load(); }

int IG_Document::PageCount() const {
    Lock pages(m_impl->pageMutex);
    return static_cast<int>(m_impl->table.size());
}

IG_Page* IG_Document::LoadPage(int index) {
    NQLogDebug("%s, index(%d)", "IG_Document::LoadPage", index);
    Lock pages(m_impl->pageMutex);
    if (!m_impl->InRange(index)) return nullptr;
    if (PageEntry* e = m_impl->table[index]) {
        if (e->cached) m_impl->Unlink(e);
        ++e->useCount;
        return e->page;
    }
    IG_Page* page = GuardPlugin("IG_Document::_LoadPage", static_cast<IG_Page*>(nullptr),
                                [&] { return _LoadPage(index); });
    if (!page) return nullptr;
    // The hook may have changed the table through the public operations; only an empty slot takes it.
    if (!m_impl->InRange(index) || m_impl->table[index]) {
        DeletePage(page);
        return LoadPage(index);
    }
    m_impl->table[index] = m_impl->NewEntry(page);
    m_impl->Renumber(index, index + 1);
    return page;
}

IG_Page* IG_Document::LoadPageByID(unsigned int pageID) {
    NQLogDebug("%s, pageID(%u)", "IG_Document::LoadPageByID", pageID);
    int index = GuardPlugin("IG_Document::PageIndexByID", -1, [&] { return PageIndexByID(pageID); });
    if (index < 0 || index >= PageCount()) return nullptr;
    return LoadPage(index);
}

void IG_Document::ClosePage(int index, bool discard) {
    NQLogDebug("%s, index(%d)", "IG_Document::ClosePage", index);
    Lock pages(m_impl->pageMutex);
    if (!m_impl->InRange(index)) return;
    PageEntry* e = m_impl->table[index];
    if (!e || e->cached) return;
    // A modified page kept at use count 0 may be closed again once written; the count never goes below 0.
    if (e->useCount > 0) --e->useCount;
    if (discard) e->discard = true;
    if (e->useCount > 0) return;
    // A page whose modification state cannot be read is treated as modified: it stays loaded.
    if (GuardPlugin("IG_Page::IsModified", true, [e] { return e->page->IsModified(); })) return;
    if (e->discard) {
        m_impl->table[index] = nullptr;
        Impl::Destroy(e);
        return;
    }
    m_impl->Retire(e);
}

void IG_Document::CloseAllPage() {
    Lock pages(m_impl->pageMutex);
    {
        Lock cache(m_impl->cacheMutex);
        while (PageEntry* e = m_impl->oldest) {
            m_impl->Unlink(e);
            m_impl->table[e->position] = nullptr;
            Impl::Destroy(e);
        }
        m_impl->cachedObjCount = 0;
    }
    for (PageEntry*& e : m_impl->table) {
        if (!e) continue;
        PageEntry* gone = e;
        e = nullptr;
        Impl::Destroy(gone);
    }
}

// ---- page edits ----

namespace {
bool CanEdit(IG_Document* doc) {
    return GuardPlugin("IG_Document::CanEditPages", false, [doc] { return doc->CanEditPages(); });
}
}  // namespace

IG_Page* IG_Document::InsertPage(int index, float width, float height) {
    NQLogDebug("%s, index(%d), pageSize(%f, %f)", "IG_Document::InsertPage", index,
               static_cast<double>(width), static_cast<double>(height));
    if (!CanEdit(this)) return nullptr;
    Lock pages(m_impl->pageMutex);
    int count = static_cast<int>(m_impl->table.size());
    if (index < -1 || index >= count) index = -1;
    IG_Page* page = GuardPlugin("IG_Document::_InsertPage", static_cast<IG_Page*>(nullptr),
                                [&] { return _InsertPage(index, width, height); });
    if (!page) return nullptr;
    auto& table = m_impl->table;
    size_t position = index == -1 ? table.size() : std::min(static_cast<size_t>(index), table.size());
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(position), m_impl->NewEntry(page));
    m_impl->RenumberAll(position);
    page->ParseContent();
    return page;
}

bool IG_Document::RemovePage(int index) {
    NQLogDebug("%s, index(%d)", "IG_Document::RemovePage", index);
    if (!CanEdit(this)) return false;
    Lock pages(m_impl->pageMutex);
    if (!m_impl->InRange(index)) return false;
    auto& table = m_impl->table;
    PageEntry* e = table[index];
    table.erase(table.begin() + index);
    if (e) m_impl->Drop(e);
    GuardPluginVoid("IG_Document::_RemovePage", [&] { _RemovePage(index); });
    m_impl->RenumberAll(index);
    return true;
}

bool IG_Document::RemovePages(int startIndex, int endIndex) {
    NQLogDebug("%s, startIndex(%d), endIndex(%d)", "IG_Document::RemovePages", startIndex, endIndex);
    if (!CanEdit(this)) return false;
    Lock pages(m_impl->pageMutex);
    auto& table = m_impl->table;
    if (endIndex == -1) endIndex = static_cast<int>(table.size()) - 1;
    if (startIndex > endIndex || !m_impl->InRange(startIndex) || !m_impl->InRange(endIndex)) return false;
    std::vector<PageEntry*> gone(table.begin() + startIndex, table.begin() + endIndex + 1);
    table.erase(table.begin() + startIndex, table.begin() + endIndex + 1);
    for (PageEntry* e : gone)
        if (e) m_impl->Drop(e);
    m_impl->RenumberAll(startIndex);
    GuardPluginVoid("IG_Document::_RemovePages", [&] { _RemovePages(startIndex, endIndex); });
    return true;
}

bool IG_Document::SwapPage(int firstIndex, int secondIndex) {
    NQLogDebug("%s, firstIndex(%d), secondIndex(%d)", "IG_Document::SwapPage", firstIndex, secondIndex);
    if (!CanEdit(this)) return false;
    Lock pages(m_impl->pageMutex);
    if (firstIndex == secondIndex || !m_impl->InRange(firstIndex) || !m_impl->InRange(secondIndex))
        return false;
    std::swap(m_impl->table[firstIndex], m_impl->table[secondIndex]);
    m_impl->Renumber(firstIndex, firstIndex + 1);
    m_impl->Renumber(secondIndex, secondIndex + 1);
    GuardPluginVoid("IG_Document::_SwapPage", [&] { _SwapPage(firstIndex, secondIndex); });
    return true;
}

bool IG_Document::MovePage(int fromIndex, int toIndex) {
    NQLogDebug("%s, fromIndex(%d), toIndex(%d)", "IG_Document::MovePage", fromIndex, toIndex);
    if (!CanEdit(this)) return false;
    Lock pages(m_impl->pageMutex);
    if (fromIndex == toIndex || !m_impl->InRange(fromIndex) || !m_impl->InRange(toIndex)) return false;
    auto& table = m_impl->table;
    PageEntry* moved = table[fromIndex];
    table.erase(table.begin() + fromIndex);
    table.insert(table.begin() + toIndex, moved);
    m_impl->Renumber(std::min(fromIndex, toIndex), std::max(fromIndex, toIndex) + 1);
    // A cached page that moves counts as closed just now.
    if (moved && moved->cached) {
        Lock cache(m_impl->cacheMutex);
        m_impl->Unlink(moved);
        m_impl->Link(moved);
        m_impl->Trim(m_impl->maxCacheCount.load());
    }
    GuardPluginVoid("IG_Document::_MovePage", [&] { _MovePage(fromIndex, toIndex); });
    return true;
}

bool IG_Document::FlushToPackage() {
    NQLogDebug("IG_Document::FlushToPackage");
    Lock pages(m_impl->pageMutex);
    for (size_t i = 0; i < m_impl->table.size(); ++i) {
        PageEntry* e = m_impl->table[i];
        if (!e || e->cached) continue;
        IG_Page* page = e->page;
        if (!GuardPlugin("IG_Page::IsModified", false, [page] { return page->IsModified(); })) continue;
        if (!GuardPlugin("IG_Page::FlushToPackage", false, [page] { return page->FlushToPackage(); }))
            return false;
    }
    return GuardPlugin("IG_Document::_FlushToPackage", false, [this] { return _FlushToPackage(); });
}

IG_Page* IG_Document::_InsertPage(int, float, float) { return nullptr; }
void IG_Document::_RemovePage(int) {}
void IG_Document::_RemovePages(int startIndex, int endIndex) {
    for (int i = endIndex; i >= startIndex; --i) _RemovePage(i);
}
void IG_Document::_SwapPage(int, int) {}
void IG_Document::_MovePage(int, int) {}
bool IG_Document::_FlushToPackage() { return false; }

// ---- properties with default bodies ----

bool IG_Document::CreateOutlines() { return false; }
G_TreeNode* IG_Document::Outlines() { return nullptr; }
bool IG_Document::CreateBookmarks() { return false; }
G_TreeNode* IG_Document::Bookmarks() { return nullptr; }
bool IG_Document::AddCustomTag(const char*, const char*, const char*, const char*) { return false; }
bool IG_Document::RemoveCustomTag(int) { return false; }
int IG_Document::CustomTagsCount() { return 0; }
G_TreeNode* IG_Document::CustomTag(int) { return nullptr; }
CCA_ArrayTemplate<G_PageObjInfo*> IG_Document::HighLightRegions(const G_CustomTagItem*) {
    return CCA_ArrayTemplate<G_PageObjInfo*>();
}

bool IG_Document::IsReadOnly() const {
    // A document whose authority cannot be read counts as read-only.
    return GuardPlugin("IG_Document::IsReadOnly", true, [this] {
        return ((AuthorityType(false) | AuthorityType(true)) & IG_AUTHORITY_READONLY) != 0;
    });
}

void IG_Document::SetReadOnly(bool readOnly) {
    GuardPluginVoid("IG_Document::SetReadOnly", [&] {
        int authority = AuthorityType(true);
        authority = readOnly ? (authority | IG_AUTHORITY_READONLY) : (authority & ~IG_AUTHORITY_READONLY);
        SetAuthorityType(authority, true);
    });
}

CCA_ObjArrayTemplate<G_Font> IG_Document::Fonts() { return CCA_ObjArrayTemplate<G_Font>(); }
CCA_ArrayTemplate<G_Action*> IG_Document::Actions() { return CCA_ArrayTemplate<G_Action*>(); }
void IG_Document::SetActions(const CCA_ArrayTemplate<G_Action*>&) {}
CCA_Dib* IG_Document::Cover() { return nullptr; }
bool IG_Document::ValidPeriod(CCA_String&, CCA_String&) { return false; }
bool IG_Document::SetValidPeriod(CCA_String, CCA_String) { return false; }
int IG_Document::Copies() { return -1; }
void IG_Document::SetCopies(int) {}
int IG_Document::InitAuthorityType() const { return IG_AUTHORITY_READONLY; }
int IG_Document::AuthorityType(bool) const { return IG_AUTHORITY_READONLY; }
void IG_Document::SetAuthorityType(int, bool) {}
G_Preferences IG_Document::InitViewPreferences() const { return G_Preferences(); }
bool IG_Document::ViewPreferences(G_Preferences&) const { return false; }
void IG_Document::SetViewPreferences(const G_Preferences&) {}
G_MetaDatas IG_Document::AllMetadatas() const { return G_MetaDatas(); }
CCA_String IG_Document::Metadata(const CCA_String&) const { return CCA_String(); }
void IG_Document::SetMetadata(const CCA_String&, const CCA_String&) {}
void IG_Document::RemoveMetadata(const CCA_String&) {}
bool IG_Document::IsInvoiceEmbedFonts() { return false; }
void IG_Document::SetIsInvoiceEmbedFonts(bool) {}
void IG_Document::MergePage(IG_Page*, IG_Page*, const CCA_GRect&, NQSharedPtr<const NQJson>) {}
NQErrorCode IG_Document::MergeDocument(IG_Document*, NQSharedPtr<const NQJson>, IG_TaskMonitor*) {
    return NQ_ERR_NOT_SUPPORTED;
}
NQErrorCode IG_Document::OptimizeDocument(NQSharedPtr<const NQJson>, IG_TaskMonitor*) {
    return NQ_ERR_NOT_SUPPORTED;
}
void IG_Document::SignatureAnnots(unsigned int, CCA_ArrayTemplate<IG_Annot*>&) {}

bool IG_Document::CreateByKelvor() {
    // Both markers compare their first letters without case.
    auto startsWith = [](CCA_String text, const char* prefix) {
        int length = static_cast<int>(std::strlen(prefix));
        if (text.GetLength() < length) return false;
        CCA_String head = text.Left(length);
        head.MakeLower();
        return head.Compare(prefix) == 0;
    };
    return GuardPlugin("IG_Document::CreateByKelvor", false, [&] {
        return startsWith(Metadata(CCA_String("Creator")), "kelvor") ||
               startsWith(Metadata(CCA_String("native_producer")), "nqdomsdk");
    });
}

// ---- text-page parameters ----

NQSharedPtr<NQJson> IG_Document::TextPageParseParam() {
    NQSharedPtr<NQJson> stored;
    {
        std::lock_guard<std::mutex> hold(m_impl->paramMutex);
        stored = m_impl->textPageParam;
    }
    return zod_dom::MakeTextPageParam(zod_dom::ReadBool(stored, "IsMerge", false),
                                      zod_dom::ReadBool(stored, "IsRightToLeft", true));
}

void IG_Document::SetTextPageParseParam(NQSharedPtr<NQJson> param) {
    std::lock_guard<std::mutex> hold(m_impl->paramMutex);
    m_impl->textPageParam = std::move(param);
}

// ---- annotation proxies ----

bool IG_Document::AddAnnotProxy(IG_AnnotProxy* proxy) {
    if (!proxy) return false;
    auto& proxies = m_impl->proxies;
    proxies.Lock();
    for (IG_AnnotProxy* present : proxies) {
        if (present && std::strcmp(present->Name(), proxy->Name()) == 0) {
            proxies.Unlock();
            return false;
        }
    }
    proxies.Add(proxy);
    proxies.Unlock();
    return true;
}

void IG_Document::RemoveAnnotProxy(const char* name) {
    if (!name || !*name) return;
    auto& proxies = m_impl->proxies;
    IG_AnnotProxy* gone = nullptr;
    proxies.Lock();
    for (int i = 0; i < proxies.GetSize(); ++i) {
        IG_AnnotProxy* present = proxies[i];
        if (present && std::strcmp(present->Name(), name) == 0) {
            gone = present;
            proxies.RemoveAt(i);
            break;
        }
    }
    proxies.Unlock();
    delete gone;
}

void IG_Document::RemoveAnnotProxy(IG_AnnotProxy* proxy) {
    if (!proxy) return;
    // The name is copied first: the proxy removed may be proxy itself.
    CCA_String name(proxy->Name());
    RemoveAnnotProxy(name.c_str());
}

void IG_Document::RemoveAllAnnotProxies() {
    CCA_ArrayTemplate<IG_AnnotProxy*> all;
    auto& proxies = m_impl->proxies;
    proxies.Lock();
    all.Copy(proxies);
    proxies.RemoveAll();
    proxies.Unlock();
    for (IG_AnnotProxy* proxy : all) delete proxy;
}

CCA_ArrayTemplate<IG_AnnotProxy*> IG_Document::AllAnnotProxies() const { return m_impl->proxies; }
