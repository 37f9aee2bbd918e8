// Electronic-invoice records: JSON form and the "eInvoice" XML form.
#include <zodedado/g_invoice.h>

#include "records/record_util.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <new>

namespace {

// "%f"-style text (fixed, `precision` digits after the point) that does not depend on the process locale:
// a host that switched LC_NUMERIC to a decimal comma must still write and read "12.500000".
CCA_String FormatFixed(double value, int precision) {
    // The widest fixed-notation double needs 309 integer digits plus a sign, a point and the
    // fraction digits. The precisions used here, 6 and 2, fit with room to spare.
    char buffer[400];  // the widest double in fixed notation has 309 integer digits
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    // If to_chars fails, for example when the buffer is too small for a very large precision, the
    // result is "0" rather than partial text. Worked: FormatFixed(12.5, 6) gives "12.500000" and
    // FormatFixed(2.5, 2) gives "2.50".
    return result.ec == std::errc() ? CCA_String(buffer, static_cast<int>(result.ptr - buffer))
                                    : CCA_String("0");
}

// atof in the C locale: leading white space and a '+' sign are skipped, the longest number prefix is
// read, and text without a number gives 0.
double ParseAmount(const CCA_String& text) {
    const char* p = text.c_str();
    const char* end = p + text.GetLength();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // from_chars rejects a leading '+', so it is skipped here. "+-3" keeps its '+', so parsing
    // fails and gives 0, as atof would. Worked: "  +12.5" skips two spaces and the '+' and reads
    // 12.5.
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-') ++p;
    double value = 0;
    auto result = std::from_chars(p, end, value);
    if (result.ec == std::errc::result_out_of_range)
        return 0;  // from_chars leaves value untouched; strtod would give HUGE_VAL or 0
    // Any other failure, such as "abc" or an empty string, gives 0. "12.5kg" reads 12.5 because
    // only the numeric prefix is consumed.
    return result.ec == std::errc() ? value : 0;
}

// If AddChild cannot create the element, the value is skipped and the element is simply absent
// from the output.
void AddText(ICA_XMLNode* parent, const char* name, const CCA_String& text) {
    if (ICA_XMLNode* child = parent->AddChild(name)) child->SetContent(text);
}

void AddAmount(ICA_XMLNode* parent, const char* name, double value) {
    AddText(parent, name, FormatFixed(value, 6));
}

// A null child, as from a failed ToXml, is ignored. If AppendChild refuses the child, it is
// deleted here because the parent did not take ownership.
void AddChildTree(ICA_XMLNode* parent, ICA_XMLNode* child) {
    if (child && !parent->AppendChild(child)) delete child;
}

// The text of the child element name (matched by local name); empty when there is none.
CCA_String ChildText(ICA_XMLNode* node, const char* name) {
    // GetChildByName returns the first matching child, so a repeated element contributes only its
    // first occurrence.
    ICA_XMLNode* child = node->GetChildByName(name);
    return child ? child->GetContent() : CCA_String();
}

// Each entry pairs one key, used both as the JSON key and as the XML element name, with a member
// pointer. This lets one table drive reading and writing in both formats.
template <typename Record>
struct TextField {
    const char* key;
    CCA_String Record::*field;
};

template <typename Record>
struct AmountField {
    const char* key;
    double Record::*field;
};

// ---- the seller and the buyer share one shape under different names ----

struct PartyNames {
    // element names the party's XML node. The other four name both its JSON keys and its XML child
    // elements.
    const char* element;
    const char* taxID;
    const char* name;
    const char* addrTel;
    const char* financialAccount;
};

const PartyNames kSellerNames = {"Seller", "SellerTaxID", "SellerName", "SellerAddrTel",
                                 "SellerFinancialAccount"};
const PartyNames kBuyerNames = {"Buyer", "BuyerTaxID", "BuyerName", "BuyerAddrTel", "BuyerFinancialAccount"};

template <typename Party>
void PartyFromJson(Party& party, const NQSharedPtr<const NQJson>& json, const PartyNames& names) {
    if (!json) return;
    party.taxID = json->GetString(names.taxID);
    party.name = json->GetString(names.name);
    party.addrTel = json->GetString(names.addrTel);
    party.financialAccount = json->GetString(names.financialAccount);
    // A missing "Extention" member gives a null pointer, which the extension's FromJson ignores.
    party.extention.FromJson(json->GetMember("Extention"));
}

template <typename Party>
NQSharedPtr<NQJson> PartyToJson(Party& party, const PartyNames& names) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString(names.taxID, party.taxID);
    json->SetString(names.name, party.name);
    json->SetString(names.addrTel, party.addrTel);
    json->SetString(names.financialAccount, party.financialAccount);
    json->SetMember("Extention", party.extention.ToJson());
    return json;
}

