// Electronic-invoice data: the invoice, its seller, buyer, goods lines and extension entries, with a
// JSON form and an XML form (root element "eInvoice"). Both forms are external formats: key and element
// names, nesting, order and number formatting are fixed. Field access and JSON conventions: see
// <zodedado/g_object.h>. Copies (and moves, which copy as well) are deep.
//
// XML: every value is a child element whose text is the value. ToXml returns a new element tree that
// the caller owns (delete it through its virtual destructor); the factory's operations are static, so
// a null factory is accepted. Amounts are written as "%f" text and read like atof, both independent of
// the process locale. FromXml fills the record from the
// children of the node it is given and finds children by local name, so "fp:InvoiceCode" is read as
// "InvoiceCode"; a null node leaves the record unchanged. ToXmlString / FromXmlString are the text
// forms of the same.
#pragma once

#include <zodedado/g_object.h>

// How a goods line writes its quantity to JSON: as a string for 3 (toll invoices) and 4, as a number
// otherwise.
enum InvoicePageType : int {
    InvoicePageGeneral = 1,
    InvoicePageType2 = 2,
    InvoicePageToll = 3,
    InvoicePageType4 = 4,
};

// An extension entry.
class ZODEDADO_API G_ExtentionInfoData : public G_Object {
public:
    G_ExtentionInfoData() = default;
    G_ExtentionInfoData(const G_ExtentionInfoData&) = default;
    G_ExtentionInfoData(G_ExtentionInfoData&& other);  // copies, leaving other as it was
    G_ExtentionInfoData& operator=(const G_ExtentionInfoData&) = default;
    G_ExtentionInfoData& operator=(G_ExtentionInfoData&& other);  // copies
    ~G_ExtentionInfoData() override;

    // JSON and XML: "Name", "ValueType".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;
    // A new "Extention" element.
    ICA_XMLNode* ToXml(CCA_XMLFactory* factory);
    void FromXml(ICA_XMLNode* node);

    CCA_String name;
    CCA_String valueType;
};

class ZODEDADO_API G_SellerInfoData : public G_Object {
public:
    G_SellerInfoData() = default;
    G_SellerInfoData(const G_SellerInfoData&) = default;
    G_SellerInfoData(G_SellerInfoData&& other);  // copies, leaving other as it was
    G_SellerInfoData& operator=(const G_SellerInfoData&) = default;
    G_SellerInfoData& operator=(G_SellerInfoData&& other);  // copies
    ~G_SellerInfoData() override;

    // JSON and XML: "SellerTaxID", "SellerName", "SellerAddrTel", "SellerFinancialAccount", "Extention".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;
    // A new "Seller" element.
    ICA_XMLNode* ToXml(CCA_XMLFactory* factory);
    void FromXml(ICA_XMLNode* node);

    CCA_String taxID;
    CCA_String name;
    CCA_String addrTel;
    CCA_String financialAccount;
    G_ExtentionInfoData extention;
};

class ZODEDADO_API G_BuyerInfoData : public G_Object {
public:
    G_BuyerInfoData() = default;
    G_BuyerInfoData(const G_BuyerInfoData&) = default;
    G_BuyerInfoData(G_BuyerInfoData&& other);  // copies, leaving other as it was
    G_BuyerInfoData& operator=(const G_BuyerInfoData&) = default;
    G_BuyerInfoData& operator=(G_BuyerInfoData&& other);  // copies
    ~G_BuyerInfoData() override;

    // JSON and XML: "BuyerTaxID", "BuyerName", "BuyerAddrTel", "BuyerFinancialAccount", "Extention".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;
    // A new "Buyer" element.
    ICA_XMLNode* ToXml(CCA_XMLFactory* factory);
    void FromXml(ICA_XMLNode* node);

    CCA_String taxID;
    CCA_String name;
    CCA_String addrTel;
    CCA_String financialAccount;
    G_ExtentionInfoData extention;
};

