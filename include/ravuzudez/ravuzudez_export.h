// Export macro of libravuzudez: the library builds with hidden visibility and exports only what is marked.
#pragma once

#if defined(_WIN32)
#if defined(RAVUZUDEZ_BUILDING)
#define RAVUZUDEZ_API __declspec(dllexport)
#else
#define RAVUZUDEZ_API __declspec(dllimport)
#endif
#else
#define RAVUZUDEZ_API __attribute__((visibility("default")))
#endif
