/*
 * Re-tests a failed path step by step (stat, file type, then a read-only open) and returns a
 * message suffix for the first step that fails, with errno text where there is one.
 */
#include "context/file_path_fault.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zod::context {

namespace {

std::string SystemReason(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, not always in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

std::string FilePathFault(const char* nativePath) {
    if (!nativePath || !*nativePath) return "";
    struct stat st;
    if (::stat(nativePath, &st) != 0) {
        int error = errno;
        // A missing component and a non-directory in the middle of the path both count as no such
        // file.
        if (error == ENOENT || error == ENOTDIR) return ": no such file (" + SystemReason(error) + ")";
        return ": cannot be reached (" + SystemReason(error) + ")";
    }
    if (S_ISDIR(st.st_mode)) return ": it is a directory";
    if (!S_ISREG(st.st_mode)) return ": not a regular file";
    int fd = ::open(nativePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ": not readable (" + SystemReason(errno) + ")";
    ::close(fd);
    // Every check passed on this run, so the earlier failure no longer reproduces.
    return ": it changed while being checked";
}

}  // namespace zod::context
