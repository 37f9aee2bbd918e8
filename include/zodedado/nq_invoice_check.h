// What the OFD invoice plugin adds to the invoice family (<zodedado/nq_invoice.h>): the flags of
// CheckInvoice, the source word a read invoice carries, and the options of its operations.
#pragma once

#include <cstdint>

// CheckInvoice result: 0 when the data is consistent, else an OR of these flags. (0 is also the
// refusal value: read the context's error code to tell them apart.)
enum : int32_t {
    NQ_INVOICE_CHECK_GOODS_AMOUNT = 0x01,  // goods amounts do not add up to the tax-exclusive total
    NQ_INVOICE_CHECK_GOODS_TAX = 0x02,     // goods taxes do not add up to the tax total
    NQ_INVOICE_CHECK_TOTAL = 0x04,         // tax-exclusive total plus tax is not the tax-inclusive total
    NQ_INVOICE_CHECK_WORDS = 0x08,         // the amount in uppercase words is not the tax-inclusive total
    NQ_INVOICE_CHECK_TAX_ID = 0x10,        // a seller or buyer tax ID fails its check character
    NQ_INVOICE_CHECK_DATE = 0x20,          // the issue date is not a real date in a known form
    NQ_INVOICE_CHECK_NUMBER = 0x40,        // the invoice number or code is not digits of a known length
    NQ_INVOICE_CHECK_PAGE = 0x80,          // a structured field differs from what the page shows
};

// A read invoice names its source in its extension entry: Name "Source", ValueType one of these.
#define NQ_INVOICE_SOURCE_NAME "Source"
#define NQ_INVOICE_SOURCE_ATTACHMENT "attachment"  // an attached XML file (eInvoice or XBRL layouts)
#define NQ_INVOICE_SOURCE_TAGS "tags"              // custom tags marking the page objects of each field
#define NQ_INVOICE_SOURCE_TEXT "text"              // the printed page alone (labels and positions)

// Warning (GetNextWarning) left by GetInvoiceData for every field where the structured source and the
// page disagree: "Field(<name>) differs from the page: <structured> / <page>".
#define NQ_WARN_INVOICE_MISMATCH 0x1000030

// Spreadsheets: InvoiceData2Xlsx_Init ignores its column layout (the sheets "Invoices" and "Goods" have
// fixed columns named after the record's keys); AddData takes param {"File": text for the File column};
// the AddData form without a record adds every invoice of the context's document.
// MergeInvoices: param {"PerPage": 1 | 2 | 4} (default 1); the result is the number of invoices placed,
// 0 on failure (message in the context).
