/*
 * Keeps one temporary file at a time. setFileExt sets a filtered suffix, generateFilePath creates
 * an empty file under TMPDIR or /tmp and records its path, and the file is unlinked when a new one
 * is made or the object is destroyed.
 */
#include <ravuzudez/nq_tempfile.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string TempDirectory() {
    const char* dir = getenv("TMPDIR");
    std::string d = dir && *dir ? dir : "/tmp";
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

}  // namespace

TempFile::~TempFile() {
    if (!path_.IsEmpty()) ::unlink(path_.c_str());
}

void TempFile::setFileExt(const char* ext) {
    std::string clean;
    // Only letters, digits, '_' and '-' are kept: "tar.gz" becomes ".targz".
    for (const char* p = ext ? ext : ""; *p; ++p) {
        char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-')
            clean += c;
    }
    ext_ = clean.empty() ? CCA_String() : CCA_String("." + clean);
}

CCA_String TempFile::generateFilePath() {
    if (!path_.IsEmpty()) {
        ::unlink(path_.c_str());
        path_.Empty();
    }
    std::string pattern = TempDirectory() + "/zodXXXXXX" + ext_.str();
    // mkstemps creates the file with O_EXCL, so the name cannot collide with another process's file.
    int fd = mkstemps(pattern.data(), ext_.GetLength());
    if (fd < 0) return CCA_String();
    ::close(fd);
    path_ = CCA_String(pattern);
    return path_;
}