template <typename Party>
ICA_XMLNode* PartyToXml(Party& party, const PartyNames& names) {
    // Returns nullptr when the node cannot be created, and the caller's AddChildTree then skips
    // it.
    ICA_XMLNode* node = CCA_XMLFactory::CreateXMLNode(names.element);
    if (!node) return nullptr;
    AddText(node, names.taxID, party.taxID);
    AddText(node, names.name, party.name);
    AddText(node, names.addrTel, party.addrTel);
    AddText(node, names.financialAccount, party.financialAccount);
    AddChildTree(node, party.extention.ToXml(nullptr));
    return node;
}

template <typename Party>
void PartyFromXml(Party& party, ICA_XMLNode* node, const PartyNames& names) {
    // Child elements that are missing read as empty strings through ChildText.
    if (!node) return;
    party.taxID = ChildText(node, names.taxID);
    party.name = ChildText(node, names.name);
    party.addrTel = ChildText(node, names.addrTel);
    party.financialAccount = ChildText(node, names.financialAccount);
    party.extention.FromXml(node->GetChildByName("Extention"));
}

// ---- invoice fields in writer order ----

const TextField<G_InvoiceInfoData> kInvoiceHead[] = {
    {"InvoiceCode", &G_InvoiceInfoData::invoiceCode},
    {"InvoiceNo", &G_InvoiceInfoData::invoiceNo},
    {"TypeCode", &G_InvoiceInfoData::typeCode},
    {"MachineNo", &G_InvoiceInfoData::machineNo},
    {"IssueDate", &G_InvoiceInfoData::issueDate},
    {"TaxControlCode", &G_InvoiceInfoData::taxControlCode},
    {"InvoiceCheckCode", &G_InvoiceInfoData::invoiceCheckCode},
    {"GraphCode", &G_InvoiceInfoData::graphCode},
    {"InvoiceSIA1", &G_InvoiceInfoData::invoiceSIA1},
    {"InvoiceSIA2", &G_InvoiceInfoData::invoiceSIA2},
    {"Payee", &G_InvoiceInfoData::payee},
    {"Checker", &G_InvoiceInfoData::checker},
    {"InvoiceClerk", &G_InvoiceInfoData::invoiceClerk},
    {"InvoiceTitle", &G_InvoiceInfoData::invoiceTitle},
    {"Note", &G_InvoiceInfoData::note},
};

// The totals are doubles: numbers in JSON, and six-decimal text in XML through AddAmount and
// ParseAmount.
const AmountField<G_InvoiceInfoData> kInvoiceTotals[] = {
    {"TaxInclusiveTotalAmount", &G_InvoiceInfoData::taxInclusiveTotalAmount},
    {"TaxExclusiveTotalAmount", &G_InvoiceInfoData::taxExclusiveTotalAmount},
    {"TaxTotalAmount", &G_InvoiceInfoData::taxTotalAmount},
};

// The tail fields come after the goods in both formats. The underscore names serve both as JSON
// keys and as XML element names.
const TextField<G_InvoiceInfoData> kInvoiceTail[] = {
    {"Signature", &G_InvoiceInfoData::signature},
    {"_version", &G_InvoiceInfoData::version},
    {"_namespace", &G_InvoiceInfoData::nameSpace},
};

// Goods of a toll invoice ("通行费", toll fee, in either SIA text) keep their quantity as text.
InvoicePageType PageTypeOf(const G_InvoiceInfoData& invoice) {
    static const char kToll[] = "通行费";
    // Find returns a negative index when the text is absent, so one match in either SIA field is
    // enough. Worked: invoiceSIA2 containing the marker anywhere gives InvoicePageToll, and
    // neither containing it gives InvoicePageGeneral.
    bool toll = invoice.invoiceSIA1.Find(kToll) >= 0 || invoice.invoiceSIA2.Find(kToll) >= 0;
    return toll ? InvoicePageToll : InvoicePageGeneral;
}

}  // namespace

