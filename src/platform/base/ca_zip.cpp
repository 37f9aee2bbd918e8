// ZIP over libzip. The parser hands libzip a source callback that reads through the caller's
// ICA_StreamReader, so libzip only pulls the end-of-directory record, the central directory and the entries
// that are asked for. The writer builds the archive in a libzip memory buffer and copies it to the stream.
#include <zaz20/ca_zip.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>

namespace {

// Largest piece of an entry reserved up front; bigger entries grow as their data really arrives, so a lying
// declared size cannot make us allocate memory the data does not fill.
constexpr size_t kMaxUpfrontReserve = size_t{16} << 20;
// Byte length of the ZIP end record. It serves as the smallest size Open accepts and as the length
// of the empty archive ZipWriter writes.
constexpr int64_t kEndRecordSize = 22;

// Maps libzip error codes onto this library's codes. Any code not listed falls back to
// CA_ZIP_ERR_FORMAT.
int FromLibzipError(int code) {
    switch (code) {
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
        case ZIP_ER_EOF:
            return CA_ZIP_ERR_READ;
        case ZIP_ER_MEMORY:
            return CA_ZIP_ERR_MEMORY;
        // A checksum failure means the data does not match what the entry declares, so it is
        // reported as a size mismatch.
        case ZIP_ER_CRC:
            return CA_ZIP_ERR_SIZE_MISMATCH;
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_MULTIDISK:
            return CA_ZIP_ERR_UNSUPPORTED;
        default:
            return CA_ZIP_ERR_FORMAT;
    }
}

// State of the libzip source that reads through an ICA_StreamReader.
struct ReaderSource {
    // Borrowed from the caller of Open. It must stay valid until Close, because libzip calls back
    // into it on every entry read.
    ICA_StreamReader* reader = nullptr;
    // Fixed at Open from GetSize. Reads never go past it.
    uint64_t size = 0;
    uint64_t pos = 0;
    // Holds the last failure so ZIP_SOURCE_ERROR can report it. Fail and the libzip helpers fill
    // it.
    zip_error_t error;

    // Static trampoline: libzip passes back the ReaderSource pointer registered in
    // zip_source_function_create.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ReaderSource*>(state)->Handle(data, len, cmd);
    }

    zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            // Each open of the source starts reading again at offset 0.
            case ZIP_SOURCE_OPEN:
                pos = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // At or past the end it returns 0, which libzip takes as end of data.
                if (pos >= size || len == 0) return 0;
                // Clamps the read to what is left, e.g. size 100, pos 90 and len 64 read 10 bytes.
                size_t want = static_cast<size_t>(std::min<uint64_t>(len, size - pos));
                // Seeks before every read, so the result does not depend on where the reader was
                // left.
                if (!reader->SetPosition(static_cast<int64_t>(pos))) return Fail(ZIP_ER_SEEK);
                size_t got = reader->ReadBlock(data, want);
                // A short read is treated as a failure, not a partial result.
                if (got < want) return Fail(ZIP_ER_READ);
                pos += got;
                return static_cast<zip_int64_t>(got);
            }
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            // Reports only the total length of the archive.
            case ZIP_SOURCE_STAT: {
                zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error);
                if (!st) return -1;
                zip_stat_init(st);
                st->size = size;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error, data, len);
            case ZIP_SOURCE_SEEK: {
                // The libzip helper turns libzip's seek arguments into an absolute offset and
                // returns a negative value for targets it rejects.
                zip_int64_t to = zip_source_seek_compute_offset(pos, size, data, len, &error);
                if (to < 0) return -1;
                pos = static_cast<uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(pos);
            // Declares a seekable, read-only source. Commands outside this list reach the default
            // branch and fail.
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
            default:
                return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t Fail(int code) {
        zip_error_set(&error, code, 0);
        return -1;
    }
};

// Copied out of libzip's stat at Open. size is the uncompressed size, and compressedSize is -1
// when libzip does not report it.
struct EntryInfo {
    std::string name;
    int64_t size;
    int64_t compressedSize;
    bool encrypted;
};

// Every public method takes lock_, so a parser can be called from several threads. The entry list
// and name index are filled once by Open and cleared on Close or reopen. Entry data is read
// through libzip and the borrowed stream under that same lock.
class ZipParser final : public ICA_ZipParser {
public:
    // error is initialised here because Open and the destructor call zip_error_fini on it.
    ZipParser() { zip_error_init(&source_.error); }
    ~ZipParser() override {
        Close();
        zip_error_fini(&source_.error);
    }

