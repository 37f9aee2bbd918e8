// Document context: the host's handle on at most one open document, with per-thread error records.
#pragma once

#include <cstdint>

#include <ravuzudez/ravuzudez.h>
#include <zaz20/zaz20.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_types.h>
#include <zodedado/zodedado_export.h>

class INQApi_Dev;
class IG_Document;
class IG_TaskMonitor;

// Created by INQApi::NewContext and deleted by INQApi::DestroyContext (close the document first).
//
// Errors: every operation of the context, of the interface families and of the plugins records its
// failure in the calling thread's record of the context. A code with bit 0x1000000 is a warning (its
// text joins the thread's warning list), one with bit 0x2000000 an error (its text becomes the
// thread's message). Each thread sees only its own record, so any thread may use the context; the
// document itself (open, save, close) is the host's to serialise.
//
// "param" arguments are JSON objects; an empty pointer counts as the empty object, any other JSON type
// is refused with "Invalid jsonType(%s), expect a object". UTF-8 paths are `const char*`, UTF-16 paths
// `const NQWChar*`.
class ZODEDADO_API INQApiContext {
public:
    virtual ~INQApiContext() = default;

    // The calling thread's last code (0 when none).
    virtual int32_t GetErrorCode() = 0;
    // The calling thread's last error text ("" when none); valid until the thread's next error call.
    virtual const char* GetErrorMessage() = 0;
    // The next of the calling thread's warnings, or null at the end (which also empties the list).
    virtual const char* GetNextWarning() = 0;
    // The calling thread's free detail text ("" when none).
    virtual const char* GetErrorDetail() = 0;
    // Records `text` (null counts as "") under `code` for the calling thread and logs it; see above.
    virtual void SetError(int32_t code, const char* text) = 0;
    // printf-style form of SetError; output beyond 10,239 bytes is cut. Run-time text (paths, names,
    // plugin messages) must go in the arguments, never in `format`.
    virtual void SetErrorFormat(int32_t code, const char* format, ...) NQ_PRINTF_FORMAT(3, 4) = 0;
    // Replaces the calling thread's detail text (null counts as "").
    virtual void SetErrorDetail(const char* text) = 0;

    // The owning API object.
    virtual INQApi_Dev* GetApi() = 0;
    // The value handed to NewContext, unchanged.
    virtual intptr_t GetCreateParam() = 0;
    // The current task monitor, never null (a new context owns an empty one). Borrowed.
    virtual IG_TaskMonitor* GetTaskMonitor() = 0;
    // Replaces the monitor (a null `monitor` changes nothing). The old one is deleted if the context
    // owned it; with takeOwnership the context deletes `monitor` when replaced or destroyed.
    virtual void SetTaskMonitor(IG_TaskMonitor* monitor, bool takeOwnership) = 0;

    // The open document, or null. Borrowed: it lives until Close.
    virtual IG_Document* GetDocument() = 0;
    // Makes document (documentIndex, versionIndex) of the open package the context's document when the
    // package has it; returns the context's document afterwards (null when none is open).
    virtual IG_Document* SelectDocument(int32_t documentIndex, int32_t versionIndex) = 0;
    // A free slot for the host; 0 at creation.
    virtual void SetUserData(intptr_t value) = 0;
    virtual intptr_t GetUserData() = 0;

    // Opens a file through the DOM plugin of its type ("DocType" member, else extension, else content).
    // Null on failure; refused with "Document already exists" while a document is open.
    virtual IG_Document* OpenFromFile(const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* OpenFromFile(const char* path, NQSharedPtr<NQJson> param) = 0;
    // Opens a memory image. freeFlag says how the context releases `data` when the document is closed,
    // or at once when the call fails: 0 never (the caller keeps it), 1 with free(), 2 with delete[].
    // Any other flag is recorded as an error and treated as 0.
    virtual IG_Document* OpenFromBuffer(uint8_t* data, uint32_t size, int32_t freeFlag,
                                        NQSharedPtr<NQJson> param) = 0;
    // Opens from a reader ("DocType" member, else content). With takeOwnership the context deletes the
    // reader at Close; on failure the caller always keeps it. The reader must outlive the document.
    virtual IG_Document* OpenFromStream(ICA_StreamReader* reader, bool takeOwnership,
                                        NQSharedPtr<NQJson> param) = 0;
    // Closes the open document (true when none was open, with the warning "Document not open").
    // False when the plugin refused; the document then stays open.
    virtual bool Close() = 0;
    // Saves in place. False (with a warning record) when nothing is open or the plugin lacks the method.
    virtual bool Save(NQSharedPtr<NQJson> param) = 0;
    // Saves to `path`; the document continues on the new file.
    virtual bool SaveAs(const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveAs(const char* path, NQSharedPtr<NQJson> param) = 0;
    // Writes a copy to `path`; the document stays bound to its source.
    virtual bool SaveToFile(const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveToFile(const char* path, NQSharedPtr<NQJson> param) = 0;
    // Writes a copy to `writer` (borrowed).
    virtual bool SaveToStream(ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) = 0;
    // Creates a new OFD document that saves to `writer` (borrowed; must outlive the document). `param`
    // is handed to the plugin. Null on failure or while a document is open.
    virtual IG_Document* CreateDocument(ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) = 0;
    // Creates a new OFD document bound to `path`.
    virtual IG_Document* CreateDocument(const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* CreateDocument(const char* path, NQSharedPtr<NQJson> param) = 0;
    // Builds a new OFD document from `source`, an OFD document of another context (borrowed).
    virtual IG_Document* ExtractDocument(IG_Document* source, NQSharedPtr<NQJson> param) = 0;
};