// ---- G_ExtentionInfoData ----

G_ExtentionInfoData::G_ExtentionInfoData(G_ExtentionInfoData&& other) : G_ExtentionInfoData(other) {}
// Like the move constructor above, this forwards to the copy form through a const reference, so
// the moved-from object keeps its content.
G_ExtentionInfoData& G_ExtentionInfoData::operator=(G_ExtentionInfoData&& other) {
    return *this = static_cast<const G_ExtentionInfoData&>(other);
}
G_ExtentionInfoData::~G_ExtentionInfoData() = default;

void G_ExtentionInfoData::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    name = json->GetString("Name");
    valueType = json->GetString("ValueType");
}

NQSharedPtr<NQJson> G_ExtentionInfoData::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("Name", name);
    json->SetString("ValueType", valueType);
    return json;
}

// The factory argument is unused; the node comes from the static CreateXMLNode.
ICA_XMLNode* G_ExtentionInfoData::ToXml(CCA_XMLFactory*) {
    ICA_XMLNode* node = CCA_XMLFactory::CreateXMLNode("Extention");
    if (!node) return nullptr;
    AddText(node, "Name", name);
    AddText(node, "ValueType", valueType);
    return node;
}

void G_ExtentionInfoData::FromXml(ICA_XMLNode* node) {
    if (!node) return;
    name = ChildText(node, "Name");
    valueType = ChildText(node, "ValueType");
}

// ---- G_SellerInfoData ----

G_SellerInfoData::G_SellerInfoData(G_SellerInfoData&& other) : G_SellerInfoData(other) {}
G_SellerInfoData& G_SellerInfoData::operator=(G_SellerInfoData&& other) {
    return *this = static_cast<const G_SellerInfoData&>(other);
}
G_SellerInfoData::~G_SellerInfoData() = default;

void G_SellerInfoData::FromJson(NQSharedPtr<const NQJson> json) { PartyFromJson(*this, json, kSellerNames); }

NQSharedPtr<NQJson> G_SellerInfoData::ToJson() { return PartyToJson(*this, kSellerNames); }

ICA_XMLNode* G_SellerInfoData::ToXml(CCA_XMLFactory*) { return PartyToXml(*this, kSellerNames); }

void G_SellerInfoData::FromXml(ICA_XMLNode* node) { PartyFromXml(*this, node, kSellerNames); }

// ---- G_BuyerInfoData ----

G_BuyerInfoData::G_BuyerInfoData(G_BuyerInfoData&& other) : G_BuyerInfoData(other) {}
G_BuyerInfoData& G_BuyerInfoData::operator=(G_BuyerInfoData&& other) {
    return *this = static_cast<const G_BuyerInfoData&>(other);
}
G_BuyerInfoData::~G_BuyerInfoData() = default;

void G_BuyerInfoData::FromJson(NQSharedPtr<const NQJson> json) { PartyFromJson(*this, json, kBuyerNames); }

NQSharedPtr<NQJson> G_BuyerInfoData::ToJson() { return PartyToJson(*this, kBuyerNames); }

ICA_XMLNode* G_BuyerInfoData::ToXml(CCA_XMLFactory*) { return PartyToXml(*this, kBuyerNames); }

void G_BuyerInfoData::FromXml(ICA_XMLNode* node) { PartyFromXml(*this, node, kBuyerNames); }

// ---- G_GoodsInfosData ----

G_GoodsInfosData::G_GoodsInfosData(G_GoodsInfosData&& other) : G_GoodsInfosData(other) {}
G_GoodsInfosData& G_GoodsInfosData::operator=(G_GoodsInfosData&& other) {
    return *this = static_cast<const G_GoodsInfosData&>(other);
}
G_GoodsInfosData::~G_GoodsInfosData() = default;

