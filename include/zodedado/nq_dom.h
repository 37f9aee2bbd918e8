// Document-model family: opening, creating, saving and querying documents (interface type 1, "DOM").
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;
class IG_Package;
class IG_Document;
class IG_Page;
class IG_TextPage;

// DOM method codes beyond the named ones of nq_types.h; they have no names in the method-name table.
enum : uint8_t {
    NQ_DOM_SAVEAS = 7,
    NQ_DOM_OCRDOCTOJSON = 22,
    NQ_DOM_OCRDOCTOSTRING = 23,
    NQ_DOM_OCRPAGETOTEXTPAGE = 24,
    NQ_DOM_OCRPAGETOJSON = 25,
    NQ_DOM_OCRPAGETOSTRING = 26,
    NQ_DOM_CONVERTTOSEARCHABLEDOC = 27,
};

// Caller-facing DOM family (INQApi::GetDom). Every operation takes the context first, clears the
// calling thread's error record, and records failures there; results are null / false / empty then.
// Operations 1 to 15 are the context's operations of the same name (see INQApiContext).
class ZODEDADO_API INQApiDom : public INQApi_Interface {
public:
    virtual IG_Document* OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* OpenFromFile(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* OpenFromBuffer(INQApiContext* ctx, uint8_t* data, uint32_t size, int32_t freeFlag,
                                        NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader, bool takeOwnership,
                                        NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                                        NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* CreateDocument(INQApiContext* ctx, const NQWChar* path,
                                        NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* CreateDocument(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) = 0;
    virtual IG_Document* ExtractDocument(INQApiContext* ctx, IG_Document* source,
                                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Close(INQApiContext* ctx) = 0;
    virtual bool Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveAs(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveToFile(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) = 0;
    virtual bool SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) = 0;
    // The document's metadata as a JSON object (plugin's layout; method 20). Empty pointer on failure.
    virtual NQSharedPtr<NQJson> GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // {"Width": float, "Height": float, "Rotate": int} of a page, served by the library for every type.
    // Empty pointer, with no error recorded, when the page does not exist or does not load.
    virtual NQSharedPtr<NQJson> GetPageInfo(INQApiContext* ctx, int32_t pageIndex,
                                            NQSharedPtr<NQJson> param) = 0;
    // Text recognition over the whole document (methods 22, 23).
    virtual NQSharedPtr<NQJson> OCRDocToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String OCRDocToString(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // Text recognition of one page (methods 24 to 26); the page is loaded and closed around the call.
    // The text page returned by OCRPageToTextpage belongs to the plugin (see its documentation).
    virtual IG_TextPage* OCRPageToTextpage(INQApiContext* ctx, int32_t pageIndex,
                                           NQSharedPtr<NQJson> param) = 0;
    virtual NQSharedPtr<NQJson> OCRPageToJson(INQApiContext* ctx, int32_t pageIndex,
                                              NQSharedPtr<NQJson> param) = 0;
    virtual CCA_String OCRPageToString(INQApiContext* ctx, int32_t pageIndex, NQSharedPtr<NQJson> param) = 0;
    // Adds an invisible text layer from recognition to every page (method 27).
    virtual bool ConvertToSearchableDoc(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiDom() = default;
};

// Plugin side of the DOM family, registered per document type. A plugin overrides the operations it
// implements and declares their method codes with the support flags; the library calls an operation
// only when its flag is set (the open, create, extract and close operations are always called). The
// default bodies record "<name> isn't implemented" (0x2000004) and return the failure value. Each
// operation records its own failures through `ctx`.
class ZODEDADO_API INQApiDom_Dev : public INQApi_DevInterface {
public:
    explicit INQApiDom_Dev(NQDocType docType);
    ~INQApiDom_Dev() override;

    // Opens `path` into a new package that the context then owns (it deletes it at Close). Null on failure.
    virtual IG_Package* OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param);
    // Opens from `reader` (borrowed; the context keeps it alive while the document is open).
    virtual IG_Package* OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader,
                                       NQSharedPtr<NQJson> param);
    // A new package whose saves go to `writer` (borrowed). The library then adds document 0 to it.
    virtual IG_Package* CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                                       NQSharedPtr<NQJson> param);
    // A new package bound to `path` (method 3).
    virtual IG_Package* CreateDocument(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param);
    // A new document built from `source` (a document of another context); its package belongs to the
    // context that receives it.
    virtual IG_Document* ExtractDocument(INQApiContext* ctx, IG_Document* source, NQSharedPtr<NQJson> param);
    // Called before the context deletes the package of its document; false keeps the document open.
    virtual bool Close(INQApiContext* ctx);
    virtual bool Save(INQApiContext* ctx, NQSharedPtr<NQJson> param);                             // method 6
    virtual bool SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param);      // method 7
    virtual bool SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param);  // method 8
    virtual bool SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param);  // 9
    virtual NQSharedPtr<NQJson> GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param);   // method 20
    virtual NQSharedPtr<NQJson> OCRDocToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param);  // method 22
    virtual CCA_String OCRDocToString(INQApiContext* ctx, NQSharedPtr<NQJson> param);         // method 23
    // `page` is loaded by the library and closed after the call.
    virtual IG_TextPage* OCRPageToTextpage(INQApiContext* ctx, IG_Page* page,
                                           NQSharedPtr<NQJson> param);  // 24
    virtual NQSharedPtr<NQJson> OCRPageToJson(INQApiContext* ctx, IG_Page* page,
                                              NQSharedPtr<NQJson> param);                              // 25
    virtual CCA_String OCRPageToString(INQApiContext* ctx, IG_Page* page, NQSharedPtr<NQJson> param);  // 26
    virtual bool ConvertToSearchableDoc(INQApiContext* ctx, NQSharedPtr<NQJson> param);  // method 27
};
