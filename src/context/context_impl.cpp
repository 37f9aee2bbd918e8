/*
 * Implements one API context: it holds at most one open document, records errors and warnings, and
 * hands opening, saving and creating to the DOM plugin for the document's type. Each open path
 * checks that nothing is open, validates its input, detects the type, gets the plugin through
 * DomInterface and calls it through GuardCall. It keeps the package only if a first document comes
 * out, and sets m_document, m_devInterface, the stream and the buffer only on success.
 * ReleaseDocument undoes all of it and is reached from Close or the destructor. Saves need an open
 * document and a plugin that supports the method.
 */
#include "context/context_impl.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <zodedado/ig_package.h>
#include <zodedado/ig_taskmonitor.h>
#include <zodedado/nq_dom.h>
#include <ravuzudez/nq_util.h>

#include "api/api_impl.h"
#include "context/file_path_fault.h"
#include "api/doctype_detect.h"
#include "errorpath/logging.h"
#include "errorpath/guard.h"
#include "errorpath/index_range.h"

namespace zod::context {

namespace {

constexpr const char* kDocTypeKey = "DocType";

}  // namespace

NQApiContext_Impl::NQApiContext_Impl(zod::api::NQApi_Impl* api, intptr_t createParam)
    : m_api(api), m_createParam(createParam), m_monitor(CreateEmptyTaskMonitor()) {}

NQApiContext_Impl::~NQApiContext_Impl() {
    // A host that forgot to close still gets its package, reader and buffer released; a plugin that
    // refuses to close cannot keep them alive past the context.
    if (m_document && !Close()) ReleaseDocument();
    // Only a monitor marked as owned is deleted; one borrowed through SetTaskMonitor is left to
    // its caller.
    if (m_ownsMonitor) delete m_monitor;
}

NQApiContext_Impl::ErrorRecord& NQApiContext_Impl::Record() { return m_errors.Current(); }

size_t NQApiContext_Impl::ThreadRecordCount() const { return m_errors.Size(); }

int32_t NQApiContext_Impl::GetErrorCode() { return Record().code; }
const char* NQApiContext_Impl::GetErrorMessage() { return Record().message.c_str(); }
const char* NQApiContext_Impl::GetErrorDetail() { return Record().detail.c_str(); }

// Returns the queued warnings one at a time in order. Once they run out it returns null and
// empties the queue, so the next warning starts a fresh list. A returned pointer stays valid only
// until the queue changes.
const char* NQApiContext_Impl::GetNextWarning() {
    ErrorRecord& record = Record();
    if (record.cursor >= record.warnings.size()) {
        record.warnings.clear();
        record.cursor = 0;
        return nullptr;
    }
    return record.warnings[record.cursor++].c_str();
}

// A null text is recorded as empty. Every call resets the warning cursor, so GetNextWarning starts
// again from the first queued warning.
void NQApiContext_Impl::SetError(int32_t code, const char* text) {
    if (!text) text = "";
    ErrorRecord& record = Record();
    record.code = code;
    record.message.clear();
    record.cursor = 0;
    // Warnings queue up and leave message empty. An error replaces the message but keeps any
    // queued warnings.
    if (NQIsWarning(code)) {
        record.warnings.emplace_back(text);
        NQLogWarn("errcode: %d, errormsg: %s", code, text);
    } else {
        record.message = text;
        NQLogError("errcode: %d, errormsg: %s", code, text);
    }
}

void NQApiContext_Impl::SetErrorFormat(int32_t code, const char* format, ...) {
    // Formatted text longer than the buffer is cut to fit, and a null format records an empty
    // message.
    char buffer[10240] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    SetError(code, buffer);
}

void NQApiContext_Impl::SetErrorDetail(const char* text) { Record().detail = text ? text : ""; }

// Queued warnings and the cursor are left untouched.
void NQApiContext_Impl::ClearError() {
    ErrorRecord& record = Record();
    record.code = 0;
    record.message.clear();
    record.detail.clear();
}

INQApi_Dev* NQApiContext_Impl::GetApi() { return m_api; }

void NQApiContext_Impl::SetTaskMonitor(IG_TaskMonitor* monitor, bool takeOwnership) {
    // A null monitor is ignored. Passing the current one again only changes whether the context
    // owns it, and never deletes it.
    if (!monitor || monitor == m_monitor) {
        if (monitor) m_ownsMonitor = takeOwnership;
        return;
    }
    // The previous monitor is deleted before the new one is stored, but only when the context
    // owned it.
    if (m_ownsMonitor) delete m_monitor;
    m_monitor = monitor;
    m_ownsMonitor = takeOwnership;
}

// Switches to another document or version of the current package and returns the context's
// document either way. Without a package nothing can be chosen, and the range check counts one
// document. An in-range index whose version is absent returns the current document with no error
// recorded.
IG_Document* NQApiContext_Impl::SelectDocument(int32_t documentIndex, int32_t versionIndex) {
    if (!m_document) return nullptr;
    IG_Package* package = m_document->Package();
    IG_Document* chosen = package ? package->Document(documentIndex, versionIndex) : nullptr;
    if (chosen) {
        m_document = chosen;
    } else if (int count = package ? package->DocumentCount() : 1; !zod::errorpath::InRange(documentIndex, count)) {
        // The context keeps its document; the caller learns why the selection did not happen.
        SetError(NQ_ERR_INVALID_PARAM,
                 zod::errorpath::IndexOutOfRange("Document", "documents", documentIndex, count).c_str());
    }
    return m_document;
}

// A null param is replaced in place by an empty object, so callers may pass it on without further
// checks. A non-object is refused with its JSON type named.
bool NQApiContext_Impl::CheckParam(NQSharedPtr<NQJson>& param) {
    if (!param) {
        param = NQJsonFactory::CreateObject();
        return true;
    }
    if (!param->IsObject()) {
        SetErrorFormat(NQ_ERR_INVALID_PARAM, "Invalid jsonType(%s), expect a object",
                       param->GetJsonTypeString());
        return false;
    }
    return true;
}

// Returns true, with an error, when a document is already open. Every public open, create and
// extract path calls it.
bool NQApiContext_Impl::RefuseWhenOpen() {
    if (!m_document) return false;
    SetError(NQ_ERR_DOC_ALREADY_OPEN, "Document already exists");
    return true;
}

// Returns null, with a not-supported error, when the API has no DOM plugin for the type.
INQApiDom_Dev* NQApiContext_Impl::DomInterface(NQDocType type) {
    auto* dev = static_cast<INQApiDom_Dev*>(m_api->GetInterface(NQ_ITF_DOM, type));
    if (!dev) {
        SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Absent plugin interface, interfaceType(%s), docType(%s)",
                       m_api->GetInterfaceTypeName(NQ_ITF_DOM), m_api->GetDocTypeName(type));
    }
    return dev;
}

