// Reading a document's invoices from every source it has and comparing them. The structured sources
// (attached XML, then custom tags) are preferred over the page text; whatever is preferred is compared
// with what the page shows (the tagged objects, else the printed text).
#pragma once

#include <string>
#include <vector>

#include "invoice_fields.h"

class IG_Document;

namespace invoice {

struct Mismatch {
    std::string field, structured, page;
};

struct DocumentInvoice {
    ReadInvoice invoice;
    std::string source;  // NQ_INVOICE_SOURCE_*
    std::vector<Mismatch> mismatches;
};

// True when the document is an invoice. An attached data file or invoice tags decide without parsing
// any page; only a document with neither has its first page's text read.
bool DocumentIsInvoice(IG_Document* doc);
// Reads invoice number `index` (0 first). False with *error when there is no such invoice.
bool ReadDocumentInvoice(IG_Document* doc, int index, DocumentInvoice& out, std::string* error);
// Fields of `data` that differ from what the document's page shows (the page view of the invoice
// with the same number, else of the first one); `words` receives the amount in words when shown.
std::vector<Mismatch> CompareWithPage(IG_Document* doc, const G_InvoiceInfoData& data, std::string* words);
// Fields where `structured` and `page` disagree; a field empty (or zero) on either side is skipped.
std::vector<Mismatch> CompareInvoices(const G_InvoiceInfoData& structured, const G_InvoiceInfoData& page);

}  // namespace invoice
