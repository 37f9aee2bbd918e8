#include "ofd/zip_archive.h"

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ofd {

namespace {

// A name that normalising leaves alone: "/" separators only, and no empty, "." or ".." segment. Nearly
// every entry name is one.
bool IsNormalName(const std::string& name) {
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/') {
            if (name[i] == '\\') return false;
            continue;
        }
        size_t len = i - start;
        if (len == 0 || (name[start] == '.' && (len == 1 || (len == 2 && name[start + 1] == '.'))))
            return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

std::string NormaliseEntryName(const std::string& name) {
    if (IsNormalName(name)) return name;
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&]() -> bool {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(cur);
        }
        cur.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush()) return {};
        } else {
            cur.push_back(c);
        }
    }
    if (!flush()) return {};
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back('/');
        out += parts[i];
    }
    return out;
}

ZipReader::~ZipReader() {
    if (zip_) zip_discard(zip_);
    if (inflater_) libdeflate_free_decompressor(inflater_);
}

std::unique_ptr<ZipReader> ZipReader::Open(Bytes data, const Limits& limits, std::string* error) {
    if (data.empty()) {
        *error = "Package is empty";
        return nullptr;
    }
    if (data.size() > limits.maxPackageSize) {
        *error = "Package is larger than the size limit";
        return nullptr;
    }
    std::unique_ptr<ZipReader> r(new ZipReader);
    r->data_ = std::move(data);
    r->limits_ = limits;
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(r->data_.data(), r->data_.size(), 0, &zerr);
    if (!src) {
        *error = std::string("Package is not a ZIP archive: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return nullptr;
    }
    r->zip_ = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!r->zip_) {
        *error = std::string("Package is not a ZIP archive: ") + zip_error_strerror(&zerr);
        zip_source_free(src);
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_error_fini(&zerr);
    zip_int64_t n = zip_get_num_entries(r->zip_, 0);
    if (n < 0 || static_cast<uint64_t>(n) > limits.maxEntries) {
        *error = "Package has too many entries";
        return nullptr;
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(r->zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        std::string rawName(raw);
        if (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\')) continue;  // folder
        std::string norm = NormaliseEntryName(rawName);
        if (norm.empty() || r->index_.count(norm)) continue;  // climbing or repeated names: first one wins
        r->index_.emplace(norm, static_cast<uint64_t>(i));
        r->names_.push_back(std::move(norm));
    }
    return r;
}

std::optional<std::string> ZipReader::Find(const std::string& name) const {
    if (index_.count(name)) return name;
    if (!lowerBuilt_) {  // built on the first miss: most packages never need it
        for (const std::string& n : names_) lowerIndex_.emplace(ToLowerAscii(n), n);
        lowerBuilt_ = true;
    }
    auto it = lowerIndex_.find(ToLowerAscii(name));
    if (it != lowerIndex_.end()) return it->second;
    return std::nullopt;
}

int64_t ZipReader::IndexOf(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : static_cast<int64_t>(it->second);
}

uint64_t ZipReader::DeclaredSize(const std::string& name) const {
    int64_t idx = IndexOf(name);
    if (idx < 0) return 0;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

bool ZipReader::Read(const std::string& name, Bytes& out, std::string* error) const {
    return ReadUpTo(name, limits_.maxEntrySize, out, error);
}

bool ZipReader::ReadUpTo(const std::string& name, uint64_t most, Bytes& out, std::string* error) const {
    out.clear();
    int64_t idx = IndexOf(name);
    if (idx < 0) {
        *error = "Part(" + name + ") is missing";
        return false;
    }
    uint64_t declared = DeclaredSize(name);
    if (declared > limits_.maxEntrySize) {
        *error = "Part(" + name + ") is larger than the entry size limit";
        return false;
    }
    uint64_t cap = std::min<uint64_t>(most, limits_.maxEntrySize);
    if (ReadDeflated(idx, cap, out)) return true;
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0);
    if (!f) {
        *error = "Part(" + name + ") cannot be read: " + zip_strerror(zip_);
        return false;
    }
    // One buffer of the declared size, filled in place; it grows only when the declared size lies, and the
    // limit is checked on what actually comes out.
    bool headOnly = most < limits_.maxEntrySize;
    out.resize(static_cast<size_t>(std::min(declared, cap)));
    size_t done = 0;
    bool ok = true;
    auto fail = [&](const std::string& why) {
        *error = "Part(" + name + ") " + why;
        ok = false;
    };
    while (ok) {
        if (done == out.size()) {
            if (headOnly && done >= cap) break;
            // Full as declared: one byte more tells whether the entry really ends here.
            uint8_t probe;
            zip_int64_t more = zip_fread(f, &probe, 1);
            if (more < 0) {
                fail(std::string("is damaged: ") + zip_error_strerror(zip_file_get_error(f)));
                break;
            }
            if (more == 0) break;
            if (done >= cap) {
                fail("is larger than the entry size limit");
                break;
            }
            out.resize(static_cast<size_t>(std::min<uint64_t>(cap, std::max<uint64_t>(done * 2, 65536))));
            out[done++] = probe;
            continue;
        }
        zip_int64_t got = zip_fread(f, out.data() + done, out.size() - done);
        if (got < 0) {
            fail(std::string("is damaged: ") + zip_error_strerror(zip_file_get_error(f)));
            break;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    zip_fclose(f);
    if (!ok)
        out.clear();
    else
        out.resize(done);
    return ok;
}

bool ZipReader::ReadDeflated(int64_t idx, uint64_t most, Bytes& out) const {
    // A deflated entry inflated here from its raw bytes, straight into one buffer: libzip's decoding layers
    // cost more than the inflating itself for the many small parts of a package, and would inflate far more
    // than the head asked for. Up to `most` bytes; a whole entry must come out at its declared size and
    // checksum. False (nothing read) otherwise, or when the entry is not plainly deflated: the caller then
    // reads it the ordinary way, which reports what is wrong.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_COMP_METHOD) || st.comp_method != ZIP_CM_DEFLATE ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_CRC) ||
        st.size == 0 || st.size > 0xFFFFFFFFu || st.comp_size > data_.size() ||
        ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE))
        return false;
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), ZIP_FL_COMPRESSED);
    if (!f) return false;
    bool ok =
        most >= st.size ? InflateWhole(f, st.comp_size, st.size, st.crc, out) : InflateHead(f, most, out);
    zip_fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool ZipReader::InflateWhole(zip_file* f, uint64_t rawSize, uint64_t size, uint32_t crc, Bytes& out) const {
    // The whole raw stream at once, then one whole-buffer inflate: several times the speed of a streaming
    // inflater on the parts a reader opens, and the output can never pass the declared size.
    raw_.resize(static_cast<size_t>(rawSize));
    bool ok = zip_fread(f, raw_.data(), rawSize) == static_cast<zip_int64_t>(rawSize) &&
              (inflater_ || (inflater_ = libdeflate_alloc_decompressor()));
    size_t got = 0;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = libdeflate_deflate_decompress(inflater_, raw_.data(), raw_.size(), out.data(), out.size(),
                                           &got) == LIBDEFLATE_SUCCESS &&
             got == size && libdeflate_crc32(0, out.data(), out.size()) == crc;
    }
    // The buffer is kept for the next part, but not the room a large picture or font took.
    if (raw_.capacity() > (1u << 20)) Bytes().swap(raw_);
    return ok;
}

bool ZipReader::InflateHead(zip_file* f, uint64_t most, Bytes& out) const {
    // Only the head: a streaming inflate fed a little of the raw stream at a time, stopped once full.
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    out.resize(static_cast<size_t>(most));
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    uint8_t in[1024];
    bool ok = true;
    int rc = Z_OK;
    while (ok && rc != Z_STREAM_END && zs.avail_out > 0) {
        zip_int64_t got = zip_fread(f, in, sizeof in);
        if (got <= 0) {
            ok = false;  // cut short or unreadable
            break;
        }
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(got);
        while (zs.avail_in > 0 && zs.avail_out > 0 && rc != Z_STREAM_END) {
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                ok = false;
                break;
            }
        }
    }
    inflateEnd(&zs);
    if (ok) out.resize(out.size() - zs.avail_out);
    return ok;
}

