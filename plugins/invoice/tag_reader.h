// Invoice data from custom tags: a tag tree whose nodes are named after the record's fields
// (InvoiceNo, Buyer/BuyerName, GoodsInfos/GoodsInfo/Item ...) and mark the page objects that show
// each value. A field's value is the text of its marked objects, joined in order.
#pragma once

#include "invoice_fields.h"

class IG_Document;

namespace invoice {

// True when one of the document's custom tags is an invoice tag tree (only the tag names are looked
// at: no page is parsed).
bool HasInvoiceTags(IG_Document* doc);
// Reads the invoice tag tree; false when there is none. Pages are loaded to read the marked objects
// and closed again.
bool ReadTags(IG_Document* doc, ReadInvoice& out);

}  // namespace invoice
