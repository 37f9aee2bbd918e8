/*
 * Wraps malloc, realloc and free, raising a zero size to one byte so that a request never asks for
 * zero.
 */
#include <zaz20/ca_memory.h>

#include <cstdlib>

void* CA_AllocMemory(size_t size) { return std::malloc(size ? size : 1); }

void* CA_ReallocMemory(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void CA_FreeMemory(void* block) { std::free(block); }
