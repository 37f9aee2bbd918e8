// Arbitrary bytes through content detection (what a host's GetDocType(stream) does).
#include <cstddef>
#include <cstdint>
#include <memory>

#include <zaz20/ca_stream.h>

#include "api/doctype_detect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<ICA_StreamReader> reader(
        ICA_StreamReader::CreateMemoryStreamReader(const_cast<uint8_t*>(data), size, 0));
    if (reader) zod::api::NQDetectStreamDocType(reader.get());
    return 0;
}
