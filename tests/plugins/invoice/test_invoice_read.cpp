// Reading invoices: every invoice among the shared samples from the source it carries, the same
// invoices from their printed text alone, an invoice made here, tampered and malformed data, and
// documents that are not invoices.
#include <filesystem>
#include <fstream>

#include "attachment_reader.h"
#include "invoice_test_util.h"
#include "money.h"
#include "text_util.h"

using namespace invtest;

namespace {

// Expected values, written from reading each sample (where each was seen is noted per row).
struct SampleInvoice {
    const char* file;
    const char* source;
    const char* code;
    const char* number;
    const char* date;
    const char* sellerTaxID;
    const char* buyerTaxID;
    int64_t exclusive, tax, inclusive;  // cents
    int goods;
    int32_t check;
};

const SampleInvoice kSamples[] = {
    // Doc_0/Attachs/original_invoice.xml (eInvoice with "fp:" children): code, number, date, seller
    // tax ID, totals and 100 goods lines of 100.00 / 6.00; the buyer is a person without tax ID. The
    // seller's tax ID fails its check character (a demonstration file).
    {"999.ofd", "attachment", "050001700111", "12235358", "2020年08月05日", "91500102563638729E", "", 1000000,
     60000, 1060000, 100, NQ_INVOICE_CHECK_TAX_ID},
    // Doc_0/Tags/CustomTag.xml marks objects 6922.. of page 61 (Doc_0/Pages/Page_0/Content.xml): the
    // number, date, both tax IDs, "¥" + "4197.17", "¥" + "251.83", "¥" + "4449.00", one goods line
    // whose item spans two objects.
    {"20240531141733.ofd", "tags", "", "24112000000048542163", "2024年05月28日", "91110108690017781B",
     "91460300MAA92DJN95", 419717, 25183, 444900, 1, 0},
    // Doc_0/Attachs/inv_ord_issuer_*.xml (XBRL, inv: facts): CodeOfInvoice, NumberOfInvoice,
    // DateOfIssue, both credit codes, TotalAmountExcludingTax, TotalTaxAmount,
    // TaxIncludedAmountInFigures, one goods tuple.
    {"SignScaleError.ofd", "attachment", "033002200211", "99934328", "2022-09-01", "91330106MA7GAL1299",
     "913202133140424571", 991, 129, 1120, 1, 0},
    // Doc_0/Attachs/rai_issuer_*.xml (railway e-ticket XBRL, rai: facts):
    // ElectronicInvoiceRailwayETicketNumber, DateOfIssue, UnifiedSocialCreditCodeOfPurchaser (a test
    // code whose check character fails), TotalAmountExcludingTax, TaxAmount, Fare; no goods, no seller.
    {"售票换开样例.ofd", "attachment", "", "22119130671000000049", "2022-03-17", "", "91110001110AE35858",
     16605, 1495, 18100, 0, NQ_INVOICE_CHECK_TAX_ID},
};

void PrintTo(const SampleInvoice& s, std::ostream* os) { *os << s.file; }

class SampleRead : public InvoiceHost, public ::testing::WithParamInterface<SampleInvoice> {};

TEST_P(SampleRead, ReadsTheFieldsFromItsSource) {
    const SampleInvoice& s = GetParam();
    SKIP_WITHOUT(s.file);
    ASSERT_NE(Open(SamplePath(s.file)), nullptr);
    EXPECT_TRUE(inv->IsInvoice(ctx));
    G_InvoiceInfoData d;
    ASSERT_TRUE(inv->GetInvoiceData(ctx, d)) << ctx->GetErrorMessage();
    EXPECT_EQ(SourceOf(d), s.source);
    EXPECT_EQ(d.invoiceCode.str(), s.code);
    EXPECT_EQ(d.invoiceNo.str(), s.number);
    EXPECT_EQ(d.issueDate.str(), s.date);
    EXPECT_EQ(d.seller.taxID.str(), s.sellerTaxID);
    EXPECT_EQ(d.buyer.taxID.str(), s.buyerTaxID);
    EXPECT_FALSE(d.buyer.name.IsEmpty());
    EXPECT_EQ(invoice::ToCents(d.taxExclusiveTotalAmount), s.exclusive);
    EXPECT_EQ(invoice::ToCents(d.taxTotalAmount), s.tax);
    EXPECT_EQ(invoice::ToCents(d.taxInclusiveTotalAmount), s.inclusive);
    EXPECT_EQ(d.goodsInfos.GetSize(), s.goods);
    // The sources of the samples agree with their pages: no mismatch warning.
    const char* warning = ctx->GetNextWarning();
    EXPECT_EQ(warning, nullptr) << warning;
    EXPECT_EQ(inv->CheckInvoice(ctx, d), s.check);
    // There is one invoice per sample.
    G_InvoiceInfoData second;
    EXPECT_FALSE(inv->GetInvoiceData(ctx, second, 1));
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleRead, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return "Sample" + std::to_string(info.index); });

