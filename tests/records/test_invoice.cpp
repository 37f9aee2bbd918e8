// Electronic-invoice records: JSON and "eInvoice" XML forms, written by hand and from a real document.
#include <zodedado/g_invoice.h>

#include "records/record_test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two extension records match when both name and valueType are equal, and each failure message
// carries the caller's location label.
void ExpectSameExtention(const G_ExtentionInfoData& a, const G_ExtentionInfoData& b,
                         const std::string& where) {
    EXPECT_EQ(a.name, b.name) << where;
    EXPECT_EQ(a.valueType, b.valueType) << where;
}

// Works for both seller and buyer records because both expose the same five members. The location
// label gains ".Extention" so a mismatch in the nested record can be told apart from one in the
// party itself.
template <typename Party>
void ExpectSameParty(const Party& a, const Party& b, const std::string& where) {
    EXPECT_EQ(a.taxID, b.taxID) << where;
    EXPECT_EQ(a.name, b.name) << where;
    EXPECT_EQ(a.addrTel, b.addrTel) << where;
    EXPECT_EQ(a.financialAccount, b.financialAccount) << where;
    ExpectSameExtention(a.extention, b.extention, where + ".Extention");
}

// Field by field, so that a lossy path (text to number and back) cannot hide behind equal JSON.
void ExpectSameGoods(const G_GoodsInfosData& a, const G_GoodsInfosData& b, const std::string& where,
                     bool withExtenionDatas = true) {
    EXPECT_EQ(a.item, b.item) << where;
    EXPECT_EQ(a.specification, b.specification) << where;
    EXPECT_EQ(a.measurementDimension, b.measurementDimension) << where;
    EXPECT_EQ(a.quantity, b.quantity) << where;
    EXPECT_EQ(a.price, b.price) << where;
    EXPECT_EQ(a.amount, b.amount) << where;
    EXPECT_EQ(a.taxScheme, b.taxScheme) << where;
    EXPECT_EQ(a.taxAmount, b.taxAmount) << where;
    ExpectSameExtention(a.extention, b.extention, where + ".Extention");
    // With the flag off, the extension-data list is not compared at all. The XML round trip needs
    // this because that list does not survive the XML form.
    if (!withExtenionDatas) return;
    // ASSERT inside a void helper returns only from this helper. This keeps the loop below from
    // indexing past the end of the shorter list.
    ASSERT_EQ(a.extenionDatas.GetSize(), b.extenionDatas.GetSize()) << where;
    for (int i = 0; i < a.extenionDatas.GetSize(); ++i)
        ExpectSameExtention(a.extenionDatas[i], b.extenionDatas[i], where + ".ExtenionDatas");
}

// Compares every text field, all three amounts, both parties, the invoice extension and each goods
// line. Amounts use exact equality, so any conversion that changes a double by even one bit fails.
void ExpectSameInvoice(const G_InvoiceInfoData& a, const G_InvoiceInfoData& b,
                       bool withExtenionDatas = true) {
    // A pointer-to-member table lets one loop check all of these text fields. A CCA_String member
    // added to G_InvoiceInfoData goes unchecked unless it is also listed here.
    const CCA_String G_InvoiceInfoData::*texts[] = {&G_InvoiceInfoData::invoiceCode,
                                                    &G_InvoiceInfoData::invoiceNo,
                                                    &G_InvoiceInfoData::typeCode,
                                                    &G_InvoiceInfoData::machineNo,
                                                    &G_InvoiceInfoData::issueDate,
                                                    &G_InvoiceInfoData::taxControlCode,
                                                    &G_InvoiceInfoData::invoiceCheckCode,
                                                    &G_InvoiceInfoData::graphCode,
                                                    &G_InvoiceInfoData::invoiceSIA1,
                                                    &G_InvoiceInfoData::invoiceSIA2,
                                                    &G_InvoiceInfoData::payee,
                                                    &G_InvoiceInfoData::checker,
                                                    &G_InvoiceInfoData::invoiceClerk,
                                                    &G_InvoiceInfoData::invoiceTitle,
                                                    &G_InvoiceInfoData::note,
                                                    &G_InvoiceInfoData::signature,
                                                    &G_InvoiceInfoData::version,
                                                    &G_InvoiceInfoData::nameSpace};
    // These expectations carry no location label, so a failure shows only the two differing
    // values.
    for (auto field : texts) EXPECT_EQ(a.*field, b.*field);
    EXPECT_EQ(a.taxInclusiveTotalAmount, b.taxInclusiveTotalAmount);
    EXPECT_EQ(a.taxExclusiveTotalAmount, b.taxExclusiveTotalAmount);
    EXPECT_EQ(a.taxTotalAmount, b.taxTotalAmount);
    ExpectSameParty(a.seller, b.seller, "Seller");
    ExpectSameParty(a.buyer, b.buyer, "Buyer");
    ExpectSameExtention(a.extention, b.extention, "Extention");
    // Asserting the count first stops the loop from reading a goods line that one side lacks.
    ASSERT_EQ(a.goodsInfos.GetSize(), b.goodsInfos.GetSize());
    for (int i = 0; i < a.goodsInfos.GetSize(); ++i)
        ExpectSameGoods(a.goodsInfos[i], b.goodsInfos[i], "GoodsInfos[" + std::to_string(i) + "]",
                        withExtenionDatas);
}

