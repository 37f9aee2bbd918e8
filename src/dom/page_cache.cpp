#include "dom/page_cache.h"

#include <algorithm>

namespace zod::dom {

struct PageCache::Entry {
    IG_Page* page = nullptr;
    int useCount = 1;
    bool discard = false;
    // In the cache list (use count 0, not modified) rather than in use.
    bool cached = false;
    // Taken out of the table while in use: deleted at its last use.
    bool detached = false;
    // Threads between the end of a last use and Retire, asking the plugin about the page with no lock held:
    // the page must outlive them, so only the last of them may cache or delete it.
    int finishing = 0;
    // Position in the table; the page's PageIndex() is kept equal to it (-1 once detached).
    int position = 0;
    // WeightOf(page) when the page entered the cache; taken back out when it leaves.
    int weight = 0;
    Entry* older = nullptr;
    Entry* newer = nullptr;
};

using Hold = std::lock_guard<std::mutex>;

PageCache::PageCache(int bound, FixIndexFn fixIndex) : m_fixIndex(fixIndex), m_bound(bound) {}

PageCache::~PageCache() {
    for (auto& [page, e] : m_byPage) delete e;
}

int PageCache::WeightOf(const IG_Page* page) { return std::max(1, page->ParsedObjCount()); }

int PageCache::Count() const {
    Hold hold(m_mutex);
    return static_cast<int>(m_table.size());
}

void PageCache::Grow(int count) {
    if (count <= 0) return;
    Hold hold(m_mutex);
    m_table.resize(m_table.size() + static_cast<size_t>(count), nullptr);
    ++m_stamp;
}

int PageCache::Bound() const {
    Hold hold(m_mutex);
    return m_bound;
}

void PageCache::SetBound(int bound, DoomedPages& doomed) {
    Hold hold(m_mutex);
    m_bound = std::max(0, bound);
    Trim(doomed);
}

uint64_t PageCache::Stamp() const {
    Hold hold(m_mutex);
    return m_stamp;
}

// ---- cache list (lock held) ----

void PageCache::Link(Entry* e) {
    e->cached = true;
    e->weight = WeightOf(e->page);
    e->older = m_newest;
    e->newer = nullptr;
    (m_newest ? m_newest->newer : m_oldest) = e;
    m_newest = e;
    m_cachedWeight += e->weight;
}

void PageCache::Unlink(Entry* e) {
    (e->older ? e->older->newer : m_oldest) = e->newer;
    (e->newer ? e->newer->older : m_newest) = e->older;
    e->older = e->newer = nullptr;
    e->cached = false;
    m_cachedWeight -= e->weight;
    e->weight = 0;
}

// Evicts oldest-closed pages until the cached weight fits the bound.
void PageCache::Trim(DoomedPages& doomed) {
    while (m_oldest && m_cachedWeight > m_bound) {
        Entry* victim = m_oldest;
        m_table[static_cast<size_t>(victim->position)] = nullptr;
        Destroy(victim, doomed);
    }
}

// Takes e out of the cache and the index, frees it and dooms its page; the caller cleared its slot.
void PageCache::Destroy(Entry* e, DoomedPages& doomed) {
    if (e->cached) Unlink(e);
    m_byPage.erase(e->page);
    doomed.push_back(e->page);
    delete e;
}

// Hands every page in table positions [from, to) the position it now has.
void PageCache::Renumber(size_t from, size_t to) {
    to = std::min(to, m_table.size());
    for (size_t i = from; i < to; ++i) {
        Entry* e = m_table[i];
        if (e && e->position != static_cast<int>(i)) {
            m_fixIndex(e->page, static_cast<int>(i) - e->position);
            e->position = static_cast<int>(i);
        }
    }
}

// ---- loading and closing ----

PageCache::Lookup PageCache::Acquire(int index, IG_Page*& page) {
    Hold hold(m_mutex);
    if (!InRange(index)) return Lookup::OutOfRange;
    Entry* e = m_table[static_cast<size_t>(index)];
    if (!e) return Lookup::Empty;
    if (e->cached) Unlink(e);
    ++e->useCount;
    page = e->page;
    return Lookup::Found;
}

bool PageCache::Adopt(int index, IG_Page* page, uint64_t stamp, DoomedPages& doomed) {
    Hold hold(m_mutex);
    if (stamp != m_stamp || !InRange(index) || m_table[static_cast<size_t>(index)]) {
        doomed.push_back(page);
        return false;
    }
    auto* e = new Entry;
    e->page = page;
    e->position = page->PageIndex();
    m_table[static_cast<size_t>(index)] = e;
    m_byPage[page] = e;
    Renumber(static_cast<size_t>(index), static_cast<size_t>(index) + 1);
    return true;
}

IG_Page* PageCache::EndUseLocked(Entry* e, bool discard, DoomedPages& doomed) {
    if (e->cached) return nullptr;
    // A modified page kept at use count 0 may be closed again once written; the count never goes below 0.
    if (e->useCount > 0) --e->useCount;
    if (discard) e->discard = true;
    if (e->useCount > 0) return nullptr;
    if (e->detached && e->finishing == 0) {
        Destroy(e, doomed);
        return nullptr;
    }
    ++e->finishing;
    return e->page;
}

IG_Page* PageCache::EndUse(int index, bool discard, DoomedPages& doomed) {
    Hold hold(m_mutex);
    if (!InRange(index)) return nullptr;
    Entry* e = m_table[static_cast<size_t>(index)];
    return e ? EndUseLocked(e, discard, doomed) : nullptr;
}

IG_Page* PageCache::EndUse(IG_Page* page, bool discard, DoomedPages& doomed) {
    Hold hold(m_mutex);
    auto it = m_byPage.find(page);
    return it == m_byPage.end() ? nullptr : EndUseLocked(it->second, discard, doomed);
}

void PageCache::Retire(IG_Page* page, bool modified, DoomedPages& doomed) {
    Hold hold(m_mutex);
    auto it = m_byPage.find(page);
    if (it == m_byPage.end()) return;
    Entry* e = it->second;
    if (e->finishing > 0) --e->finishing;
    if (e->finishing > 0) return;  // another thread still asks about this page; it retires it
    if (e->detached && e->useCount == 0) {
        Destroy(e, doomed);
        return;
    }
    // Taken again, or already cached, while the plugin was asked: nothing to do.
    if (e->useCount > 0 || e->cached || e->detached || modified) return;
    if (e->discard || m_bound < 1) {
        m_table[static_cast<size_t>(e->position)] = nullptr;
        Destroy(e, doomed);
        return;
    }
    Link(e);
    Trim(doomed);
}

// ---- edits ----

void PageCache::Insert(int position, IG_Page* page) {
    Hold hold(m_mutex);
    size_t at = position < 0 ? m_table.size() : std::min(static_cast<size_t>(position), m_table.size());
    auto* e = new Entry;
    e->page = page;
    e->position = page->PageIndex();
    m_table.insert(m_table.begin() + static_cast<std::ptrdiff_t>(at), e);
    m_byPage[page] = e;
    ++m_stamp;
    Renumber(at, m_table.size());
}

void PageCache::Remove(int first, int last, DoomedPages& doomed) {
    Hold hold(m_mutex);
    if (first < 0 || last < first || !InRange(last)) return;
    auto begin = m_table.begin() + first;
    auto end = m_table.begin() + last + 1;
    std::vector<Entry*> gone(begin, end);
    m_table.erase(begin, end);
    ++m_stamp;
    for (Entry* e : gone) {
        if (!e) continue;
        if (e->useCount > 0 || e->finishing > 0) {
            // Still held by a caller: it keeps a valid page until its last use ends.
            e->detached = true;
            e->discard = true;
            m_fixIndex(e->page, -1 - e->position);
            e->position = -1;
            continue;
        }
        Destroy(e, doomed);
    }
    Renumber(static_cast<size_t>(first), m_table.size());
}

void PageCache::Swap(int first, int second) {
    Hold hold(m_mutex);
    if (!InRange(first) || !InRange(second)) return;
    std::swap(m_table[static_cast<size_t>(first)], m_table[static_cast<size_t>(second)]);
    ++m_stamp;
    Renumber(static_cast<size_t>(first), static_cast<size_t>(first) + 1);
    Renumber(static_cast<size_t>(second), static_cast<size_t>(second) + 1);
}

void PageCache::Move(int from, int to, DoomedPages& doomed) {
    Hold hold(m_mutex);
    if (!InRange(from) || !InRange(to)) return;
    Entry* moved = m_table[static_cast<size_t>(from)];
    m_table.erase(m_table.begin() + from);
    m_table.insert(m_table.begin() + to, moved);
    ++m_stamp;
    Renumber(static_cast<size_t>(std::min(from, to)), static_cast<size_t>(std::max(from, to)) + 1);
    if (moved && moved->cached) {
        Unlink(moved);
        Link(moved);
        Trim(doomed);
    }
}

std::vector<IG_Page*> PageCache::AcquireLoaded() {
    Hold hold(m_mutex);
    std::vector<IG_Page*> pages;
    for (Entry* e : m_table) {
        if (!e || e->cached) continue;
        ++e->useCount;
        pages.push_back(e->page);
    }
    return pages;
}

void PageCache::CloseAll(DoomedPages& doomed) {
    Hold hold(m_mutex);
    for (Entry*& e : m_table) e = nullptr;
    std::vector<Entry*> all;
    all.reserve(m_byPage.size());
    for (auto& [page, e] : m_byPage) all.push_back(e);
    for (Entry* e : all) Destroy(e, doomed);
    m_cachedWeight = 0;
}

}  // namespace zod::dom