void G_GoodsInfosData::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    item = json->GetString("Item");
    specification = json->GetString("Specification");
    measurementDimension = json->GetString("MeasurementDimension");
    // A toll invoice carries the quantity as text, the others as a number (kept as its "%0.2f" text).
    // A missing quantity reads as the number 0.
    NQSharedPtr<const NQJson> number = json->GetMember("Quantity");
    // Worked: a string "12 km" is kept as is, the number 2.5 becomes "2.50", and 3 becomes "3.00".
    quantity =
        number && number->IsString() ? number->AsString() : FormatFixed(json->GetDouble("Quantity", 0), 2);
    price = json->GetString("Price");
    amount = json->GetDouble("Amount", 0);
    taxScheme = json->GetString("TaxScheme");
    taxAmount = json->GetDouble("TaxAmount", 0);
    // Entries are appended to the existing extenionDatas, which is not cleared first.
    ForEachElement(*json, "ExtenionDatas", [this](const NQJson& array, int i) {
        G_ExtentionInfoData data;
        data.FromJson(array.At(i));
        extenionDatas.Add(data);
    });
    extention.FromJson(json->GetMember("Extention"));
}

// With no page type, the general form is used, so Quantity is written as a number.
NQSharedPtr<NQJson> G_GoodsInfosData::ToJson() { return ToJson(InvoicePageGeneral); }

NQSharedPtr<NQJson> G_GoodsInfosData::ToJson(InvoicePageType type) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("Item", item);
    json->SetString("Specification", specification);
    json->SetString("MeasurementDimension", measurementDimension);
    // Toll and InvoicePageType4 pages keep the text. Other pages convert through GetFloat, so
    // "3.50" is written as 3.5 with only float precision.
    if (type == InvoicePageToll || type == InvoicePageType4)
        json->SetString("Quantity", quantity);
    else
        json->SetDouble("Quantity", static_cast<double>(quantity.GetFloat()));
    json->SetString("Price", price);
    json->SetDouble("Amount", amount);
    json->SetString("TaxScheme", taxScheme);
    json->SetDouble("TaxAmount", taxAmount);
    NQSharedPtr<NQJson> datas = json->AddArray("ExtenionDatas");
    for (G_ExtentionInfoData& data : extenionDatas) datas->AppendValue(data.ToJson());
    json->SetMember("Extention", extention.ToJson());
    return json;
}

// Quantity and Price are copied as text and the amounts as six-decimal text. Only the single
// extention goes into XML; the extenionDatas list is written in JSON only.
ICA_XMLNode* G_GoodsInfosData::ToXml(CCA_XMLFactory*) {
    ICA_XMLNode* node = CCA_XMLFactory::CreateXMLNode("GoodsInfo");
    if (!node) return nullptr;
    AddText(node, "Item", item);
    AddText(node, "Specification", specification);
    AddText(node, "MeasurementDimension", measurementDimension);
    AddText(node, "Quantity", quantity);
    AddText(node, "Price", price);
    AddAmount(node, "Amount", amount);
    AddText(node, "TaxScheme", taxScheme);
    AddAmount(node, "TaxAmount", taxAmount);
    AddChildTree(node, extention.ToXml(nullptr));
    return node;
}

void G_GoodsInfosData::FromXml(ICA_XMLNode* node) {
    if (!node) return;
    item = ChildText(node, "Item");
    specification = ChildText(node, "Specification");
    measurementDimension = ChildText(node, "MeasurementDimension");
    quantity = ChildText(node, "Quantity");
    price = ChildText(node, "Price");
    // Amounts that are absent or not numeric read as 0 through ParseAmount.
    amount = ParseAmount(ChildText(node, "Amount"));
    taxScheme = ChildText(node, "TaxScheme");
    taxAmount = ParseAmount(ChildText(node, "TaxAmount"));
    extention.FromXml(node->GetChildByName("Extention"));
}

// ---- G_InvoiceInfoData ----

G_InvoiceInfoData::G_InvoiceInfoData(G_InvoiceInfoData&& other) : G_InvoiceInfoData(other) {}
G_InvoiceInfoData& G_InvoiceInfoData::operator=(G_InvoiceInfoData&& other) {
    return *this = static_cast<const G_InvoiceInfoData&>(other);
}
G_InvoiceInfoData::~G_InvoiceInfoData() = default;

// The order follows the three field tables. Goods are appended to goodsInfos without clearing it,
// so reading into a populated record extends its list.
void G_InvoiceInfoData::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    for (const auto& f : kInvoiceHead) this->*f.field = json->GetString(f.key);
    for (const auto& f : kInvoiceTotals) this->*f.field = json->GetDouble(f.key, 0);
    seller.FromJson(json->GetMember("Seller"));
    buyer.FromJson(json->GetMember("Buyer"));
    extention.FromJson(json->GetMember("Extention"));
    ForEachElement(*json, "GoodsInfos", [this](const NQJson& array, int i) {
        G_GoodsInfosData goods;
        goods.FromJson(array.At(i));
        goodsInfos.Add(goods);
    });
    for (const auto& f : kInvoiceTail) this->*f.field = json->GetString(f.key);
}

