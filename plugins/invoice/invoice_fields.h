// One invoice as read from one source, before the sources are compared: the record, the amount in
// uppercase words when the source shows it, and how sure the source is that it is an invoice.
#pragma once

#include <string>

#include <zodedado/g_invoice.h>

namespace invoice {

struct ReadInvoice {
    G_InvoiceInfoData data;
    std::string words;  // tax-inclusive total in uppercase words, "" when not shown
    bool isInvoice = false;
};

// Sets a record string field from source text: trimmed, invalid UTF-8 replaced; empty stays empty.
void SetText(CCA_String& field, const std::string& text);
// Sets a record amount from source text; text without an amount leaves 0 and returns false.
bool SetAmount(double& field, const std::string& text);
// Field names of the invoice's scalar strings and amounts, with access to them: the compare and the
// tag reader walk the record through this table.
struct FieldRef {
    const char* name;
    CCA_String G_InvoiceInfoData::*text;  // null for amounts
    double G_InvoiceInfoData::*amount;    // null for texts
};
const FieldRef* InvoiceFields(size_t* count);
CCA_String* PartyField(G_InvoiceInfoData& data, const std::string& name);  // "SellerName", "BuyerTaxID"...
CCA_String* GoodsTextField(G_GoodsInfosData& goods, const std::string& name);  // "Item", "Quantity"...
double* GoodsAmountField(G_GoodsInfosData& goods, const std::string& name);    // "Amount", "TaxAmount"

}  // namespace invoice
