// Helpers of the conversion tests: PDFs made on the spot (by cairo, or by groff and Ghostscript when
// installed), outside checkers (poppler-utils, qpdf) run as subprocesses, text compared without layout.
#pragma once

#include <string>
#include <vector>

namespace converttest {

// A program on PATH.
bool HaveProgram(const std::string& name);
// Runs a shell pipeline (fixed text built by the test, never outside input); returns its standard output
// and sets *status.
std::string Shell(const std::string& command, int* status = nullptr);
// Text with every run of white space removed, for comparing extractions that lay lines out differently.
std::string Squeeze(const std::string& text);

struct PdfPage {
    double widthPt, heightPt;
    std::vector<std::string> lines;
};
// Writes a PDF with cairo: each page its own size, its lines of text in a TrueType font, a framed filled
// rectangle and a small picture.
void MakeCairoPdf(const std::string& path, const std::vector<PdfPage>& pages);

}  // namespace converttest

namespace converttest {

// Share of the non-space characters two texts have in common, counted as multisets (order and layout
// ignored): 1 when both hold the same characters, also when both are empty.
double CharacterOverlap(const std::string& a, const std::string& b);

}  // namespace converttest
