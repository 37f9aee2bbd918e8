// The context subsystem's side of the API object's seam (api/context_seam.h).
#pragma once

#include "api/context_seam.h"

namespace zod::context {

// The proxies and contexts of this subsystem, in the order DOM, form, render, annotation, invoice,
// signature, seal, OCR, official, conversion.
const zod::api::NQContextSeam& NQContextSubsystem();

}  // namespace zod::context
