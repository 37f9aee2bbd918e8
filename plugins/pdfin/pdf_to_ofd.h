// PDF to OFD: every page of a PDF run through poppler into the OFD-writing content device, with the
// outline, links and document information carried over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ICA_StreamWriter;
class IG_TaskMonitor;

namespace zod::pdfin {

struct PdfToOfdOptions {
    std::string password;  // opens encrypted files (user or owner password)
    int maxPages = 20000;  // longer documents are refused
};

// Writes the OFD package of the PDF in `pdf` to out. False with *error naming the cause (encrypted,
// damaged, too many pages, cancelled); nothing is written to out then. monitor may be null.
bool ConvertPdfToOfd(const std::vector<uint8_t>& pdf, ICA_StreamWriter* out, const PdfToOfdOptions& options,
                     IG_TaskMonitor* monitor, std::string* error);

// Frees poppler's process-wide settings; the plugin calls it when it is unloaded (a later conversion
// would set them up again).
void ReleasePoppler();

}  // namespace zod::pdfin
