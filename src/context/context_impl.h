// The document context behind INQApiContext: the open document and the per-thread error records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <zodedado/nq_context.h>

#include "errorpath/thread_error_table.h"

namespace zod::api {
class NQApi_Impl;
}
class INQApiDom_Dev;
class IG_Package;

namespace zod::context {

class NQApiContext_Impl final : public INQApiContext {
public:
    NQApiContext_Impl(zod::api::NQApi_Impl* api, intptr_t createParam);
    ~NQApiContext_Impl() override;
    NQApiContext_Impl(const NQApiContext_Impl&) = delete;
    NQApiContext_Impl& operator=(const NQApiContext_Impl&) = delete;

    int32_t GetErrorCode() override;
    const char* GetErrorMessage() override;
    const char* GetNextWarning() override;
    const char* GetErrorDetail() override;
    void SetError(int32_t code, const char* text) override;
    void SetErrorFormat(int32_t code, const char* format, ...) override NQ_PRINTF_FORMAT(3, 4);
    void SetErrorDetail(const char* text) override;
    INQApi_Dev* GetApi() override;
    intptr_t GetCreateParam() override { return m_createParam; }
    IG_TaskMonitor* GetTaskMonitor() override { return m_monitor; }
    void SetTaskMonitor(IG_TaskMonitor* monitor, bool takeOwnership) override;
    IG_Document* GetDocument() override { return m_document; }
    IG_Document* SelectDocument(int32_t documentIndex, int32_t versionIndex) override;
    void SetUserData(intptr_t value) override { m_userData = value; }
    intptr_t GetUserData() override { return m_userData; }
    IG_Document* OpenFromFile(const NQWChar* path, NQSharedPtr<NQJson> param) override;
    IG_Document* OpenFromFile(const char* path, NQSharedPtr<NQJson> param) override;
    IG_Document* OpenFromBuffer(uint8_t* data, uint32_t size, int32_t freeFlag,
                                NQSharedPtr<NQJson> param) override;
    IG_Document* OpenFromStream(ICA_StreamReader* reader, bool takeOwnership,
                                NQSharedPtr<NQJson> param) override;
    bool Close() override;
    bool Save(NQSharedPtr<NQJson> param) override;
    bool SaveAs(const NQWChar* path, NQSharedPtr<NQJson> param) override;
    bool SaveAs(const char* path, NQSharedPtr<NQJson> param) override;
    bool SaveToFile(const NQWChar* path, NQSharedPtr<NQJson> param) override;
    bool SaveToFile(const char* path, NQSharedPtr<NQJson> param) override;
    bool SaveToStream(ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) override;
    IG_Document* CreateDocument(ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) override;
    IG_Document* CreateDocument(const NQWChar* path, NQSharedPtr<NQJson> param) override;
    IG_Document* CreateDocument(const char* path, NQSharedPtr<NQJson> param) override;
    IG_Document* ExtractDocument(IG_Document* source, NQSharedPtr<NQJson> param) override;

    // Resets the calling thread's code, message and detail (its warnings stay). Every proxy call starts here.
    void ClearError();
    zod::api::NQApi_Impl* Api() const { return m_api; }
    // Threads holding an error record in this context (live threads only).
    size_t ThreadRecordCount() const;

private:
    using ErrorRecord = zod::errorpath::ThreadErrorRecord;
    ErrorRecord& Record();
    // Replaces an empty pointer by a new empty object; false (error recorded) for a non-object.
    bool CheckParam(NQSharedPtr<NQJson>& param);
    bool RefuseWhenOpen();
    INQApiDom_Dev* DomInterface(NQDocType type);
    IG_Document* OpenFile(const NQWChar* path, NQSharedPtr<NQJson> param);
    IG_Document* CreateFrom(IG_Package* package, INQApiDom_Dev* dev, const NQWChar* path);
    // Save family steps: entry log and document check; path checks (the UTF-8 form converts into
    // `wide`); method check and guarded forward to the recorded DOM interface. Each records its refusal.
    bool BeginSave(const char* name);
    bool CheckSavePath(const NQWChar* path);
    bool CheckSavePath(const char* path, CCA_WString& wide);
    template <class F>
    bool ForwardSave(unsigned char method, const char* methodName, F&& call);
    static void ReleaseBuffer(uint8_t* data, int32_t freeFlag);
    // Deletes the open document's package and what the open handed over (reader, buffer).
    void ReleaseDocument();

    zod::api::NQApi_Impl* m_api;
    IG_Document* m_document = nullptr;
    INQApiDom_Dev* m_devInterface = nullptr;
    ICA_StreamReader* m_stream = nullptr;
    ICA_StreamReader* m_ownedStream = nullptr;
    uint8_t* m_buffer = nullptr;
    CCA_WString m_filePath;
    int32_t m_bufferFreeFlag = 0;
    intptr_t m_createParam;
    bool m_ownsMonitor = true;
    IG_TaskMonitor* m_monitor;
    zod::errorpath::ThreadErrorTable m_errors;
    intptr_t m_userData = 0;
};

}  // namespace zod::context
