// Text recognition of images (interface type 8, "OCR"). No open document is needed: the plugin is the
// one registered for the image's own type (IMAGE for bitmaps, the detected type otherwise).
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;
class IG_TextPage;

// Caller-facing OCR family (INQApi::GetOcr). Sources: a bitmap (borrowed), a memory buffer (the caller
// keeps it), a reader (borrowed) or an image file. Failures return null / empty / "" with the calling
// thread's record set. Text pages returned belong to the OCR plugin (see its documentation).
class ZODEDADO_API INQApiOcr : public INQApi_Interface {
public:
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) = 0;
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                         NQSharedPtr<NQJson> param) = 0;
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader,
                                         NQSharedPtr<NQJson> param) = 0;
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, const NQWChar* path,
                                         NQSharedPtr<NQJson> param) = 0;
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) = 0;
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) = 0;
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                            NQSharedPtr<NQJson> param) = 0;
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader,
                                            NQSharedPtr<NQJson> param) = 0;
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const NQWChar* path,
                                            NQSharedPtr<NQJson> param) = 0;
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const char* path,
                                            NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String ImageToString(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String ImageToString(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                     NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String ImageToString(INQApiContext* ctx, ICA_StreamReader* reader,
                                     NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String ImageToString(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiOcr() = default;
};

// Plugin side of OCR. The library calls these without checking method flags. Defaults record
// "<name> isn't implemented" (0x2000004) and fail.
class ZODEDADO_API INQApiOcr_Dev : public INQApi_DevInterface {
public:
    explicit INQApiOcr_Dev(NQDocType docType);
    ~INQApiOcr_Dev() override;

    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param);
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader,
                                         NQSharedPtr<NQJson> param);
    virtual IG_TextPage* ImageToTextpage(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param);
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param);
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader,
                                            NQSharedPtr<NQJson> param);
    virtual NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const NQWChar* path,
                                            NQSharedPtr<NQJson> param);
    virtual CCA_String ImageToString(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param);
    virtual CCA_String ImageToString(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param);
    virtual CCA_String ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param);
};