// The first document of a freshly opened package; the package is deleted again when it has none, so a
// failed open leaves nothing behind.
static IG_Document* FirstDocument(INQApiContext* ctx, IG_Package* package) {
    if (!package) return nullptr;
    IG_Document* document = zod::errorpath::GuardCall<IG_Document*>(ctx, "IG_Package::LoadDocument", nullptr,
                                                            [&] { return package->LoadDocument(0, -1); });
    if (!document) delete package;
    return document;
}

IG_Document* NQApiContext_Impl::OpenFromFile(const char* path, NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::OpenFromFile");
    if (RefuseWhenOpen()) return nullptr;
    // Paths that do not pass CheckFilePath are refused, with FilePathFault's reason appended to
    // the message.
    if (CheckFilePath(path, 3) != 3) {
        SetErrorFormat(NQ_ERR_INVALID_PARAM, "File path(%s) is incorrect%s", path ? path : "nullptr",
                       zod::context::FilePathFault(path).c_str());
        return nullptr;
    }
    // An empty conversion result is taken as invalid UTF-8. The open itself runs on the wide path.
    CCA_WString wide = CCA_StringConverter::utf8_to_unicode(path);
    if (wide.IsEmpty()) {
        SetErrorFormat(NQ_ERR_INVALID_PARAM, "File path(%s) is not valid utf8 encoded", path);
        return nullptr;
    }
    return OpenFile(wide, std::move(param));
}

IG_Document* NQApiContext_Impl::OpenFromFile(const NQWChar* path, NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::OpenFromFile");
    if (RefuseWhenOpen()) return nullptr;
    if (CheckFilePath(path, 3) != 3) {
        // A null path cannot be converted for the message, so it gets a fixed text.
        if (!path) {
            SetError(NQ_ERR_INVALID_PARAM, "File path(nullptr) is incorrect");
        } else {
            CCA_String native = NQPathToNative(path);
            SetErrorFormat(NQ_ERR_INVALID_PARAM, "File path(%s) is incorrect%s", native.c_str(),
                           zod::context::FilePathFault(native.c_str()).c_str());
        }
        return nullptr;
    }
    return OpenFile(path, std::move(param));
}

