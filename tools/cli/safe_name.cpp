/*
 * Turns names taken from documents into single file names, makes text safe to print, and writes
 * files. SafeFileName refuses dangerous names and keeps only the last path part. WriteFileInDir
 * opens that name relative to an open folder descriptor, without following a link and with create
 * or overwrite chosen by the caller.
 */
#include "safe_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <ravuzudez/nq_util.h>

namespace zcli {
namespace {

bool IsValidUtf8(std::string_view s) { return NQIsValidUtf8(s.data(), s.size()); }

// DEL counts as a control character along with the bytes below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::optional<std::string> SafeFileName(std::string_view name, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (name.empty()) return refuse("empty name");
    for (unsigned char c : name)
        if (IsControl(c)) return refuse(c == 0 ? "NUL in name" : "control character in name");
    if (!IsValidUtf8(name)) return refuse("name is not valid UTF-8");
    if (name.front() == '/' || name.front() == '\\') return refuse("absolute name");
    // A colon in the second byte, as in "C:x", is treated as a drive letter.
    if (name.size() >= 2 && name[1] == ':') return refuse("absolute name (drive letter)");
    // Split on both separators: a name written on Windows must not smuggle "..\\" past us either.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one past the end so that the final part is pushed too. "a/b.xml" gives {"a", "b.xml"},
    // and a trailing "/" gives an empty last part.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::string_view part : parts)
        if (part == "..") return refuse("\"..\" in name");
    // There is always at least one part, because the final position always pushes one.
    std::string_view last = parts.back();
    if (last.empty() || last == ".") return refuse("name has no file part");
    if (last.size() > 255) return refuse("name longer than 255 bytes");
    return std::string(last);
}

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    return out;
}

std::string WriteFileInDir(const std::string& dir, const std::string& name, std::string_view data,
                           bool overwrite) {
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return "cannot open folder " + dir + ": " + std::strerror(errno);
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    // The name is resolved inside the open folder. O_NOFOLLOW makes a link at the target fail with
    // ELOOP, and O_EXCL makes an existing file fail with EEXIST.
    int fd = openat(dirFd, name.c_str(), flags, 0644);
    // errno is saved before close(), which may change it.
    int openErrno = errno;
    close(dirFd);
    if (fd < 0) {
        if (openErrno == EEXIST) return "file exists (use --force to overwrite)";
        if (openErrno == ELOOP) return "target is a symbolic link";
        return std::string("cannot create file: ") + std::strerror(openErrno);
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            // A write interrupted by a signal is retried; short writes advance `p` and loop until
            // every byte is written.
            if (errno == EINTR) continue;
            std::string reason = std::string("write failed: ") + std::strerror(errno);
            close(fd);
            return reason;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // close() is checked as well, and its failure is reported as a write failure.
    if (close(fd) != 0) return std::string("write failed: ") + std::strerror(errno);
    return "";
}

}  // namespace zcli