TEST_F(InvoiceHost, DocumentsThatAreNotInvoicesAreSaidSo) {
    // A bank statement with an XBRL attachment, a supervision seal alone, a plain document.
    for (const char* file :
         {"bkrs_issuer_20220309_C1030311000455.ofd", "发票监制章-厂商.ofd", "helloworld.ofd"}) {
        if (!HaveSample(file)) continue;
        ASSERT_NE(Open(SamplePath(file)), nullptr);
        EXPECT_FALSE(inv->IsInvoice(ctx)) << file;
        G_InvoiceInfoData d;
        EXPECT_FALSE(inv->GetInvoiceData(ctx, d)) << file;
        EXPECT_STREQ(ctx->GetErrorMessage(), "The document is not an invoice");
        EXPECT_TRUE(d.invoiceNo.IsEmpty());
    }
}

TEST_F(InvoiceHost, WithoutADocumentTheCallsAreRefused) {
    G_InvoiceInfoData d;
    EXPECT_FALSE(inv->IsInvoice(ctx));
    EXPECT_STREQ(ctx->GetErrorMessage(), "Document not open");
    EXPECT_FALSE(inv->GetInvoiceData(ctx, d));
}

// The printed text of the two sample layouts (the older VAT layout with a template, the fully
// digital one) read after their attachment and tags are taken away.
TEST_F(InvoiceHost, SampleLayoutsAreReadFromTheirTextAlone) {
    const std::string emptyTags =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\"/>";
    const std::string emptyAttachments =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\"/>";
    struct Case {
        const char* file;
        std::map<std::string, std::optional<std::string>> replace;
        SampleInvoice expected;
    } cases[] = {
        // Doc_0/Pages/Page_0/Content.xml objects 69..90 on the labels of Doc_0/Tpls/Tpl_0.
        {"999.ofd",
         {{"Doc_0/Tags/CustomTags.xml", emptyTags},
          {"Doc_0/Attachs/Attachments.xml", emptyAttachments},
          {"Doc_0/Attachs/original_invoice.xml", std::nullopt}},
         {"", "text", "050001700111", "12235358", "2020年08月05日", "91500102563638729E", "", 1000000, 60000,
          1060000, 1, 0}},
        // The same objects the tags mark, found by their printed labels.
        {"20240531141733.ofd",
         {{"Doc_0/Tags/CustomTags.xml", emptyTags}},
         {"", "text", "", "24112000000048542163", "2024年05月28日", "91110108690017781B",
          "91460300MAA92DJN95", 419717, 25183, 444900, 1, 0}},
    };
    std::string dir = TempDir();
    for (const Case& c : cases) {
        if (!HaveSample(c.file)) continue;
        SCOPED_TRACE(c.file);
        std::string copy = dir + "/text_only.ofd";
        ZipCopy(SamplePath(c.file), copy, c.replace);
        ASSERT_NE(Open(copy), nullptr);
        EXPECT_TRUE(inv->IsInvoice(ctx));
        G_InvoiceInfoData d;
        ASSERT_TRUE(inv->GetInvoiceData(ctx, d)) << ctx->GetErrorMessage();
        const SampleInvoice& s = c.expected;
        EXPECT_EQ(SourceOf(d), "text");
        EXPECT_EQ(d.invoiceCode.str(), s.code);
        EXPECT_EQ(d.invoiceNo.str(), s.number);
        EXPECT_EQ(d.issueDate.str(), s.date);
        EXPECT_EQ(d.seller.taxID.str(), s.sellerTaxID);
        EXPECT_EQ(d.buyer.taxID.str(), s.buyerTaxID);
        EXPECT_FALSE(d.seller.name.IsEmpty());
        EXPECT_FALSE(d.buyer.name.IsEmpty());
        EXPECT_EQ(invoice::ToCents(d.taxExclusiveTotalAmount), s.exclusive);
        EXPECT_EQ(invoice::ToCents(d.taxTotalAmount), s.tax);
        EXPECT_EQ(invoice::ToCents(d.taxInclusiveTotalAmount), s.inclusive);
        ASSERT_EQ(d.goodsInfos.GetSize(), s.goods);
        EXPECT_EQ(invoice::ToCents(d.goodsInfos[0].amount), s.exclusive);
        EXPECT_EQ(invoice::ToCents(d.goodsInfos[0].taxAmount), s.tax);
        // The amount in words printed on the page agrees, so only the demo tax ID can be flagged.
        EXPECT_EQ(inv->CheckInvoice(ctx, d) & ~NQ_INVOICE_CHECK_TAX_ID, 0);
    }
}

