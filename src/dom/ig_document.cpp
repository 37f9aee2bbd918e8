// IG_Document: one-time parse and signature loading, and the page operations around the plugin's page
// hooks. The page table, use counts and closed-page cache live in PageCache (dom/page_cache.h), whose
// lock rules say which lock guards what.
//
// Locks here, outermost first: the document mutex guards the one-time results; the edit mutex
// (recursive) serialises page edits with their hooks, so that the plugin's model and the page table
// change in the same order. Plugin hooks (_LoadPage, _InsertPage, page deletion, IsModified, ...) run
// with no page-table lock held: a slow page load never blocks other threads' reopening of cached
// pages, and a hook may call back into any public operation.

#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "errorpath/guard.h"
#include "dom/dom_json.h"
#include "errorpath/failure_reason.h"
#include "errorpath/index_range.h"
#include "dom/page_cache.h"

using zod::dom::DoomedPages;
using zod::errorpath::GuardHook;
using zod::dom::PageCache;

namespace {

// The reason a page operation records for an index outside the document.
std::string PageIndexFault(int index, int count) {
    // Builds the message through IndexOutOfRange with the noun "Page" and the collection "pages";
    // callers pass the live PageCount, so the text names the bound that was checked.
    return zod::errorpath::IndexOutOfRange("Page", "pages", index, count);
}

// The page-cache bound a new document starts with; SetMaxCacheCount replaces it.
constexpr int kDefaultMaxCacheCount = 100000;

using Lock = CCA_MutexLock;

}  // namespace

// Per-document state behind m_impl. The two results use -1 for "not run yet", which ParseDocument
// and LoadSignature test once without docMutex and again under it.
struct IG_Document::Impl {
    // Atomic, so DocumentIndex can read it and FixDocIndex can shift it without docMutex.
    std::atomic<int> docIndex;
    // Negative until ParseDocument replaces it with the plugin's default version.
    std::atomic<int> versionIndex;
    std::atomic<int> parseResult{-1};
    std::atomic<int> signatureResult{-1};
    // Held only while a one-time result is computed; the fast path reads the atomics without it.
    CCA_MutexObject docMutex;
    // Taken by every page edit, by PagesAdded and by FlushToPackage, so their table changes and
    // hooks happen in one order.
    CCA_MutexObject editMutex;
    // Starts bounded at kDefaultMaxCacheCount and is given FixPageIndex, which adds a delta to a
    // page's own stored index.
    PageCache pages{kDefaultMaxCacheCount, &IG_Document::FixPageIndex};

    // Guards only textPageParam; the stored pointer is copied out under it and read after release.
    std::mutex paramMutex;
    NQSharedPtr<NQJson> textPageParam;

    // Owns its entries: removal deletes the proxy. The array's own Lock and Unlock guard it, not
    // the document mutexes.
    CCA_ArrayTemplate<IG_AnnotProxy*> proxies;

    Impl(int doc, int version) : docIndex(doc), versionIndex(version) {}

    // Deletes pages that left the table; called with no page-table lock held.
    static void Delete(DoomedPages& doomed) {
        for (IG_Page* page : doomed) DeletePage(page);
        // Cleared so that no deleted pointer stays in the caller's list.
        doomed.clear();
    }

    // Ends one use of page (found by EndUse); asks the plugin about a page whose last use ended.
    void Finish(IG_Page* page, DoomedPages& doomed) {
        // A null page means there is nothing to retire; doomed is still emptied below, since
        // EndUse may have filled it.
        if (page) {
            // A page whose modification state cannot be read is treated as modified: it stays loaded.
            bool modified = GuardHook("IG_Page::IsModified", true, [page] { return page->IsModified(); });
            // Retire decides with this answer; whatever it drops goes to doomed and is deleted
            // after it returns.
            pages.Retire(page, modified, doomed);
        }
        Delete(doomed);
    }
};

void IG_Document::DeletePage(IG_Page* page) {
    // Deleted through GuardHook, so a failing page destructor goes through the same guard as every
    // plugin hook.
    GuardHook("IG_Document::DeletePage", [page] { delete page; });
}

// Handed to PageCache as its renumbering callback; delta is added to the page's stored index.
void IG_Document::FixPageIndex(IG_Page* page, int delta) { page->FixIndex(delta); }

IG_Document::IG_Document(int docIndex, int versionIndex) : m_impl(new Impl(docIndex, versionIndex)) {
    NQLogDebug("IG_Document::IG_Document");
}

