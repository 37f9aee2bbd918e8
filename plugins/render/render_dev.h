// RENDER for OFD: pages drawn by the OFD core into the cairo content device, onto bitmaps or host cairo
// contexts.
#pragma once

#include <zodedado/nq_render.h>

class INQApi_Dev;

namespace zod::render {

class OfdRenderDev : public INQApiRender_Dev {
public:
    explicit OfdRenderDev(INQApi_Dev* api);
    const char* GetImplName() const override { return "render"; }

    bool RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                    uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                    NQSharedPtr<NQJson> param) override;
    bool RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                    const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) override;

private:
    INQApi_Dev* api_;
};

}  // namespace zod::render