class MadeInvoice : public InvoiceHost, public ::testing::WithParamInterface<bool> {};

// Printed as whole lines, and with every character its own text object.
TEST_P(MadeInvoice, IsReadFromItsText) {
    std::string path = TempDir() + "/plain.ofd";
    ASSERT_NE(
        MakeTextDocument(path, GetParam() ? SplitIntoCharacters(PlainInvoiceLines()) : PlainInvoiceLines()),
        nullptr);
    EXPECT_TRUE(inv->IsInvoice(ctx));
    G_InvoiceInfoData d;
    ASSERT_TRUE(inv->GetInvoiceData(ctx, d)) << ctx->GetErrorMessage();
    EXPECT_EQ(SourceOf(d), "text");
    EXPECT_EQ(d.invoiceNo.str(), "24112000000012345678");  // label printed one character per object
    EXPECT_EQ(d.issueDate.str(), "2024年03月15日");
    EXPECT_EQ(d.invoiceTitle.str(), "电子发票（普通发票）");
    EXPECT_EQ(d.buyer.name.str(), "测试采购单位");
    EXPECT_EQ(d.buyer.taxID.str(), "91110108690017781B");
    EXPECT_EQ(d.seller.name.str(), "测试销售单位");
    EXPECT_EQ(d.seller.taxID.str(), "91460300MAA92DJN95");
    EXPECT_EQ(d.invoiceClerk.str(), "测试员");
    EXPECT_EQ(invoice::ToCents(d.taxExclusiveTotalAmount), 10000);
    EXPECT_EQ(invoice::ToCents(d.taxTotalAmount), 600);
    EXPECT_EQ(invoice::ToCents(d.taxInclusiveTotalAmount), 10600);
    ASSERT_EQ(d.goodsInfos.GetSize(), 1);
    EXPECT_EQ(d.goodsInfos[0].item.str(), "*测试服务*服务费");
    EXPECT_EQ(d.goodsInfos[0].quantity.str(), "2");
    EXPECT_EQ(d.goodsInfos[0].price.str(), "50");
    EXPECT_EQ(d.goodsInfos[0].taxScheme.str(), "6%");
    // Fields the page does not show stay empty.
    EXPECT_TRUE(d.invoiceCode.IsEmpty());
    EXPECT_TRUE(d.payee.IsEmpty());
    EXPECT_EQ(inv->CheckInvoice(ctx, d), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MadeInvoice, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SingleCharacters" : "WholeLines"; });

TEST_F(InvoiceHost, ATamperedAttachmentIsFlagged) {
    SKIP_WITHOUT("999.ofd");
    std::string xml = ZipEntry(SamplePath("999.ofd"), "Doc_0/Attachs/original_invoice.xml");
    const std::string from = "<fp:TaxInclusiveTotalAmount>10600.00<",
                      to = "<fp:TaxInclusiveTotalAmount>16000.00<";
    size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, from.size(), to);
    std::string copy = TempDir() + "/tampered.ofd";
    ZipCopy(SamplePath("999.ofd"), copy, {{"Doc_0/Attachs/original_invoice.xml", xml}});
    ASSERT_NE(Open(copy), nullptr);
    G_InvoiceInfoData d;
    ASSERT_TRUE(inv->GetInvoiceData(ctx, d));
    EXPECT_EQ(invoice::ToCents(d.taxInclusiveTotalAmount), 1600000);  // the attachment is what was read
    const char* warning = ctx->GetNextWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(warning, "Field(TaxInclusiveTotalAmount) differs from the page: 16000.00 / 10600.00");
    int32_t flags = inv->CheckInvoice(ctx, d);
    EXPECT_TRUE(flags & NQ_INVOICE_CHECK_PAGE);
    EXPECT_TRUE(flags & NQ_INVOICE_CHECK_TOTAL);
    EXPECT_TRUE(flags & NQ_INVOICE_CHECK_WORDS);  // "壹万零陆佰圆整" on the page is 10600.00
}

// Attachment layouts and bad data, each a small eInvoice attached to the invoice made here.
TEST_F(InvoiceHost, AttachedDataLayoutsAndBadValues) {
    struct Case {
        const char* name;
        std::string xml;
        bool read;
        const char* source;
        const char* number;
        int64_t inclusive;
        int goods;
    };
    std::string bigGoods;
    for (int i = 0; i < 20000; ++i) bigGoods += "<GoodsInfo><Item>x</Item><Amount>0.01</Amount></GoodsInfo>";
    const Case cases[] = {
        {"plain root",
         "<eInvoice><InvoiceNo>12345678</InvoiceNo><TaxInclusiveTotalAmount>1,234.50</"
         "TaxInclusiveTotalAmount></eInvoice>",
         true, "attachment", "12345678", 123450, 0},
        {"namespaced root",
         "<a:eInvoice "
         "xmlns:a=\"urn:x\"><a:InvoiceNo>12345678</a:InvoiceNo><a:TaxInclusiveTotalAmount>¥1234.5</"
         "a:TaxInclusiveTotalAmount></a:eInvoice>",
         true, "attachment", "12345678", 123450, 0},
        {"full-width digits",
         "<eInvoice><InvoiceNo>12345678</InvoiceNo><TaxInclusiveTotalAmount>１２３４．５０</"
         "TaxInclusiveTotalAmount></eInvoice>",
         true, "attachment", "12345678", 123450, 0},
        {"missing fields", "<eInvoice><InvoiceNo>12345678</InvoiceNo></eInvoice>", true, "attachment",
         "12345678", 0, 0},
        {"huge goods list",
         "<eInvoice><InvoiceNo>12345678</InvoiceNo><GoodsInfos>" + bigGoods + "</GoodsInfos></eInvoice>",
         true, "attachment", "12345678", 0, 20000},
        // Malformed XML: the page is read instead.
        {"malformed", "<eInvoice><InvoiceNo>1234", true, "text", "24112000000012345678", 10600, 1},
    };
    std::string dir = TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/attached.ofd";
        ASSERT_NE(MakeTextDocument(path, PlainInvoiceLines()), nullptr);
        IG_Document* doc = ctx->GetDocument();
        ASSERT_NE(doc->AddAttachment("invoice.xml", "xml", reinterpret_cast<const uint8_t*>(c.xml.data()),
                                     static_cast<uint32_t>(c.xml.size())),
                  0u);
        ASSERT_NE(SaveAndReopen(dir + "/attached_saved.ofd"), nullptr);
        G_InvoiceInfoData d;
        ASSERT_EQ(inv->GetInvoiceData(ctx, d), c.read) << ctx->GetErrorMessage();
        EXPECT_EQ(SourceOf(d), c.source);
        EXPECT_EQ(d.invoiceNo.str(), c.number);
        EXPECT_EQ(invoice::ToCents(d.taxInclusiveTotalAmount), c.inclusive);
        EXPECT_EQ(d.goodsInfos.GetSize(), c.goods);
        EXPECT_TRUE(d.buyer.name.IsEmpty() || std::string(c.source) == "text");  // never invented
    }
}

