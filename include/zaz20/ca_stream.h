// Byte streams. Readers and writers are reached through virtual operations so that tests and hosts can supply
// their own (for example a wrapper that fails on the Nth call). Streams are deleted through their virtual
// destructor. One thread at a time per stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zaz20/ca_string.h>
#include <zaz20/zaz20_export.h>

// Seek origins of ICA_StreamReader::Seek.
enum CA_SeekOrigin : int { CA_SEEK_SET = 0, CA_SEEK_CUR = 1, CA_SEEK_END = 2 };

class ZAZ20_API ICA_StreamReader {
public:
    virtual ~ICA_StreamReader();

    // Total size in bytes; -1 when unknown.
    virtual int64_t GetSize() = 0;
    // Current read position.
    virtual int64_t GetPosition() = 0;
    // Moves the read position; false (position unchanged) when pos < 0 or pos > GetSize().
    virtual bool SetPosition(int64_t pos) = 0;
    // Reads up to size bytes at the current position and advances; returns the count read (0 at the end or
    // on error).
    virtual size_t ReadBlock(void* buffer, size_t size) = 0;

    // SetPosition relative to an origin (CA_SeekOrigin).
    bool Seek(int64_t offset, int origin = CA_SEEK_SET);
    // Reads exactly size bytes at offset (the position ends after them); false when fewer are available.
    bool ReadBlockAt(int64_t offset, void* buffer, size_t size);
    bool IsEOF() { return GetPosition() >= GetSize(); }

    // Opens a file for reading (path in UTF-16 or UTF-8); flags is reserved (0). Null when the file cannot
    // be opened or is not a regular file. The caller deletes the reader.
    static ICA_StreamReader* CreateFileStreamReader(const NQWChar* path, int flags = 0);
    static ICA_StreamReader* CreateFileStreamReader(const char* path, int flags = 0);
    // Reader over size bytes at data. takeOwnership 1: the reader frees data with CA_FreeMemory when deleted
    // (data must come from CA_AllocMemory); 0: data stays the caller's and must outlive the reader.
    // Null when data is null.
    static ICA_StreamReader* CreateMemoryStreamReader(uint8_t* data, size_t size, int takeOwnership);
};

class ZAZ20_API ICA_StreamWriter {
public:
    virtual ~ICA_StreamWriter();

    // Appends size bytes; false when not all could be written (the stream is then in an unknown state).
    virtual bool WriteBlock(const void* data, size_t size) = 0;
    // Bytes written so far.
    virtual int64_t GetLength() = 0;
    // Pushes buffered bytes to the file; false on an I/O error. Memory writers always succeed.
    virtual bool Flush() = 0;

    // Memory writers only (others return null / do nothing):
    // read access to the bytes written so far (GetLength() of them), valid until the next write.
    virtual const uint8_t* GetBuffer() const;
    // Hands the buffer over (allocated with CA_AllocMemory, free it with CA_FreeMemory) and stores its size
    // in *size; the writer is then empty. Null when nothing was written (*size = 0).
    virtual uint8_t* DetachBuffer(size_t* size);

    // Creates or truncates a file for writing (UTF-16 or UTF-8 path); flags is reserved (0). Null when the
    // file cannot be created. The file is flushed and closed when the writer is deleted.
    static ICA_StreamWriter* CreateFileStreamWriter(const NQWChar* path, int flags = 0);
    static ICA_StreamWriter* CreateFileStreamWriter(const char* path, int flags = 0);
    // Writer into a growing memory buffer; initialSize is a capacity hint (-1 = default).
    static ICA_StreamWriter* CreateMemoryStreamWriter(int64_t initialSize = -1);
};