// The sample covers escaped quotes, non-ASCII text, empty SIA fields (so not a toll invoice) and a
// quantity given as the number 2. It also has a price given as text and a second goods line with
// most members missing. "_version" and "_namespace" fill version and nameSpace.
const char kInvoiceJson[] = R"({
  "InvoiceCode": "044031900111", "InvoiceNo": "00012345", "TypeCode": "10", "MachineNo": "499099",
  "IssueDate": "2026-12-13", "TaxControlCode": "03<*+-/>", "InvoiceCheckCode": "1234 5678",
  "GraphCode": "01,10,..", "InvoiceSIA1": "", "InvoiceSIA2": "", "Payee": "收款人", "Checker": "复核",
  "InvoiceClerk": "开票人", "InvoiceTitle": "增值税电子普通发票", "Note": "note \"quoted\"",
  "TaxInclusiveTotalAmount": 12.5, "TaxExclusiveTotalAmount": 11.06, "TaxTotalAmount": 1.44,
  "Seller": {"SellerTaxID": "S1", "SellerName": "卖方", "SellerAddrTel": "addr 1", "SellerFinancialAccount": "acc 1",
             "Extention": {"Name": "sx", "ValueType": "string"}},
  "Buyer": {"BuyerTaxID": "B1", "BuyerName": "买方", "BuyerAddrTel": "addr 2", "BuyerFinancialAccount": "acc 2",
            "Extention": {"Name": "bx", "ValueType": "number"}},
  "Extention": {"Name": "ix", "ValueType": "date"},
  "GoodsInfos": [
    {"Item": "*餐饮服务*餐费", "Specification": "spec", "MeasurementDimension": "次", "Quantity": 2,
     "Price": "5.53", "Amount": 11.06, "TaxScheme": "13%", "TaxAmount": 1.44,
     "ExtenionDatas": [{"Name": "e1", "ValueType": "v1"}, {"Name": "e2", "ValueType": "v2"}],
     "Extention": {"Name": "gx", "ValueType": "t"}},
    {"Item": "second", "Quantity": "1.5", "Amount": 0.5}
  ],
  "Signature": "MIIB", "_version": "1.0", "_namespace": "http://www.edrm.org.cn/schema/e-invoice/2019"
})";

// The exact order in which ToJson writes invoice members. XmlElementOrder reuses it as the
// expected order of the root's child elements, so the JSON and XML writers must keep the same
// order.
const std::vector<std::string> kInvoiceKeys = {"InvoiceCode",
                                               "InvoiceNo",
                                               "TypeCode",
                                               "MachineNo",
                                               "IssueDate",
                                               "TaxControlCode",
                                               "InvoiceCheckCode",
                                               "GraphCode",
                                               "InvoiceSIA1",
                                               "InvoiceSIA2",
                                               "Payee",
                                               "Checker",
                                               "InvoiceClerk",
                                               "InvoiceTitle",
                                               "Note",
                                               "TaxInclusiveTotalAmount",
                                               "TaxExclusiveTotalAmount",
                                               "TaxTotalAmount",
                                               "Seller",
                                               "Buyer",
                                               "Extention",
                                               "GoodsInfos",
                                               "Signature",
                                               "_version",
                                               "_namespace"};

// Goods member order in JSON. The XML child list checked in XmlElementOrder is the same without
// ExtenionDatas.
const std::vector<std::string> kGoodsKeys = {
    "Item",      "Specification", "MeasurementDimension", "Quantity", "Price", "Amount",
    "TaxScheme", "TaxAmount",     "ExtenionDatas",        "Extention"};