// Shared tail of both file opens. The path is already checked, and it is kept in m_filePath only
// once a document loads.
IG_Document* NQApiContext_Impl::OpenFile(const NQWChar* path, NQSharedPtr<NQJson> param) {
    if (!CheckParam(param)) return nullptr;
    NQDocType type = zod::api::DetectDocType(m_api, path, param, kDocTypeKey, true);
    if (!NQIsValidDocType(type)) {
        SetError(NQ_ERR_NOT_SUPPORTED, "Document type is unknown");
        return nullptr;
    }
    INQApiDom_Dev* dev = DomInterface(type);
    if (!dev) return nullptr;
    IG_Package* package = zod::errorpath::GuardCall<IG_Package*>(
        this, "INQApiDom_Dev::OpenFromFile", nullptr, [&] { return dev->OpenFromFile(this, path, param); });
    // Nothing is stored before this succeeds, so a failed open leaves the context closed and ready
    // for another open.
    IG_Document* document = FirstDocument(this, package);
    if (!document) return nullptr;
    m_filePath = path;
    m_document = document;
    m_devInterface = dev;
    return document;
}

// Flag 1 releases with free and flag 2 with delete[]; 0 or any other value leaves the memory to
// the caller.
void NQApiContext_Impl::ReleaseBuffer(uint8_t* data, int32_t freeFlag) {
    if (freeFlag == 2)
        delete[] data;
    else if (freeFlag == 1)
        free(data);
}

IG_Document* NQApiContext_Impl::OpenFromBuffer(uint8_t* data, uint32_t size, int32_t freeFlag,
                                               NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::OpenFromBuffer");
    // An unknown flag is recorded as an error, yet the open goes on with flag 0, so the context
    // never frees that buffer.
    if (freeFlag < 0 || freeFlag > 2) {
        SetError(NQ_ERR_INVALID_PARAM, "Free flag is unknown");
        freeFlag = 0;
    }
    // From here on the memory is the context's whenever freeFlag is 1 or 2: every failure releases it.
    if (RefuseWhenOpen()) {
        ReleaseBuffer(data, freeFlag);
        return nullptr;
    }
    if (!data || size == 0) {
        SetError(NQ_ERR_INVALID_PARAM, "Buffer is empty");
        ReleaseBuffer(data, freeFlag);
        return nullptr;
    }
    // The reader is handed over with ownership, so on success ReleaseDocument deletes it before
    // freeing data. On failure it is deleted here, before the buffer it reads.
    ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(data, size, 0);
    IG_Document* document = reader ? OpenFromStream(reader, true, std::move(param)) : nullptr;
    if (!document) {
        delete reader;
        ReleaseBuffer(data, freeFlag);
        return nullptr;
    }
    // The buffer must outlive the reader and the package, so it is kept until ReleaseDocument.
    m_buffer = data;
    m_bufferFreeFlag = freeFlag;
    return document;
}

// The reader goes into m_stream in every case, and into m_ownedStream for deletion only with
// takeOwnership. On failure the caller keeps it.
IG_Document* NQApiContext_Impl::OpenFromStream(ICA_StreamReader* reader, bool takeOwnership,
                                               NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::OpenFromStream");
    if (RefuseWhenOpen()) return nullptr;
    if (!reader) {
        SetError(NQ_ERR_INVALID_PARAM, "OpenFromStream error , streamreader is null .");
        return nullptr;
    }
    if (!CheckParam(param)) return nullptr;
    NQDocType type = zod::api::DetectDocType(m_api, reader, param, kDocTypeKey);
    if (!NQIsValidDocType(type)) {
        SetError(NQ_ERR_NOT_SUPPORTED, "Document type is unknown");
        return nullptr;
    }
    INQApiDom_Dev* dev = DomInterface(type);
    if (!dev) return nullptr;
    IG_Package* package = zod::errorpath::GuardCall<IG_Package*>(this, "INQApiDom_Dev::OpenFromStream", nullptr, [&] {
        return dev->OpenFromStream(this, reader, param);
    });
    IG_Document* document = FirstDocument(this, package);
    if (!document) return nullptr;
    m_document = document;
    m_devInterface = dev;
    m_stream = reader;
    if (takeOwnership) m_ownedStream = reader;
    return document;
}

// With nothing open, Close records a warning and still reports success. When the plugin's Close
// fails, it returns false and the document stays open and owned.
bool NQApiContext_Impl::Close() {
    NQLogDebug("%s", "NQApiContext_Impl::Close");
    if (!m_document) {
        SetError(NQ_WARN_DOC_NOT_OPEN, "Document not open");
        return true;
    }
    INQApiDom_Dev* dev = m_devInterface;
    if (!zod::errorpath::GuardCall(this, "INQApiDom_Dev::Close", false, [&] { return dev->Close(this); }))
        return false;
    ReleaseDocument();
    return true;
}

