// Export: XML and JSON forms, the spreadsheet read back with a Python reader, merged print sheets and
// the invoice command.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <ravuzudez/nq_util.h>
#include <zodedado/nq_device.h>

#include "invoice_test_util.h"

using namespace invtest;

namespace {

// Runs the command through the shell and returns everything it wrote to stdout; stderr is not
// captured, so callers add "2>/dev/null" where it would get in the way. If popen fails, the result
// is empty and *status is not written, so callers set status to -1 first and a failed start then
// reads as a failure.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A Python with openpyxl (Debian's, ahead of any other on the path), or "".
std::string PythonWithOpenpyxl() {
    // The system interpreter is tried before whatever "python3" the PATH finds. The first one
    // whose "import openpyxl" exits with 0 is returned.
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        int status = -1;
        RunCommand(std::string(py) + " -c 'import openpyxl' 2>/dev/null", &status);
        if (status == 0) return py;
    }
    return "";
}

TEST_F(InvoiceHost, XmlAndJsonFormsOfARecord) {
    SKIP_WITHOUT("SignScaleError.ofd");
    ASSERT_NE(Open(SamplePath("SignScaleError.ofd")), nullptr);
    G_InvoiceInfoData d;
    ASSERT_TRUE(inv->GetInvoiceData(ctx, d));
    CCA_String xml = inv->InvoiceDataToXml(ctx, d);
    EXPECT_NE(xml.str().find("<InvoiceNo>99934328</InvoiceNo>"), std::string::npos);
    // The overload without a record must give exactly the same XML as the record read just above.
    EXPECT_EQ(inv->InvoiceDataToXml(ctx).str(), xml.str());  // the document's own invoice (method 4)
    G_InvoiceInfoData back;
    // The XML is parsed back into a fresh record. Only the seller's tax ID is compared, as a sign
    // that nested party fields survive the round trip.
    back.FromXmlString(xml);
    EXPECT_EQ(back.seller.taxID.str(), d.seller.taxID.str());
    NQSharedPtr<NQJson> json = inv->InvoiceDataToJson(ctx, d, nullptr);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->GetString("InvoiceNo").str(), "99934328");
    EXPECT_DOUBLE_EQ(json->GetDouble("TaxInclusiveTotalAmount"), 11.20);
    EXPECT_EQ(json->GetMember("GoodsInfos")->Size(), 1);
}

// The workbook handle lives from Init through any number of AddData calls to Done. After Done,
// both Done and AddData must fail on the same handle.
TEST_F(InvoiceHost, SpreadsheetReadsBackWithNumbersAndDates) {
    std::string python = PythonWithOpenpyxl();
    if (python.empty()) GTEST_SKIP() << "no Python with openpyxl";
    std::string dir = TempDir();
    ASSERT_NE(MakeTextDocument(dir + "/plain.ofd", PlainInvoiceLines()), nullptr);
    std::string xlsx = dir + "/invoices.xlsx";
    intptr_t book = inv->InvoiceData2Xlsx_Init(ctx, Utf82Unicode(xlsx.c_str()).c_str(), nullptr);
    // A handle of 0 means Init failed, and the reason is left in the context's error message.
    ASSERT_NE(book, 0) << ctx->GetErrorMessage();
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("File", "plain.ofd");
    EXPECT_TRUE(inv->InvoiceData2Xlsx_AddData(ctx, book, param));  // the document's own invoice
    G_InvoiceInfoData crafted;
    crafted.invoiceNo = "87654321";
    crafted.issueDate = "2023年12月31日";
    // The date is given in the Chinese form and must come back as a real spreadsheet date,
    // 2023-12-31. The total must come back as a number with the "#,##0.00" format.
    crafted.taxInclusiveTotalAmount = 1234567.89;
    for (int i = 0; i < 3; ++i) {
        G_GoodsInfosData g;
        g.item = "line";
        g.quantity = "1.5";
        // The amounts are 0.1, 0.2 and 0.3 in doubles. 0.1 * 3 is 0.30000000000000004, so the
        // expected "0.3" on the last goods row needs the exporter to round what it stores.
        g.amount = 0.1 * (i + 1);
        crafted.goodsInfos.Add(g);
    }
    EXPECT_TRUE(inv->InvoiceData2Xlsx_AddData(ctx, book, crafted));
    ASSERT_TRUE(inv->InvoiceData2Xlsx_Done(ctx, book)) << ctx->GetErrorMessage();
    EXPECT_FALSE(inv->InvoiceData2Xlsx_Done(ctx, book));  // a closed handle is refused
    EXPECT_FALSE(inv->InvoiceData2Xlsx_AddData(ctx, book, crafted));

    std::string script = dir + "/read.py";
    // Row 1 of each sheet is a header. "Invoices" has 2 data rows, so max_row is 3. "Goods" has
    // the made invoice's single line plus the 3 crafted lines, so max_row is 5, and row 5 is the
    // crafted line with amount 0.3. The quantity text "1.5" is expected to be read back as the
    // number 1.5, not a string.
    std::ofstream(script)
        << "import sys, openpyxl, datetime\n"
           "wb = openpyxl.load_workbook(sys.argv[1])\n"
           "print(wb.sheetnames)\n"
           "inv, goods = wb['Invoices'], wb['Goods']\n"
           "print(inv.max_row, goods.max_row)\n"
           "for r in (2, 3):\n"
           "    no, date, total = inv.cell(r, 3).value, inv.cell(r, 4).value, inv.cell(r, 12)\n"
           "    print(no, isinstance(date, datetime.datetime) and date.date().isoformat(),\n"
           "          repr(total.value), total.number_format)\n"
           "print(repr(goods.cell(5, 8).value), repr(goods.cell(5, 6).value))\n";
    int status = -1;
    std::string out = RunCommand(python + " " + script + " " + xlsx, &status);
    // On a failed run, the script's output, including any Python traceback sent to stdout, is
    // printed with the assertion.
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "['Invoices', 'Goods']\n"
              "3 5\n"
              "24112000000012345678 2024-03-15 106 #,##0.00\n"
              "87654321 2023-12-31 1234567.89 #,##0.00\n"
              "0.3 1.5\n");
}

