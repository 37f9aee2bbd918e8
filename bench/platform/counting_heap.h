// Heap accounting for the memory benchmarks: every operator new/delete of the program is counted as the
// allocator hands the bytes out (rounding included). Include in exactly one file of a benchmark program.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace zod_bench {

inline std::atomic<size_t> g_heapBytes{0};
inline std::atomic<size_t> g_heapPeak{0};

// Bytes held now.
inline size_t HeapBytes() { return g_heapBytes.load(); }
// Starts a new peak measure from what is held now; HeapPeak() - the returned value is the growth.
inline size_t ResetHeapPeak() {
    size_t now = g_heapBytes.load();
    g_heapPeak.store(now);
    return now;
}
inline size_t HeapPeak() { return g_heapPeak.load(); }

}  // namespace zod_bench

void* operator new(size_t size) {
    if (void* p = std::malloc(size ? size : 1)) {
        size_t now = zod_bench::g_heapBytes += malloc_usable_size(p);
        size_t peak = zod_bench::g_heapPeak.load();
        while (now > peak && !zod_bench::g_heapPeak.compare_exchange_weak(peak, now)) {
        }
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p) zod_bench::g_heapBytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