IG_Document::~IG_Document() {
    NQLogDebug("IG_Document::~IG_Document");
    // Deletes every registered proxy before Impl, and the proxy array with it, goes away.
    RemoveAllAnnotProxies();
    // Pages still here are the derived document's to close (CloseAllPage); only the entries go.
    delete m_impl;
}

int IG_Document::DocumentIndex() const { return m_impl->docIndex.load(); }
int IG_Document::VersionIndex() const { return m_impl->versionIndex.load(); }
// Atomic add: a shift made by another thread is never lost between read and write.
void IG_Document::FixDocIndex(int delta) { m_impl->docIndex += delta; }
void IG_Document::FixDocVerIndex(int delta) { m_impl->versionIndex += delta; }

// Defaults for documents without template pages: none, a zero ID, empty name and type, and the
// display setting is refused.
int IG_Document::TemplatePageCount() { return 0; }
unsigned int IG_Document::TemplatePageID(int) { return 0; }
CCA_String IG_Document::TemplatePageName(unsigned int) { return CCA_String(); }
CCA_String IG_Document::TemplatePageType(unsigned int) { return CCA_String(); }
bool IG_Document::SetTemplatePageDisplay(unsigned int, bool) { return false; }

// ---- one-time results ----

NQErrorCode IG_Document::ParseDocument() {
    NQLogDebug("IG_Document::ParseDocument");
    // Fast path: a settled result is returned without docMutex, and the same value comes back on
    // every call, success or failure.
    int result = m_impl->parseResult.load();
    if (result != -1) return result;
    Lock hold(m_impl->docMutex);
    // Read again under the lock: another thread may have finished the parse while this one waited.
    result = m_impl->parseResult.load();
    if (result != -1) return result;
    // A version still negative is settled before parsing; if the DefaultVersionIndex hook fails,
    // version 0 is used.
    if (m_impl->versionIndex.load() < 0)
        m_impl->versionIndex =
            GuardHook("IG_Document::DefaultVersionIndex", 0, [this] { return DefaultVersionIndex(); });
    NQLogDebug("%s, %s", "IG_Document::ParseDocument", "Real");
    // The hook runs at most once per document; a failure is recorded below and never retried.
    bool parsed = GuardHook("IG_Document::_ParseDocument", false, [this] { return _ParseDocument(); });
    result = parsed ? NQ_OK : NQ_ERR_PARSE_DOCUMENT;
    if (parsed) {
        // Only the shortfall is asked for: with 3 entries already in the table and 12 reported,
        // Grow gets 9.
        int count = GuardHook("IG_Document::_PageCount", 0, [this] { return _PageCount(); });
        m_impl->pages.Grow(count - m_impl->pages.Count());
    }
    // Stored only after Grow, so a fast-path caller never sees the result before the table
    // reflects it.
    m_impl->parseResult = result;
    return result;
}

bool IG_Document::SignatureIsLoaded() const { return m_impl->signatureResult.load() != -1; }

NQErrorCode IG_Document::LoadSignature() {
    NQLogDebug("IG_Document::LoadSignature");
    // Same once-only pattern as ParseDocument and the same docMutex, so a parse and a signature
    // load never run at the same time.
    int result = m_impl->signatureResult.load();
    if (result != -1) return result;
    Lock hold(m_impl->docMutex);
    result = m_impl->signatureResult.load();
    if (result != -1) return result;
    // The guard returns the default false when the hook fails, which is recorded as
    // NQ_ERR_LOAD_SIGN_OR_ANNOT for every later call.
    bool loaded = GuardHook("IG_Document::_LoadSignature", false, [this] { return _LoadSignature(); });
    result = loaded ? NQ_OK : NQ_ERR_LOAD_SIGN_OR_ANNOT;
    m_impl->signatureResult = result;
    return result;
}

// ---- page table and cache ----

void IG_Document::SetMaxCacheCount(int count) {
    NQLogDebug("%s, cacheCount(%d)", "IG_Document::SetMaxCacheCount", count);
    DoomedPages doomed;
    // Lowering the bound may push cached pages out; they are collected in doomed and deleted after
    // SetBound returns.
    m_impl->pages.SetBound(count, doomed);
    Impl::Delete(doomed);
}

int IG_Document::MaxCacheCount() const { return m_impl->pages.Bound(); }

int IG_Document::PageCount() const { return m_impl->pages.Count(); }