// Precondition: m_document is non-null. The package is taken before the fields are cleared and is
// deleted before the stream and buffer that follow. Every field is reset so another open can
// follow.
void NQApiContext_Impl::ReleaseDocument() {
    IG_Package* package = m_document->Package();
    m_document = nullptr;
    m_devInterface = nullptr;
    zod::errorpath::GuardCall(this, "IG_Package::~IG_Package", false, [&] {
        delete package;
        return true;
    });
    delete m_ownedStream;
    m_ownedStream = nullptr;
    m_stream = nullptr;
    if (m_buffer) {
        ReleaseBuffer(m_buffer, m_bufferFreeFlag);
        m_buffer = nullptr;
    }
    m_bufferFreeFlag = 0;
    m_filePath.Empty();
}

// The name is only logged. A save without an open document is refused with NQ_WARN_REFUSED.
bool NQApiContext_Impl::BeginSave(const char* name) {
    NQLogDebug("%s", name);
    if (m_document) return true;
    SetError(NQ_WARN_REFUSED, "Document not open");
    return false;
}

// An empty path is refused with an empty name in the message, and a null one with the word
// nullptr.
bool NQApiContext_Impl::CheckSavePath(const NQWChar* path) {
    if (path && path[0]) return true;
    SetErrorFormat(NQ_WARN_REFUSED, "Invalid filepath(%s)", path ? "" : "nullptr");
    return false;
}

// On success, wide holds the converted path that the save or create is then given.
bool NQApiContext_Impl::CheckSavePath(const char* path, CCA_WString& wide) {
    if (!path || !path[0]) {
        SetErrorFormat(NQ_WARN_REFUSED, "Invalid filepath(%s)", path ? "" : "nullptr");
        return false;
    }
    wide = CCA_StringConverter::utf8_to_unicode(path);
    if (!wide.IsEmpty()) return true;
    SetErrorFormat(NQ_WARN_REFUSED, "Filepath(%s) is not valid utf8 encoded", path);
    return false;
}

// Common end of every save: the plugin must report the method as supported, then the call runs
// through GuardCall under methodName. Callers reach it only after BeginSave, so m_document and
// m_devInterface are set.
template <class F>
bool NQApiContext_Impl::ForwardSave(unsigned char method, const char* methodName, F&& call) {
    if (!m_devInterface->CheckSupportMethod(method)) {
        SetErrorFormat(NQ_WARN_REFUSED, "The interface of %s not support the method(%s)",
                       m_api->GetDocTypeName(m_document->DocType()), methodName);
        return false;
    }
    return zod::errorpath::GuardCall(this, methodName, false, [&] { return call(m_devInterface); });
}

// Save writes back without a path. The path overloads below also validate the path before
// forwarding.
bool NQApiContext_Impl::Save(NQSharedPtr<NQJson> param) {
    return BeginSave("NQApiContext_Impl::Save") &&
           ForwardSave(NQ_DOM_SAVE, "Save", [&](INQApiDom_Dev* dev) { return dev->Save(this, param); });
}

bool NQApiContext_Impl::SaveAs(const NQWChar* path, NQSharedPtr<NQJson> param) {
    return BeginSave("NQApiContext_Impl::SaveAs") && CheckSavePath(path) &&
           ForwardSave(NQ_DOM_SAVEAS, "SaveAs",
                       [&](INQApiDom_Dev* dev) { return dev->SaveAs(this, path, param); });
}

// The UTF-8 overload converts first and forwards the wide string, so the plugin gets the path in
// one form.
bool NQApiContext_Impl::SaveAs(const char* path, NQSharedPtr<NQJson> param) {
    CCA_WString wide;
    return BeginSave("NQApiContext_Impl::SaveAs") && CheckSavePath(path, wide) &&
           ForwardSave(NQ_DOM_SAVEAS, "SaveAs",
                       [&](INQApiDom_Dev* dev) { return dev->SaveAs(this, wide, param); });
}

bool NQApiContext_Impl::SaveToFile(const NQWChar* path, NQSharedPtr<NQJson> param) {
    return BeginSave("NQApiContext_Impl::SaveToFile") && CheckSavePath(path) &&
           ForwardSave(NQ_DOM_SAVETOFILE, "SaveToFile",
                       [&](INQApiDom_Dev* dev) { return dev->SaveToFile(this, path, param); });
}