// Reads the hand-written sample and spot-checks fields across every nesting level. It then checks
// the written key order and a full text-to-record-to-text round trip.
TEST(Invoice, HandWrittenJsonReadsAndWritesBack) {
    G_InvoiceInfoData invoice;
    invoice.FromString(kInvoiceJson);
    EXPECT_EQ(invoice.invoiceCode, CCA_String("044031900111"));
    EXPECT_EQ(invoice.note, CCA_String("note \"quoted\""));
    EXPECT_EQ(invoice.taxInclusiveTotalAmount, 12.5);
    EXPECT_EQ(invoice.seller.name, CCA_String("卖方"));
    EXPECT_EQ(invoice.seller.extention.name, CCA_String("sx"));
    EXPECT_EQ(invoice.buyer.taxID, CCA_String("B1"));
    EXPECT_EQ(invoice.buyer.extention.valueType, CCA_String("number"));
    EXPECT_EQ(invoice.extention.valueType, CCA_String("date"));
    EXPECT_EQ(invoice.nameSpace, CCA_String("http://www.edrm.org.cn/schema/e-invoice/2019"));
    ASSERT_EQ(invoice.goodsInfos.GetSize(), 2);
    const G_GoodsInfosData& first = invoice.goodsInfos[0];
    EXPECT_EQ(first.quantity, CCA_String("2.00"));  // a number is kept as its "%0.2f" text
    EXPECT_EQ(first.amount, 11.06);
    ASSERT_EQ(first.extenionDatas.GetSize(), 2);
    EXPECT_EQ(first.extenionDatas[1].valueType, CCA_String("v2"));
    EXPECT_EQ(first.extention.name, CCA_String("gx"));
    // A quantity given as a JSON string is kept verbatim, without the two-decimal formatting.
    EXPECT_EQ(invoice.goodsInfos[1].quantity, CCA_String("1.5"));
    // A member absent from the object reads as empty text.
    EXPECT_EQ(invoice.goodsInfos[1].specification, CCA_String(""));

    NQSharedPtr<NQJson> json = invoice.ToJson();
    // The order of keys is compared, not just the set, so reordering the writer breaks this line.
    EXPECT_EQ(MemberKeys(json), kInvoiceKeys);
    EXPECT_EQ(MemberKeys(json->GetMember("Seller")),
              (std::vector<std::string>{"SellerTaxID", "SellerName", "SellerAddrTel",
                                        "SellerFinancialAccount", "Extention"}));
    EXPECT_EQ(MemberKeys(json->GetMember("Buyer")),
              (std::vector<std::string>{"BuyerTaxID", "BuyerName", "BuyerAddrTel", "BuyerFinancialAccount",
                                        "Extention"}));
    EXPECT_EQ(MemberKeys(json->GetMember("Extention")), (std::vector<std::string>{"Name", "ValueType"}));
    NQSharedPtr<NQJson> goods = json->GetMember("GoodsInfos");
    ASSERT_EQ(goods->Size(), 2);
    EXPECT_EQ(MemberKeys(goods->At(0)), kGoodsKeys);
    // Both SIA fields are empty, so the stored text "2.00" is written back as a JSON number.
    EXPECT_TRUE(goods->At(0)->GetMember("Quantity")->IsNumber());
    EXPECT_EQ(goods->At(0)->GetDouble("Quantity"), 2.0);

    // Outside toll invoices a quantity travels as a number: "1.5" comes back as "1.50".
    G_InvoiceInfoData back;
    back.FromString(invoice.ToString());
    // After one round trip the text is stable: writing the re-read record gives the same string.
    EXPECT_EQ(back.ToString(), invoice.ToString());
    EXPECT_EQ(back.goodsInfos[1].quantity, CCA_String("1.50"));
    // Restores the one value the number form changed, so that every other field must match
    // exactly.
    back.goodsInfos[1].quantity = "1.5";
    ExpectSameInvoice(invoice, back);
}

// Quantity is written as text when either SIA field contains the substring used in the second and
// third cases. The last case splits that substring across the two fields and gets a number, so
// each field is searched on its own.
TEST(Invoice, TollInvoicesKeepQuantitiesAsText) {
    struct Case {
        const char* sia1;
        const char* sia2;
        bool text;
    } cases[] = {
        {"", "", false},      {"", "高速通行费发票", true}, {"通行费", "", true},
        {"other", "", false}, {"", "other", false},         {"通行", "费", false},
    };
    for (const Case& c : cases) {
        G_InvoiceInfoData invoice;
        invoice.invoiceSIA1 = c.sia1;
        invoice.invoiceSIA2 = c.sia2;
        G_GoodsInfosData goods;
        goods.quantity = "2";
        invoice.goodsInfos.Add(goods);
        // The quantity is reached through the whole invoice's ToJson, so the invoice's SIA fields
        // decide how the goods line writes it.
        NQSharedPtr<NQJson> quantity =
            invoice.ToJson()->GetMember("GoodsInfos")->At(0)->GetMember("Quantity");
        ASSERT_TRUE(quantity);
        EXPECT_EQ(quantity->IsString(), c.text) << c.sia1 << "|" << c.sia2;
        // In text form the stored "2" goes out unchanged, with no padding to two decimals.
        if (c.text)
            EXPECT_EQ(quantity->AsString(), CCA_String("2"));
        else
            EXPECT_EQ(quantity->AsDouble(), 2.0);
    }
}