TEST_F(InvoiceHost, MergedSheetsHoldTheInvoicesAsVectorContent) {
    std::string dir = TempDir();
    ASSERT_NE(MakeTextDocument(dir + "/a.ofd", PlainInvoiceLines()), nullptr);
    // Closes the document MakeTextDocument left open. The merge then starts with no document open,
    // just as each later loop turn does after its own Close.
    ctx->Close();
    CCA_ArrayTemplate<CCA_WString> sources;
    for (int i = 0; i < 3; ++i) sources.Add(Utf82Unicode((dir + "/a.ofd").c_str()));
    // The fourth source does not exist, so every merge must give 3 invoices and leave a warning.
    sources.Add(Utf82Unicode((dir + "/missing.ofd").c_str()));
    struct Case {
        int perPage, pages;
    } cases[] = {{1, 3}, {2, 2}, {4, 1}};
    for (const Case& c : cases) {
        std::string out = dir + "/merged" + std::to_string(c.perPage) + ".ofd";
        NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
        param->SetInt("PerPage", c.perPage);
        EXPECT_EQ(inv->MergeInvoices(ctx, sources, Utf82Unicode(out.c_str()).c_str(), param), 3)
            << ctx->GetErrorMessage();
        EXPECT_NE(ctx->GetNextWarning(), nullptr);  // the missing file was skipped
        IG_Document* doc = Open(out);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->PageCount(), c.pages);
        IG_Page* page = doc->LoadPage(0);
        ASSERT_NE(page, nullptr);
        EXPECT_FLOAT_EQ(page->Width(), 210);
        EXPECT_FLOAT_EQ(page->Height(), 297);
        // Each invoice's text is on the sheet, inside its cell.
        IG_TextPage* text = page->TextPage(nullptr);
        ASSERT_NE(text, nullptr);
        std::string all = text->GetText().str();
        size_t count = 0;
        for (size_t at = all.find("24112000000012345678"); at != std::string::npos;
             at = all.find("24112000000012345678", at + 1))
            ++count;
        // Only the first sheet is read. With 2 per page it must show the invoice number twice;
        // with 4 per page it shows it 3 times, as only 3 invoices exist.
        EXPECT_EQ(count, static_cast<size_t>(std::min(c.perPage, 3)));
        // Text may run past its own box on the source page; where each run starts is on the sheet.
        for (int i = 0; i < text->GetRunCount(); ++i) {
            CCA_GRect b = text->GetRun(i).Bounds;
            EXPECT_GE(b.left, 0);
            EXPECT_LE(b.left, 210);
            EXPECT_LE(b.bottom, 297);
        }
        doc->ClosePage(0);
        ctx->Close();
    }
    NQSharedPtr<NQJson> bad = NQJsonFactory::CreateObject();
    bad->SetInt("PerPage", 3);
    // A PerPage of 3 is refused: the merge reports 0 invoices and must not create the output file.
    EXPECT_EQ(inv->MergeInvoices(ctx, sources, Utf82Unicode((dir + "/x.ofd").c_str()).c_str(), bad), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.ofd"));
}