TEST_F(InvoiceHost, TheIndexFormReadsTheNthAttachedInvoice) {
    std::string dir = TempDir();
    ASSERT_NE(MakeTextDocument(dir + "/two.ofd", PlainInvoiceLines()), nullptr);
    IG_Document* doc = ctx->GetDocument();
    for (const char* number : {"11111111", "22222222"}) {
        std::string xml = std::string("<eInvoice><InvoiceNo>") + number + "</InvoiceNo></eInvoice>";
        ASSERT_NE(doc->AddAttachment((std::string(number) + ".xml").c_str(), "xml",
                                     reinterpret_cast<const uint8_t*>(xml.data()),
                                     static_cast<uint32_t>(xml.size())),
                  0u);
    }
    ASSERT_NE(SaveAndReopen(dir + "/two_saved.ofd"), nullptr);
    G_InvoiceInfoData first, second, third;
    ASSERT_TRUE(inv->GetInvoiceData(ctx, first, 0));
    ASSERT_TRUE(inv->GetInvoiceData(ctx, second, 1));
    EXPECT_EQ(first.invoiceNo.str(), "11111111");
    EXPECT_EQ(second.invoiceNo.str(), "22222222");
    EXPECT_FALSE(inv->GetInvoiceData(ctx, third, 2));
    EXPECT_FALSE(inv->GetInvoiceData(ctx, third, -1));
}

