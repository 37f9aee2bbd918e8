// PageCache: a document's page table with use counts, the cache of closed pages and the pages that
// were removed from the document while a caller still held them.
//
// Lock rules
// - One mutex (`m_mutex`) guards everything here: the table, every entry (use count, discard flag,
//   position, weight), the cache list with its weight, the detached pages and the stamp.
// - No plugin code ever runs under it. Operations that end a page's life hand the page back in a
//   `DoomedPages` list; the caller deletes those pages once the call has returned. Operations that
//   need the plugin's opinion (is the page modified?) are split in two: one call before asking, one
//   after, and the second one checks that nothing changed in between.
// - Callers serialise the edits (insert, remove, swap, move) among themselves with their own lock
//   (IG_Document's edit mutex), taken before this one; this mutex is innermost and never held while
//   another lock is taken.
// - A page's position is handed to it (`FixIndex`) under the mutex, so a loaded or cached page's
//   PageIndex() always matches its slot once a call has returned.
#pragma once

#include <zodedado/ig_page.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zod::dom {

// Pages that left the document under the lock; the caller deletes them after the call.
using DoomedPages = std::vector<IG_Page*>;

class PageCache {
public:
    // fixIndex hands a page a position change (the page's own renumbering is private to the document).
    using FixIndexFn = void (*)(IG_Page* page, int delta);

    PageCache(int bound, FixIndexFn fixIndex);
    // Frees the entries only: pages still held are the document's to delete (CloseAll).
    ~PageCache();
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The weight a page counts for in the cache: its parsed objects, and at least 1, so that pages
    // not parsed yet are bounded too.
    static int WeightOf(const IG_Page* page);

    int Count() const;
    // Appends count empty slots (pages the plugin's document gained without the table knowing).
    void Grow(int count);
    int Bound() const;
    // A negative bound counts as 0; the oldest closed pages go until the cache fits.
    void SetBound(int bound, DoomedPages& doomed);
    // Changes with every change of the table's shape.
    uint64_t Stamp() const;

    enum class Lookup { OutOfRange, Found, Empty };
    // Found: page is the loaded or cached page at index, with one more use.
    Lookup Acquire(int index, IG_Page*& page);
    // Takes a page loaded for index while the lock was not held. When the table changed meanwhile
    // (stamp differs) or another thread placed a page first, the page goes to doomed and the result
    // is false: the caller looks again.
    bool Adopt(int index, IG_Page* page, uint64_t stamp, DoomedPages& doomed);

    // Ends one use of the page at index (or of page, which also reaches detached pages). Returns the
    // page when that was its last use and it is still in the document: the caller then asks the page
    // whether it is modified and calls Retire. A detached page's last use deletes it (doomed).
    IG_Page* EndUse(int index, bool discard, DoomedPages& doomed);
    IG_Page* EndUse(IG_Page* page, bool discard, DoomedPages& doomed);
    // Caches (or, when discarded or caching is off, dooms) a page whose last use ended, unless it was
    // taken again meanwhile. A modified page stays in its slot.
    void Retire(IG_Page* page, bool modified, DoomedPages& doomed);

    // Places a new page at position (clamped to the end) with one use; later pages move up.
    void Insert(int position, IG_Page* page);
    // Takes positions [first, last] out of the table. Pages not in use are doomed; pages in use are
    // detached: they report position -1 and are deleted at their last EndUse (or by CloseAll).
    void Remove(int first, int last, DoomedPages& doomed);
    void Swap(int first, int second);
    // A cached page that moves counts as closed just now.
    void Move(int from, int to, DoomedPages& doomed);

    // Every page in use or kept loaded, in table order, each with one more use (end them with EndUse).
    std::vector<IG_Page*> AcquireLoaded();
    // Dooms every page: cached, loaded and detached. The table keeps its size.
    void CloseAll(DoomedPages& doomed);

private:
    struct Entry;

    void Link(Entry* e);
    void Unlink(Entry* e);
    void Trim(DoomedPages& doomed);
    void Destroy(Entry* e, DoomedPages& doomed);
    void Renumber(size_t from, size_t to);
    IG_Page* EndUseLocked(Entry* e, bool discard, DoomedPages& doomed);
    bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < m_table.size(); }

    mutable std::mutex m_mutex;
    FixIndexFn m_fixIndex;
    std::vector<Entry*> m_table;
    std::unordered_map<const IG_Page*, Entry*> m_byPage;
    Entry* m_oldest = nullptr;
    Entry* m_newest = nullptr;
    int m_cachedWeight = 0;
    int m_bound;
    uint64_t m_stamp = 0;
};

}  // namespace zod::dom