// Pictures (the QR code of the sample) are carried over as the page draws them; that needs the core's
// drawing of pages.
TEST_F(InvoiceHost, MergedSheetsCarryThePictures) {
    SKIP_WITHOUT("999.ofd");
    IG_Document* source = Open(SamplePath("999.ofd"));
    ASSERT_NE(source, nullptr);
    // The device does nothing. The page is only run through it to learn whether the core
    // implements RunContent at all.
    INQContentDevice nothing;
    IG_Page* first = source->LoadPage(0);
    ASSERT_NE(first, nullptr);
    NQErrorCode drawn = first->RunContent(&nothing, NQ_RUN_CONTENT);
    // The page and the document are closed before the skip decision, so a skipped test leaves
    // nothing open.
    source->ClosePage(0);
    ctx->Close();
    if (drawn == NQ_ERR_NOT_IMPLEMENTED) GTEST_SKIP() << "the core does not draw pages yet";
    std::string out = TempDir() + "/pictures.ofd";
    CCA_ArrayTemplate<CCA_WString> sources;
    sources.Add(Utf82Unicode(SamplePath("999.ofd").c_str()));
    // Without a parameter object, the merge uses its default layout. The single source must give
    // exactly 1 invoice.
    ASSERT_EQ(inv->MergeInvoices(ctx, sources, Utf82Unicode(out.c_str()).c_str(), nullptr), 1);
    IG_Document* doc = Open(out);
    ASSERT_NE(doc, nullptr);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ParseContent(), 0);
    int pictures = 0;
    // Image objects are counted across every layer, since the sheet may place the carried-over
    // picture in any of them.
    for (int l = 0; l < page->LayerCount(); ++l)
        for (int i = 0; i < page->Layer(l)->PageObjectCount(); ++i)
            if (page->Layer(l)->PageObject(i)->Type() == G_PageObjImage) ++pictures;
    EXPECT_GE(pictures, 1);
    doc->ClosePage(0);
}

TEST_F(InvoiceHost, TheInvoiceCommandPrintsOneObjectPerFile) {
    std::string dir = TempDir();
    ASSERT_NE(MakeTextDocument(dir + "/plain.ofd", PlainInvoiceLines()), nullptr);
    // This one-word document is not an invoice. It gives the command a readable file that must
    // still be reported as a failure.
    ASSERT_NE(MakeTextDocument(dir + "/other.ofd", {{"hello", 10, 10, 20, 5}}), nullptr);
    ctx->Close();
    std::string cli = std::string(ZOD_BIN_DIR) + "/zodedado --plugins " + ZOD_PLUGIN_DIR;
    int status = -1;
    // The JSON array holds one object per input file in argument order, the missing file included.
    // This is why 3 objects are expected even though only the first is an invoice.
    std::string out = RunCommand(cli + " invoice --json -j 2 " + dir + "/plain.ofd " + dir + "/other.ofd " +
                                     dir + "/missing.ofd --xlsx " + dir + "/out.xlsx 2>/dev/null",
                                 &status);
    EXPECT_EQ(status, 1);  // one file is not an invoice, one does not exist; the others are still read
    NQSharedPtr<NQJson> list = NQJsonFactory::ParseJsonString(out.c_str());
    ASSERT_TRUE(list && list->IsArray()) << out;
    ASSERT_EQ(list->Size(), 3);
    NQSharedPtr<NQJson> first = list->At(0);
    EXPECT_EQ(first->GetString("File").str(), dir + "/plain.ofd");
    EXPECT_TRUE(first->GetBool("IsInvoice"));
    EXPECT_EQ(first->GetString("Source").str(), "text");
    EXPECT_EQ(first->GetMember("Invoice")->GetString("InvoiceNo").str(), "24112000000012345678");
    // A check value of 0 means CheckInvoice raised no flag for the made invoice.
    EXPECT_EQ(first->GetInt("Check", -1), 0);
    for (int i : {1, 2}) {
        EXPECT_FALSE(list->At(i)->GetBool("IsInvoice", true));
        EXPECT_FALSE(list->At(i)->GetString("Error").IsEmpty());
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/out.xlsx"));

    out = RunCommand(cli + " invoice --check " + dir + "/plain.ofd", &status);
    EXPECT_EQ(status, 0);
    // The fields are tab-separated: path, number, date as printed, seller name, total with two
    // decimals, where the data came from, and the check flags in hex.
    EXPECT_EQ(
        out,
        dir + "/plain.ofd\t24112000000012345678\t2024年03月15日\t测试销售单位\t106.00\ttext\tcheck=0x0\n");

    out = RunCommand(
        cli + " invoice merge " + dir + "/plain.ofd " + dir + "/plain.ofd -o " + dir + "/m.ofd --per-page 2",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/m.ofd"));
    RunCommand(cli + " invoice merge " + dir + "/plain.ofd -o " + dir + "/m.ofd --per-page 3 2>/dev/null",
               &status);
    // The command rejects "--per-page 3" with exit status 2. This matches MergeInvoices refusing a
    // PerPage of 3 above.
    EXPECT_EQ(status, 2);
}

}  // namespace
