// Export macro of libzaz20: the library builds with hidden visibility and exports only what is marked.
#pragma once

#if defined(_WIN32)
#if defined(ZAZ20_BUILDING)
#define ZAZ20_API __declspec(dllexport)
#else
#define ZAZ20_API __declspec(dllimport)
#endif
#else
#define ZAZ20_API __attribute__((visibility("default")))
#endif
