// Electronic seal family (interface type 9, "OES"): seal lists, seal images, signing, verification, time
// stamps and certificates of the seal system. Served by the one plugin registered for the type ANY.
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

// Only pointers to the context appear here, so a forward declaration is enough; every operation of
// both classes takes the caller's context as its first argument.
class INQApiContext;

// Caller-facing seal family (INQApi::GetOES). The method code of each operation is its slot number
// (the comment after it). GetOESPlugins, SetHandler and SetOESCallback need no document and no method
// flag; every other operation needs an open document (of any type) and its method flag, and on refusal
// records "Interface(OES) not support the method() on DocType(ANY)".
//
// Handles (`plugin`, `session`) are the seal plugin's values. Requests and responses are JSON objects
// whose members are the seal plugin's contract; binary values (images, signatures, certificates) travel
// as base64 strings. Failure values: 0, false, "" and, for GetOESType, 100.
class ZODEDADO_API INQApiOES : public INQApi_Interface {
public:
    // The plugin list comes back through the plugins reference. The param shared pointer is passed
    // by value, so the call holds its own reference while it runs. The intptr_t result is 0 on
    // failure, as for the two handle-returning operations after it.
    virtual intptr_t GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                                   NQSharedPtr<NQJson> param) = 0;             // 1
    // Looks up one seal plugin by name and returns its handle. OpenOESSession, GetOESType and the
    // descriptive getters in slots 36 to 42 take this value as plugin. Returns 0 on failure.
    virtual intptr_t GetOESPlugin(INQApiContext* ctx, const char* name) = 0;   // 2
    // Turns a plugin handle into a session handle. Slots 4 to 33, 43 and 44 take that session, so
    // one must be opened before any seal, signing, time-stamp or certificate request.
    virtual intptr_t OpenOESSession(INQApiContext* ctx, intptr_t plugin) = 0;  // 3
    // Ends a session opened by OpenOESSession. Returns false on failure, and also when the
    // document or method-flag check refuses the call.
    virtual bool CloseOESSession(INQApiContext* ctx, intptr_t session) = 0;    // 4
    // This is the shape of slots 5 to 32, 43 and 44. The request JSON goes in by shared pointer,
    // and the answer comes back by assigning to the response reference. The bool is false on
    // failure. The member names in both objects belong to the seal plugin's contract, not to this
    // interface.
    virtual bool GetSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) = 0;  // 5
    virtual bool GetUserSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) = 0;  // 6
    virtual bool GetSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) = 0;  // 7
    virtual bool GetSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response) = 0;  // 8
    virtual bool GetSealInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) = 0;  // 9
    // Signing and verification use the same request and response shape. Signatures and image data
    // inside the JSON are base64 strings, so the caller does its own decoding.
    virtual bool Sign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                      NQSharedPtr<NQJson>& response) = 0;  // 10
    virtual bool Verify(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                        NQSharedPtr<NQJson>& response) = 0;  // 11
    virtual bool VerifySignatureInFile(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                       NQSharedPtr<NQJson>& response) = 0;  // 12
    virtual bool GetSignDateTime(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) = 0;  // 13
    virtual bool GetSignMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response) = 0;  // 14
    virtual bool GetDigestMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) = 0;  // 15
    virtual bool Digest(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                        NQSharedPtr<NQJson>& response) = 0;  // 16
    virtual bool PrintCheck(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) = 0;  // 17
    virtual bool RegisterDoc(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) = 0;  // 18
    virtual bool OES_SetOesEnv(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response) = 0;  // 19
    virtual bool OES_CancelSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) = 0;  // 20
    virtual bool OES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) = 0;  // 21
    virtual bool IsExistOES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                        NQSharedPtr<NQJson>& response) = 0;  // 22
    virtual bool GetSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) = 0;  // 23
    // Unlike GetVersion in slot 36, this is a session operation with JSON in and out; GetVersion
    // takes a plugin handle and returns a string.
    virtual bool GetProtocolVersion(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) = 0;  // 24
    virtual bool GetCertList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) = 0;  // 25
    virtual bool GetCert(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) = 0;  // 26
    virtual bool GetRawSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) = 0;  // 27
    virtual bool RawSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) = 0;  // 28
    virtual bool GetTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response) = 0;  // 29
    virtual bool GetTimeStampInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) = 0;  // 30
    virtual bool VerifyTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) = 0;  // 31
    virtual bool GetESLSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) = 0;             // 32
    // Takes only the session and answers with the bool itself. A false result therefore stands
    // both for the plugin's negative answer and for a refused or failed call.
    virtual bool IsNeedLogout(INQApiContext* ctx, intptr_t session) = 0;         // 33
    // Reads the type from a plugin handle, so no session is needed. Failure is 100 rather than 0,
    // so callers must test for 100 to detect a refusal.
    virtual int32_t GetOESType(INQApiContext* ctx, intptr_t plugin) = 0;         // 34
    // One of the three operations that need no open document or method flag, so it can be called
    // before any document is opened. The handler is carried as an opaque integer.
    virtual bool SetHandler(INQApiContext* ctx, intptr_t handler) = 0;           // 35
    // Slots 36 to 42 describe a plugin handle and return their text by value. An empty string is
    // the failure value, so a failure looks the same as an attribute the plugin reports as empty.
    virtual CCA_String GetVersion(INQApiContext* ctx, intptr_t plugin) = 0;      // 36
    virtual CCA_String GetName(INQApiContext* ctx, intptr_t plugin) = 0;         // 37
    virtual CCA_String GetCompany(INQApiContext* ctx, intptr_t plugin) = 0;      // 38
    virtual CCA_String GetDescription(INQApiContext* ctx, intptr_t plugin) = 0;  // 39
    virtual CCA_String GetWebsite(INQApiContext* ctx, intptr_t plugin) = 0;      // 40
    virtual CCA_String GetDllPath(INQApiContext* ctx, intptr_t plugin) = 0;      // 41
    virtual CCA_String GetExtend(INQApiContext* ctx, intptr_t plugin) = 0;       // 42
    // Has the same request and response shape as GetSealImage in slot 8 but its own method code,
    // so each is checked and served separately.
    virtual bool GetSealImage2(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response) = 0;  // 43
    virtual bool GetSignImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response) = 0;                               // 44
    // Like SetHandler, it needs no document or method flag. The callback and userData are intptr_t
    // values whose meaning belongs to the seal plugin's contract.
    virtual bool SetOESCallback(INQApiContext* ctx, intptr_t callback, intptr_t userData) = 0;  // 45

