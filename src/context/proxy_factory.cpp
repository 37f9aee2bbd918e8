// The API object's caller-facing interface objects and contexts (see api/context_seam.h).
#include "context/context_seam_impl.h"

#include "context/context_impl.h"
#include "context/proxies.h"

namespace zod::context {

namespace {

// All 11 slots are nulled first, so any index without a proxy below stays null. One proxy per
// listed slot is then created, each bound to api. The conversion proxy goes to *x2y, not into the
// array.
void CreateInterfaceObjects(zod::api::NQApi_Impl* api, INQApi_Interface* interfaces[11], INQApiX2Y** x2y) {
    for (int i = 0; i < 11; ++i) interfaces[i] = nullptr;
    interfaces[NQ_ITF_DOM] = new NQApiDom_Proxy(api);
    interfaces[NQ_ITF_FORM] = new NQApiForm_Proxy(api);
    interfaces[NQ_ITF_RENDER] = new NQApiRender_Proxy(api);
    interfaces[NQ_ITF_ANNOT] = new NQApiAnnot_Proxy(api);
    interfaces[NQ_ITF_INVOICE] = new NQApiInvoice_Proxy(api);
    interfaces[NQ_ITF_SIGN] = new NQApiSign_Proxy(api);
    interfaces[NQ_ITF_OES] = new NQApiOES_Proxy(api);
    interfaces[NQ_ITF_OCR] = new NQApiOcr_Proxy(api);
    interfaces[NQ_ITF_OFFICIAL] = new NQApiOfficial_Proxy(api);
    *x2y = new NQApiX2Y_Proxy(api);
}

// The bases have no virtual destructor (their layout is fixed): each object goes through its own type.
template <class Proxy, class Base>
void DeleteAs(Base*& object) {
    // Casting back to the concrete proxy type makes delete run that type's destructor. Nulling the
    // pointer afterwards makes a second destroy delete a null pointer, which does nothing.
    delete static_cast<Proxy*>(object);
    object = nullptr;
}

// Each slot must hold the very type CreateInterfaceObjects put there, because DeleteAs trusts the
// template argument.
void DestroyInterfaceObjects(INQApi_Interface* interfaces[11], INQApiX2Y** x2y) {
    DeleteAs<NQApiDom_Proxy>(interfaces[NQ_ITF_DOM]);
    DeleteAs<NQApiForm_Proxy>(interfaces[NQ_ITF_FORM]);
    DeleteAs<NQApiRender_Proxy>(interfaces[NQ_ITF_RENDER]);
    DeleteAs<NQApiAnnot_Proxy>(interfaces[NQ_ITF_ANNOT]);
    DeleteAs<NQApiInvoice_Proxy>(interfaces[NQ_ITF_INVOICE]);
    DeleteAs<NQApiSign_Proxy>(interfaces[NQ_ITF_SIGN]);
    DeleteAs<NQApiOES_Proxy>(interfaces[NQ_ITF_OES]);
    DeleteAs<NQApiOcr_Proxy>(interfaces[NQ_ITF_OCR]);
    DeleteAs<NQApiOfficial_Proxy>(interfaces[NQ_ITF_OFFICIAL]);
    // This clears the slots the deletes above do not cover.
    for (int i = 0; i < 11; ++i) interfaces[i] = nullptr;
    DeleteAs<NQApiX2Y_Proxy>(*x2y);
}

INQApiContext* CreateContext(zod::api::NQApi_Impl* api, intptr_t createParam) {
    return new NQApiContext_Impl(api, createParam);
}

}  // namespace

const zod::api::NQContextSeam& NQContextSubsystem() {
    // A function-local static is built once, and since C++11 that is thread-safe. Every caller
    // gets the same table of the three functions.
    static const zod::api::NQContextSeam seam{CreateInterfaceObjects, DestroyInterfaceObjects, CreateContext};
    return seam;
}

}  // namespace zod::context
