/*
 * Hands the official-data-to-JSON call to the INQApiOfficial_Dev plugin through Forward, giving it
 * the NQ_OFFICIAL_DATATOJSON method id and an empty JSON pointer as its default result.
 */
#include "context/proxies.h"

namespace zod::context {

bool NQApiOfficial_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

NQSharedPtr<NQJson> NQApiOfficial_Proxy::OfficialDataToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<INQApiOfficial_Dev>(
        ctx, "NQApiOfficial_Proxy::OfficialDataToJson", NQ_OFFICIAL_DATATOJSON, NQSharedPtr<NQJson>(),
        [&](INQApiOfficial_Dev* dev) { return dev->OfficialDataToJson(ctx, param); });
}

}  // namespace zod::context
