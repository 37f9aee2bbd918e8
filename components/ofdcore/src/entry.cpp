// Exported entry points of the core component: the library calls them when it loads and unloads ofdcore.
#include <zodedado/nq_api.h>
#include <zodedado/nq_version.h>

#include <exception>

#include "ofd_dom.h"
#include "ofd_dom_dev.h"

namespace {
// The DOM implementation registered for OFD; deleted after it is unregistered at teardown.
ofdcore::OfdDomDev* g_dom = nullptr;
}  // namespace

using ofdcore::OfdDomDev;

extern "C" {

__attribute__((visibility("default"))) const char* NQGetOFDCoreVersion(int* major, int* minor) {
    if (major) *major = NQ_VERSION_MAJOR;
    if (minor) *minor = NQ_VERSION_MINOR;
    return NQ_VERSION_SHORT " ofdcore";
}

__attribute__((visibility("default"))) NQErrorCode NQInitOFDCore(INQApi_Dev* api) {
    if (!api) return NQ_ERR_INVALID_PARAM;
    try {
        ofdcore::SetApi(api);
        g_dom = new OfdDomDev();
        NQErrorCode rc = api->RegisterInterface(g_dom);
        if (NQFailed(rc) || rc == NQ_WARN_ALREADY_EXISTS) {
            delete g_dom;
            g_dom = nullptr;
            return NQFailed(rc) ? rc : NQ_ERR_CORE_FAILED;
        }
        return NQ_OK;
    } catch (const std::exception& e) {
        ofdcore::LogError("NQInitOFDCore fail, %s", e.what());
    } catch (...) {
        ofdcore::LogError("NQInitOFDCore fail");
    }
    return NQ_ERR_CORE_FAILED;
}

__attribute__((visibility("default"))) void NQUninitOFDCore() {
    try {
        if (g_dom && ofdcore::Api()) ofdcore::Api()->UnregisterInterface(g_dom);
        delete g_dom;
    } catch (...) {
    }
    g_dom = nullptr;
    ofdcore::SetApi(nullptr);
}

}  // extern "C"
