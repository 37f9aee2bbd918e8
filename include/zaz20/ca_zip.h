// ZIP archives: a parser that reads from any ICA_StreamReader (central directory first, entries on demand)
// and a writer that builds an archive into an ICA_StreamWriter. Parsers and writers are deleted by the
// caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zaz20/ca_string.h>
#include <zaz20/zaz20_export.h>

class ICA_StreamReader;
class ICA_StreamWriter;

// Results of ZIP operations; 0 is success.
enum CA_ZipResult : int {
    CA_ZIP_OK = 0,
    CA_ZIP_ERR_ARGUMENT = 1,       // null stream, bad index, null output
    CA_ZIP_ERR_NOT_OPEN = 2,       // no archive is open
    CA_ZIP_ERR_FORMAT = 3,         // not a ZIP archive, or a damaged directory or entry
    CA_ZIP_ERR_READ = 4,           // the stream failed
    CA_ZIP_ERR_TOO_LARGE = 5,      // the entry is larger than the caller's limit
    CA_ZIP_ERR_SIZE_MISMATCH = 6,  // the entry's data does not match its declared size or checksum
    CA_ZIP_ERR_UNSUPPORTED = 7,    // encrypted entry or unknown compression method
    CA_ZIP_ERR_MEMORY = 8,
    CA_ZIP_ERR_WRITE = 9,  // the output stream failed
};

// Reads an archive. Calls are serialised by the parser's own lock, so one parser may be shared by threads.
class ZAZ20_API ICA_ZipParser {
public:
    virtual ~ICA_ZipParser();

    // Opens the archive in reader (borrowed: it must outlive the parser or the next Open/Close). Reads only
    // the central directory. Returns CA_ZIP_OK, or an error code with nothing open.
    virtual int Open(ICA_StreamReader* reader) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Number of entries; 0 when nothing is open.
    virtual int GetEntryCount() const = 0;
    // Entry name exactly as stored (names with "..", leading '/' and so on are returned as they are; the
    // caller decides what to accept); empty when index is out of range.
    virtual CCA_String GetEntryName(int index) const = 0;
    // Index of the entry named name (exact match); -1 when absent.
    virtual int FindEntry(const char* name) const = 0;
    // Declared uncompressed size; -1 when index is out of range.
    virtual int64_t GetEntrySize(int index) const = 0;
    // Declared compressed size; -1 when index is out of range.
    virtual int64_t GetEntryCompressedSize(int index) const = 0;

    // Decompresses the entry into out (replacing its content). Fails with CA_ZIP_ERR_TOO_LARGE when the
    // declared or real size exceeds sizeLimit, CA_ZIP_ERR_SIZE_MISMATCH when the data does not match the
    // declared size or CRC; out is empty on failure.
    virtual int ReadEntry(int index, uint64_t sizeLimit, std::vector<uint8_t>& out) = 0;
    int ReadEntry(const char* name, uint64_t sizeLimit, std::vector<uint8_t>& out);
    // Same, into a buffer from CA_AllocMemory that the caller frees with CA_FreeMemory (*data null on
    // failure).
    int ReadEntry(int index, uint64_t sizeLimit, uint8_t** data, size_t* size);
    // Same, as a memory reader owning the bytes (the caller deletes it); null on failure.
    ICA_StreamReader* CreateEntryReader(int index, uint64_t sizeLimit);
};

// Builds an archive. Entries are kept until Close(), which writes the whole archive to the stream.
class ZAZ20_API ICA_ZipWriter {
public:
    virtual ~ICA_ZipWriter();

    // Adds an entry with a copy of size bytes of data (data may be null when size is 0), deflated when
    // compress is true, stored otherwise. Returns CA_ZIP_OK or an error (empty or duplicate name, writer
    // closed).
    virtual int AddEntry(const char* name, const void* data, size_t size, bool compress) = 0;
    // Writes the archive to the stream (borrowed, not deleted) and flushes it; later AddEntry calls fail.
    // Returns CA_ZIP_OK or an error code.
    virtual int Close() = 0;
};

class ZAZ20_API CCA_ZipFactory {
public:
    // New parser / writer, owned by the caller; never null.
    static ICA_ZipParser* CreateZipParser();
    // Writer into out (borrowed: it must outlive the writer); null when out is null.
    static ICA_ZipWriter* CreateZipWriter(ICA_StreamWriter* out);
};
