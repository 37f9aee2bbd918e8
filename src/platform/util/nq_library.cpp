/*
 * Wraps one shared library opened with dlopen. The constructor only builds the path, Load opens it
 * at most once, Resolve looks symbols up in it, and Unload or the destructor closes it. Each
 * failure leaves a message in error_, taken from dlerror or a fixed text.
 */
#include <ravuzudez/nq_library.h>

#include <dlfcn.h>

#include <cstring>

// For dir "/opt/x" and fileName "foo" the path is "/opt/x/foo.so", while "foo.so.1" is kept as
// given; an empty dir leaves a bare name, which dlopen looks up in its own search paths.
NQLibrary::NQLibrary(const char* dir, const char* fileName) {
    std::string path = dir ? dir : "";
    if (!path.empty() && path.back() != '/') path += '/';
    std::string name = fileName ? fileName : "";
    path += name;
    // Only the file name decides whether a suffix is present; a dot in the directory does not count.
    if (!name.empty() && name.find('.') == std::string::npos) path += ".so";
    path_ = CCA_String(path);
}

NQLibrary::~NQLibrary() { Unload(); }

bool NQLibrary::Load() {
    if (handle_) return true;
    if (path_.IsEmpty()) {
        error_ = "empty library path";
        return false;
    }
    // Clears any pending dlerror message so the one read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves every symbol now, so a missing dependency fails Load instead of a later
    // call; RTLD_LOCAL keeps the library's symbols out of global lookup.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* text = dlerror();
        error_ = text ? text : "dlopen failed";
        return false;
    }
    error_.Empty();
    return true;
}

void NQLibrary::Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* NQLibrary::Resolve(const char* symbol) {
    if (!handle_) {
        error_ = "library not loaded";
        return nullptr;
    }
    if (!symbol) {
        error_ = "null symbol name";
        return nullptr;
    }
    // dlsym may return null for a symbol whose value is null, so only a dlerror text read right
    // after it tells a real failure apart.
    dlerror();
    void* address = dlsym(handle_, symbol);
    if (!address) {
        const char* text = dlerror();
        error_ = text ? CCA_String(text)
                      : CCA_String::FormatText("%s: undefined symbol %s", path_.c_str(), symbol);
    }
    return address;
}
