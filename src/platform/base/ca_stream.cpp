/*
 * Provides readers and writers over files and memory behind ICA_StreamReader and ICA_StreamWriter.
 * The file reader uses pread at its own position, so it never moves the descriptor's offset, and
 * the memory reader may own its bytes and free them. The file writer writes through stdio. The
 * memory writer grows a realloc'd buffer that DetachBuffer hands to the caller. Wide paths are
 * converted to UTF-8 first, and the factories return null on bad arguments or on open failure.
 */
#include <zaz20/ca_stream.h>

#include "platform/base/utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zaz20/ca_memory.h>

namespace {

class FileStreamReader final : public ICA_StreamReader {
public:
    FileStreamReader(int fd, int64_t size) : fd_(fd), size_(size) {}
    ~FileStreamReader() override { ::close(fd_); }

    int64_t GetSize() override { return size_; }
    int64_t GetPosition() override { return pos_; }
    bool SetPosition(int64_t pos) override {
        // The position may equal the size, which is the end, but may not go past it.
        if (pos < 0 || pos > size_) return false;
        pos_ = pos;
        return true;
    }
    size_t ReadBlock(void* buffer, size_t size) override {
        if (!buffer || pos_ >= size_) return 0;
        // The request is clamped to the bytes left, so a read never runs past the size recorded at
        // open.
        size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), size_ - pos_));
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done,
                                pos_ + static_cast<int64_t>(done));
            // A read interrupted by a signal is retried; an error or end of file stops the loop
            // with a short count.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // The position advances only by what was actually read.
        pos_ += static_cast<int64_t>(done);
        return done;
    }

private:
    int fd_;
    int64_t size_;
    int64_t pos_ = 0;
};

class MemoryStreamReader final : public ICA_StreamReader {
public:
    MemoryStreamReader(uint8_t* data, size_t size, bool owns) : data_(data), size_(size), owns_(owns) {}
    ~MemoryStreamReader() override {
        if (owns_) CA_FreeMemory(data_);
    }

    int64_t GetSize() override { return static_cast<int64_t>(size_); }
    int64_t GetPosition() override { return static_cast<int64_t>(pos_); }
    bool SetPosition(int64_t pos) override {
        // The unsigned comparison is made only after negative positions are ruled out.
        if (pos < 0 || static_cast<uint64_t>(pos) > size_) return false;
        pos_ = static_cast<size_t>(pos);
        return true;
    }
    size_t ReadBlock(void* buffer, size_t size) override {
        if (!buffer || pos_ >= size_) return 0;
        // A request beyond the end is shortened; at the end, nothing is copied.
        size = std::min(size, size_ - pos_);
        std::memcpy(buffer, data_ + pos_, size);
        pos_ += size;
        return size;
    }

private:
    uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool owns_;
};

class FileStreamWriter final : public ICA_StreamWriter {
public:
    explicit FileStreamWriter(std::FILE* file) : file_(file) {}
    ~FileStreamWriter() override { std::fclose(file_); }

    bool WriteBlock(const void* data, size_t size) override {
        if (size == 0) return true;
        if (!data) return false;
        size_t n = std::fwrite(data, 1, size, file_);
        // The length counts the bytes fwrite accepted, even on a short write that returns false.
        length_ += static_cast<int64_t>(n);
        return n == size;
    }
    int64_t GetLength() override { return length_; }
    bool Flush() override { return std::fflush(file_) == 0; }

private:
    std::FILE* file_;
    int64_t length_ = 0;
};

class MemoryStreamWriter final : public ICA_StreamWriter {
public:
    explicit MemoryStreamWriter(size_t capacity) : capacity_(capacity) {}
    ~MemoryStreamWriter() override { CA_FreeMemory(data_); }