void IG_Document::PagesAdded(int count) {
    NQLogDebug("%s, count(%d)", "IG_Document::PagesAdded", count);
    // Under the edit mutex, so growth is ordered with inserts, removals and moves.
    Lock edit(m_impl->editMutex);
    m_impl->pages.Grow(count);
}

IG_Page* IG_Document::LoadPage(int index) {
    NQLogDebug("%s, index(%d)", "IG_Document::LoadPage", index);
    for (;;) {
        IG_Page* page = nullptr;
        // Read before Acquire; Adopt compares it to tell whether the table changed while the
        // plugin was loading.
        uint64_t stamp = m_impl->pages.Stamp();
        switch (m_impl->pages.Acquire(index, page)) {
            case PageCache::Lookup::OutOfRange:
                // PageCount is read again for the message, so it reports the count at that moment.
                zod::errorpath::SetFailureReason(PageIndexFault(index, PageCount()));
                return nullptr;
            case PageCache::Lookup::Found:
                // The caller ends its use of the page with ClosePage or ReleasePage.
                return page;
            case PageCache::Lookup::Empty:
                break;
        }
        // Cleared so that a null page reports only the reason the plugin set, not one left from an
        // earlier call.
        zod::errorpath::ClearFailureReason();
        page = GuardHook("IG_Document::_LoadPage", static_cast<IG_Page*>(nullptr),
                           [&] { return _LoadPage(index); });
        // A plugin failure returns null at once; only a refused adoption loops.
        if (!page) return nullptr;
        // Another thread may have placed the page, or edited the table, while the plugin loaded it.
        DoomedPages doomed;
        bool adopted = m_impl->pages.Adopt(index, page, stamp, doomed);
        Impl::Delete(doomed);
        // When Adopt refuses, the loop starts over and the next Acquire can find the page another
        // thread placed.
        if (adopted) return page;
    }
}

IG_Page* IG_Document::LoadPageByID(unsigned int pageID) {
    NQLogDebug("%s, pageID(%u)", "IG_Document::LoadPageByID", pageID);
    // A failing lookup gives -1; indexes outside the table return null here without setting a
    // failure reason, unlike LoadPage.
    int index = GuardHook("IG_Document::PageIndexByID", -1, [&] { return PageIndexByID(pageID); });
    if (index < 0 || index >= PageCount()) return nullptr;
    return LoadPage(index);
}

void IG_Document::ClosePage(int index, bool discard) {
    NQLogDebug("%s, index(%d)", "IG_Document::ClosePage", index);
    DoomedPages doomed;
    // EndUse finds the page by index; ReleasePage below does the same by pointer, and both hand
    // the result to Finish.
    m_impl->Finish(m_impl->pages.EndUse(index, discard, doomed), doomed);
}

void IG_Document::ReleasePage(IG_Page* page, bool discard) {
    // A null page is ignored, so callers may release whatever LoadPage returned.
    if (!page) return;
    NQLogDebug("%s, index(%d)", "IG_Document::ReleasePage", page->PageIndex());
    DoomedPages doomed;
    m_impl->Finish(m_impl->pages.EndUse(page, discard, doomed), doomed);
}

void IG_Document::CloseAllPage() {
    DoomedPages doomed;
    // Every table entry is dropped; the pages collected are deleted after CloseAll returns.
    m_impl->pages.CloseAll(doomed);
    Impl::Delete(doomed);
}

// ---- page edits ----

namespace {
bool CanEdit(IG_Document* doc) {
    // A failing CanEditPages hook counts as not editable, so each edit below then returns its
    // failure value with no reason set.
    return GuardHook("IG_Document::CanEditPages", false, [doc] { return doc->CanEditPages(); });
}
}  // namespace

IG_Page* IG_Document::InsertPage(int index, float width, float height) {
    NQLogDebug("%s, index(%d), pageSize(%f, %f)", "IG_Document::InsertPage", index,
               static_cast<double>(width), static_cast<double>(height));
    if (!CanEdit(this)) return nullptr;
    Lock edit(m_impl->editMutex);
    int count = PageCount();
    // Out-of-range indexes mean append: with 5 pages, 7 and -4 become -1 while 4 stays 4, and the
    // hook and the table get the same value.
    if (index < -1 || index >= count) index = -1;
    IG_Page* page = GuardHook("IG_Document::_InsertPage", static_cast<IG_Page*>(nullptr),
                                [&] { return _InsertPage(index, width, height); });
    if (!page) return nullptr;
    // The table changes only after the plugin has made the page, so a failed insert leaves both
    // unchanged.
    m_impl->pages.Insert(index, page);
    // Parsed at once; its result is not checked, and the page is returned either way.
    page->ParseContent();
    return page;
}