// Goods ToJson takes the page type directly. Types 3 and 4 write text, while 1, 2 and the values 0
// and 5 all write a number.
TEST(Invoice, GoodsQuantityByPageType) {
    G_GoodsInfosData goods;
    goods.quantity = "2.5";
    struct Case {
        int type;
        bool text;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}, {0, false}, {5, false}};
    for (const Case& c : cases) {
        NQSharedPtr<NQJson> quantity =
            goods.ToJson(static_cast<InvoicePageType>(c.type))->GetMember("Quantity");
        EXPECT_EQ(quantity->IsString(), c.text) << c.type;
        if (!c.text) {
            EXPECT_EQ(quantity->AsDouble(), 2.5) << c.type;
        }
    }
    // With no argument, ToJson takes the number form.
    EXPECT_TRUE(goods.ToJson()->GetMember("Quantity")->IsNumber());
    G_GoodsInfosData textless;
    textless.quantity = "n/a";
    // Text that is not a number is written as the number 0. The fallback of -1 shows the member
    // exists and is 0, rather than being absent.
    EXPECT_EQ(textless.ToJson()->GetDouble("Quantity", -1), 0.0);
}

// A JSON number is stored as "%0.2f" text: 3 gives "3.00", 2.346 gives "2.35", -1.5 gives "-1.50".
// A string is kept verbatim, even "abc". A missing member, a boolean, null or an array all give
// "0.00".
TEST(Invoice, GoodsQuantityReader) {
    struct Case {
        const char* json;
        const char* quantity;
    } cases[] = {
        {R"({"Quantity":3})", "3.00"},
        {R"({"Quantity":"3"})", "3"},
        {R"({"Quantity":2.346})", "2.35"},
        {R"({"Quantity":-1.5})", "-1.50"},
        {R"({})", "0.00"},
        {R"({"Quantity":true})", "0.00"},
        {R"({"Quantity":null})", "0.00"},
        {R"({"Quantity":"abc"})", "abc"},
        {R"({"Quantity":[1]})", "0.00"},
        {R"({"Quantity":1e300})", nullptr},
    };
    for (const Case& c : cases) {
        G_GoodsInfosData goods;
        // The old value is set first to show that every case overwrites it, including the empty
        // object.
        goods.quantity = "previous";
        goods.FromString(c.json);
        if (c.quantity) {
            EXPECT_EQ(goods.quantity, CCA_String(c.quantity)) << c.json;
        } else {
            // The whole number is kept, not cut at a fixed buffer size.
            EXPECT_EQ(goods.quantity.GetLength(), 304) << c.json;
            EXPECT_EQ(goods.quantity.Right(3), CCA_String(".00"));
        }
    }
}

// FromString does not clear arrays: a second read of the two-line sample gives 2 + 2 = 4 goods
// lines. The first line keeps its own two extension entries. To replace the contents, the caller
// must empty the arrays first.
TEST(Invoice, ReadingTwiceAppendsGoods) {
    G_InvoiceInfoData invoice;
    invoice.FromString(kInvoiceJson);
    invoice.FromString(kInvoiceJson);
    EXPECT_EQ(invoice.goodsInfos.GetSize(), 4);
    EXPECT_EQ(invoice.goodsInfos[0].extenionDatas.GetSize(), 2);
    G_GoodsInfosData goods;
    const char* line = R"({"ExtenionDatas":[{"Name":"a"}]})";
    goods.FromString(line);
    goods.FromString(line);
    // The same appending holds inside a single goods record: one entry per read, 1 + 1 = 2.
    EXPECT_EQ(goods.extenionDatas.GetSize(), 2);
}

// On an empty object, plain text and number fields go back to empty and zero. Embedded records and
// arrays stay as they were.
TEST(Invoice, ReaderDefaultsFromEmptyObject) {
    G_InvoiceInfoData invoice;
    invoice.FromString(kInvoiceJson);
    invoice.FromString("{}");
    EXPECT_EQ(invoice.invoiceCode, CCA_String(""));
    EXPECT_EQ(invoice.nameSpace, CCA_String(""));
    EXPECT_EQ(invoice.taxTotalAmount, 0);
    // Embedded records receive a null member and keep their values; arrays keep their entries.
    EXPECT_EQ(invoice.seller.name, CCA_String("卖方"));
    EXPECT_EQ(invoice.extention.name, CCA_String("ix"));
    EXPECT_EQ(invoice.goodsInfos.GetSize(), 2);

    // The same rule holds one level down. The seller's own text fields are reset, while its
    // embedded extension keeps its value.
    G_SellerInfoData seller;
    seller.name = "x";
    seller.extention.name = "keep";
    seller.FromString("{}");
    EXPECT_EQ(seller.name, CCA_String(""));
    EXPECT_EQ(seller.extention.name, CCA_String("keep"));
}