    // Closes any previous archive first, so a failed Open leaves the parser closed.
    int Open(ICA_StreamReader* reader) override {
        std::lock_guard<std::mutex> hold(lock_);
        CloseLocked();
        if (!reader) return CA_ZIP_ERR_ARGUMENT;
        int64_t size = reader->GetSize();
        if (size < 0) return CA_ZIP_ERR_READ;
        // libzip takes an empty file for an empty archive; a stream is an archive only when it holds at least
        // the 22-byte end record.
        if (size < kEndRecordSize) return CA_ZIP_ERR_FORMAT;
        source_.reader = reader;
        source_.size = static_cast<uint64_t>(size);
        source_.pos = 0;
        // Clears any error left over from a previous archive.
        zip_error_fini(&source_.error);
        zip_error_init(&source_.error);

        zip_error_t error;
        zip_error_init(&error);
        // The source keeps a pointer to source_, a member of this object, which libzip calls back
        // into for as long as the archive is open.
        zip_source_t* src = zip_source_function_create(&ReaderSource::Callback, &source_, &error);
        if (!src) {
            zip_error_fini(&error);
            return CA_ZIP_ERR_MEMORY;
        }
        // On success the archive owns src and frees it at zip_discard. On failure src is still
        // ours, hence the free below.
        archive_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        if (!archive_) {
            zip_source_free(src);
            return FromLibzipError(code);
        }
        // LoadDirectory closes the archive again if any entry is rejected, so Open either succeeds
        // fully or leaves nothing open.
        return LoadDirectory();
    }

    void Close() override {
        std::lock_guard<std::mutex> hold(lock_);
        CloseLocked();
    }

    bool IsOpen() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return archive_ != nullptr;
    }

    int GetEntryCount() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(entries_.size());
    }
    // An out-of-range index gives an empty string. The size getters below return -1 for it.
    CCA_String GetEntryName(int index) const override {
        std::lock_guard<std::mutex> hold(lock_);
        const EntryInfo* e = Entry(index);
        return e ? CCA_String(e->name) : CCA_String();
    }
    // Lookup is exact and case-sensitive, against the raw names stored by LoadDirectory.
    int FindEntry(const char* name) const override {
        std::lock_guard<std::mutex> hold(lock_);
        if (!name) return -1;
        auto it = byName_.find(name);
        return it == byName_.end() ? -1 : it->second;
    }
    int64_t GetEntrySize(int index) const override {
        std::lock_guard<std::mutex> hold(lock_);
        const EntryInfo* e = Entry(index);
        return e ? e->size : -1;
    }
    int64_t GetEntryCompressedSize(int index) const override {
        std::lock_guard<std::mutex> hold(lock_);
        const EntryInfo* e = Entry(index);
        return e ? e->compressedSize : -1;
    }

    // On failure, out is swapped with an empty vector, which releases its memory rather than only
    // clearing it, so no partial data is returned.
    int ReadEntry(int index, uint64_t sizeLimit, std::vector<uint8_t>& out) override {
        std::lock_guard<std::mutex> hold(lock_);
        out.clear();
        int result = ReadLocked(index, sizeLimit, out);
        if (result != CA_ZIP_OK) std::vector<uint8_t>().swap(out);
        return result;
    }

