// Placeholder until the context subsystem provides the real objects; it is replaced, not extended.
#include "context/proxy_factory.h"

void NQCreateInterfaceObjects(NQApi_Impl*, INQApi_Interface* interfaces[11], INQApiX2Y** x2y) {
    for (int i = 0; i < 11; ++i) interfaces[i] = nullptr;
    *x2y = nullptr;
}
void NQDestroyInterfaceObjects(INQApi_Interface* interfaces[11], INQApiX2Y** x2y) {
    for (int i = 0; i < 11; ++i) interfaces[i] = nullptr;
    *x2y = nullptr;
}
INQApiContext* NQCreateContext(NQApi_Impl*, intptr_t) { return nullptr; }
