/*
 * Small platform helpers: file checks through stat and open, UTF-8 checking and conversion through
 * the zaz20 routines, finding the directory of this or another loaded shared module through dladdr
 * and dl_iterate_phdr, and extension parsing. The wide-character overloads convert the path to
 * UTF-8 and reuse the narrow ones. Local2Utf8 and Utf82Local hand back the bytes unchanged.
 */
#include <ravuzudez/nq_util.h>

#include <cstring>
#include <string>

#include "platform/base/utf.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include <zodedado/nq_version.h>

namespace {

// "/usr/lib/x.so" gives "/usr/lib", "/x.so" gives "/", and a name with no slash gives an empty
// string.
std::string DirectoryOf(const char* file) {
    std::string path = file ? file : "";
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct ModuleSearch {
    std::string wanted[2];  // "name.so" and "libname.so"
    std::string found;
};

// Called by dl_iterate_phdr for each loaded object; returning 1 stops the walk at the first match,
// and entries with an empty name are skipped.
int VisitModule(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    std::string base = BaseName(info->dlpi_name);
    for (const std::string& w : search->wanted) {
        // A versioned file (libx.so.1) matches its plain name too.
        if (base == w ||
            (base.size() > w.size() && base.compare(0, w.size(), w) == 0 && base[w.size()] == '.')) {
            search->found = info->dlpi_name;
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Returns mode on success and 0 on failure. Any mode other than 3 only needs stat to succeed; mode
// 3 also needs a regular file that opens for reading.
int CheckFilePath(const char* path, int mode) {
    if (!path || !*path) return 0;
    struct stat st;
    if (::stat(path, &st) != 0) return 0;
    if (mode != 3) return mode;
    if (!S_ISREG(st.st_mode)) return 0;
    // Opening is the real test: access() would answer for the real user id, not for how we will open it.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ::close(fd);
    return mode;
}

int CheckFilePath(const NQWChar* path, int mode) {
    if (!path) return 0;
    CCA_String native = NQPathToNative(path);
    return native.IsEmpty() ? 0 : CheckFilePath(native.c_str(), mode);
}

size_t NQDecodeUtf8(const char* text, size_t len, size_t i, uint32_t* cp) {
    // Null arguments or a start at or past len give 0, the same answer as an ill-formed sequence.
    if (!text || !cp || i >= len) return 0;
    return zaz20::DecodeUtf8(reinterpret_cast<const unsigned char*>(text), len, i, cp);
}

// A length of 0 counts as valid; a null text with a non-zero length gives false, since each decode
// step then returns 0.
bool NQIsValidUtf8(const char* text, size_t len) {
    uint32_t cp;
    for (size_t i = 0; i < len;) {
        size_t n = NQDecodeUtf8(text, len, i, &cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Code points above 0x10FFFF are written as U+FFFD.
void NQAppendUtf8(uint32_t cp, std::string& out) { zaz20::AppendUtf8(cp > 0x10FFFF ? 0xFFFD : cp, out); }

CCA_WString NQPathFromNative(const char* path) {
    std::u16string out;
    if (path) zaz20::Utf8ToUtf16(path, std::strlen(path), out, true);
    return CCA_WString(out.c_str(), static_cast<int>(out.size()));
}

CCA_String NQPathToNative(const NQWChar* path) {
    std::string out;
    if (path) zaz20::Utf16ToUtf8(path, std::char_traits<char16_t>::length(path), out, true);
    return CCA_String(out.c_str(), static_cast<int>(out.size()));
}

// With no name, returns the directory of the module that holds this function, after resolving
// symlinks with realpath, or the unresolved name when that fails.
CCA_String GetDllPath(const char* moduleName) {
    if (!moduleName || !*moduleName) {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&GetDllPath), &info) == 0 || !info.dli_fname) return CCA_String();
        char resolved[PATH_MAX];
        const char* file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
        return CCA_String(DirectoryOf(file));
    }
    std::string name = BaseName(moduleName);
    // "foo.dll" becomes "foo.so" and is searched as "foo.so" and "libfoo.so"; "libbar" becomes
    // "libbar.so", so both entries are the same.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        name.replace(name.size() - 4, 4, ".so");
    if (name.find('.') == std::string::npos) name += ".so";
    ModuleSearch search;
    search.wanted[0] = name;
    search.wanted[1] = name.compare(0, 3, "lib") == 0 ? name : "lib" + name;
    dl_iterate_phdr(VisitModule, &search);
    if (search.found.empty()) return CCA_String();
    char resolved[PATH_MAX];
    // The first loaded module that matches decides the answer.
    const char* file = realpath(search.found.c_str(), resolved) ? resolved : search.found.c_str();
    return CCA_String(DirectoryOf(file));
}

// A negative len means the text runs to its NUL. Both '/' and '\' end a directory part.
CCA_String GetFileExt(const char* path, int len) {
    if (!path) return CCA_String();
    std::string p(path, len < 0 ? std::strlen(path) : static_cast<size_t>(len));
    size_t nameStart = p.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = p.rfind('.');
    // A dot that starts the file name marks a hidden file, not an extension; a dot before the name belongs to
    // a directory.
    if (dot == std::string::npos || dot <= nameStart || dot + 1 == p.size()) return CCA_String();
    return CCA_String(p.substr(dot));
}

CCA_WString Utf82Unicode(const char* text, int len) {
    return CCA_StringConverter::utf8_to_unicode(text, len);
}

CCA_String Unicode2Utf8(const NQWChar* text, int len) {
    return CCA_StringConverter::unicode_to_utf8(text, len);
}

CCA_String Local2Utf8(const char* text, int len) { return CCA_String(text, len); }

CCA_String Utf82Local(const char* text, int len) { return CCA_String(text, len); }

const char* GetUtilityVersion() { return NQ_VERSION_SHORT; }