private:
    const EntryInfo* Entry(int index) const {
        return index >= 0 && static_cast<size_t>(index) < entries_.size()
                   ? &entries_[static_cast<size_t>(index)]
                   : nullptr;
    }

    // The entry count must fit an int because indexes are ints throughout the interface.
    int LoadDirectory() {
        zip_int64_t count = zip_get_num_entries(archive_, 0);
        if (count < 0 || count > INT32_MAX) {
            CloseLocked();
            return CA_ZIP_ERR_FORMAT;
        }
        entries_.reserve(static_cast<size_t>(count));
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            // ZIP_FL_ENC_RAW keeps names as the stored bytes. An entry with no name, no size, or a
            // size above INT64_MAX rejects the whole archive.
            if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
                !st.name || !(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(INT64_MAX)) {
                CloseLocked();
                return CA_ZIP_ERR_FORMAT;
            }
            // An entry counts as encrypted only when libzip reported an encryption method other
            // than none.
            bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
            int64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<int64_t>(st.comp_size) : -1;
            entries_.push_back({st.name, static_cast<int64_t>(st.size), compressed, encrypted});
            byName_.emplace(entries_.back().name, static_cast<int>(i));  // the first of duplicate names wins
        }
        return CA_ZIP_OK;
    }

    // Checks the declared size against sizeLimit, then encryption, before opening the entry, so an
    // oversized entry is refused without inflating anything.
    int ReadLocked(int index, uint64_t sizeLimit, std::vector<uint8_t>& out) {
        if (!archive_) return CA_ZIP_ERR_NOT_OPEN;
        const EntryInfo* e = Entry(index);
        if (!e) return CA_ZIP_ERR_ARGUMENT;
        uint64_t declared = static_cast<uint64_t>(e->size);
        if (declared > sizeLimit) return CA_ZIP_ERR_TOO_LARGE;
        if (e->encrypted) return CA_ZIP_ERR_UNSUPPORTED;
        zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
        if (!file) return FromLibzipError(zip_error_code_zip(zip_get_error(archive_)));
        try {
            // Reserves at most kMaxUpfrontReserve (16 MiB). A declared 1 GiB entry reserves 16 MiB
            // and grows only as data arrives.
            out.reserve(static_cast<size_t>(std::min<uint64_t>(declared, kMaxUpfrontReserve)));
        } catch (...) {
            zip_fclose(file);
            return CA_ZIP_ERR_MEMORY;
        }
        int result = CA_ZIP_OK;
        // A 64 KiB stack buffer for each call.
        uint8_t chunk[64 * 1024];
        // One byte past the declared size is enough to know the entry lies; never inflate further.
        uint64_t total = 0;
        while (true) {
            // room stays at least 1 while total is at most declared, so the last request asks for
            // one byte beyond the declared size. For example, declared 10 and total 10 give room
            // 1.
            uint64_t room = declared + 1 - total;
            zip_int64_t n = zip_fread(file, chunk, std::min<uint64_t>(sizeof chunk, room));
            if (n < 0) {
                result = FromLibzipError(zip_error_code_zip(zip_file_get_error(file)));
                break;
            }
            if (n == 0) break;
            total += static_cast<uint64_t>(n);
            // More bytes than declared stops the read at once with a mismatch, and the extra bytes
            // are never appended.
            if (total > declared) {
                result = CA_ZIP_ERR_SIZE_MISMATCH;
                break;
            }
            try {
                out.insert(out.end(), chunk, chunk + n);
            } catch (...) {
                result = CA_ZIP_ERR_MEMORY;
                break;
            }
        }
        zip_fclose(file);
        // Fewer bytes than declared is also a mismatch, e.g. declared 100 while the data ends
        // after 90.
        if (result == CA_ZIP_OK && total != declared) result = CA_ZIP_ERR_SIZE_MISMATCH;
        return result;
    }

    // The caller must hold lock_. When nothing is open, it only clears the tables.
    void CloseLocked() {
        if (archive_) zip_discard(archive_);  // read-only: nothing to write back; also frees the source
        archive_ = nullptr;
        entries_.clear();
        byName_.clear();
        source_.reader = nullptr;
    }

    mutable std::mutex lock_;
    // Must outlive archive_, since libzip's source calls back into it.
    ReaderSource source_;
    zip_t* archive_ = nullptr;
    std::vector<EntryInfo> entries_;
    std::unordered_map<std::string, int> byName_;
};

// Entries go into an archive backed by a libzip memory buffer, and Close finishes that archive and
// copies it to out_. After Close the writer accepts nothing more. If construction fails, archive_
// stays null and every call returns CA_ZIP_ERR_NOT_OPEN.
class ZipWriter final : public ICA_ZipWriter {
public:
    explicit ZipWriter(ICA_StreamWriter* out) : out_(out) {
        zip_error_t error;
        zip_error_init(&error);
        buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (buffer_) {
            zip_source_keep(buffer_);  // the archive releases it on close; we still read the result from it
            archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
            if (!archive_) zip_source_free(buffer_);
        }
        zip_error_fini(&error);
    }
    // Releases whatever Close left behind: archive_ if Close never ran, plus the buffer reference
    // taken by zip_source_keep.
    ~ZipWriter() override {
        if (archive_) zip_discard(archive_);
        if (buffer_) zip_source_free(buffer_);
    }

    // Copies data at once, so the caller's buffer can be reused after the call returns.
    // Compression is chosen per entry: deflate or stored.
    int AddEntry(const char* name, const void* data, size_t size, bool compress) override {
        if (!archive_ || closed_) return CA_ZIP_ERR_NOT_OPEN;
        if (!name || !*name || (!data && size > 0)) return CA_ZIP_ERR_ARGUMENT;
        // libzip frees the copy with free(); it ignores (and so would leak) a buffer of length 0.
        void* copy = size ? std::malloc(size) : nullptr;
        if (size && !copy) return CA_ZIP_ERR_MEMORY;
        if (size) std::memcpy(copy, data, size);
        // The last argument 1 hands the malloc'd copy to libzip to free. For size 0 no buffer is
        // passed.
        zip_source_t* src = zip_source_buffer(archive_, copy, size, size ? 1 : 0);
        if (!src) {
            std::free(copy);
            return CA_ZIP_ERR_MEMORY;
        }
        // Names are flagged as UTF-8. On failure the archive did not take the source, so it is
        // freed here and the failure is reported as CA_ZIP_ERR_ARGUMENT.
        zip_int64_t index = zip_file_add(archive_, name, src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return CA_ZIP_ERR_ARGUMENT;
        }
        zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index),
                                 compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // count_ decides in Close whether libzip or WriteEmptyArchive produces the output.
        ++count_;
        return CA_ZIP_OK;
    }

    // closed_ is set first, so even a failed Close cannot be retried.
    int Close() override {
        if (!archive_ || closed_) return CA_ZIP_ERR_NOT_OPEN;
        closed_ = true;
        if (count_ == 0) return WriteEmptyArchive();
        // zip_close writes the finished archive into buffer_. On failure the archive is still open
        // and has to be discarded.
        if (zip_close(archive_) != 0) {
            int code = FromLibzipError(zip_error_code_zip(zip_get_error(archive_)));
            zip_discard(archive_);
            archive_ = nullptr;
            return code;
        }
        archive_ = nullptr;
        return CopyBufferToStream();
    }

