/*
 * Streams invoices into an xlsx workbook that has an "Invoices" sheet and a "Goods" sheet.
 * OpenXlsxBook creates the book under a hidden temporary name, writes both header rows and records
 * the pointer in a registry. AddXlsxInvoice and CloseXlsxBook receive that pointer as an intptr_t
 * handle and look it up before use. Each add writes one invoice row plus one row per goods line,
 * under the book's own mutex. Close removes the handle from the registry, finishes the file and
 * renames it over the target.
 */
#include "xlsx_export.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "money.h"
#include "text_util.h"

namespace invoice {

class XlsxBook {
public:
    lxw_workbook* book = nullptr;
    lxw_worksheet* invoices = nullptr;
    lxw_worksheet* goods = nullptr;
    lxw_format* header = nullptr;
    lxw_format* money = nullptr;
    lxw_format* date = nullptr;
    // Row 0 of each sheet holds the header, so data rows start at 1; each counter is advanced only
    // under `mutex`.
    lxw_row_t invoiceRow = 1, goodsRow = 1;
    std::string path, temp;
    std::mutex mutex;  // one book may be filled from several threads
};

namespace {

std::mutex g_booksMutex;
std::set<XlsxBook*> g_books;  // handles given out and not yet closed

// An unknown handle gives null instead of being cast and used, so a closed or foreign value
// becomes an error.
XlsxBook* Find(intptr_t handle) {
    std::lock_guard<std::mutex> lock(g_booksMutex);
    auto it = g_books.find(reinterpret_cast<XlsxBook*>(handle));
    return it == g_books.end() ? nullptr : *it;
}

const char* const kInvoiceColumns[] = {"File",           "InvoiceCode",
                                       "InvoiceNo",      "IssueDate",
                                       "InvoiceTitle",   "SellerName",
                                       "SellerTaxID",    "BuyerName",
                                       "BuyerTaxID",     "TaxExclusiveTotalAmount",
                                       "TaxTotalAmount", "TaxInclusiveTotalAmount",
                                       "Note",           "Source"};
const char* const kGoodsColumns[] = {"InvoiceNo", "Line",  "Item",   "Specification", "MeasurementDimension",
                                     "Quantity",  "Price", "Amount", "TaxScheme",     "TaxAmount"};

void WriteHeader(XlsxBook* b, lxw_worksheet* sheet, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i), names[i], b->header);
}

void Text(lxw_worksheet* s, lxw_row_t r, lxw_col_t c, const std::string& t) {
    // Text from invoices is UTF-8 already; control characters would make the sheet unreadable.
    std::string clean;
    // Works byte by byte, which keeps UTF-8 intact because multi-byte sequences use only bytes of
    // 0x80 and above. An empty result writes nothing and leaves the cell blank.
    for (char ch : t) clean += (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') ? ' ' : ch;
    if (!clean.empty()) worksheet_write_string(s, r, c, clean.c_str(), nullptr);
}

bool ParseDate(const std::string& raw, lxw_datetime& out) {
    std::string digits;
    // Takes the first eight ASCII digits after width folding, so "YYYY年MM月DD日" gives YYYYMMDD.
    // Non-ASCII bytes never match a digit and are skipped.
    for (char c : FoldWidth(raw)) {
        if (c >= '0' && c <= '9') digits += c;
        if (digits.size() == 8) break;
    }
    if (digits.size() != 8) return false;
    out = {std::stoi(digits.substr(0, 4)),
           std::stoi(digits.substr(4, 2)),
           std::stoi(digits.substr(6, 2)),
           0,
           0,
           0};
    // Only ranges are checked, so day 31 passes in any month; a failed check makes the caller
    // write the raw text instead.
    return out.year >= 1900 && out.month >= 1 && out.month <= 12 && out.day >= 1 && out.day <= 31;
}

// Quantities and prices are texts in the record; they go in as numbers when they are plain numbers.
void NumberOrText(lxw_worksheet* s, lxw_row_t r, lxw_col_t c, const std::string& t) {
    // White space is removed before parsing: "1 200" becomes 1200. Anything strtod does not
    // consume in full, such as "12个", is written as the original text.
    std::string v = Compact(t);
    char* end = nullptr;
    double d = v.empty() ? 0 : std::strtod(v.c_str(), &end);
    if (!v.empty() && end && *end == 0)
        worksheet_write_number(s, r, c, d, nullptr);
    else
        Text(s, r, c, t);
}

}  // namespace

