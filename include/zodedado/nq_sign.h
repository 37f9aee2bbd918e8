// Signature family (interface type 4, "SIGN"): reading, verifying, applying and removing signatures.
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;

// Where a signature's appearance sits on a page (page units).
struct NQSignLocation {
    int32_t pageIndex = -1;
    uint32_t pageID = 0;
    float left = 0;
    float top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One signature of a document, as the signature plugin reports it (GetSignInfo). A value: copied whole.
struct NQSignInfo {
    int32_t signIndex = -1;
    CCA_String signatureID;
    CCA_String signer;
    CCA_String signTime;    // as stored in the document
    CCA_String signMethod;  // algorithm name or OID
    CCA_String sealName;
    int32_t verifyResult = 0;  // the plugin's code; 0 = not verified
    CCA_ArrayTemplate<NQSignLocation> locations;
    NQSharedPtr<NQJson> extra;  // anything else the plugin reports; may be empty
};

// Method codes of the signature family beyond the named ones of nq_types.h (NQ_SIGN_GETSIGNCOUNT ..
// NQ_SIGN_GETSIGNINFO); they have no names in the method-name table.
enum : uint8_t {
    NQ_SIGN_PROCESSSIGN = 6,
    NQ_SIGN_PROCESSRAWSIGN = 7,
    NQ_SIGN_PROCESSADDTIMESTAMP = 8,
    NQ_SIGN_SIGN = 9,
    NQ_SIGN_RAWSIGN = 10,
    NQ_SIGN_ADDTIMESTAMP = 11,
    NQ_SIGN_APPLYSIGN = 12,
    NQ_SIGN_REMOVESIGNATURES = 13,
    NQ_SIGN_REMOVESIGNATUREBYID = 14,
    NQ_SIGN_CANEDIT = 15,
    NQ_SIGN_CANSIGN = 16,
};

// Caller-facing signature family (INQApi::GetSign); every operation needs an open document whose type
// picks the plugin. Failures return false / 0 with the calling thread's record set.
class ZODEDADO_API INQApiSign : public INQApi_Interface {
public:
    virtual int32_t GetSignCount(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // Verifies the signatures selected by `param`; `result` receives the plugin's JSON report.
    virtual bool Verify(INQApiContext* ctx, NQSharedPtr<NQJson>& result, NQSharedPtr<NQJson> param) = 0;
    virtual bool DecryptSeal(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // Appends the document's signatures to `infos` (what it holds already stays).
    virtual bool GetSignInfo(INQApiContext* ctx, CCA_ObjArrayTemplate<NQSignInfo>& infos,
                             NQSharedPtr<NQJson> param) = 0;
    // Appends to `infos` the signatures of page `pageIndex` whose appearance strictly contains `point`
    // (once per containing location). `param` is not changed; the plugin sees a copy with "PageIndex".
    virtual bool SignInfosByPoint(INQApiContext* ctx, int32_t pageIndex, const CCA_GPoint& point,
                                  CCA_ObjArrayTemplate<NQSignInfo>& infos, NQSharedPtr<NQJson> param) = 0;
    // Steps of a signing run over `input` writing `output` (both borrowed).
    virtual bool ProcessSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                             NQSharedPtr<NQJson> param) = 0;
    virtual bool ProcessRawSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                NQSharedPtr<NQJson> param) = 0;
    virtual bool ProcessAddTimeStamp(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                     NQSharedPtr<NQJson> param) = 0;
    virtual bool Sign(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    virtual bool RawSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    virtual bool AddTimeStamp(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    virtual bool ApplySign(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // Removes the signatures at `signIndices`.
    virtual bool RemoveSignatures(INQApiContext* ctx, const CCA_ArrayTemplate<int32_t>& signIndices,
                                  NQSharedPtr<NQJson> param) = 0;
    virtual bool RemoveSignatureByID(INQApiContext* ctx, const char* signatureID,
                                     NQSharedPtr<NQJson> param) = 0;
    virtual bool CanEdit(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    virtual bool CanSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiSign() = default;
};

// Plugin side of signatures (no SignInfosByPoint: the library builds it on GetSignInfo). Defaults record
// "<name> isn't implemented" (0x2000004) and fail.
class ZODEDADO_API INQApiSign_Dev : public INQApi_DevInterface {
public:
    explicit INQApiSign_Dev(NQDocType docType);
    ~INQApiSign_Dev() override;

    virtual int32_t GetSignCount(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool Verify(INQApiContext* ctx, NQSharedPtr<NQJson>& result, NQSharedPtr<NQJson> param);
    virtual bool DecryptSeal(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    // Appends; a "PageIndex" member of `param` restricts the answer to that page when the plugin can.
    virtual bool GetSignInfo(INQApiContext* ctx, CCA_ObjArrayTemplate<NQSignInfo>& infos,
                             NQSharedPtr<NQJson> param);
    virtual bool ProcessSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                             NQSharedPtr<NQJson> param);
    virtual bool ProcessRawSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                NQSharedPtr<NQJson> param);
    virtual bool ProcessAddTimeStamp(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                     NQSharedPtr<NQJson> param);
    virtual bool Sign(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool RawSign(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool AddTimeStamp(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool ApplySign(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool RemoveSignatures(INQApiContext* ctx, const CCA_ArrayTemplate<int32_t>& signIndices,
                                  NQSharedPtr<NQJson> param);
    virtual bool RemoveSignatureByID(INQApiContext* ctx, const char* signatureID, NQSharedPtr<NQJson> param);
    virtual bool CanEdit(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    virtual bool CanSign(INQApiContext* ctx, NQSharedPtr<NQJson> param);
};