private:
    // libzip writes nothing for an archive without entries; a valid empty archive is just its end record.
    int WriteEmptyArchive() {
        static const uint8_t kEndRecord[kEndRecordSize] = {'P', 'K', 5, 6};
        // The archive with no entries is discarded, and only the fixed end record goes to the
        // stream, followed by a flush.
        zip_discard(archive_);
        archive_ = nullptr;
        return out_->WriteBlock(kEndRecord, sizeof kEndRecord) && out_->Flush() ? CA_ZIP_OK
                                                                                : CA_ZIP_ERR_WRITE;
    }

    // Reopens the kept buffer to read back what zip_close wrote, 64 KiB at a time, then flushes. A
    // failure to read the buffer is reported as a memory error.
    int CopyBufferToStream() {
        if (zip_source_open(buffer_) != 0) return CA_ZIP_ERR_MEMORY;
        uint8_t chunk[64 * 1024];
        int result = CA_ZIP_OK;
        while (true) {
            zip_int64_t n = zip_source_read(buffer_, chunk, sizeof chunk);
            if (n < 0) {
                result = CA_ZIP_ERR_MEMORY;
                break;
            }
            if (n == 0) break;
            if (!out_->WriteBlock(chunk, static_cast<size_t>(n))) {
                result = CA_ZIP_ERR_WRITE;
                break;
            }
        }
        zip_source_close(buffer_);
        if (result == CA_ZIP_OK && !out_->Flush()) result = CA_ZIP_ERR_WRITE;
        return result;
    }

    // Borrowed. It must stay valid until Close has written to it.
    ICA_StreamWriter* out_;
    zip_source_t* buffer_ = nullptr;
    zip_t* archive_ = nullptr;
    int count_ = 0;
    bool closed_ = false;
};

}  // namespace

ICA_ZipParser::~ICA_ZipParser() = default;
ICA_ZipWriter::~ICA_ZipWriter() = default;

// Resolves the name first and then reads by index. A null or unknown name gives
// CA_ZIP_ERR_ARGUMENT.
int ICA_ZipParser::ReadEntry(const char* name, uint64_t sizeLimit, std::vector<uint8_t>& out) {
    out.clear();
    int index = name ? FindEntry(name) : -1;
    return index < 0 ? CA_ZIP_ERR_ARGUMENT : ReadEntry(index, sizeLimit, out);
}

// On success the caller owns *data, which was allocated with CA_AllocMemory. On failure *data is
// null and *size is 0.
int ICA_ZipParser::ReadEntry(int index, uint64_t sizeLimit, uint8_t** data, size_t* size) {
    if (!data || !size) return CA_ZIP_ERR_ARGUMENT;
    *data = nullptr;
    *size = 0;
    std::vector<uint8_t> bytes;
    int result = ReadEntry(index, sizeLimit, bytes);
    if (result != CA_ZIP_OK) return result;
    // The bytes are copied out of the vector so the result can be released through the library's
    // own allocator.
    auto* copy = static_cast<uint8_t*>(CA_AllocMemory(bytes.size()));
    if (!copy) return CA_ZIP_ERR_MEMORY;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    *data = copy;
    *size = bytes.size();
    return CA_ZIP_OK;
}

// Reads the whole entry into memory first. Any failure returns null and the error code is lost.
ICA_StreamReader* ICA_ZipParser::CreateEntryReader(int index, uint64_t sizeLimit) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (ReadEntry(index, sizeLimit, &data, &size) != CA_ZIP_OK) return nullptr;
    return ICA_StreamReader::CreateMemoryStreamReader(data, size, 1);
}

// Each call returns a new parser that is not yet open, and the caller owns it.
ICA_ZipParser* CCA_ZipFactory::CreateZipParser() { return new ZipParser; }

// A null stream yields null instead of a writer.
ICA_ZipWriter* CCA_ZipFactory::CreateZipWriter(ICA_StreamWriter* out) {
    return out ? new ZipWriter(out) : nullptr;
}
