// Rendering family (interface type 2, "RENDER"): draws pages into bitmaps or host devices.
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;
class IG_Page;

// Render flags: what is drawn.
enum : uint32_t {
    NQ_RENDER_CONTENT = 0x1,       // the page content (the page is parsed first)
    NQ_RENDER_ANNOTS_MASK = 0x76,  // any of these bits: annotations are drawn (they are loaded first)
};

// `param` of the OFD rendering plugin (a JSON object; every member optional): "Background" "white"
// (default) or "transparent" (32-bit bitmaps only), "AntiAlias" (true; false for print), "Annotations" and
// "Seals" (true: drawn), "FontFolders" (array of folders with more fonts), "DPI" (96; the resolution of a
// bitmap the plugin creates when the CCA_Dib is empty). Skipped content (a missing font or picture) is
// reported as warnings. Bitmaps above the configuration key "render/MaxBitmapPixels" (default 2^26
// pixels) are refused before anything is allocated.
//
// Caller-facing rendering family (INQApi::GetRender); needs an open document, whose type picks the
// plugin. The bitmap forms need RENDER_TO_DIB (1), the device forms RENDER_TO_DEVICE (2) or
// RENDER_TO_DIB. The page is prepared (content parsed, annotations loaded) as the flags ask; the index
// forms load the page and close it again. False on failure with the calling thread's record set.
class ZODEDADO_API INQApiRender : public INQApi_Interface {
public:
    // Draws `pageArea` of `page` (page units; an empty rectangle means the whole page) into `dibArea` of
    // `dib` (pixels; empty means the whole bitmap), turned by `rotate` quarter turns clockwise.
    virtual bool RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                            uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                            NQSharedPtr<NQJson> param) = 0;
    // Draws `page` onto a host device at `deviceArea` (device units). For OFD the device is a cairo_t*
    // (borrowed; its state is restored): the whole page is fitted to deviceArea in the context's current
    // user space, or, for an empty deviceArea, drawn in millimetres through the context's current matrix.
    virtual bool RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                            const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) = 0;
    virtual bool RenderPage(INQApiContext* ctx, int32_t pageIndex, CCA_Dib* dib, const CCA_GRect& pageArea,
                            uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                            NQSharedPtr<NQJson> param) = 0;
    virtual bool RenderPage(INQApiContext* ctx, int32_t pageIndex, uint32_t flags, void* device,
                            const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiRender() = default;
};

// Plugin side of rendering. Defaults record "<name> isn't implemented" (0x2000004) and return false.
class ZODEDADO_API INQApiRender_Dev : public INQApi_DevInterface {
public:
    explicit INQApiRender_Dev(NQDocType docType);
    ~INQApiRender_Dev() override;

    // Method 1 (RENDER_TO_DIB). `page` is borrowed and already prepared for `flags`.
    virtual bool RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                            uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                            NQSharedPtr<NQJson> param);
    // Method 2 (RENDER_TO_DEVICE).
    virtual bool RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                            const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param);
};
