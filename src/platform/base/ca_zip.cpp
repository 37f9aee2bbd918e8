#include <zaz20/ca_zip.h>

#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>

// Temporary bodies while the libzip-backed implementation lands.
ICA_ZipParser::~ICA_ZipParser() = default;
ICA_ZipWriter::~ICA_ZipWriter() = default;
int ICA_ZipParser::ReadEntry(const char* name, uint64_t sizeLimit, std::vector<uint8_t>& out) {
    int index = name ? FindEntry(name) : -1;
    if (index < 0) return CA_ZIP_ERR_ARGUMENT;
    return ReadEntry(index, sizeLimit, out);
}
int ICA_ZipParser::ReadEntry(int, uint64_t, uint8_t** data, size_t* size) { return CA_ZIP_ERR_NOT_OPEN; }
ICA_StreamReader* ICA_ZipParser::CreateEntryReader(int, uint64_t) { return nullptr; }
ICA_ZipParser* CCA_ZipFactory::CreateZipParser() { return nullptr; }
ICA_ZipWriter* CCA_ZipFactory::CreateZipWriter(ICA_StreamWriter*) { return nullptr; }