bool NQApiContext_Impl::SaveToFile(const char* path, NQSharedPtr<NQJson> param) {
    CCA_WString wide;
    return BeginSave("NQApiContext_Impl::SaveToFile") && CheckSavePath(path, wide) &&
           ForwardSave(NQ_DOM_SAVETOFILE, "SaveToFile",
                       [&](INQApiDom_Dev* dev) { return dev->SaveToFile(this, wide, param); });
}

bool NQApiContext_Impl::SaveToStream(ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) {
    if (!BeginSave("NQApiContext_Impl::SaveToStream")) return false;
    if (!writer) {
        SetError(NQ_WARN_REFUSED, "Invalid streamwriter");
        return false;
    }
    return ForwardSave(NQ_DOM_SAVETOSTREAM, "SaveToStream",
                       [&](INQApiDom_Dev* dev) { return dev->SaveToStream(this, writer, param); });
}

// Shared tail of the create paths: the plugin's new package must yield an added document, or the
// package is deleted and nothing is stored. A path is remembered only when creating to a file.
IG_Document* NQApiContext_Impl::CreateFrom(IG_Package* package, INQApiDom_Dev* dev, const NQWChar* path) {
    if (!package) return nullptr;
    IG_Document* document = zod::errorpath::GuardCall<IG_Document*>(this, "IG_Package::AddDocument", nullptr,
                                                            [&] { return package->AddDocument(0, 1); });
    if (!document) {
        delete package;
        return nullptr;
    }
    m_document = document;
    m_devInterface = dev;
    m_filePath = path ? CCA_WString(path) : CCA_WString();
    return document;
}

IG_Document* NQApiContext_Impl::CreateDocument(ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::CreateDocument");
    if (RefuseWhenOpen() || !CheckParam(param)) return nullptr;
    if (!writer) {
        SetError(NQ_ERR_INVALID_PARAM, "Invalid streamwriter");
        return nullptr;
    }
    // Creation always uses the OFD plugin.
    INQApiDom_Dev* dev = DomInterface(NQDOC_OFD);
    if (!dev) return nullptr;
    IG_Package* package = zod::errorpath::GuardCall<IG_Package*>(this, "INQApiDom_Dev::CreateDocument", nullptr, [&] {
        return dev->CreateDocument(this, writer, param);
    });
    return CreateFrom(package, dev, nullptr);
}

IG_Document* NQApiContext_Impl::CreateDocument(const NQWChar* path, NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::CreateDocument");
    if (RefuseWhenOpen() || !CheckParam(param) || !CheckSavePath(path)) return nullptr;
    INQApiDom_Dev* dev = DomInterface(NQDOC_OFD);
    if (!dev) return nullptr;
    IG_Package* package = zod::errorpath::GuardCall<IG_Package*>(this, "INQApiDom_Dev::CreateDocument", nullptr, [&] {
        return dev->CreateDocument(this, path, param);
    });
    return CreateFrom(package, dev, path);
}

// Converts and checks the path, then runs the wide overload, which does the logging and every
// other check.
IG_Document* NQApiContext_Impl::CreateDocument(const char* path, NQSharedPtr<NQJson> param) {
    CCA_WString wide;
    if (!CheckSavePath(path, wide)) {
        NQLogDebug("%s", "NQApiContext_Impl::CreateDocument");
        return nullptr;
    }
    return CreateDocument(static_cast<const NQWChar*>(wide), std::move(param));
}

// Builds a new document out of source through the OFD plugin and makes it this context's document.
// Sources of any other type are refused.
IG_Document* NQApiContext_Impl::ExtractDocument(IG_Document* source, NQSharedPtr<NQJson> param) {
    NQLogDebug("%s", "NQApiContext_Impl::ExtractDocument");
    if (RefuseWhenOpen() || !CheckParam(param)) return nullptr;
    if (!source) {
        SetError(NQ_ERR_INVALID_PARAM, "Source document is null");
        return nullptr;
    }
    NQDocType type = source->DocType();
    if (type != NQDOC_OFD) {
        SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Document type is %s", m_api->GetDocTypeName(type));
        return nullptr;
    }
    INQApiDom_Dev* dev = DomInterface(NQDOC_OFD);
    if (!dev) return nullptr;
    IG_Document* document =
        zod::errorpath::GuardCall<IG_Document*>(this, "INQApiDom_Dev::ExtractDocument", nullptr,
                                        [&] { return dev->ExtractDocument(this, source, param); });
    // No stream, buffer or path is recorded here; only the document and the plugin are kept.
    if (document) {
        m_document = document;
        m_devInterface = dev;
    }
    return document;
}

}  // namespace zod::context