// Every cut-short prefix of a real attachment either parses or fails with a message; none crashes or
// reads an invoice number that is not in the file.
TEST(InvoiceAttachment, TruncatedDataFailsCleanly) {
    SKIP_WITHOUT("SignScaleError.ofd");
    std::string xml = ZipEntry(SamplePath("SignScaleError.ofd"),
                               "Doc_0/Attachs/inv_ord_issuer_20220901_03300220021199934328.xml");
    ASSERT_FALSE(xml.empty());
    for (size_t n = 0; n < xml.size(); n += 7) {
        invoice::ReadInvoice out;
        std::string error;
        if (invoice::ReadAttachmentXml(xml.substr(0, n), out, &error)) {
            EXPECT_TRUE(out.data.invoiceNo.IsEmpty() || out.data.invoiceNo.str() == "99934328");
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    invoice::ReadInvoice whole;
    ASSERT_TRUE(invoice::ReadAttachmentXml(xml, whole, nullptr));
    EXPECT_TRUE(whole.isInvoice);
    EXPECT_EQ(whole.words, "壹拾壹圆贰角");
}

}  // namespace

// The plugin's text helpers decode with the library's decoder: overlong forms and surrogates, which a
// hand-made decoder took for characters, are replacement characters byte by byte.
TEST(InvoiceText, IllFormedBytesBecomeReplacementCharacters) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<char32_t> cps;
    };
    const Row rows[] = {
        {"well formed", "\xE6\xA0\xA1:", {0x6821, ':'}},
        {"overlong colon", "\xC0\xBA", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"cut short at the end", "a\xE6\xA0", {'a', 0xFFFD, 0xFFFD}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(invoice::Decode(r.text), r.cps);
    }
    // A trimmed label keeps its well-formed text.
    EXPECT_EQ(invoice::Trim("\xE3\x80\x80 \xE6\xA0\xA1 "), "\xE6\xA0\xA1");
}
