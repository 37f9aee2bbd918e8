// Base classes of the implementations that plugins and the core component register with the API object.
#pragma once

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>
#include <zodedado/nq_types.h>
#include <zodedado/zodedado_export.h>

class INQApiContext;
class IG_Document;

// One implementation of an interface family for one document type. The deriving class sets its method
// flags (SetSupportMethod or the protected array); the library only reads them.
class ZODEDADO_API INQApi_DevInterface {
public:
    INQApi_DevInterface(unsigned char interfaceType, NQDocType docType);
    INQApi_DevInterface(const INQApi_DevInterface& other);
    INQApi_DevInterface& operator=(const INQApi_DevInterface& other);
    virtual ~INQApi_DevInterface();
    // A short name of the implementation, for diagnostics; the library does not rely on it.
    virtual const char* GetImplName() const = 0;

    const unsigned char& GetInterfaceType() const { return interfaceType; }
    const NQDocType& DocType() const { return docType; }
    bool CheckSupportMethod(unsigned char method) const { return supportMethods[method] != 0; }
    void SetSupportMethod(unsigned char method, bool supported = true) {
        supportMethods[method] = supported ? 1 : 0;
    }

protected:
    unsigned char interfaceType;
    NQDocType docType;  // for converters: the source type
    unsigned char supportMethods[256];
};

// A converter from xDocType to yDocType; interface type 5 ("CONVERT").
class ZODEDADO_API INQApi_DevX2YInterface : public INQApi_DevInterface {
public:
    INQApi_DevX2YInterface(NQDocType x, NQDocType y);
    INQApi_DevX2YInterface(const INQApi_DevX2YInterface& other);
    INQApi_DevX2YInterface(INQApi_DevX2YInterface&& other) noexcept;
    ~INQApi_DevX2YInterface() override;

    const NQDocType& GetXDocType() const { return xDocType; }
    const NQDocType& GetYDocType() const { return yDocType; }

    // Conversions by storage form; param is the caller's options object (may be empty). Paths are UTF-16.
    virtual bool Convert(INQApiContext* ctx, IG_Document* src, IG_Document* dst,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, IG_Document* src, ICA_StreamWriter* dst,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* src, IG_Document* dst,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, IG_Document* src, const NQWChar* dstPath,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const NQWChar* srcPath, IG_Document* dst,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* src, ICA_StreamWriter* dst,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* dstPath,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const NQWChar* srcPath, ICA_StreamWriter* dst,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const NQWChar* srcPath, const NQWChar* dstPath,
                         NQSharedPtr<NQJson> param) = 0;

protected:
    const NQDocType& xDocType;  // always the inherited docType of this object
    NQDocType yDocType;
};

// Converter base with default bodies: the form pairs a plugin does not override record
// "<METHOD> isn't implemented" (0x2000004) in the context and return false; the three path forms
// open the files and go through the stream-to-stream form when its flag is set. A plugin overriding
// some overloads adds `using INQApiX2Y_Dev::Convert;` to keep the others visible.
class ZODEDADO_API INQApiX2Y_Dev : public INQApi_DevX2YInterface {
public:
    INQApiX2Y_Dev(NQDocType x, NQDocType y);
    INQApiX2Y_Dev(const INQApiX2Y_Dev& other);
    INQApiX2Y_Dev(INQApiX2Y_Dev&& other) noexcept;
    ~INQApiX2Y_Dev() override;

    bool Convert(INQApiContext* ctx, IG_Document* src, IG_Document* dst, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, IG_Document* src, ICA_StreamWriter* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* src, IG_Document* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, IG_Document* src, const NQWChar* dstPath,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* srcPath, IG_Document* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* src, ICA_StreamWriter* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* dstPath,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* srcPath, ICA_StreamWriter* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* srcPath, const NQWChar* dstPath,
                 NQSharedPtr<NQJson> param) override;
};
