// A host with the OFD core component and the plugins of the build, and small OFD packages for the tests of
// the annotation, form and official-document plugin.
#pragma once

#include <gtest/gtest.h>
#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_annot.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_official.h>
#include <zodedado/nq_render.h>

#include <filesystem>

#include <map>
#include <string>
#include <vector>

#include "ofd_test_util.h"

namespace annottest {

NQSharedPtr<NQJson> Json(const std::string& text = "{}");
// The entries of a ZIP package by name.
std::map<std::string, std::string> Entries(const ofd::Bytes& zip);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);

// A package of `pages` A4 pages, page i (ID 10 + i) holding `bodies[i]` (layer content); extra parts and
// Document.xml tail (e.g. a CustomTags reference) as given.
ofd::Bytes MakePackage(const std::vector<std::string>& bodies, const std::string& documentTail = "",
                       const std::vector<std::pair<std::string, std::string>>& extra = {});
// A text object element: ID, boundary "x y w h", size, text at (X, Y) in its box, colour "r g b".
std::string TextObject(unsigned id, const std::string& boundary, double size, const std::string& text,
                       double x = 0, const std::string& color = "0 0 0");

class PluginHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    IG_Document* OpenBytes(const ofd::Bytes& bytes);
    IG_Document* OpenFile(const std::string& path);
    ofd::Bytes SaveToMemory();
    // Saves, closes and opens the saved bytes again.
    IG_Document* Reopen();
    void CloseDocument();
    // The annotations QueryAnnots finds for param.
    NQSharedPtr<NQJson> Query(const std::string& param = "{}");
    // The last error code of the context and its message, for failure output.
    std::string Error() const;

    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiDom* dom = nullptr;
    INQApiAnnot* annot = nullptr;
    ofd::Bytes buffer;
    std::string dir;
};

}  // namespace annottest
