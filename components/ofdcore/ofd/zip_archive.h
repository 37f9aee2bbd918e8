// Reading and writing the ZIP container of an OFD package (libzip underneath).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ofd/util.h"

struct zip;
struct zip_file;
struct zip_source;
struct libdeflate_decompressor;

namespace ofd {

using Bytes = std::vector<uint8_t>;

// A package image held in memory, opened read-only. Entry names are normalised ("\" becomes "/", a leading
// "/" and "./" segments are dropped) so that lookups by resolved location find them.
class ZipReader {
public:
    ~ZipReader();
    // Takes the bytes; nullptr with *error set when they are not a ZIP archive or break a limit.
    static std::unique_ptr<ZipReader> Open(Bytes data, const Limits& limits, std::string* error);

    // The normalised names in directory order (folders left out).
    const std::vector<std::string>& Names() const { return names_; }
    // Exact lookup first, then ASCII-case-insensitive; nullopt when absent.
    std::optional<std::string> Find(const std::string& name) const;
    // Reads one entry, refusing more than limits.maxEntrySize uncompressed bytes.
    bool Read(const std::string& name, Bytes& out, std::string* error) const;
    // Reads at most `most` bytes of the head of an entry (the whole entry when it is shorter), with the
    // same limits as Read.
    bool ReadUpTo(const std::string& name, uint64_t most, Bytes& out, std::string* error) const;
    // Declared uncompressed size, 0 when unknown.
    uint64_t DeclaredSize(const std::string& name) const;
    int64_t IndexOf(const std::string& name) const;
    zip* Handle() const { return zip_; }
    const Bytes& Image() const { return data_; }

private:
    ZipReader() = default;
    bool ReadDeflated(int64_t idx, uint64_t most, Bytes& out) const;
    bool InflateWhole(zip_file* f, uint64_t rawSize, uint64_t size, uint32_t crc, Bytes& out) const;
    bool InflateHead(zip_file* f, uint64_t most, Bytes& out) const;
    Bytes data_;
    zip* zip_ = nullptr;
    Limits limits_;
    std::vector<std::string> names_;
    std::map<std::string, uint64_t> index_;
    mutable std::map<std::string, std::string> lowerIndex_;  // lower-case name to the name, first one wins
    mutable bool lowerBuilt_ = false;
    mutable libdeflate_decompressor* inflater_ = nullptr;  // made on the first whole read, reused after
    mutable Bytes raw_;                                    // the raw stream of the entry being inflated
};

// One entry of a package being written: either new bytes or a raw copy of an entry of a reader.
struct ZipOutEntry {
    std::string name;
    Bytes data;                         // used when source is null
    const ZipReader* source = nullptr;  // raw copy of source's entry sourceName, compressed bytes unchanged
    std::string sourceName;
    bool compress = true;
};

// Writes the entries in order into a new archive in memory. False with *error on failure.
bool WriteZip(const std::vector<ZipOutEntry>& entries, Bytes& out, std::string* error);

// Normalises an entry name; empty when it climbs above the root.
std::string NormaliseEntryName(const std::string& name);

}  // namespace ofd
