// Invoices made through the document model for tests and benchmarks: printed text only, no attached
// data and no tags. No test framework here, so the benchmarks share it.
#pragma once

#include <string>
#include <vector>

class INQApiContext;
class INQApiDom;

namespace invtest {

// One line of printed text: its box (mm, page space; the font size follows the height).
struct PrintedText {
    std::string text;
    float x, y, w, h;
};

// The printed lines of a plain invoice whose values are consistent; the label "发票号码：" is printed
// one character per text object.
std::vector<PrintedText> PlainInvoiceLines();
// The same lines with every character its own text object, spread evenly over the line's box.
std::vector<PrintedText> SplitIntoCharacters(const std::vector<PrintedText>& lines);

// Creates an OFD file at path with one 210x140 page showing lines (one text object each) and saves
// it; the context is left without a document. False with *error on failure.
bool WriteTextDocument(INQApiDom* dom, INQApiContext* ctx, const std::string& path,
                       const std::vector<PrintedText>& lines, std::string* error);

}  // namespace invtest
