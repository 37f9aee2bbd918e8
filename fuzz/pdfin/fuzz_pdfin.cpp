// libFuzzer target: convert arbitrary bytes as a PDF into an OFD package in memory. Failure is fine;
// crashes, hangs and leaks are not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zaz20/ca_stream.h>

#include "pdf_to_ofd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> pdf(data, data + size);
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter());
    zod::pdfin::PdfToOfdOptions options;
    options.maxPages = 50;  // keeps each run short; the page loop is the same at any count
    std::string error;
    zod::pdfin::ConvertPdfToOfd(pdf, out.get(), options, nullptr, &error);
    return 0;
}
