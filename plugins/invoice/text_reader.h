// Invoice data from the printed page alone: the text runs are joined into words (text split into
// single characters is joined again), the printed labels are found ("发票号码", "名称", "价税合计" ...)
// and each value is the text right of its label on the same line, or the rest of the label's word.
// Buyer and seller fields go to the party whose side mark ("购买方", "销售方", or their single
// characters) is nearest; goods lines come from the columns under the table header.
#pragma once

#include <vector>

#include <zaz20/zaz20.h>

#include "invoice_fields.h"

class IG_Page;

namespace invoice {

// A piece of text with its page-space box (millimetres, y downwards).
struct TextBox {
    std::string text;
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The text boxes of a page (its text runs); empty when the page has no text.
std::vector<TextBox> PageTextBoxes(IG_Page* page);
// Reads an invoice from the boxes of one page; out.isInvoice is set when an invoice number label and
// an invoice title or total were found.
void ReadTextBoxes(const std::vector<TextBox>& boxes, ReadInvoice& out);

}  // namespace invoice
