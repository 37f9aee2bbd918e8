// The base library's process context lives as long as libzodedado is loaded, unless a host (or another
// library) created it first, in which case that owner destroys it.
#include <zaz20/zaz20.h>

namespace {

bool g_createdContext = false;

__attribute__((constructor)) void NQCreateProcessContext() {
    if (CCA_Context::Get() == nullptr) {
        CCA_Context::Create();
        g_createdContext = true;
    }
}

__attribute__((destructor)) void NQDestroyProcessContext() {
    if (g_createdContext) {
        CCA_Context::Destroy();
        g_createdContext = false;
    }
}

}  // namespace
