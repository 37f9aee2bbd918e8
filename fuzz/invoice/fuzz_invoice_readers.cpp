// The invoice readers over arbitrary bytes: none may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "attachment_reader.h"
#include "invoice_check.h"
#include "money.h"
#include "text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    invoice::ReadInvoice read;
    std::string error;
    if (invoice::ReadAttachmentXml(bytes, read, &error)) invoice::CheckRecord(read.data, read.words);
    invoice::ParseMoney(bytes);
    invoice::ParseMoneyWords(bytes);
    invoice::TaxIdValid(bytes);
    invoice::DateValid(bytes);
    // Page text: records of four coordinates (one byte each, in mm) and a short text.
    std::vector<invoice::TextBox> boxes;
    for (size_t at = 0; at + 5 <= size && boxes.size() < 400;) {
        invoice::TextBox b;
        b.left = data[at], b.top = data[at + 1] / 2.0f;
        b.right = b.left + data[at + 2] / 8.0f, b.bottom = b.top + data[at + 3] / 16.0f;
        size_t n = data[at + 4] % 16;
        at += 5;
        n = std::min(n, size - at);
        b.text.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        boxes.push_back(std::move(b));
    }
    invoice::ReadInvoice page;
    invoice::ReadTextBoxes(boxes, page);
    return 0;
}