// A hand-written document with a byte-order mark and prefixed names, as real invoices carry them.
const char kInvoiceXml[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<eInvoice xmlns:fp=\"http://www.edrm.org.cn/schema/e-invoice/2019\">\n"
    "  <fp:InvoiceCode>050001700111</fp:InvoiceCode>\n"
    "  <fp:InvoiceNo>12235358</fp:InvoiceNo>\n"
    "  <fp:IssueDate>2020年08月05日</fp:IssueDate>\n"
    "  <fp:TaxControlCode>00/2-7&lt;054&gt;+</fp:TaxControlCode>\n"
    "  <fp:Buyer><fp:BuyerName>个人</fp:BuyerName><fp:BuyerTaxID></fp:BuyerTaxID></fp:Buyer>\n"
    "  <fp:Seller><fp:SellerName>财天下</fp:SellerName><fp:SellerTaxID>915001</fp:SellerTaxID>\n"
    "    <fp:Extention><fp:Name>n</fp:Name><fp:ValueType>v</fp:ValueType></fp:Extention></fp:Seller>\n"
    "  <fp:TaxInclusiveTotalAmount>10600.00</fp:TaxInclusiveTotalAmount>\n"
    "  <fp:TaxExclusiveTotalAmount> 10000.5abc</fp:TaxExclusiveTotalAmount>\n"
    "  <fp:TaxTotalAmount>not a number</fp:TaxTotalAmount>\n"
    "  <fp:InvoiceSIA2>ETC 通行费</fp:InvoiceSIA2>\n"
    "  <fp:GoodsInfos>\n"
    "    <fp:GoodsInfo><fp:Item>*餐饮服务*餐费</fp:Item><fp:Quantity>2</fp:Quantity>\n"
    "      <fp:Amount>100.00</fp:Amount><fp:TaxScheme>6%</fp:TaxScheme><fp:TaxAmount>6.00</fp:TaxAmount>\n"
    "    </fp:GoodsInfo>\n"
    "    <Line><Item>renamed</Item><Amount>1e2</Amount></Line>\n"
    "  </fp:GoodsInfos>\n"
    "  <fp:Signature>MIHY</fp:Signature>\n"
    "</eInvoice>\n";

TEST(Invoice, HandWrittenXmlReadsAndWritesBack) {
    G_InvoiceInfoData invoice;
    invoice.note = "replaced by the missing element";
    // The byte-order mark and the "fp:" prefix are both accepted, and prefixed elements fill the
    // same fields as unprefixed ones.
    ASSERT_TRUE(invoice.FromXmlString(kInvoiceXml));
    EXPECT_EQ(invoice.invoiceCode, CCA_String("050001700111"));
    EXPECT_EQ(invoice.issueDate, CCA_String("2020年08月05日"));
    // The entity references in the text are decoded to '<' and '>'.
    EXPECT_EQ(invoice.taxControlCode, CCA_String("00/2-7<054>+"));
    EXPECT_EQ(invoice.note, CCA_String(""));
    EXPECT_EQ(invoice.buyer.name, CCA_String("个人"));
    EXPECT_EQ(invoice.buyer.taxID, CCA_String(""));
    EXPECT_EQ(invoice.seller.extention.valueType, CCA_String("v"));
    EXPECT_EQ(invoice.taxInclusiveTotalAmount, 10600.0);
    EXPECT_EQ(invoice.taxExclusiveTotalAmount, 10000.5);  // atof: leading space skipped, tail ignored
    // atof on text with no leading number gives 0.
    EXPECT_EQ(invoice.taxTotalAmount, 0.0);
    EXPECT_EQ(invoice.signature, CCA_String("MIHY"));
    ASSERT_EQ(invoice.goodsInfos.GetSize(), 2);  // children of GoodsInfos count whatever their name
    EXPECT_EQ(invoice.goodsInfos[0].quantity, CCA_String("2"));
    EXPECT_EQ(invoice.goodsInfos[0].amount, 100.0);
    EXPECT_EQ(invoice.goodsInfos[0].taxScheme, CCA_String("6%"));
    EXPECT_EQ(invoice.goodsInfos[1].item, CCA_String("renamed"));
    // The unprefixed "Line" element is read as a goods line, and atof reads "1e2" as 100.
    EXPECT_EQ(invoice.goodsInfos[1].amount, 100.0);

    CCA_String xml = invoice.ToXmlString();
    // The writer puts out a bare root with no namespace attribute and no prefixes. Amounts are
    // written with six decimals, and goods lines are named GoodsInfo.
    EXPECT_NE(xml.Find("<eInvoice>"), -1);
    EXPECT_NE(xml.Find("<TaxInclusiveTotalAmount>10600.000000</TaxInclusiveTotalAmount>"), -1);
    EXPECT_NE(xml.Find("<GoodsInfo><Item>*餐饮服务*餐费</Item>"), -1);
    G_InvoiceInfoData back;
    ASSERT_TRUE(back.FromXmlString(xml));
    // A second read of the written XML equals the first read. For example, 10000.5 survives its
    // six-decimal text "10000.500000".
    ExpectSameInvoice(invoice, back);

    // The toll invoice's goods write their quantity as text in JSON.
    EXPECT_TRUE(invoice.ToJson()->GetMember("GoodsInfos")->At(0)->GetMember("Quantity")->IsString());
}

// Returns the names of the node's direct children, in document order.
std::vector<std::string> ChildNames(ICA_XMLNode* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->CountChildren(); ++i) names.push_back(node->GetChild(i)->GetName().str());
    return names;
}

