// Spreadsheets of invoice data (libxlsxwriter): one sheet of invoices, one of goods lines; amounts are
// numbers with a money format, issue dates real dates. Rows are streamed (constant-memory mode), so ten
// thousand invoices cost no more memory than ten. The file is written beside its target and renamed
// over it when the book is closed.
#pragma once

#include <cstdint>
#include <string>

#include <zodedado/g_invoice.h>

namespace invoice {

class XlsxBook;

// A new book for `path` (UTF-8); null with *error when the file cannot be made.
XlsxBook* OpenXlsxBook(const std::string& path, std::string* error);
// Adds one invoice (its row and its goods lines); `file` fills the "File" column (may be empty).
// False with *error for a handle that is not an open book.
bool AddXlsxInvoice(intptr_t handle, const G_InvoiceInfoData& data, const std::string& file,
                    std::string* error);
// Writes and releases the book; false with *error when writing failed or the handle is unknown.
bool CloseXlsxBook(intptr_t handle, std::string* error);

}  // namespace invoice
