// Path and text helpers and the utility layer's version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <zaz20/ca_string.h>

#include <ravuzudez/ravuzudez_export.h>

// Checks a path (UTF-8 or UTF-16). Mode 3, the one the system uses, asks for an existing regular file that
// can be opened for reading; any other mode asks only that the path exists. Returns mode when the check
// passes, 0 otherwise (also for null or empty paths, and for directories with mode 3).
RAVUZUDEZ_API int CheckFilePath(const char* path, int mode);
RAVUZUDEZ_API int CheckFilePath(const NQWChar* path, int mode);

// Directory (without trailing '/') of a loaded module. On Linux, moduleName names the module by file name:
// null or empty means the module holding this library's code (libravuzudez.so's directory is the one of the
// system's libraries, which are installed together); otherwise the loaded module whose file name is
// moduleName, with a ".dll" suffix read as ".so" and a missing "lib" prefix tried too. Empty when no such
// module is loaded.
RAVUZUDEZ_API CCA_String GetDllPath(const char* moduleName);

// Extension of path with its leading dot ("a/b.ofd" -> ".ofd"); empty when the file name has none (a dot in a
// directory name or a leading dot of a hidden file is not an extension). len -1 = to the terminator.
RAVUZUDEZ_API CCA_String GetFileExt(const char* path, int len = -1);

// The one UTF-8 decoder of the system. NQDecodeUtf8 decodes the scalar value starting at text[i] (i < len)
// into *cp and returns its length (1..4); 0 for an ill-formed sequence (overlong form, surrogate, value
// past U+10FFFF, truncated sequence, stray continuation byte). NQIsValidUtf8: the whole text decodes.
// NQAppendUtf8 appends a scalar value as UTF-8. Pure, any thread.
RAVUZUDEZ_API size_t NQDecodeUtf8(const char* text, size_t len, size_t i, uint32_t* cp);
RAVUZUDEZ_API bool NQIsValidUtf8(const char* text, size_t len);
RAVUZUDEZ_API void NQAppendUtf8(uint32_t cp, std::string& out);

// UTF-8 <-> UTF-16; empty on invalid input (see CCA_StringConverter).
RAVUZUDEZ_API CCA_WString Utf82Unicode(const char* text, int len = -1);
RAVUZUDEZ_API CCA_String Unicode2Utf8(const NQWChar* text, int len = -1);
// File names between the system and the UTF-16 API. On Linux a file name is bytes, not always UTF-8:
// NQPathFromNative keeps every byte that does not decode as the lone surrogate U+DC00 + byte, and
// NQPathToNative turns such surrogates back into their bytes, so any name survives the round trip (other
// text converts as UTF-8). Empty for null.
RAVUZUDEZ_API CCA_WString NQPathFromNative(const char* path);
RAVUZUDEZ_API CCA_String NQPathToNative(const NQWChar* path);
// Local code page <-> UTF-8; the local encoding is UTF-8 on this platform, so these copy the text.
RAVUZUDEZ_API CCA_String Local2Utf8(const char* text, int len = -1);
RAVUZUDEZ_API CCA_String Utf82Local(const char* text, int len = -1);

// Version text of the utility layer, e.g. "5.11.22".
RAVUZUDEZ_API const char* GetUtilityVersion();