bool IG_Document::RemovePage(int index) {
    NQLogDebug("%s, index(%d)", "IG_Document::RemovePage", index);
    if (!CanEdit(this)) return false;
    Lock edit(m_impl->editMutex);
    if (!zod::errorpath::InRange(index, PageCount())) {
        zod::errorpath::SetFailureReason(PageIndexFault(index, PageCount()));
        return false;
    }
    DoomedPages doomed;
    // The table entry, and any page doomed with it, is dealt with before the plugin's hook runs.
    m_impl->pages.Remove(index, index, doomed);
    Impl::Delete(doomed);
    GuardHook("IG_Document::_RemovePage", [&] { _RemovePage(index); });
    return true;
}

bool IG_Document::RemovePages(int startIndex, int endIndex) {
    NQLogDebug("%s, startIndex(%d), endIndex(%d)", "IG_Document::RemovePages", startIndex, endIndex);
    if (!CanEdit(this)) return false;
    Lock edit(m_impl->editMutex);
    int count = PageCount();
    // -1 as the end means through the last page: with 10 pages, (3, -1) becomes (3, 9).
    if (endIndex == -1) endIndex = count - 1;
    if (!zod::errorpath::InRange(startIndex, count)) {
        zod::errorpath::SetFailureReason(PageIndexFault(startIndex, count));
        return false;
    }
    // The end must lie in the table and not before the start: with 10 pages, (6, 4) and (2, 10)
    // both fail here.
    if (startIndex > endIndex || endIndex >= count) {
        zod::errorpath::SetFailureReason(PageIndexFault(endIndex, count) + ", and not before the start index(" +
                                         std::to_string(startIndex) + ")");
        return false;
    }
    DoomedPages doomed;
    m_impl->pages.Remove(startIndex, endIndex, doomed);
    Impl::Delete(doomed);
    // The default _RemovePages calls _RemovePage once per index, highest first.
    GuardHook("IG_Document::_RemovePages", [&] { _RemovePages(startIndex, endIndex); });
    return true;
}

bool IG_Document::SwapPage(int firstIndex, int secondIndex) {
    NQLogDebug("%s, firstIndex(%d), secondIndex(%d)", "IG_Document::SwapPage", firstIndex, secondIndex);
    if (!CanEdit(this)) return false;
    Lock edit(m_impl->editMutex);
    int count = PageCount();
    for (int index : {firstIndex, secondIndex}) {
        if (!zod::errorpath::InRange(index, count)) {
            zod::errorpath::SetFailureReason(PageIndexFault(index, count));
            return false;
        }
    }
    // Equal indexes are refused after validation, with no failure reason set.
    if (firstIndex == secondIndex) return false;
    m_impl->pages.Swap(firstIndex, secondIndex);
    GuardHook("IG_Document::_SwapPage", [&] { _SwapPage(firstIndex, secondIndex); });
    return true;
}

bool IG_Document::MovePage(int fromIndex, int toIndex) {
    NQLogDebug("%s, fromIndex(%d), toIndex(%d)", "IG_Document::MovePage", fromIndex, toIndex);
    if (!CanEdit(this)) return false;
    Lock edit(m_impl->editMutex);
    int count = PageCount();
    for (int index : {fromIndex, toIndex}) {
        if (!zod::errorpath::InRange(index, count)) {
            zod::errorpath::SetFailureReason(PageIndexFault(index, count));
            return false;
        }
    }
    if (fromIndex == toIndex) return false;
    DoomedPages doomed;
    // Whatever Move collects is deleted before the plugin's _MovePage runs.
    m_impl->pages.Move(fromIndex, toIndex, doomed);
    Impl::Delete(doomed);
    GuardHook("IG_Document::_MovePage", [&] { _MovePage(fromIndex, toIndex); });
    return true;
}

