/*
 * Links the source readers to the record type. SetText and SetAmount normalise source text into a
 * field. The lookup functions turn a field name into a pointer or member pointer, so readers fill
 * the record by name rather than with code for each field.
 */
#include "invoice_fields.h"

#include "money.h"
#include "text_util.h"

namespace invoice {

void SetText(CCA_String& field, const std::string& text) { field = Encode(Decode(Trim(text))); }

// The amount goes through integer cents, so "12.30" stores what FromCents gives for 1230. Text
// that is not money stores 0, which the checks and comparisons treat as absent.
bool SetAmount(double& field, const std::string& text) {
    std::optional<int64_t> cents = ParseMoney(text);
    field = cents ? FromCents(*cents) : 0;
    return cents.has_value();
}

// Each entry sets exactly one of `text` and `amount`, and callers branch on `text` being non-null.
// The table is static, so the returned pointer stays valid; *count is 19.
const FieldRef* InvoiceFields(size_t* count) {
    using D = G_InvoiceInfoData;
    static const FieldRef kFields[] = {
        {"InvoiceCode", &D::invoiceCode, nullptr},
        {"InvoiceNo", &D::invoiceNo, nullptr},
        {"TypeCode", &D::typeCode, nullptr},
        {"MachineNo", &D::machineNo, nullptr},
        {"IssueDate", &D::issueDate, nullptr},
        {"TaxControlCode", &D::taxControlCode, nullptr},
        {"InvoiceCheckCode", &D::invoiceCheckCode, nullptr},
        {"GraphCode", &D::graphCode, nullptr},
        {"InvoiceSIA1", &D::invoiceSIA1, nullptr},
        {"InvoiceSIA2", &D::invoiceSIA2, nullptr},
        {"Payee", &D::payee, nullptr},
        {"Checker", &D::checker, nullptr},
        {"InvoiceClerk", &D::invoiceClerk, nullptr},
        {"InvoiceTitle", &D::invoiceTitle, nullptr},
        {"Note", &D::note, nullptr},
        {"Signature", &D::signature, nullptr},
        {"TaxInclusiveTotalAmount", nullptr, &D::taxInclusiveTotalAmount},
        {"TaxExclusiveTotalAmount", nullptr, &D::taxExclusiveTotalAmount},
        {"TaxTotalAmount", nullptr, &D::taxTotalAmount},
    };
    *count = sizeof(kFields) / sizeof(kFields[0]);
    return kFields;
}

// Party fields sit in nested structs that a member pointer of G_InvoiceInfoData cannot name, hence
// this separate lookup; unknown names give null.
CCA_String* PartyField(G_InvoiceInfoData& d, const std::string& n) {
    if (n == "SellerTaxID") return &d.seller.taxID;
    if (n == "SellerName") return &d.seller.name;
    if (n == "SellerAddrTel") return &d.seller.addrTel;
    if (n == "SellerFinancialAccount") return &d.seller.financialAccount;
    if (n == "BuyerTaxID") return &d.buyer.taxID;
    if (n == "BuyerName") return &d.buyer.name;
    if (n == "BuyerAddrTel") return &d.buyer.addrTel;
    if (n == "BuyerFinancialAccount") return &d.buyer.financialAccount;
    return nullptr;
}

// Quantity and Price are kept as text; only Amount and TaxAmount are parsed as money, through
// GoodsAmountField.
CCA_String* GoodsTextField(G_GoodsInfosData& g, const std::string& n) {
    if (n == "Item") return &g.item;
    if (n == "Specification") return &g.specification;
    if (n == "MeasurementDimension") return &g.measurementDimension;
    if (n == "Quantity") return &g.quantity;
    if (n == "Price") return &g.price;
    if (n == "TaxScheme") return &g.taxScheme;
    return nullptr;
}

double* GoodsAmountField(G_GoodsInfosData& g, const std::string& n) {
    if (n == "Amount") return &g.amount;
    if (n == "TaxAmount") return &g.taxAmount;
    return nullptr;
}

}  // namespace invoice
