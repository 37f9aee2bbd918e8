// Arbitrary bytes as a ZIP archive: open, list, find and read every entry under a size limit.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>
#include <zaz20/ca_zip.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<ICA_StreamReader> reader(
        ICA_StreamReader::CreateMemoryStreamReader(const_cast<uint8_t*>(data), size, 0));
    if (!reader) return 0;
    std::unique_ptr<ICA_ZipParser> parser(CCA_ZipFactory::CreateZipParser());
    if (parser->Open(reader.get()) != CA_ZIP_OK) return 0;
    for (int i = 0; i < parser->GetEntryCount() && i < 64; ++i) {
        CCA_String name = parser->GetEntryName(i);
        parser->FindEntry(name);
        parser->GetEntrySize(i);
        std::vector<uint8_t> out;
        parser->ReadEntry(i, 1 << 20, out);
    }
    return 0;
}
