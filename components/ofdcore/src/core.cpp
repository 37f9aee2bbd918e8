// Entry points of the core component, its process-wide state and the package class.
#include <ravuzudez/nq_util.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_config.h>
#include <zodedado/nq_logger.h>

#include <cstdarg>
#include <cstdio>
#include <exception>

#include "errorpath/log_line.h"
#include "ofd_dom.h"

namespace ofdcore {

namespace {
INQApi_Dev* g_api = nullptr;
}  // namespace

INQApi_Dev* Api() { return g_api; }
void SetApi(INQApi_Dev* api) { g_api = api; }

// The component's lines go to the host's logger through the library's one line writer.
#define OFDCORE_DEFINE_LOG(name, level)                                             \
    void name(const char* format, ...) {                                            \
        va_list args;                                                               \
        va_start(args, format);                                                     \
        zod::errorpath::VLogLine(g_api ? g_api->GetLogger() : nullptr, level, format, args); \
        va_end(args);                                                               \
    }
OFDCORE_DEFINE_LOG(LogDebug, zod::errorpath::LogLevel::Debug)
OFDCORE_DEFINE_LOG(LogError, zod::errorpath::LogLevel::Error)
#undef OFDCORE_DEFINE_LOG

ofd::Limits CurrentLimits() {
    ofd::Limits limits;
    INQApiConfig* config = g_api ? g_api->GetConfig() : nullptr;
    if (!config) return limits;
    if (int v = config->GetInt("ofdcore/MaxEntrySize"); v > 0) limits.maxEntrySize = static_cast<uint64_t>(v);
    if (int v = config->GetInt("ofdcore/MaxPackageSize"); v > 0)
        limits.maxPackageSize = static_cast<uint64_t>(v);
    if (int v = config->GetInt("ofdcore/MaxPageObjects"); v > 0)
        limits.maxObjectsPerPage = static_cast<size_t>(v);
    return limits;
}

// The native path: file names that are not UTF-8 come through the API escaped and go back to their bytes.
std::string ToUtf8(const NQWChar* path) {
    if (!path) return {};
    return NQPathToNative(path).str();
}

CCA_GRect ToRect(const ofd::Box& b) {
    return CCA_GRect(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.x + b.w),
                     static_cast<float>(b.y + b.h));
}

ofd::Box FromRect(const CCA_GRect& r) {
    CCA_GRect n = r;
    n.Normalize();
    return {n.left, n.top, static_cast<double>(n.right) - n.left, static_cast<double>(n.bottom) - n.top};
}

OfdPackage::OfdPackage(std::unique_ptr<ofd::Package> model) : model_(std::move(model)) {
    SetDocumentCount(model_->DocumentCount());
}

OfdPackage::~OfdPackage() {
    CloseAllDocument();
    model_.reset();
}

IG_Document* OfdPackage::_LoadDocument(int docIndex, int versionIndex) {
    ofd::Document* doc = model_->Doc(docIndex);
    if (!doc) return nullptr;
    // A host expects a document it has just opened to know its pages, so parsing happens here rather
    // than on first use; a failed parse is kept in the document's parse result for the host to read.
    auto* document = new OfdDocument(this, doc, docIndex, versionIndex);
    document->ParseDocument();
    return document;
}

IG_Document* OfdPackage::_AddDocument(int docIndex, int versionIndex) {
    // A created package already holds its one document: hand it out as a loaded document, so that the
    // package owns it and SelectDocument finds it.
    (void)versionIndex;
    return LoadDocument(docIndex, -1);
}

bool OfdPackage::SaveBytes(ofd::Bytes& out, std::string* error) { return model_->Save(out, error); }

}  // namespace ofdcore