TEST(Invoice, XmlElementOrder) {
    G_InvoiceInfoData invoice;
    invoice.FromString(kInvoiceJson);
    // The test takes ownership of the returned root, so unique_ptr deletes it.
    std::unique_ptr<ICA_XMLNode> root(invoice.ToXml(nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), CCA_String("eInvoice"));
    EXPECT_EQ(root->GetAttributeCount(), 0);
    // The XML children follow the JSON key order, with "_version" and "_namespace" used as element
    // names.
    std::vector<std::string> expected = kInvoiceKeys;
    EXPECT_EQ(ChildNames(root.get()), expected);
    ICA_XMLNode* seller = root->GetChildByName("Seller");
    EXPECT_EQ(ChildNames(seller), (std::vector<std::string>{"SellerTaxID", "SellerName", "SellerAddrTel",
                                                            "SellerFinancialAccount", "Extention"}));
    EXPECT_EQ(ChildNames(seller->GetChildByName("Extention")),
              (std::vector<std::string>{"Name", "ValueType"}));
    ICA_XMLNode* goods = root->GetChildByName("GoodsInfos");
    EXPECT_EQ(ChildNames(goods), (std::vector<std::string>{"GoodsInfo", "GoodsInfo"}));
    // The goods element has no ExtenionDatas child, which is why that list is lost through XML.
    EXPECT_EQ(ChildNames(goods->GetChild(0)),
              (std::vector<std::string>{"Item", "Specification", "MeasurementDimension", "Quantity", "Price",
                                        "Amount", "TaxScheme", "TaxAmount", "Extention"}));
    // Quantity goes out as its stored text. Amount, a double, gets six decimals: 11.06 becomes
    // "11.060000".
    EXPECT_EQ(goods->GetChild(0)->GetChildByName("Quantity")->GetContent(), CCA_String("2.00"));
    EXPECT_EQ(goods->GetChild(0)->GetChildByName("Amount")->GetContent(), CCA_String("11.060000"));
}

// Amounts are written with six fractional digits. 1.0000004 is written as "1.000000" and reads
// back as 1.0, so any precision below 1e-6 is lost. 0.1 reads back equal because "0.100000" parses
// to the same nearest double.
TEST(Invoice, AmountsAsFixedSixDigitText) {
    struct Case {
        double value;
        const char* text;
        double readBack;
    } cases[] = {
        {12.5, "12.500000", 12.5},
        {0, "0.000000", 0},
        {-3.25, "-3.250000", -3.25},
        {1.0000004, "1.000000", 1.0},
        {1e15, "1000000000000000.000000", 1e15},
        {0.1, "0.100000", 0.1},
    };
    for (const Case& c : cases) {
        G_InvoiceInfoData invoice;
        invoice.taxInclusiveTotalAmount = c.value;
        std::unique_ptr<ICA_XMLNode> root(invoice.ToXml(nullptr));
        EXPECT_EQ(root->GetChildByName("TaxInclusiveTotalAmount")->GetContent(), CCA_String(c.text));
        G_InvoiceInfoData back;
        // Reads from the node directly, skipping the text parser.
        back.FromXml(root.get());
        EXPECT_EQ(back.taxInclusiveTotalAmount, c.readBack) << c.text;
    }
}

