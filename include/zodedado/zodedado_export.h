// Export macro of libzodedado: the library builds with hidden visibility and exports only what is marked.
#pragma once

#if defined(_WIN32)
#if defined(ZODEDADO_BUILDING)
#define ZODEDADO_API __declspec(dllexport)
#else
#define ZODEDADO_API __declspec(dllimport)
#endif
#else
#define ZODEDADO_API __attribute__((visibility("default")))
#endif
