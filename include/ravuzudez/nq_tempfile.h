// A temporary file in the system temporary folder, removed when the object is destroyed.
#pragma once

#include <zaz20/ca_string.h>

#include <ravuzudez/ravuzudez_export.h>

class RAVUZUDEZ_API TempFile {
public:
    TempFile() = default;
    // Removes the file generated last, if any.
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Extension of later generated names, with or without its leading dot ("OFD" and ".OFD" both give
    // "....OFD"); characters other than letters, digits, '_' and '-' are dropped.
    void setFileExt(const char* ext);
    // Creates a new empty file with a unique name ($TMPDIR or /tmp, created atomically so that it names no
    // existing file) and returns its UTF-8 path; empty on failure. A previously generated file is removed.
    CCA_String generateFilePath();
    // The path generated last; empty before generateFilePath.
    CCA_String filePath() const { return path_; }

private:
    CCA_String ext_;
    CCA_String path_;
};
