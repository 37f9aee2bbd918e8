// Annotation and watermark family (interface type 3, "ANNOT").
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;
class IG_Annot;

// Caller-facing annotation family (INQApi::GetAnnot); every operation needs an open document whose
// type picks the plugin, and returns false on failure with the calling thread's record set.
class ZODEDADO_API INQApiAnnot : public INQApi_Interface {
public:
    // Rebuilds the appearance of `annot` (borrowed) from its properties (method 1).
    virtual bool UpdateAnnotAppearance(INQApiContext* ctx, IG_Annot* annot, NQSharedPtr<NQJson> param) = 0;
    // Finds annotations matching `param` (method 2): `annots` receives a JSON array of annotation
    // objects, `count` their number.
    virtual bool QueryAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param, NQSharedPtr<NQJson>& annots,
                             int32_t& count) = 0;
    // Removes the annotations matching `param` (method 3).
    virtual bool RemoveAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // Adds a text watermark, UTF-8 `text` (method 4).
    virtual bool AddTextWatermark(INQApiContext* ctx, const char* text, NQSharedPtr<NQJson> param) = 0;
    // Adds a watermark drawn by OFD path data `pathData` (method 5), through the plugin's
    // AddPathWatermark extension below.
    virtual bool AddPathWatermark(INQApiContext* ctx, const char* pathData, NQSharedPtr<NQJson> param) = 0;
    // Adds an image watermark from a bitmap (borrowed), a reader (borrowed) or an image file (method 6).
    virtual bool AddImageWatermark(INQApiContext* ctx, const CCA_Dib* image, NQSharedPtr<NQJson> param) = 0;
    virtual bool AddImageWatermark(INQApiContext* ctx, ICA_StreamReader* imageStream,
                                   NQSharedPtr<NQJson> param) = 0;
    virtual bool AddImageWatermark(INQApiContext* ctx, const NQWChar* imagePath,
                                   NQSharedPtr<NQJson> param) = 0;
    virtual bool AddImageWatermark(INQApiContext* ctx, const char* imagePath, NQSharedPtr<NQJson> param) = 0;
    // Removes the watermarks matching `param` (method 7).
    virtual bool RemoveWatermark(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiAnnot() = default;
};

// Plugin side of annotations. Defaults record "<name> isn't implemented" (0x2000004) and return false.
class ZODEDADO_API INQApiAnnot_Dev : public INQApi_DevInterface {
public:
    explicit INQApiAnnot_Dev(NQDocType docType);
    ~INQApiAnnot_Dev() override;

    virtual bool UpdateAnnotAppearance(INQApiContext* ctx, IG_Annot* annot, NQSharedPtr<NQJson> param);
    virtual bool QueryAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param, NQSharedPtr<NQJson>& annots,
                             int32_t& count);
    virtual bool RemoveAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool AddTextWatermark(INQApiContext* ctx, const char* text, NQSharedPtr<NQJson> param);
    virtual bool AddImageWatermark(INQApiContext* ctx, const CCA_Dib* image, NQSharedPtr<NQJson> param);
    // Also serves the path forms: the library opens the file and passes a reader, null when the file
    // cannot be opened.
    virtual bool AddImageWatermark(INQApiContext* ctx, ICA_StreamReader* imageStream,
                                   NQSharedPtr<NQJson> param);
    virtual bool RemoveWatermark(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    // Extension after the original operations (older plugins simply keep the default): the path
    // watermark of method 5, `pathData` OFD abbreviated path data (UTF-8, borrowed).
    virtual bool AddPathWatermark(INQApiContext* ctx, const char* pathData, NQSharedPtr<NQJson> param);
};
