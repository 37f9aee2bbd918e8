// Allocator for memory that crosses the library boundary: buffers handed between the base library, the system
// and plugins are allocated and freed with these functions only.
#pragma once

#include <cstddef>

#include <zaz20/zaz20_export.h>

// C linkage, so that modules written in C can share the allocator too.
extern "C" {

// Allocates size bytes (at least one byte for size 0); null when out of memory. Any thread.
ZAZ20_API void* CA_AllocMemory(size_t size);
// Resizes a block from CA_AllocMemory (null acts as CA_AllocMemory); null on failure, the old block then
// stays valid.
ZAZ20_API void* CA_ReallocMemory(void* block, size_t size);
// Frees a block from CA_AllocMemory/CA_ReallocMemory; null is ignored.
ZAZ20_API void CA_FreeMemory(void* block);

}  // extern "C"