TEST(Invoice, AmountsIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that setlocale
    // returned.
    std::string saved = previous ? previous : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    // A skip here needs no restore, since every setlocale attempt failed and left the locale as it
    // was.
    if (!chosen) GTEST_SKIP() << "no decimal-comma locale installed";
    G_InvoiceInfoData invoice;
    invoice.taxTotalAmount = 12.5;
    CCA_String xml = invoice.ToXmlString();
    G_InvoiceInfoData back;
    bool read = back.FromXmlString(xml);
    // The locale is restored before any expectation runs, so the rest of the test process always
    // runs under the saved locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The written text still uses '.' under a decimal-comma locale, and the reader parses it back
    // exactly.
    EXPECT_NE(xml.Find("12.500000"), -1) << chosen;
    EXPECT_TRUE(read);
    EXPECT_EQ(back.taxTotalAmount, 12.5);
}

TEST(Invoice, XmlLosesOnlyTheGoodsExtensionData) {
    G_InvoiceInfoData invoice;
    invoice.FromString(kInvoiceJson);
    ASSERT_EQ(invoice.goodsInfos[0].extenionDatas.GetSize(), 2);
    G_InvoiceInfoData back;
    ASSERT_TRUE(back.FromXmlString(invoice.ToXmlString()));
    // The goods extension data is the only part dropped; everything else compares equal.
    EXPECT_EQ(back.goodsInfos[0].extenionDatas.GetSize(), 0);
    ExpectSameInvoice(invoice, back, /*withExtenionDatas=*/false);
}

// A null node leaves the record untouched. Null, unclosed, non-XML and empty text make
// FromXmlString return false without changing any field.
TEST(Invoice, NullXmlAndNonInvoiceRoots) {
    G_InvoiceInfoData invoice;
    invoice.invoiceCode = "kept";
    invoice.FromXml(nullptr);
    EXPECT_EQ(invoice.invoiceCode, CCA_String("kept"));
    EXPECT_FALSE(invoice.FromXmlString(nullptr));
    EXPECT_FALSE(invoice.FromXmlString("<eInvoice><InvoiceCode>x</InvoiceCode>"));
    EXPECT_FALSE(invoice.FromXmlString("not xml at all"));
    EXPECT_FALSE(invoice.FromXmlString(""));
    EXPECT_EQ(invoice.invoiceCode, CCA_String("kept"));
    // The root's own name is not checked; a length limits the text.
    std::string text = "<Other><InvoiceCode>y</InvoiceCode></Other>trailing garbage";
    // The length stops parsing before the trailing text. The root named "Other" is still read as
    // an invoice.
    EXPECT_TRUE(invoice.FromXmlString(text.c_str(), text.find("trailing")));
    EXPECT_EQ(invoice.invoiceCode, CCA_String("y"));

    // Each embedded record type also ignores a null node and keeps its values.
    G_GoodsInfosData goods;
    goods.item = "kept";
    goods.FromXml(nullptr);
    EXPECT_EQ(goods.item, CCA_String("kept"));
    G_SellerInfoData seller;
    seller.name = "kept";
    seller.FromXml(nullptr);
    EXPECT_EQ(seller.name, CCA_String("kept"));
    G_ExtentionInfoData extention;
    extention.name = "kept";
    extention.FromXml(nullptr);
    EXPECT_EQ(extention.name, CCA_String("kept"));
}

// Changing nested members of the copy, two levels down, leaves the source as it was.
TEST(Invoice, CopiesAndMovesAreDeep) {
    G_InvoiceInfoData source;
    source.FromString(kInvoiceJson);
    G_InvoiceInfoData copy(source);
    copy.goodsInfos[0].extenionDatas[0].name = "changed";
    copy.seller.extention.name = "changed";
    EXPECT_EQ(source.goodsInfos[0].extenionDatas[0].name, CCA_String("e1"));
    EXPECT_EQ(source.seller.extention.name, CCA_String("sx"));

    G_InvoiceInfoData moved(std::move(source));
    ExpectSameInvoice(moved, source);  // a move copies: the source keeps its values
    G_InvoiceInfoData assigned;
    assigned = std::move(moved);
    // Move assignment copies too, so both sides compare equal afterwards.
    ExpectSameInvoice(assigned, moved);
    G_GoodsInfosData goods(std::move(assigned.goodsInfos[0]));
    // Move-constructing a goods line also leaves the source's item as it was.
    EXPECT_EQ(goods.item, assigned.goodsInfos[0].item);
}

