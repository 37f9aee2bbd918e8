// A dynamic library loaded by directory and file name.
#pragma once

#include <zaz20/ca_string.h>

#include <ravuzudez/ravuzudez_export.h>

class RAVUZUDEZ_API NQLibrary {
public:
    // dir may be empty (the loader's search rules then apply) and may end with '/' or not; ".so" is appended
    // to fileName when it has no suffix.
    NQLibrary(const char* dir, const char* fileName);
    // Unloads the library when loaded.
    ~NQLibrary();
    NQLibrary(const NQLibrary&) = delete;
    NQLibrary& operator=(const NQLibrary&) = delete;

    // Loads the library (RTLD_NOW | RTLD_LOCAL); true on success or when already loaded. On failure
    // ErrorMessage() holds the loader's text.
    bool Load();
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    // Address of the exported symbol; null when not loaded or not exported (ErrorMessage() then says why).
    void* Resolve(const char* symbol);
    // Text of the last failure ("" when none).
    CCA_String ErrorMessage() const { return error_; }
    // Full path the library is loaded from.
    CCA_String GetFilePath() const { return path_; }

private:
    CCA_String path_;
    CCA_String error_;
    void* handle_ = nullptr;
};
