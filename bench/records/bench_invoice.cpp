// Throughput of the invoice record's text forms: an invoice with 100 goods lines to JSON text and back,
// and to "eInvoice" XML text and back. items_per_second counts whole invoices.
#include <zodedado/g_invoice.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds the same invoice on every call: fixed header, seller and buyer, and `lines` identical
// goods lines, so the text differs between formats but never between runs.
G_InvoiceInfoData MakeInvoice(int lines) {
    G_InvoiceInfoData invoice;
    invoice.invoiceCode = "050001700111";
    invoice.invoiceNo = "12235358";
    invoice.typeCode = "10";
    invoice.machineNo = "016000019234";
    invoice.issueDate = "2020年08月05日";
    invoice.taxControlCode =
        "00/2-7<054/18*88<*<1/689++>35*65<02<>0002040*72+/537<<80+/94/1362+>6/*-3/085<2>5612";
    invoice.invoiceCheckCode = "16630282980991510014";
    invoice.graphCode = "01,10,050001700111,12235358,10000.00,20200805,16630282980991510014,7257";
    invoice.payee = "张一诺";
    invoice.checker = "张嘉诺";
    invoice.invoiceClerk = "任盈盈";
    invoice.invoiceTitle = "电子发票";
    invoice.taxInclusiveTotalAmount = 10600;
    invoice.taxExclusiveTotalAmount = 10000;
    invoice.taxTotalAmount = 600;
    invoice.seller.name = "财天下科技有限公司";
    invoice.seller.taxID = "91500102563638729E";
    invoice.seller.addrTel = "北京市海淀区颐和园西路一亩园11号";
    invoice.seller.financialAccount = "建设银行625555888900998711";
    invoice.buyer.name = "个人";
    invoice.signature = std::string(216, 'M');
    invoice.version = "1.0";
    invoice.nameSpace = "http://www.edrm.org.cn/schema/e-invoice/2019";
    // The goods lines are identical, so only their number changes the size of the text.
    for (int i = 0; i < lines; ++i) {
        G_GoodsInfosData goods;
        goods.item = "*餐饮服务*餐费";
        goods.specification = "份";
        goods.measurementDimension = "次";
        goods.quantity = "1";
        goods.price = "100.00";
        goods.amount = 100;
        goods.taxScheme = "6%";
        goods.taxAmount = 6;
        invoice.goodsInfos.Add(goods);
    }
    return invoice;
}

// Writing: one invoice turned into text per iteration.
template <typename Write>
void WriteInvoices(benchmark::State& state, Write write) {
    // Built once before the loop, so only the write call is timed; DoNotOptimize keeps the
    // returned text from being discarded.
    G_InvoiceInfoData invoice = MakeInvoice(100);
    for (auto _ : state) benchmark::DoNotOptimize(write(invoice));
    state.SetItemsProcessed(state.iterations());
}

// Reading: one fresh invoice filled from the text per iteration.
template <typename Read>
void ReadInvoices(benchmark::State& state, const CCA_String& text, Read read) {
    for (auto _ : state) {
        // A new record each iteration, so every read fills an empty invoice rather than one
        // already filled by the previous iteration; its construction is timed too.
        G_InvoiceInfoData invoice;
        read(invoice, text);
        benchmark::DoNotOptimize(invoice.goodsInfos.GetSize());
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes per iteration are the length of the input text, so the reported byte rate is a reading
    // rate over that text.
    state.SetBytesProcessed(state.iterations() * text.GetLength());
}

void BM_InvoiceToJsonText(benchmark::State& state) {
    WriteInvoices(state, [](G_InvoiceInfoData& invoice) { return invoice.ToString(); });
}

void BM_InvoiceFromJsonText(benchmark::State& state) {
    // The text is written from a freshly built 100-line invoice before the loop, so the read
    // benchmark parses the same kind of text the write benchmark produces.
    ReadInvoices(state, MakeInvoice(100).ToString(),
                 [](G_InvoiceInfoData& invoice, const CCA_String& text) { invoice.FromString(text); });
}

void BM_InvoiceToXmlText(benchmark::State& state) {
    WriteInvoices(state, [](G_InvoiceInfoData& invoice) { return invoice.ToXmlString(); });
}

void BM_InvoiceFromXmlText(benchmark::State& state) {
    // Same pairing for XML: the ToXmlString output is the input of every FromXmlString call.
    ReadInvoices(state, MakeInvoice(100).ToXmlString(),
                 [](G_InvoiceInfoData& invoice, const CCA_String& text) { invoice.FromXmlString(text); });
}

BENCHMARK(BM_InvoiceToJsonText);
BENCHMARK(BM_InvoiceFromJsonText);
BENCHMARK(BM_InvoiceToXmlText);
BENCHMARK(BM_InvoiceFromXmlText);

}  // namespace

BENCHMARK_MAIN();
