// Stream wrappers for tests: count calls and bytes, and fail from the Nth call on (fault injection).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>

namespace platform_test {

// Forwards to an inner reader (owned). With failAt > 0, the failAt-th ReadBlock and every later one return 0.
class FaultyReader : public ICA_StreamReader {
public:
    FaultyReader(ICA_StreamReader* inner, int failAt) : inner_(inner), failAt_(failAt) {}

    int64_t GetSize() override { return inner_->GetSize(); }
    int64_t GetPosition() override { return inner_->GetPosition(); }
    bool SetPosition(int64_t pos) override { return inner_->SetPosition(pos); }
    size_t ReadBlock(void* buffer, size_t size) override {
        ++reads_;
        if (failAt_ > 0 && reads_ >= failAt_) return 0;
        size_t n = inner_->ReadBlock(buffer, size);
        bytesRead_ += n;
        return n;
    }

    int reads() const { return reads_; }
    uint64_t bytesRead() const { return bytesRead_; }

private:
    std::unique_ptr<ICA_StreamReader> inner_;
    int failAt_;
    int reads_ = 0;
    uint64_t bytesRead_ = 0;
};

// Memory writer whose failAt-th WriteBlock (and later ones) fail.
class FaultyWriter : public ICA_StreamWriter {
public:
    explicit FaultyWriter(int failAt)
        : inner_(ICA_StreamWriter::CreateMemoryStreamWriter(-1)), failAt_(failAt) {}

    bool WriteBlock(const void* data, size_t size) override {
        ++writes_;
        if (failAt_ > 0 && writes_ >= failAt_) return false;
        return inner_->WriteBlock(data, size);
    }
    int64_t GetLength() override { return inner_->GetLength(); }
    bool Flush() override { return inner_->Flush(); }
    const uint8_t* GetBuffer() const override { return inner_->GetBuffer(); }
    uint8_t* DetachBuffer(size_t* size) override { return inner_->DetachBuffer(size); }

    int writes() const { return writes_; }

private:
    std::unique_ptr<ICA_StreamWriter> inner_;
    int failAt_;
    int writes_ = 0;
};

// A memory reader over a copy of bytes (the reader owns the copy).
inline ICA_StreamReader* ReaderOver(const void* data, size_t size) {
    auto* copy = static_cast<uint8_t*>(CA_AllocMemory(size));
    if (size) std::memcpy(copy, data, size);
    return ICA_StreamReader::CreateMemoryStreamReader(copy, size, 1);
}

}  // namespace platform_test
