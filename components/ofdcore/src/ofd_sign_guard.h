// The check every OFD save makes so that signatures are never broken silently (see the .cpp).
#pragma once

#include <zodedado/nq_types.h>

#include "ofd_dom.h"

class INQApiContext;

namespace ofdcore {

// False (error recorded) when the save must not go on; warnings recorded otherwise.
bool GuardSignatures(INQApiContext* ctx, OfdDocument* doc, NQSharedPtr<NQJson> param);

}  // namespace ofdcore