// Returns the entry's bytes. The vector is empty when the file cannot be opened or is not a zip.
// The caller treats empty as failure.
std::vector<uint8_t> ReadSampleEntry(const std::string& path, const char* entry) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateFileStreamReader(path.c_str()));
    if (!reader) return bytes;
    std::unique_ptr<ICA_ZipParser> zip(CCA_ZipFactory::CreateZipParser());
    if (zip->Open(reader.get()) != CA_ZIP_OK) return bytes;
    zip->ReadEntry(entry, 16u << 20, bytes);
    zip->Close();
    return bytes;
}

TEST(Invoice, RealInvoiceSurvivesWriteAndReadBack) {
    std::string path = std::string(ZOD_SAMPLES_DIR) + "/ofd/999.ofd";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    std::vector<uint8_t> bytes = ReadSampleEntry(path, "Doc_0/Attachs/original_invoice.xml");
    ASSERT_FALSE(bytes.empty());
    std::string text(bytes.begin(), bytes.end());
    // Checking the mark ensures this sample also exercises the byte-order-mark path.
    ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0) << "the sample starts with a byte-order mark";

    G_InvoiceInfoData invoice;
    // The length is passed explicitly, because std::string::data gives the bytes of the text.
    ASSERT_TRUE(invoice.FromXmlString(text.data(), text.size()));
    EXPECT_EQ(invoice.invoiceCode, CCA_String("050001700111"));
    EXPECT_EQ(invoice.invoiceNo, CCA_String("12235358"));
    EXPECT_EQ(invoice.typeCode, CCA_String("0"));
    EXPECT_EQ(invoice.issueDate, CCA_String("2020年08月05日"));
    EXPECT_EQ(invoice.invoiceCheckCode, CCA_String("16630282980991510014"));
    EXPECT_EQ(invoice.machineNo, CCA_String("016000019234"));
    EXPECT_EQ(invoice.taxControlCode.Left(8), CCA_String("00/2-7<0"));
    EXPECT_EQ(invoice.buyer.name, CCA_String("个人"));
    EXPECT_EQ(invoice.seller.name, CCA_String("财天下科技有限公司"));
    EXPECT_EQ(invoice.seller.taxID, CCA_String("91500102563638729E"));
    EXPECT_EQ(invoice.seller.financialAccount, CCA_String("建设银行625555888900998711"));
    EXPECT_EQ(invoice.taxInclusiveTotalAmount, 10600.0);
    EXPECT_EQ(invoice.taxExclusiveTotalAmount, 10000.0);
    EXPECT_EQ(invoice.taxTotalAmount, 600.0);
    EXPECT_EQ(invoice.invoiceClerk, CCA_String("任盈盈"));
    EXPECT_EQ(invoice.payee, CCA_String("张一诺"));
    EXPECT_EQ(invoice.checker, CCA_String("张嘉诺"));
    EXPECT_EQ(invoice.graphCode.Left(3), CCA_String("01,"));
    EXPECT_EQ(invoice.signature.Left(4), CCA_String("MIHY"));

    // One goods line per <fp:GoodsInfo> in the document.
    int lines = 0;
    // Counts occurrences of the prefixed opening tag. Restarting the search one character past
    // each match finds the next one without counting any twice.
    for (size_t at = text.find("<fp:GoodsInfo>"); at != std::string::npos;
         at = text.find("<fp:GoodsInfo>", at + 1))
        ++lines;
    ASSERT_GT(lines, 0);
    ASSERT_EQ(invoice.goodsInfos.GetSize(), lines);
    double amounts = 0;
    for (const G_GoodsInfosData& goods : invoice.goodsInfos) {
        EXPECT_EQ(goods.item, CCA_String("*餐饮服务*餐费"));
        EXPECT_EQ(goods.taxScheme, CCA_String("6%"));
        EXPECT_EQ(goods.taxAmount, 6.0);
        amounts += goods.amount;
    }
    // The goods amounts must add up to the tax-exclusive total exactly.
    EXPECT_EQ(amounts, invoice.taxExclusiveTotalAmount);

    G_InvoiceInfoData viaXml;
    ASSERT_TRUE(viaXml.FromXmlString(invoice.ToXmlString()));
    ExpectSameInvoice(invoice, viaXml);

    // Its quantities are empty text, which JSON carries as the number 0 and reads back as "0.00"; every
    // other value survives the JSON form too.
    G_InvoiceInfoData viaJson;
    viaJson.FromString(invoice.ToString());
    for (G_GoodsInfosData& goods : viaJson.goodsInfos) {
        EXPECT_EQ(goods.quantity, CCA_String("0.00"));
        // The empty text is restored so that all other fields must match exactly.
        goods.quantity = "";
    }
    ExpectSameInvoice(invoice, viaJson);
}

}  // namespace