NQSharedPtr<NQJson> G_InvoiceInfoData::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    for (const auto& f : kInvoiceHead) json->SetString(f.key, this->*f.field);
    for (const auto& f : kInvoiceTotals) json->SetDouble(f.key, this->*f.field);
    json->SetMember("Seller", seller.ToJson());
    json->SetMember("Buyer", buyer.ToJson());
    json->SetMember("Extention", extention.ToJson());
    // The page type is decided once per invoice from the SIA texts and applied to every goods
    // line.
    InvoicePageType type = PageTypeOf(*this);
    NQSharedPtr<NQJson> goods = json->AddArray("GoodsInfos");
    for (G_GoodsInfosData& line : goodsInfos) goods->AppendValue(line.ToJson(type));
    for (const auto& f : kInvoiceTail) json->SetString(f.key, this->*f.field);
    return json;
}

// The root element is "eInvoice". Children follow the same order as the JSON form: head, totals,
// seller, buyer, extension, goods, tail. Reordering a table reorders the output.
ICA_XMLNode* G_InvoiceInfoData::ToXml(CCA_XMLFactory*) {
    ICA_XMLNode* root = CCA_XMLFactory::CreateXMLNode("eInvoice");
    if (!root) return nullptr;
    for (const auto& f : kInvoiceHead) AddText(root, f.key, this->*f.field);
    for (const auto& f : kInvoiceTotals) AddAmount(root, f.key, this->*f.field);
    AddChildTree(root, seller.ToXml(nullptr));
    AddChildTree(root, buyer.ToXml(nullptr));
    AddChildTree(root, extention.ToXml(nullptr));
    // If the GoodsInfos container cannot be added, every goods line is skipped.
    if (ICA_XMLNode* goods = root->AddChild("GoodsInfos"))
        for (G_GoodsInfosData& line : goodsInfos) AddChildTree(goods, line.ToXml(nullptr));
    for (const auto& f : kInvoiceTail) AddText(root, f.key, this->*f.field);
    return root;
}

void G_InvoiceInfoData::FromXml(ICA_XMLNode* node) {
    if (!node) return;
    for (const auto& f : kInvoiceHead) this->*f.field = ChildText(node, f.key);
    for (const auto& f : kInvoiceTotals) this->*f.field = ParseAmount(ChildText(node, f.key));
    seller.FromXml(node->GetChildByName("Seller"));
    buyer.FromXml(node->GetChildByName("Buyer"));
    extention.FromXml(node->GetChildByName("Extention"));
    if (ICA_XMLNode* goods = node->GetChildByName("GoodsInfos")) {
        // Each child of GoodsInfos is read as a goods line whatever its element name, and appended
        // to the existing list.
        for (int i = 0; i < goods->CountChildren(); ++i) {
            G_GoodsInfosData line;
            line.FromXml(goods->GetChild(i));
            goodsInfos.Add(line);
        }
    }
    for (const auto& f : kInvoiceTail) this->*f.field = ChildText(node, f.key);
}

CCA_String G_InvoiceInfoData::ToXmlString() {
    // unique_ptr deletes the tree once it has been serialized. A failed ToXml gives an empty
    // string.
    std::unique_ptr<ICA_XMLNode> root(ToXml(nullptr));
    return root ? root->ToXMLString(true, false) : CCA_String();
}

bool G_InvoiceInfoData::FromXmlString(const char* text, size_t length) {
    if (!text) return false;
    // Text comes from outside: memory exhaustion on huge input must not escape into the host.
    try {
        // A length of size_t(-1) is passed on as -1; any other length is passed unchanged.
        int64_t size = length == static_cast<size_t>(-1) ? -1 : static_cast<int64_t>(length);
        std::unique_ptr<ICA_XMLNode> root(CCA_XMLFactory::ParseXML(text, size));
        if (!root) return false;
        // Success means only that parsing produced a root: its element name is not checked against
        // "eInvoice", and missing fields read as empty or 0.
        FromXml(root.get());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
