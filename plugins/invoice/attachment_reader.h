// Invoice data from an attached XML file. Two layouts are read: the "eInvoice" element tree of the
// invoice records (with or without a namespace prefix, e.g. "fp:eInvoice"), and the XBRL instances of
// electronic invoices and railway e-tickets (root "xbrl", facts such as inv:NumberOfInvoice). Other
// XBRL vouchers (bank statements...) are read but are not invoices.
#pragma once

#include <string>

#include "invoice_fields.h"

namespace invoice {

// Reads `bytes` (UTF-8 XML, a byte-order mark allowed). False with *error when the XML does not parse;
// true otherwise, with out.isInvoice telling whether the file described an invoice.
bool ReadAttachmentXml(const std::string& bytes, ReadInvoice& out, std::string* error);
// True when an attachment's name or format suggests invoice data worth parsing (xml, xbrl).
bool LooksLikeDataAttachment(const std::string& name, const std::string& format);

}  // namespace invoice
