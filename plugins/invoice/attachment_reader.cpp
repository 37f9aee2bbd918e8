/*
 * Fills a ReadInvoice from one attached XML file, whatever its layout. ReadAttachmentXml parses
 * the bytes with pugixml, then Walker descends the element tree. It strips namespace prefixes,
 * maps each leaf's name through a synonym table to a record field name, and stores the leaf's text
 * through the field tables of invoice_fields. ReadGoods reads each goods row as a unit and appends
 * it to the record. After the walk, the root decides how the result is classified: an eInvoice
 * root is an invoice by its name, and any other root only by the facts the walk found.
 */
#include "attachment_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>

#include "money.h"
#include "text_util.h"

namespace invoice {
namespace {

// Keeps what follows the last colon, so "inv:NumberOfInvoice" gives "NumberOfInvoice"; an
// unprefixed name is returned whole.
std::string LocalName(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Element text including CDATA sections, trimmed.
std::string TextOf(const pugi::xml_node& n) {
    // Comments, processing instructions and child elements are skipped, and text split across
    // several pcdata and CDATA nodes is joined before the single trim.
    std::string out;
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return Trim(out);
}

// Walk uses this to decide between a group to descend into and a leaf fact; an element holding
// only text, or nothing, counts as a leaf.
bool HasElementChildren(const pugi::xml_node& n) {
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element) return true;
    return false;
}

// Names of the facts of each record field in the layouts read: the record's own element names first,
// then the XBRL fact names of VAT e-invoices and railway e-tickets.
const std::map<std::string, std::string>& TopLevelSynonyms() {
    // Several names map to one field. Names not listed pass through unchanged, which is how
    // eInvoice elements already named like the record fields reach it. When two synonyms both
    // appear, Scalar keeps the first non-empty text for a string field and the last value for an
    // amount.
    static const std::map<std::string, std::string> kMap = {
        {"CodeOfInvoice", "InvoiceCode"},
        {"NumberOfInvoice", "InvoiceNo"},
        {"InvoiceNumber", "InvoiceNo"},
        {"ElectronicInvoiceRailwayETicketNumber", "InvoiceNo"},
        {"DateOfIssue", "IssueDate"},
        {"IdentifyingCode", "InvoiceCheckCode"},
        {"NumberOfInvoiceMachine", "MachineNo"},
        {"TypeOfInvoice", "InvoiceTitle"},
        {"TypeOfVoucher", "InvoiceTitle"},
        {"Remarks", "Note"},
        {"Reviewer", "Checker"},
        {"Issuer", "InvoiceClerk"},
        {"Drawer", "InvoiceClerk"},
        {"TaxIncludedAmountInFigures", "TaxInclusiveTotalAmount"},
        {"TotalAmountExcludingTax", "TaxExclusiveTotalAmount"},
        {"TotalTaxAmount", "TaxTotalAmount"},
        {"TaxAmount", "TaxTotalAmount"},  // at the top level of a railway e-ticket: the ticket's tax
        {"NameOfPurchaser", "BuyerName"},
        {"TaxpayerIdentificationNumberUnifiedSocialCreditCodeOfPurchaser", "BuyerTaxID"},
        {"UnifiedSocialCreditCodeOfPurchaser", "BuyerTaxID"},
        {"AddressPhoneNumberOfPurchaser", "BuyerAddrTel"},
        {"DepositBankAndAccountNumberOfPurchaser", "BuyerFinancialAccount"},
        {"NameOfSeller", "SellerName"},
        {"TaxpayerIdentificationNumberUnifiedSocialCreditCodeOfSeller", "SellerTaxID"},
        {"UnifiedSocialCreditCodeOfSeller", "SellerTaxID"},
        {"AddressPhoneNumberOfSeller", "SellerAddrTel"},
        {"DepositBankAndAccountNumberOfSeller", "SellerFinancialAccount"},
    };
    return kMap;
}

const std::map<std::string, std::string>& GoodsSynonyms() {
    // Applied only inside a goods row. "TaxAmount" is absent here, so in a row it stays
    // "TaxAmount" and fills the row's tax, while at the top level the other table turns it into
    // TaxTotalAmount.
    static const std::map<std::string, std::string> kMap = {
        {"NameOfTaxableGoodsOrServices", "Item"},  {"UnitOfGoodsOrServices", "MeasurementDimension"},
        {"QuantityOfGoodsOrServices", "Quantity"}, {"UnitPriceOfGoodsOrServices", "Price"},
        {"AmountExcludingTax", "Amount"},          {"TaxRate", "TaxScheme"},
    };
    return kMap;
}

// Returns the name itself when it has no synonym.
std::string Canonical(const std::string& name, const std::map<std::string, std::string>& synonyms) {
    auto it = synonyms.find(name);
    return it == synonyms.end() ? name : it->second;
}

bool IsGoodsElement(const std::string& name) {
    return name == "GoodsInfo" || name == "InformationOfTaxableGoodsOrServicesDetailItemsTuple";
}

// One call reads one goods row. Every element child of `n` may fill one field of a fresh row, and
// unknown names are ignored. The row is appended even when none of its children matched.
void ReadGoods(const pugi::xml_node& n, G_InvoiceInfoData& data) {
    G_GoodsInfosData goods;
    for (pugi::xml_node c : n.children()) {
        if (c.type() != pugi::node_element) continue;
        std::string name = Canonical(LocalName(c), GoodsSynonyms());
        if (CCA_String* t = GoodsTextField(goods, name)) {
            SetText(*t, TextOf(c));
        } else if (double* a = GoodsAmountField(goods, name)) {
            SetAmount(*a, TextOf(c));
        }
    }
    data.goodsInfos.Add(goods);
}

// Carries the walk's state into `out`. It records whether a fare was seen and its amount in cents,
// kept aside so ReadAttachmentXml uses it only when no tax-inclusive total was found. It also
// counts the facts stored into record or party fields.
struct Walker {
    ReadInvoice& out;
    bool fare = false;
    int64_t fareCents = 0;
    int fields = 0;