namespace {

// Where a package being written goes: libzip writes the archive straight into the caller's buffer, instead
// of gathering it in fragments of its own that are copied out (and zero-filled first) afterwards.
struct BufferSink {
    Bytes* out = nullptr;
    uint64_t readAt = 0, writeAt = 0;
    zip_error_t error;
};

zip_int64_t SinkCallback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    BufferSink& sink = *static_cast<BufferSink*>(user);
    Bytes& out = *sink.out;
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_OPEN:
            sink.readAt = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            uint64_t n = sink.readAt < out.size() ? std::min<uint64_t>(len, out.size() - sink.readAt) : 0;
            if (n) std::memcpy(data, out.data() + sink.readAt, n);
            sink.readAt += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &sink.error);
            if (!st) return -1;
            zip_stat_init(st);
            st->size = out.size();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&sink.error, data, len);
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_SEEK_WRITE: {
            uint64_t& at = cmd == ZIP_SOURCE_SEEK ? sink.readAt : sink.writeAt;
            zip_int64_t pos = zip_source_seek_compute_offset(at, out.size(), data, len, &sink.error);
            if (pos < 0) return -1;
            at = static_cast<uint64_t>(pos);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(sink.readAt);
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(sink.writeAt);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            out.clear();
            sink.writeAt = 0;
            return 0;
        case ZIP_SOURCE_WRITE: {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            // Headers are written again in place once their entry's sizes are known; the rest appends.
            uint64_t inside =
                sink.writeAt < out.size() ? std::min<uint64_t>(len, out.size() - sink.writeAt) : 0;
            if (inside) std::memcpy(out.data() + sink.writeAt, p, inside);
            if (inside < len) {
                if (sink.writeAt > out.size()) out.resize(sink.writeAt);
                out.insert(out.end(), p + inside, p + len);
            }
            sink.writeAt += len;
            return static_cast<zip_int64_t>(len);
        }
        default:
            zip_error_set(&sink.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

bool WriteZip(const std::vector<ZipOutEntry>& entries, Bytes& out, std::string* error) {
    out.clear();
    size_t expected = 0;
    const ZipReader* copied = nullptr;
    for (const ZipOutEntry& e : entries) {
        expected += e.data.size() + 2 * e.name.size() + 128;
        if (e.source) copied = e.source;
    }
    if (copied) expected += copied->Image().size();
    out.reserve(expected);
    BufferSink sink;
    sink.out = &out;
    zip_error_init(&sink.error);
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* dest = zip_source_function_create(SinkCallback, &sink, &zerr);
    if (!dest) {
        *error = std::string("Cannot create the package: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        zip_error_fini(&sink.error);
        return false;
    }
    zip_t* za = zip_open_from_source(dest, ZIP_TRUNCATE, &zerr);
    if (!za) {
        *error = std::string("Cannot create the package: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        zip_source_free(dest);
        zip_error_fini(&sink.error);
        return false;
    }
    zip_error_fini(&zerr);
    bool ok = true;
    for (const ZipOutEntry& e : entries) {
        zip_source_t* s = nullptr;
        if (e.source) {
            int64_t idx = e.source->IndexOf(e.sourceName);
            if (idx >= 0)
                s = zip_source_zip(za, e.source->Handle(), static_cast<zip_uint64_t>(idx), ZIP_FL_COMPRESSED,
                                   0, -1);
        } else {
            s = zip_source_buffer(za, e.data.empty() ? static_cast<const void*>("") : e.data.data(),
                                  e.data.size(), 0);
        }
        if (!s) {
            *error = "Cannot add part(" + e.name + ") to the package: " + zip_strerror(za);
            ok = false;
            break;
        }
        zip_int64_t idx = zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            *error = "Cannot add part(" + e.name + ") to the package: " + zip_strerror(za);
            ok = false;
            break;
        }
        if (!e.source) {
            zip_set_file_compression(za, static_cast<zip_uint64_t>(idx),
                                     e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        } else {
            // Keep the source's method: otherwise a stored entry would be deflated again on the way through.
            zip_stat_t st;
            zip_stat_init(&st);
            int64_t srcIdx = e.source->IndexOf(e.sourceName);
            if (zip_stat_index(e.source->Handle(), static_cast<zip_uint64_t>(srcIdx), 0, &st) == 0 &&
                (st.valid & ZIP_STAT_COMP_METHOD) &&
                (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE))
                zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), st.comp_method, 0);
        }
    }
    if (ok && zip_close(za) != 0) {
        *error = std::string("Cannot write the package: ") + zip_strerror(za);
        ok = false;
    }
    if (!ok) {
        zip_discard(za);  // frees the destination too
        out.clear();
    }
    zip_error_fini(&sink.error);
    return ok;
}

}  // namespace ofd