XlsxBook* OpenXlsxBook(const std::string& path, std::string* error) {
    if (path.empty()) {
        *error = "Spreadsheet path is empty";
        return nullptr;
    }
    auto b = std::make_unique<XlsxBook>();
    b->path = path;
    std::filesystem::path target(path);
    // The temporary file sits beside the target; "/out/a.xlsx" gives "/out/.a.xlsx.part.xlsx". The
    // target itself is touched only by the rename in CloseXlsxBook.
    b->temp = (target.parent_path() / ("." + target.filename().string() + ".part.xlsx")).string();
    lxw_workbook_options options = {};
    // In constant-memory mode libxlsxwriter writes rows in order, so each sheet's rows are handed
    // out strictly increasing.
    options.constant_memory = LXW_TRUE;
    b->book = workbook_new_opt(b->temp.c_str(), &options);
    if (!b->book) {
        *error = "Cannot create spreadsheet " + path;
        return nullptr;
    }
    b->invoices = workbook_add_worksheet(b->book, "Invoices");
    b->goods = workbook_add_worksheet(b->book, "Goods");
    b->header = workbook_add_format(b->book);
    format_set_bold(b->header);
    b->money = workbook_add_format(b->book);
    format_set_num_format(b->money, "#,##0.00");
    b->date = workbook_add_format(b->book);
    format_set_num_format(b->date, "yyyy-mm-dd");
    // Headers go in before any data row, which the row-ordered streaming needs.
    WriteHeader(b.get(), b->invoices, kInvoiceColumns, std::size(kInvoiceColumns));
    WriteHeader(b.get(), b->goods, kGoodsColumns, std::size(kGoodsColumns));
    worksheet_set_column(b->invoices, 0, 13, 16, nullptr);
    worksheet_set_column(b->goods, 0, 9, 14, nullptr);
    std::lock_guard<std::mutex> lock(g_booksMutex);
    g_books.insert(b.get());
    // Ownership passes to the caller; CloseXlsxBook takes it back. On the earlier failure return,
    // the unique_ptr frees the half-built book.
    return b.release();
}

bool AddXlsxInvoice(intptr_t handle, const G_InvoiceInfoData& d, const std::string& file,
                    std::string* error) {
    XlsxBook* b = Find(handle);
    if (!b) {
        *error = "Spreadsheet handle is not open";
        return false;
    }
    std::lock_guard<std::mutex> lock(b->mutex);
    lxw_worksheet* s = b->invoices;
    // The row is reserved under the book's mutex, so two threads never write the same row.
    lxw_row_t r = b->invoiceRow++;
    Text(s, r, 0, file);
    Text(s, r, 1, d.invoiceCode.str());
    Text(s, r, 2, d.invoiceNo.str());
    lxw_datetime when;
    if (ParseDate(d.issueDate.str(), when))
        worksheet_write_datetime(s, r, 3, &when, b->date);
    else
        Text(s, r, 3, d.issueDate.str());
    Text(s, r, 4, d.invoiceTitle.str());
    Text(s, r, 5, d.seller.name.str());
    Text(s, r, 6, d.seller.taxID.str());
    Text(s, r, 7, d.buyer.name.str());
    Text(s, r, 8, d.buyer.taxID.str());
    worksheet_write_number(s, r, 9, FromCents(ToCents(d.taxExclusiveTotalAmount)), b->money);
    worksheet_write_number(s, r, 10, FromCents(ToCents(d.taxTotalAmount)), b->money);
    worksheet_write_number(s, r, 11, FromCents(ToCents(d.taxInclusiveTotalAmount)), b->money);
    Text(s, r, 12, d.note.str());
    // The Source column is filled only when the extension's name is exactly "Source"; otherwise it
    // stays empty.
    Text(s, r, 13, d.extention.name.str() == "Source" ? d.extention.valueType.str() : "");
    for (int i = 0; i < d.goodsInfos.GetSize(); ++i) {
        const G_GoodsInfosData& g = d.goodsInfos[i];
        lxw_worksheet* gs = b->goods;
        lxw_row_t gr = b->goodsRow++;
        // Goods rows are tied to their invoice by InvoiceNo and numbered from 1 within it.
        Text(gs, gr, 0, d.invoiceNo.str());
        worksheet_write_number(gs, gr, 1, i + 1, nullptr);
        Text(gs, gr, 2, g.item.str());
        Text(gs, gr, 3, g.specification.str());
        Text(gs, gr, 4, g.measurementDimension.str());
        NumberOrText(gs, gr, 5, g.quantity.str());
        NumberOrText(gs, gr, 6, g.price.str());
        worksheet_write_number(gs, gr, 7, FromCents(ToCents(g.amount)), b->money);
        Text(gs, gr, 8, g.taxScheme.str());
        worksheet_write_number(gs, gr, 9, FromCents(ToCents(g.taxAmount)), b->money);
    }
    return true;
}

bool CloseXlsxBook(intptr_t handle, std::string* error) {
    XlsxBook* b = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_booksMutex);
        auto it = g_books.find(reinterpret_cast<XlsxBook*>(handle));
        if (it == g_books.end()) {
            *error = "Spreadsheet handle is not open";
            return false;
        }
        b = *it;
        // The handle leaves the registry before the file is written, so a second close or a late
        // add reports it as not open.
        g_books.erase(it);
    }
    std::unique_ptr<XlsxBook> owned(b);
    lxw_error result = workbook_close(b->book);
    if (result != LXW_NO_ERROR) {
        // On failure the temporary file is deleted and any existing target is left as it was.
        std::remove(b->temp.c_str());
        *error = std::string("Writing spreadsheet failed: ") + lxw_strerror(result);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(b->temp, b->path, ec);
    if (ec) {
        std::remove(b->temp.c_str());
        *error = "Cannot write spreadsheet " + b->path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace invoice
