// Checking invoice data: amounts as printed and stored, the uppercase amount, tax-ID check characters,
// and the flags CheckInvoice gives for crafted records.
#include "invoice_check.h"
#include "invoice_test_util.h"
#include "money.h"

using namespace invtest;
using namespace invoice;

namespace {

TEST(InvoiceMoney, AmountTextsBecomeCents) {
    struct Row {
        const char* text;
        std::optional<int64_t> cents;
    } rows[] = {
        {"1234.50", 123450},
        {"1,234.50", 123450},
        {"¥1234.5", 123450},
        {"￥1234.5", 123450},
        {"１２３４．５０", 123450},
        {" 12 ", 1200},
        {"-0.05", -5},
        {"－6.00", -600},
        {"4197.16981", 419717},
        {"100元", 10000},
        {"CNY 3.2", 320},
        {"", std::nullopt},
        {"***", std::nullopt},
        {"免税", std::nullopt},
        {"1.2.3", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // Amounts are read as whole cents: grouping commas, either yuan sign, full-width digits and
    // minus, outer spaces and a 元 or CNY tag are taken; 4197.16981 rounds to 419717, and twenty
    // nines, beyond int64, give no value.
    for (const Row& r : rows) EXPECT_EQ(ParseMoney(r.text), r.cents) << r.text;
    // The sign and two decimals are kept: -5 cents prints as "-0.05".
    EXPECT_EQ(FormatCents(-5), "-0.05");
    EXPECT_EQ(FormatCents(123450), "1234.50");
}

TEST(InvoiceMoney, UppercaseWordsBecomeCents) {
    struct Row {
        const char* words;
        std::optional<int64_t> cents;
    } rows[] = {
        {"壹万零陆佰圆整", 1060000},
        {"肆仟肆佰肆拾玖圆整", 444900},
        {"壹拾壹圆贰角", 1120},
        {"壹佰捌拾壹元整", 18100},
        {"叁角伍分", 35},
        {"壹亿零伍万圆整", 10005000000},
        {"负壹佰圆整", -10000},
        {"拾圆正", 1000},
        {"壹佰零陆圆整", 10600},
        {"一百元", std::nullopt},
        {"", std::nullopt},
        {"壹圆壹圆", std::nullopt},
    };
    // Financial numerals: 壹万零陆佰圆整 is 10 600 yuan, so 1 060 000 cents, and 壹亿零伍万 is 100 050 000
    // yuan; a leading 拾 means ten and 正 ends like 整. Ordinary numerals, an empty text and a
    // repeated 圆 give no value.
    for (const Row& r : rows) EXPECT_EQ(ParseMoneyWords(r.words), r.cents) << r.words;
}

TEST(InvoiceCheckRules, TaxIdsDatesAndNumbers) {
    // Unified social credit codes printed on the samples (valid) and the same with one character
    // changed (invalid); legacy 15-character numbers whose organisation code is checked.
    for (const char* ok :
         {"91110108690017781B", "91460300MAA92DJN95", "913202133140424571", "110108690017781"})
        EXPECT_TRUE(TaxIdValid(ok)) << ok;
    for (const char* bad :
         {"91110108690017781C", "9111010869001778", "91110108690017781I", "110108690017782", "个人"})
        EXPECT_FALSE(TaxIdValid(bad)) << bad;
    // 2024-02-29 passes as 2024 is a leap year; 2023-02-29 and month 13 fail, as do other layouts
    // and trailing text.
    for (const char* ok : {"2024年05月28日", "2024-02-29", "2022/03/17", "20240528", "2024-05-28 14:30:00"})
        EXPECT_TRUE(DateValid(ok)) << ok;
    for (const char* bad : {"2023-02-29", "2024年13月01日", "28.05.2024", "yesterday", "2024-05-28x"})
        EXPECT_FALSE(DateValid(bad)) << bad;
}

// Goods 30.10 + 69.90 = 100.00 and their taxes 1.81 + 4.19 = 6.00 match the totals, and 100.00 +
// 6.00 = 106.00, so the unchanged record raises no flag.
G_InvoiceInfoData Consistent() {
    G_InvoiceInfoData d;
    d.invoiceNo = "24112000000012345678";
    d.invoiceCode = "033002200211";
    d.issueDate = "2024-03-15";
    d.seller.taxID = "91110108690017781B";
    d.buyer.taxID = "91460300MAA92DJN95";
    d.taxExclusiveTotalAmount = 100.00;
    d.taxTotalAmount = 6.00;
    d.taxInclusiveTotalAmount = 106.00;
    for (double amount : {30.10, 69.90}) {
        G_GoodsInfosData g;
        g.amount = amount;
        // The tax is chosen by comparing against the same literal the loop iterates over, so the
        // exact double comparison holds.
        g.taxAmount = amount == 30.10 ? 1.81 : 4.19;
        d.goodsInfos.Add(g);
    }
    return d;
}

// 0.1 + 0.2 style sums: amounts that a floating-point total would get wrong still add up in cents.
TEST(InvoiceCheckRules, SumsAreMadeInCents) {
    G_InvoiceInfoData d;
    d.taxExclusiveTotalAmount = 0.3;
    d.taxTotalAmount = 0;
    d.taxInclusiveTotalAmount = 0.3;
    // As doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3; as cents it is 10 + 20 = 30, so no
    // flag is expected.
    for (double a : {0.1, 0.2}) {
        G_GoodsInfosData g;
        g.amount = a;
        d.goodsInfos.Add(g);
    }
    EXPECT_EQ(CheckRecord(d, ""), 0);
}

TEST_F(InvoiceHost, CheckFlagsOfCraftedRecords) {
    // The document shows only the amount in words (for the words check); it is not itself an invoice,
    // so nothing is compared with a page.
    ASSERT_NE(MakeTextDocument(TempDir() + "/words.ofd",
                               {{"价税合计（大写）", 16, 98, 27, 3.3f}, {"壹佰零陆圆整", 60, 98, 30, 3.3f}}),
              nullptr);
    // Each row changes a fresh Consistent() record: 30.11 makes the goods sum 100.01, and 4.20 the
    // goods tax sum 6.01, each against an unchanged total.
    struct Row {
        const char* what;
        void (*change)(G_InvoiceInfoData&);
        int32_t flags;
    } rows[] = {
        {"consistent", [](G_InvoiceInfoData&) {}, 0},
        {"goods amount", [](G_InvoiceInfoData& d) { d.goodsInfos[0].amount = 30.11; },
         NQ_INVOICE_CHECK_GOODS_AMOUNT},
        {"goods tax", [](G_InvoiceInfoData& d) { d.goodsInfos[1].taxAmount = 4.20; },
         NQ_INVOICE_CHECK_GOODS_TAX},
        {"total",
         [](G_InvoiceInfoData& d) {
             // Tax total and one goods tax rise together (1.81 + 4.20 = 6.01), so only 100.00 +
             // 6.01 ≠ 106.00 is left to flag.
             d.taxTotalAmount = 6.01;
             d.goodsInfos[1].taxAmount = 4.20;
         },
         NQ_INVOICE_CHECK_TOTAL},
        {"words",
         [](G_InvoiceInfoData& d) {
             // Amounts stay consistent at 200 + 6 = 206 with goods 30.10 + 169.90, so only the
             // printed words, which still say 106, disagree.
             d.taxExclusiveTotalAmount = 200, d.taxInclusiveTotalAmount = 206;
             d.goodsInfos[1].amount = 169.90;
         },
         NQ_INVOICE_CHECK_WORDS},
        {"seller tax ID", [](G_InvoiceInfoData& d) { d.seller.taxID = "91110108690017781C"; },
         NQ_INVOICE_CHECK_TAX_ID},
        {"buyer tax ID", [](G_InvoiceInfoData& d) { d.buyer.taxID = "1234"; }, NQ_INVOICE_CHECK_TAX_ID},
        {"date", [](G_InvoiceInfoData& d) { d.issueDate = "2024-02-30"; }, NQ_INVOICE_CHECK_DATE},
        {"number", [](G_InvoiceInfoData& d) { d.invoiceNo = "12AB5678"; }, NQ_INVOICE_CHECK_NUMBER},
        {"code", [](G_InvoiceInfoData& d) { d.invoiceCode = "0330"; }, NQ_INVOICE_CHECK_NUMBER},
        {"missing fields are not errors",
         [](G_InvoiceInfoData& d) {
             d.issueDate = "", d.invoiceNo = "", d.seller.taxID = "", d.buyer.taxID = "";
         },
         0},
        {"two at once",
         [](G_InvoiceInfoData& d) {
             d.issueDate = "x";
             d.buyer.taxID = "x";
         },
         NQ_INVOICE_CHECK_DATE | NQ_INVOICE_CHECK_TAX_ID},
    };
    for (const Row& r : rows) {
        G_InvoiceInfoData d = Consistent();
        r.change(d);
        // Flags of several failures are OR'ed together, as the two-at-once row expects.
        EXPECT_EQ(inv->CheckInvoice(ctx, d), r.flags) << r.what;
    }
}

}  // namespace
