// The caller-facing interface objects, stored by interface type as their common base.
#include <zodedado/nq_annot.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_ocr.h>
#include <zodedado/nq_oes.h>
#include <zodedado/nq_official.h>
#include <zodedado/nq_render.h>
#include <zodedado/nq_sign.h>
#include <zodedado/nq_x2y.h>

#include "api/api_impl.h"

namespace zod::api {

// Each getter casts the shared base stored in its interface-type slot. It returns null before Init
// fills the slots, and also when the seam has no createInterfaces.
INQApiDom* NQApi_Impl::GetDom() { return static_cast<INQApiDom*>(m_interfaces[NQ_ITF_DOM]); }
INQApiForm* NQApi_Impl::GetForm() { return static_cast<INQApiForm*>(m_interfaces[NQ_ITF_FORM]); }
INQApiRender* NQApi_Impl::GetRender() { return static_cast<INQApiRender*>(m_interfaces[NQ_ITF_RENDER]); }
INQApiAnnot* NQApi_Impl::GetAnnot() { return static_cast<INQApiAnnot*>(m_interfaces[NQ_ITF_ANNOT]); }
INQApiInvoice* NQApi_Impl::GetInvoice() { return static_cast<INQApiInvoice*>(m_interfaces[NQ_ITF_INVOICE]); }
INQApiSign* NQApi_Impl::GetSign() { return static_cast<INQApiSign*>(m_interfaces[NQ_ITF_SIGN]); }
INQApiOES* NQApi_Impl::GetOES() { return static_cast<INQApiOES*>(m_interfaces[NQ_ITF_OES]); }
INQApiOcr* NQApi_Impl::GetOcr() { return static_cast<INQApiOcr*>(m_interfaces[NQ_ITF_OCR]); }
// The converter interface lives in its own pointer, not in the slot array, whose entry for that
// type stays null.
INQApiX2Y* NQApi_Impl::GetX2Y() { return m_x2yInterface; }
INQApiOfficial* NQApi_Impl::GetOfficial() {
    return static_cast<INQApiOfficial*>(m_interfaces[NQ_ITF_OFFICIAL]);
}

}  // namespace zod::api