    bool WriteBlock(const void* data, size_t size) override {
        if (size == 0) return true;
        // Sizes whose sum with the current length would wrap around are refused.
        if (!data || size > SIZE_MAX - size_) return false;
        if (!Reserve(size_ + size)) return false;
        std::memcpy(data_ + size_, data, size);
        size_ += size;
        return true;
    }
    int64_t GetLength() override { return static_cast<int64_t>(size_); }
    bool Flush() override { return true; }
    const uint8_t* GetBuffer() const override { return data_; }
    // The caller owns the returned buffer and frees it with CA_FreeMemory; the writer then starts
    // empty.
    uint8_t* DetachBuffer(size_t* size) override {
        uint8_t* out = data_;
        if (size) *size = size_;
        data_ = nullptr;
        size_ = 0;
        allocated_ = 0;
        return out;
    }

private:
    bool Reserve(size_t needed) {
        if (needed <= allocated_) return true;
        // The buffer grows to the largest of the need, 1.5 times the current allocation, the
        // requested capacity and 256 bytes. For example, with no capacity given, 300 bytes
        // allocated and 310 needed gives 450.
        size_t grow = std::max({needed, allocated_ + allocated_ / 2, capacity_, size_t{256}});
        auto* bigger = static_cast<uint8_t*>(CA_ReallocMemory(data_, grow));
        if (!bigger) return false;
        data_ = bigger;
        allocated_ = grow;
        return true;
    }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t allocated_ = 0;
    size_t capacity_;
};

// The native (byte) form of a path; bytes escaped as U+DC80..U+DCFF come back as themselves.
std::string Utf8Path(const NQWChar* path) {
    std::string out;
    if (path) zaz20::Utf16ToUtf8(path, std::char_traits<char16_t>::length(path), out, true);
    return out;
}

}  // namespace

ICA_StreamReader::~ICA_StreamReader() = default;

bool ICA_StreamReader::Seek(int64_t offset, int origin) {
    // Any origin other than CUR or END seeks from the start.
    int64_t base = origin == CA_SEEK_CUR ? GetPosition() : origin == CA_SEEK_END ? GetSize() : 0;
    // A base plus offset that would overflow is rejected; a negative result is left for
    // SetPosition to refuse.
    if ((offset > 0 && base > INT64_MAX - offset) || base < 0) return false;
    return SetPosition(base + offset);
}

bool ICA_StreamReader::ReadBlockAt(int64_t offset, void* buffer, size_t size) {
    if (!SetPosition(offset)) return false;
    // Succeeds only when the full size is read.
    return ReadBlock(buffer, size) == size;
}

ICA_StreamReader* ICA_StreamReader::CreateFileStreamReader(const char* path, int flags) {
    if (!path || !*path) return nullptr;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only regular files are accepted, so directories and devices fail here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The size is fixed at open, so later growth of the file is not seen.
    return new FileStreamReader(fd, st.st_size);
}

ICA_StreamReader* ICA_StreamReader::CreateFileStreamReader(const NQWChar* path, int flags) {
    std::string utf8 = Utf8Path(path);
    return utf8.empty() ? nullptr : CreateFileStreamReader(utf8.c_str(), flags);
}

ICA_StreamReader* ICA_StreamReader::CreateMemoryStreamReader(uint8_t* data, size_t size, int takeOwnership) {
    if (!data) return nullptr;
    // Only a flag of exactly 1 hands over ownership.
    return new MemoryStreamReader(data, size, takeOwnership == 1);
}

ICA_StreamWriter::~ICA_StreamWriter() = default;

const uint8_t* ICA_StreamWriter::GetBuffer() const { return nullptr; }

uint8_t* ICA_StreamWriter::DetachBuffer(size_t* size) {
    if (size) *size = 0;
    return nullptr;
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const char* path, int flags) {
    if (!path || !*path) return nullptr;
    // The "e" mode flag is the glibc extension for close-on-exec; an existing file is truncated.
    std::FILE* file = std::fopen(path, "wbe");
    return file ? new FileStreamWriter(file) : nullptr;
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const NQWChar* path, int flags) {
    std::string utf8 = Utf8Path(path);
    return utf8.empty() ? nullptr : CreateFileStreamWriter(utf8.c_str(), flags);
}

ICA_StreamWriter* ICA_StreamWriter::CreateMemoryStreamWriter(int64_t initialSize) {
    // The requested size only sets the first allocation and is capped at 1 GiB; zero or a negative
    // size means no preference.
    size_t capacity =
        initialSize > 0 ? static_cast<size_t>(std::min<int64_t>(initialSize, int64_t{1} << 30)) : 0;
    return new MemoryStreamWriter(capacity);
}