bool IG_Document::FlushToPackage() {
    NQLogDebug("IG_Document::FlushToPackage");
    Lock edit(m_impl->editMutex);
    // Each loaded page is held for the flush, so that no other thread's close deletes it meanwhile.
    std::vector<IG_Page*> held = m_impl->pages.AcquireLoaded();
    // Once one page fails to flush, ok stays false and no later page is flushed, but every held
    // page still has its use ended below.
    bool ok = true;
    for (IG_Page* page : held) {
        if (ok && GuardHook("IG_Page::IsModified", false, [page] { return page->IsModified(); }))
            ok = GuardHook("IG_Page::FlushToPackage", false, [page] { return page->FlushToPackage(); });
        DoomedPages doomed;
        // Ending the use here may retire an unmodified page, as any close would.
        m_impl->Finish(m_impl->pages.EndUse(page, false, doomed), doomed);
    }
    // The document-level flush runs only when every modified page flushed.
    if (!ok) return false;
    return GuardHook("IG_Document::_FlushToPackage", false, [this] { return _FlushToPackage(); });
}

IG_Page* IG_Document::_InsertPage(int, float, float) { return nullptr; }
void IG_Document::_RemovePage(int) {}
void IG_Document::_RemovePages(int startIndex, int endIndex) {
    // Highest index first, so each removal leaves the indexes still to go unchanged: (2, 4)
    // removes 4, then 3, then 2.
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
    return GuardHook("IG_Document::IsReadOnly", true, [this] {
        // Read-only when either AuthorityType(false) or AuthorityType(true) carries the flag; the
        // default AuthorityType makes every document read-only.
        return ((AuthorityType(false) | AuthorityType(true)) & IG_AUTHORITY_READONLY) != 0;
    });
}

void IG_Document::SetReadOnly(bool readOnly) {
    GuardHook("IG_Document::SetReadOnly", [&] {
        // Only the authority for true changes, and of its bits only IG_AUTHORITY_READONLY is set
        // or cleared.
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
        // Texts shorter than the marker fail before Left; the head is lowercased and compared with
        // a marker that is already lowercase, so any mix of case in the text matches.
        int length = static_cast<int>(std::strlen(prefix));
        if (text.GetLength() < length) return false;
        CCA_String head = text.Left(length);
        head.MakeLower();
        return head.Compare(prefix) == 0;
    };
    return GuardHook("IG_Document::CreateByKelvor", false, [&] {
        // Either metadata value is enough; a failure while reading them gives false.
        return startsWith(Metadata(CCA_String("Creator")), "kelvor") ||
               startsWith(Metadata(CCA_String("native_producer")), "nqdomsdk");
    });
}

// ---- text-page parameters ----

NQSharedPtr<NQJson> IG_Document::TextPageParseParam() {
    NQSharedPtr<NQJson> stored;
    {
        std::lock_guard<std::mutex> hold(m_impl->paramMutex);
        // Only the shared pointer is copied under the lock; its members are read after release.
        stored = m_impl->textPageParam;
    }
    // Absent keys fall back to IsMerge false and IsRightToLeft true, so a document with nothing
    // stored still yields both values.
    return zod::dom::MakeTextPageParam(zod::dom::ReadBool(stored, "IsMerge", false),
                                      zod::dom::ReadBool(stored, "IsRightToLeft", true));
}

void IG_Document::SetTextPageParseParam(NQSharedPtr<NQJson> param) {
    std::lock_guard<std::mutex> hold(m_impl->paramMutex);
    // Pages without parameters of their own fall back to this one.
    m_impl->textPageParam = std::move(param);
}

// ---- annotation proxies ----

bool IG_Document::AddAnnotProxy(IG_AnnotProxy* proxy) {
    if (!proxy) return false;
    auto& proxies = m_impl->proxies;
    proxies.Lock();
    for (IG_AnnotProxy* present : proxies) {
        // Names compare with strcmp, so a proxy whose name is already present is refused, false is
        // returned and the caller keeps it.
        if (present && std::strcmp(present->Name(), proxy->Name()) == 0) {
            proxies.Unlock();
            return false;
        }
    }
    // Added proxies become owned: RemoveAnnotProxy and RemoveAllAnnotProxies delete them.
    proxies.Add(proxy);
    proxies.Unlock();
    return true;
}

void IG_Document::RemoveAnnotProxy(const char* name) {
    // Null and empty names match nothing and return at once.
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
    // Deleted after Unlock, so the proxy's destructor runs without the array locked.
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
    // The entries are taken out under the lock and deleted after Unlock.
    all.Copy(proxies);
    proxies.RemoveAll();
    proxies.Unlock();
    for (IG_AnnotProxy* proxy : all) delete proxy;
}

// A copy of the pointers; the proxies stay owned by the document.
CCA_ArrayTemplate<IG_AnnotProxy*> IG_Document::AllAnnotProxies() const { return m_impl->proxies; }