    // InvoiceFields is scanned linearly first. A string field is set only while empty, so a later
    // duplicate never overwrites it. An amount is overwritten each time, and an amount that does
    // not parse resets it to 0.
    void Scalar(const std::string& name, const std::string& text) {
        size_t count = 0;
        const FieldRef* refs = InvoiceFields(&count);
        for (size_t i = 0; i < count; ++i) {
            if (name != refs[i].name) continue;
            if (refs[i].text) {
                CCA_String& field = out.data.*(refs[i].text);
                if (field.IsEmpty()) SetText(field, text);
            } else {
                SetAmount(out.data.*(refs[i].amount), text);
            }
            ++fields;
            return;
        }
        // Names not in the record table fall through to the party fields, then to the amount in
        // words and the fare; any other name is dropped.
        if (CCA_String* party = PartyField(out.data, name)) {
            if (party->IsEmpty()) SetText(*party, text);
            ++fields;
        } else if (name == "TaxIncludedAmountInWords") {
            out.words = text;
        } else if (name == "Fare") {
            // A fare that does not parse as money is ignored, leaving `fare` false.
            if (std::optional<int64_t> c = ParseMoney(text)) fare = true, fareCents = *c;
        }
    }

    // Children are visited in document order, so earlier facts win for string fields.
    void Walk(const pugi::xml_node& n, int depth) {
        // Depth counts group levels below the root; deeper groups are skipped silently rather than
        // reported.
        if (depth > 64) return;  // hostile nesting
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element) continue;
            std::string name = LocalName(c);
            // Goods rows are matched before the group test, so their children never reach Scalar
            // and their Amount or TaxAmount cannot land in the totals.
            if (IsGoodsElement(name)) {
                ReadGoods(c, out.data);
            } else if (HasElementChildren(c)) {
                // Buyer, Seller, GoodsInfos and other groups: their facts are read by name.
                if (name != "context" && name != "unit") Walk(c, depth + 1);
            } else {
                // Leaves at every group level use the top-level table, so a NameOfPurchaser inside
                // a Buyer group lands in buyer.name like a top-level one.
                Scalar(Canonical(name, TopLevelSynonyms()), TextOf(c));
            }
        }
    }
};

}  // namespace

// Compares case-insensitively, so format "XBRL" or a name ending in ".Xml" both qualify; an empty
// name with an empty format does not.
bool LooksLikeDataAttachment(const std::string& name, const std::string& format) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::string f = lower(format), n = lower(name);
    auto ends = [&](const char* suffix) {
        size_t k = std::strlen(suffix);
        // The length test comes first, so a name shorter than the suffix yields false instead of
        // an out-of-range compare.
        return n.size() >= k && n.compare(n.size() - k, k, suffix) == 0;
    };
    return f == "xml" || f == "xbrl" || ends(".xml") || ends(".xbrl");
}

bool ReadAttachmentXml(const std::string& bytes, ReadInvoice& out, std::string* error) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    // Only a parse failure returns false. A well-formed file that yields no fields still returns
    // true with isInvoice false, which callers treat as a data file about something else. `error`
    // may be null.
    if (!parsed) {
        if (error) *error = std::string("attached XML does not parse: ") + parsed.description();
        return false;
    }
    pugi::xml_node root = doc.document_element();
    std::string rootName = LocalName(root);
    // `out` is filled in place, and Scalar only fills empty string fields, so strings already set
    // in `out` are kept.
    Walker walker{out};
    walker.Walk(root, 0);
    // Example: a railway ticket with Fare "35.50" and no TaxIncludedAmountInFigures ends with
    // taxInclusiveTotalAmount 35.50; when the figure is present, the fare is ignored.
    if (walker.fare && out.data.taxInclusiveTotalAmount == 0)
        out.data.taxInclusiveTotalAmount = FromCents(walker.fareCents);
    // Both spellings are accepted with or without a prefix, since rootName is already stripped.
    if (rootName == "eInvoice" || rootName == "EInvoice") {
        // The capitalised attribute wins when both are present; with neither, the version is left
        // empty.
        out.data.version =
            root.attribute("Version") ? root.attribute("Version").value() : root.attribute("version").value();
        for (pugi::xml_attribute a : root.attributes())
            if (std::strncmp(a.name(), "xmlns", 5) == 0) {
                out.data.nameSpace = a.value();
                break;
            }
        out.isInvoice = true;
    } else {
        // XBRL and other layouts: an invoice names its number and at least an amount.
        std::string title = out.data.invoiceTitle.str();
        bool titled = Contains(title, "\xE5\x8F\x91\xE7\xA5\xA8");  // 发票
        // Example: a voucher with a number but no amount and no marked title is not an invoice,
        // while a number plus any non-zero total is.
        out.isInvoice = !out.data.invoiceNo.IsEmpty() && (titled || out.data.taxInclusiveTotalAmount != 0 ||
                                                          out.data.taxExclusiveTotalAmount != 0);
    }
    return true;
}

}  // namespace invoice
