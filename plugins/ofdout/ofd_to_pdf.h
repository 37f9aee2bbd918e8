// OFD to PDF: every page of the document run into the cairo device on a PDF surface, at its exact size,
// vector and with selectable text; outlines become bookmarks, document information the PDF's metadata,
// page actions and link annotations links.
#pragma once

#include <functional>
#include <string>

class ICA_StreamWriter;
class IG_Document;
class IG_TaskMonitor;

namespace zod::ofdout {

// Writes the PDF of doc to out. False with *error; out may then hold a partial PDF (file targets are
// written to a temporary sibling by the caller). warn receives what was drawn only in part.
bool WriteDocumentAsPdf(IG_Document* doc, ICA_StreamWriter* out, IG_TaskMonitor* monitor,
                        const std::function<void(const std::string&)>& warn, std::string* error);

}  // namespace zod::ofdout