protected:
    // The destructor is protected and non-virtual, so code holding an INQApiOES pointer cannot
    // delete it; the object's lifetime stays with whatever created it.
    ~INQApiOES() = default;
    // Protected and zero-initialised; no operation shown here reads it.
    intptr_t m_reserved = 0;  // reserved
};

// Plugin side of the seal family, registered for the document type ANY. Defaults record
// "<name> isn't implemented" (0x2000004) and return the failure value listed above.
class ZODEDADO_API INQApiOES_Dev : public INQApi_DevInterface {
public:
    // Takes no document type, unlike INQApiOfficial_Dev, because this family is registered only
    // for the type ANY.
    INQApiOES_Dev();
    // Virtual through INQApi_DevInterface. An instance kept by INQApiPlugin::RegisterInterface is
    // therefore destroyed correctly through its base pointer when UnregisterAllInterface deletes
    // it.
    ~INQApiOES_Dev() override;

    // Each member mirrors the caller-facing slot of the same name, with the same parameters. None
    // is pure, so a seal plugin overrides only what it serves and the rest fall back to the
    // default. These virtuals are declared here rather than inherited from INQApiOES. A deriving
    // class should therefore mark its versions override, so that a parameter mismatch fails to
    // compile instead of silently leaving the default in place.
    virtual intptr_t GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                                   NQSharedPtr<NQJson> param);
    virtual intptr_t GetOESPlugin(INQApiContext* ctx, const char* name);
    virtual intptr_t OpenOESSession(INQApiContext* ctx, intptr_t plugin);
    // A plugin that overrides OpenOESSession but not this method leaves every close request
    // failing with the not-implemented code.
    virtual bool CloseOESSession(INQApiContext* ctx, intptr_t session);
    // The defaults for the JSON operations from here to GetESLSealImage, and for slots 43 and 44,
    // return false. The caller can tell "never implemented" apart from a plugin's own refusal only
    // by the recorded code.
    virtual bool GetSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response);
    virtual bool GetUserSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response);
    virtual bool GetSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response);
    virtual bool GetSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response);
    virtual bool GetSealInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response);
    virtual bool Sign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                      NQSharedPtr<NQJson>& response);
    virtual bool Verify(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                        NQSharedPtr<NQJson>& response);
    virtual bool VerifySignatureInFile(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                       NQSharedPtr<NQJson>& response);
    virtual bool GetSignDateTime(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response);
    virtual bool GetSignMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response);
    virtual bool GetDigestMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response);
    virtual bool Digest(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                        NQSharedPtr<NQJson>& response);
    virtual bool PrintCheck(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response);
    virtual bool RegisterDoc(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response);
    virtual bool OES_SetOesEnv(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response);
    virtual bool OES_CancelSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response);
    virtual bool OES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response);
    virtual bool IsExistOES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                        NQSharedPtr<NQJson>& response);
    virtual bool GetSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response);
    virtual bool GetProtocolVersion(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response);
    virtual bool GetCertList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response);
    virtual bool GetCert(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response);
    virtual bool GetRawSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response);
    virtual bool RawSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response);
    virtual bool GetTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response);
    virtual bool GetTimeStampInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response);
    virtual bool VerifyTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response);
    virtual bool GetESLSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response);
    virtual bool IsNeedLogout(INQApiContext* ctx, intptr_t session);
    // The default returns 100, the failure value for this slot, not 0.
    virtual int32_t GetOESType(INQApiContext* ctx, intptr_t plugin);
    // The caller side does not check for a document here, so an override cannot count on the
    // context having an open document.
    virtual bool SetHandler(INQApiContext* ctx, intptr_t handler);
    // The defaults for slots 36 to 42 return an empty CCA_String, which is the failure value.
    virtual CCA_String GetVersion(INQApiContext* ctx, intptr_t plugin);
    virtual CCA_String GetName(INQApiContext* ctx, intptr_t plugin);
    virtual CCA_String GetCompany(INQApiContext* ctx, intptr_t plugin);
    virtual CCA_String GetDescription(INQApiContext* ctx, intptr_t plugin);
    virtual CCA_String GetWebsite(INQApiContext* ctx, intptr_t plugin);
    virtual CCA_String GetDllPath(INQApiContext* ctx, intptr_t plugin);
    virtual CCA_String GetExtend(INQApiContext* ctx, intptr_t plugin);
    virtual bool GetSealImage2(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response);
    virtual bool GetSignImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response);
    // Like SetHandler, this is reached without a document check on the caller side. The default
    // returns false.
    virtual bool SetOESCallback(INQApiContext* ctx, intptr_t callback, intptr_t userData);
};
