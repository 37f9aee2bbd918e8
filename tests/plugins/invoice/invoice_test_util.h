// Helpers of the invoice plugin tests: the library started with the OFD core and the plugins, a
// context per test, invoices made through the document model, and copies of samples with parts of
// their invoice data removed or changed.
#pragma once

#include <gtest/gtest.h>

#include <zodedado/g_invoice.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_invoice_check.h>
#include <zodedado/nq_logger.h>

#include "made_invoice.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace invtest {

std::string SamplePath(const std::string& name);
bool HaveSample(const std::string& name);
std::string TempDir();  // a fresh folder per call

// Copies the ZIP package src to dst, replacing the entries named in `replace` (an empty optional drops
// the entry); the other entries are copied unchanged.
void ZipCopy(const std::string& src, const std::string& dst,
             const std::map<std::string, std::optional<std::string>>& replace);
// One entry of a ZIP package ("" when absent).
std::string ZipEntry(const std::string& path, const std::string& name);

class InvoiceHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    IG_Document* Open(const std::string& path);
    // WriteTextDocument, then the new file opened in the context.
    IG_Document* MakeTextDocument(const std::string& path, const std::vector<PrintedText>& lines);
    // Saves the open document as path and opens the copy.
    IG_Document* SaveAndReopen(const std::string& path);
    // Bytes of the first attachment of the open document.
    std::string FirstAttachment(IG_Document* doc, unsigned* id);

    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiDom* dom = nullptr;
    INQApiInvoice* inv = nullptr;
};

// The source word a read invoice carries.
std::string SourceOf(const G_InvoiceInfoData& d);

}  // namespace invtest

#define SKIP_WITHOUT(name)                                                              \
    do {                                                                                \
        if (!invtest::HaveSample(name)) GTEST_SKIP() << "sample " << name << " absent"; \
    } while (0)