// One goods line.
class ZODEDADO_API G_GoodsInfosData : public G_Object {
public:
    G_GoodsInfosData() = default;
    G_GoodsInfosData(const G_GoodsInfosData&) = default;
    G_GoodsInfosData(G_GoodsInfosData&& other);  // copies, leaving other as it was
    G_GoodsInfosData& operator=(const G_GoodsInfosData&) = default;
    G_GoodsInfosData& operator=(G_GoodsInfosData&& other);  // copies
    ~G_GoodsInfosData() override;

    // JSON: "Item", "Specification", "MeasurementDimension", "Quantity", "Price", "Amount",
    // "TaxScheme", "TaxAmount", "ExtenionDatas" (appended when read), "Extention". A numeric
    // "Quantity" is read as its "%0.2f" text; a missing one reads as "0.00".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    // ToJson(InvoicePageGeneral): the quantity as a number.
    NQSharedPtr<NQJson> ToJson() override;
    // The quantity as a string for InvoicePageToll and InvoicePageType4, as a number otherwise.
    virtual NQSharedPtr<NQJson> ToJson(InvoicePageType type);
    // A new "GoodsInfo" element (amounts as "%f"); the extension data array is not written.
    ICA_XMLNode* ToXml(CCA_XMLFactory* factory);
    void FromXml(ICA_XMLNode* node);

    CCA_String item;
    CCA_String specification;
    CCA_String measurementDimension;
    CCA_String quantity;
    CCA_String price;
    double amount = 0;
    CCA_String taxScheme;
    double taxAmount = 0;
    CCA_ObjArrayTemplate<G_ExtentionInfoData> extenionDatas;  // JSON only
    G_ExtentionInfoData extention;
};

// The invoice.
class ZODEDADO_API G_InvoiceInfoData : public G_Object {
public:
    G_InvoiceInfoData() = default;
    G_InvoiceInfoData(const G_InvoiceInfoData&) = default;
    G_InvoiceInfoData(G_InvoiceInfoData&& other);  // copies, leaving other as it was
    G_InvoiceInfoData& operator=(const G_InvoiceInfoData&) = default;
    G_InvoiceInfoData& operator=(G_InvoiceInfoData&& other);  // copies
    ~G_InvoiceInfoData() override;

    // JSON: the fields in declaration order under the keys of the XML form. Goods of a toll invoice
    // (either SIA text contains "通行费") write their quantity as a string. "GoodsInfos" is appended
    // when read.
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;
    // A new "eInvoice" element tree.
    ICA_XMLNode* ToXml(CCA_XMLFactory* factory);
    // Reads the children of node (whatever node's own name); every child of "GoodsInfos" becomes one
    // appended goods line.
    void FromXml(ICA_XMLNode* node);

    // The XML document as UTF-8 text.
    CCA_String ToXmlString();
    // Parses UTF-8 XML text (a byte-order mark is allowed) and reads its root element with FromXml.
    // False, with the record unchanged, for null text or text that is not XML.
    bool FromXmlString(const char* text, size_t length = static_cast<size_t>(-1));

    CCA_String invoiceCode;
    CCA_String invoiceNo;
    CCA_String typeCode;
    CCA_String machineNo;
    CCA_String issueDate;
    CCA_String taxControlCode;
    CCA_String invoiceCheckCode;
    CCA_String graphCode;
    CCA_String invoiceSIA1;
    CCA_String invoiceSIA2;
    CCA_String payee;
    CCA_String checker;
    CCA_String invoiceClerk;
    CCA_String invoiceTitle;
    CCA_String note;
    double taxInclusiveTotalAmount = 0;
    double taxExclusiveTotalAmount = 0;
    double taxTotalAmount = 0;
    G_SellerInfoData seller;
    G_BuyerInfoData buyer;
    CCA_ObjArrayTemplate<G_GoodsInfosData> goodsInfos;
    G_ExtentionInfoData extention;
    CCA_String signature;
    CCA_String version;    // "_version"
    CCA_String nameSpace;  // "_namespace"
};
