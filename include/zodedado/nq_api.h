// The API object: what a host receives from NQApi_Create (INQApi) and what plugins and the document
// core component receive (INQApi_Dev). The order of the virtual operations is part of the contract.
#pragma once

#include <cstdint>

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_types.h>
#include <zodedado/zodedado_export.h>

class INQApiContext;
class INQApiDom;
class INQApiForm;
class INQApiRender;
class INQApiAnnot;
class INQApiInvoice;
class INQApiSign;
class INQApiOES;
class INQApiOcr;
class INQApiX2Y;
class INQApiOfficial;
class INQApiConfig;
class INQApiPlugin;
class INQApi_DevInterface;
class OECPluginManager;

// Threads: Init and teardown run on one thread and must not overlap other calls on the same object;
// after Init every query below may be called from any thread.
class ZODEDADO_API INQApi {
public:
    virtual ~INQApi();
    // Writes 5 and 11 where the pointers are not null; returns "5.11.22.0215.1835".
    virtual const char* GetVersion(int* major, int* minor) = 0;
    // The process-wide logger (the one handed to the latest NQApi_Create).
    virtual INQLogger* GetLogger() = 0;
    // Runs once: loads ofdcore and the plugins. Returns a new object with "ErrorCode", "WarnMessage",
    // "Plugins" and on a core failure "ErrorMessage". Later calls return the first result with
    // "ErrorCode" 0x1000001. A null or non-object param counts as {}; it is copied, never changed.
    // "APIDirPath"/"PluginDir" that are not valid UTF-8 are refused with "ErrorCode" 0x2000002 and
    // "ErrorMessage"; nothing is initialised then, so Init may be called again.
    virtual NQSharedPtr<NQJson> Init(NQSharedPtr<const NQJson> param) = 0;
    virtual const char* GetAPIDirPath() = 0;  // "" before Init
    virtual const char* GetPluginDir() = 0;   // "" before Init and when the core component failed
    // A new context (arg is handed through to it); the caller owns it and releases it with DestroyContext.
    virtual INQApiContext* NewContext(intptr_t arg) = 0;
    virtual void DestroyContext(INQApiContext* context) = 0;  // null is ignored
    // methodCode = (interface type << 8) | method; false when nothing registered declares it.
    virtual bool CheckSupportMethod(NQDocType docType, unsigned int methodCode) = 0;
    // Caller-facing interface objects, owned by the API object; null before Init.
    virtual INQApiDom* GetDom() = 0;
    virtual INQApiForm* GetForm() = 0;
    virtual INQApiRender* GetRender() = 0;
    virtual INQApiAnnot* GetAnnot() = 0;
    virtual INQApiInvoice* GetInvoice() = 0;
    virtual INQApiSign* GetSign() = 0;
    virtual INQApiOES* GetOES() = 0;
    virtual INQApiOcr* GetOcr() = 0;
    virtual INQApiX2Y* GetX2Y() = 0;
    virtual INQApiOfficial* GetOfficial() = 0;
    // "Unknown" for types outside 1..15. Static text.
    virtual const char* GetDocTypeName(NQDocType type) = 0;
    // Exact, case-sensitive name match; 0 for null, empty or unknown names.
    virtual NQDocType GetDocTypeByName(const char* name) = 0;
    // Extension with its dot, all capitals or all small letters (".ofd"); 0 otherwise.
    virtual NQDocType GetDocTypeByExt(const char* ext) = 0;
    // Content detection; 0 when unknown. Leaves the stream where it was. The stream stays the caller's.
    virtual NQDocType GetDocType(ICA_StreamReader* stream) = 0;
    // Content detection over a caller's buffer (not copied, not kept).
    virtual NQDocType GetDocType(unsigned char* data, unsigned int size) = 0;
    // By the path's extension only; the file is not opened.
    virtual NQDocType GetDocType(const char* filePath) = 0;
    virtual const char* GetInterfaceTypeName(unsigned char interfaceType) = 0;  // "Unknown" outside 1..10
    virtual OECPluginManager* GetOECPluginManager() = 0;                        // owned by the API object
    // {"SRC": {"DST": "SRC,MID,DST"}} for every pair joined by registered converters; {} when none.
    virtual NQSharedPtr<NQJson> GetConvertTable() = 0;
    virtual INQApiConfig* GetConfig() = 0;  // owned by the API object; never null
};

// The API object as plugins and the document core component see it.
class ZODEDADO_API INQApi_Dev : public INQApi {
public:
    ~INQApi_Dev() override;
    // The initialised plugin with that base name (file name without ".so"); null when absent.
    virtual INQApiPlugin* GetPlugin(const char* pluginName) = 0;
    // Registers per (interface type, document type), or per (x, y) for converters. The registry does not
    // own dev: it must stay alive until unregistered. 0, 0x1000007 (slot taken, first stays) or 0x2000002.
    virtual NQErrorCode RegisterInterface(INQApi_DevInterface* dev) = 0;
    // 0, 0x1000006 (absent or another object registered there) or 0x2000002 for null.
    virtual NQErrorCode UnregisterInterface(INQApi_DevInterface* dev) = 0;
    // Borrowed; null when none or out of range. Not for converters (use GetX2YInterface).
    virtual INQApi_DevInterface* GetInterface(unsigned char interfaceType, NQDocType docType) = 0;
    virtual INQApi_DevInterface* GetX2YInterface(NQDocType xDocType, NQDocType yDocType) = 0;
};

// Entry points of the document core component "ofdcore.so" beside libzodedado.so.
typedef const char* (*NQGetOFDCoreVersionFn)(int* major, int* minor);
typedef NQErrorCode (*NQInitOFDCoreFn)(INQApi_Dev* api);
typedef void (*NQUninitOFDCoreFn)();

extern "C" {
// Stores logger as the process-wide logger and returns a new API object; null (and nothing changed)
// for a null logger. The caller releases the object with NQApi_Destroy.
ZODEDADO_API INQApi* NQApi_Create(INQLogger* logger);
// Tears the API object down (plugins, then ofdcore); null is ignored.
ZODEDADO_API void NQApi_Destroy(INQApi* api);
}
