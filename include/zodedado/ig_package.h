// Package and document of the exported document model.
//
// A plugin that supports a document type derives its package and document from IG_Package and
// IG_Document and implements their pure and protected operations. Hosts and the library only hold
// IG_Package* / IG_Document* and call the public operations, which add logging, locking, argument
// checks, use counting of loaded pages, the closed-page cache and page renumbering around the
// plugin's hooks.
//
// Threads: every public operation may be called from any thread. The plugin hooks _LoadPage,
// _InsertPage, _RemovePage(s), _SwapPage, _MovePage and _FlushToPackage run with the document's
// page lock held; the locks are recursive, so a hook may call back into the public page operations
// on the same thread.
//
// Reserved slots: operations named _ReservedN keep virtual slots whose roles are not assigned yet.
// They are pure so that the layout stays fixed; a derived class that has no role for them can
// implement them all at once with the IG_*_RESERVED_OVERRIDES macros below.
#pragma once

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>
#include <zodedado/zodedado_export.h>
#include <zodedado/nq_types.h>
#include <zodedado/g_object.h>
#include <zodedado/g_action.h>
#include <zodedado/g_content.h>
#include <zodedado/g_navigation.h>
#include <zodedado/g_treenode.h>
#include <zodedado/ig_taskmonitor.h>

class IG_Document;
class IG_Page;
class IG_Annot;
class IG_AnnotProxy;
class INQPackageParts;

// Authority bit of AuthorityType(): the document may not be changed.
#define IG_AUTHORITY_READONLY 0x4000

// A package: one or more documents, each addressed by a document index and a version index.
class ZODEDADO_API IG_Package {
public:
    // Logs "IG_Package::IG_Package".
    IG_Package();
    // Frees the entry table but not the documents: a derived package calls CloseAllDocument() in its
    // own destructor, while its documents can still reach it.
    virtual ~IG_Package();

    IG_Package(const IG_Package&) = delete;
    IG_Package& operator=(const IG_Package&) = delete;

    // Number of document slots of the package.
    virtual int DocumentCount() const;
    // Reserved slots.
    virtual void _Reserved1() = 0;
    virtual void _Reserved2() = 0;
    // Returns the document (docIndex, versionIndex), loading it through _LoadDocument the first time;
    // each successful call is one use, to be ended with CloseDocument. Null when docIndex is out of
    // range or the plugin cannot load it. The package owns the document.
    virtual IG_Document* LoadDocument(int docIndex, int versionIndex);
    // Creates a new document through _AddDocument; the package keeps no entry for it (the plugin
    // decides who owns it).
    virtual IG_Document* AddDocument(int docIndex, int versionIndex);
    // Ends one use of a document from LoadDocument or Document; the last use deletes it. Null and
    // documents not held by this package are ignored.
    virtual void CloseDocument(IG_Document* doc);
    // The loaded document with this index whose version is its default version (versionIndex < 0
    // only), counting one more use; null when none is loaded.
    virtual IG_Document* Document(int docIndex, int versionIndex);
    // Reserved slot.
    virtual void _Reserved3() = 0;

protected:
    // Plugin hook: a new document object for (docIndex, versionIndex), or null when it cannot load.
    virtual IG_Document* _LoadDocument(int docIndex, int versionIndex) = 0;
    // Plugin hook: a newly created document.
    virtual IG_Document* _AddDocument(int docIndex, int versionIndex) = 0;

    // Resizes the entry table to n slots; new slots are empty, documents still loaded in the first n
    // slots stay, those in dropped slots are deleted.
    void SetDocumentCount(int n);
    // Deletes every loaded document; the table keeps its size.
    void CloseAllDocument();

private:
    static void DeleteDocument(IG_Document* doc);

    struct Impl;
    Impl* m_impl;
};

// For plugins and components: the reason the operation failing on the calling thread fails, in plain
// words ("composite unit 12 refers to itself"). Call it just before returning the failure; the document
// model keeps it with that failure and the proxies append it to their message. Null clears it.
ZODEDADO_API void IG_SetFailureReason(const char* reason);
// The reason recorded on the calling thread by the last failing document-model operation; "" when none.
ZODEDADO_API const char* IG_FailureReason();

// One document of a package. Created by its package (_LoadDocument / _AddDocument) and deleted only
// by it.
class ZODEDADO_API IG_Document {
    friend class IG_Package;

protected:
    // Builds the state; a negative versionIndex means "not yet known" (ParseDocument settles it).
    IG_Document(int docIndex, int versionIndex);
    // Deletes the annotation proxies and the page table, but not the pages: a derived document calls
    // CloseAllPage() in its own destructor, while its pages can still reach it.
    virtual ~IG_Document();

public:
    IG_Document(const IG_Document&) = delete;
    IG_Document& operator=(const IG_Document&) = delete;

    // The document's type.
    virtual NQDocType DocType() = 0;
    virtual void _Reserved1() = 0;
    // The package holding the document.
    virtual IG_Package* Package() = 0;
    virtual int DocumentIndex() const;
    // Negative until known.
    virtual int VersionIndex() const;
    // The version a document opened without an explicit version shows.
    virtual int DefaultVersionIndex() const = 0;
    virtual void _Reserved2() = 0;
    virtual void _Reserved3() = 0;
    virtual void _Reserved4() = 0;
    // Page index of a page identifier; negative when there is none.
    virtual int PageIndexByID(unsigned int pageID) = 0;
    virtual void _Reserved5() = 0;
    virtual int TemplatePageCount();
    virtual unsigned int TemplatePageID(int index);
    virtual CCA_String TemplatePageName(unsigned int templateID);
    virtual CCA_String TemplatePageType(unsigned int templateID);
    virtual bool SetTemplatePageDisplay(unsigned int templateID, bool display);
    // Bound of the closed-page cache, counted in parsed page objects (default 100000); a negative
    // value counts as 0 (no caching). Lowering it evicts oldest-closed pages at once.
    virtual void SetMaxCacheCount(int count);
    virtual int MaxCacheCount() const;
    // Parses the document once (_ParseDocument) and sizes the page table; every later call returns
    // the first result: 0, or 0x200000e when parsing failed.
    virtual NQErrorCode ParseDocument();
    // Number of pages (0 before ParseDocument).
    virtual int PageCount() const;
    // The page at index, counting one use; reopening a loaded or cached page does not call the plugin.
    // Null when index is out of range or the plugin cannot load it. The document owns the page: end
    // the use with ClosePage(index).
    virtual IG_Page* LoadPage(int index);
    // LoadPage(PageIndexByID(pageID)); null when the identifier is unknown.
    virtual IG_Page* LoadPageByID(unsigned int pageID);
    // Ends one use of a loaded page. On the last use an unmodified page goes to the closed-page cache,
    // or is deleted when discard was asked on any of its uses; a modified page stays loaded until it
    // is written (FlushToPackage). Out-of-range or unloaded indices are ignored.
    virtual void ClosePage(int index, bool discard = false);
    // ClosePage for the page itself: also ends the use of a page removed from the document while held
    // (such a page reports PageIndex() -1 and is deleted at its last use). Nothing for null.
    void ReleasePage(IG_Page* page, bool discard = false);
    // True once LoadSignature has run, whatever its result.
    virtual bool SignatureIsLoaded() const;
    // Loads the signatures once (_LoadSignature); later calls return the first result: 0, or
    // 0x200000d when loading failed.
    virtual NQErrorCode LoadSignature();
    virtual bool CreateOutlines();
    // Outline tree, owned by the document; null when there is none.
    virtual G_TreeNode* Outlines();
    virtual bool CreateBookmarks();
    // Bookmark tree, owned by the document; null when there is none.
    virtual G_TreeNode* Bookmarks();
    virtual bool AddCustomTag(const char* name, const char* type, const char* data, const char* extra);
    virtual bool RemoveCustomTag(int index);
    virtual int CustomTagsCount();
    // Custom-tag tree at index, owned by the document; null when there is none.
    virtual G_TreeNode* CustomTag(int index);
    // Page objects a custom tag marks; the caller owns the returned records.
    virtual CCA_ArrayTemplate<G_PageObjInfo*> HighLightRegions(const G_CustomTagItem* tag);
    // Whether pages may be inserted, removed, swapped or moved.
    virtual bool CanEditPages() = 0;
    // Inserts a new page of the given size before index (an index < -1 or >= PageCount() appends),
    // renumbers the loaded and cached pages, parses the new page and returns it open (one use; the
    // caller closes it). Null when editing is not allowed or the plugin fails.
    virtual IG_Page* InsertPage(int index, float width, float height);
    // Removes the page at index; a cached page object is deleted, one still in use is detached and
    // deleted at its last ReleasePage. False when editing is not allowed or index is out of range.
    virtual bool RemovePage(int index);
    // Removes pages startIndex..endIndex (endIndex -1 = the last page); false when editing is not
    // allowed or the range is invalid.
    virtual bool RemovePages(int startIndex, int endIndex);
    // Exchanges two pages; false when editing is not allowed, the indices are equal or out of range.
    virtual bool SwapPage(int firstIndex, int secondIndex);
    // Moves a page to toIndex, the pages between shift by one; same refusals as SwapPage.
    virtual bool MovePage(int fromIndex, int toIndex);
    virtual void _Reserved6() = 0;
    // Bit IG_AUTHORITY_READONLY of AuthorityType(false) | AuthorityType(true).
    virtual bool IsReadOnly() const;
    // Sets or clears IG_AUTHORITY_READONLY in AuthorityType(true) through SetAuthorityType.
    virtual void SetReadOnly(bool readOnly);
    virtual CCA_ObjArrayTemplate<G_Font> Fonts();
    // Document actions; the document keeps ownership.
    virtual CCA_ArrayTemplate<G_Action*> Actions();
    virtual void SetActions(const CCA_ArrayTemplate<G_Action*>& actions);
    // Cover image; ownership is the plugin's contract. Default null.
    virtual CCA_Dib* Cover();
    virtual bool ValidPeriod(CCA_String& start, CCA_String& end);
    virtual bool SetValidPeriod(CCA_String start, CCA_String end);
    // Allowed number of copies; -1 when unrestricted or unknown.
    virtual int Copies();
    virtual void SetCopies(int copies);
    virtual int InitAuthorityType() const;
    virtual int AuthorityType(bool current) const;
    virtual void SetAuthorityType(int authority, bool current);
    virtual G_Preferences InitViewPreferences() const;
    virtual bool ViewPreferences(G_Preferences& preferences) const;
    virtual void SetViewPreferences(const G_Preferences& preferences);
    virtual G_MetaDatas AllMetadatas() const;
    virtual CCA_String Metadata(const CCA_String& key) const;
    virtual void SetMetadata(const CCA_String& key, const CCA_String& value);
    virtual void RemoveMetadata(const CCA_String& key);
    // The document's attachments (name, format, size in KB, location, ID); default none.
    virtual CCA_ObjArrayTemplate<G_AttachmentInfo> Attachments();
    // Writes the bytes of attachment attachID to out (borrowed); false when absent or unreadable (default).
    virtual bool ReadAttachment(unsigned int attachID, ICA_StreamWriter* out);
    // Adds an attachment holding a copy of data; the new attachment's ID, 0 on failure (default).
    virtual unsigned int AddAttachment(const CCA_String& name, const CCA_String& format, const uint8_t* data,
                                       uint32_t size);
    // Removes attachment attachID and its file; false when absent (default).
    virtual bool RemoveAttachment(unsigned int attachID);
    // Number of signatures found by LoadSignature (default 0).
    virtual int SignatureCount();
    // Raw entries of the document's package (see <zodedado/nq_package_parts.h>); the document keeps the
    // object. Default null: the document type has no package parts to offer.
    virtual INQPackageParts* PackageParts();
    virtual void _Reserved13() = 0;
    virtual bool IsInvoiceEmbedFonts();
    virtual void SetIsInvoiceEmbedFonts(bool embed);
    virtual void MergePage(IG_Page* target, IG_Page* source, const CCA_GRect& rect,
                           NQSharedPtr<const NQJson> options);
    // Default 0x2000005 (not supported).
    virtual NQErrorCode MergeDocument(IG_Document* other, NQSharedPtr<const NQJson> options,
                                      IG_TaskMonitor* monitor);
    // Default 0x2000005 (not supported).
    virtual NQErrorCode OptimizeDocument(NQSharedPtr<const NQJson> options, IG_TaskMonitor* monitor);
    virtual void _Reserved14() = 0;
    virtual void _Reserved15() = 0;
    virtual void _Reserved16() = 0;
    virtual void _Reserved17() = 0;
    virtual void _Reserved18() = 0;
    // Appends the signature annotations the document holds for the page pageID (not owned).
    virtual void SignatureAnnots(unsigned int pageID, CCA_ArrayTemplate<IG_Annot*>& annots);
    // Writes every loaded modified page (IG_Page::FlushToPackage), then the document
    // (_FlushToPackage). False at the first failure.
    virtual bool FlushToPackage();

protected:
    virtual void _Reserved19() = 0;
    virtual void _Reserved20() = 0;
    virtual void _Reserved21() = 0;
    // Plugin hook of ParseDocument.
    virtual bool _ParseDocument() = 0;
    // Plugin hook of LoadSignature.
    virtual bool _LoadSignature() = 0;
    // Number of pages found by parsing.
    virtual int _PageCount() = 0;
    // A new page object for index (constructed with this document and index), or null.
    virtual IG_Page* _LoadPage(int index) = 0;
    // A new page inserted at index (-1 = appended); default null (not supported).
    virtual IG_Page* _InsertPage(int index, float width, float height);
    virtual void _RemovePage(int index);
    // Default: _RemovePage(i) for i from endIndex down to startIndex.
    virtual void _RemovePages(int startIndex, int endIndex);
    virtual void _SwapPage(int firstIndex, int secondIndex);
    virtual void _MovePage(int fromIndex, int toIndex);
    virtual bool _FlushToPackage();

public:
    // Whether the document was produced by this maker's own software (creator metadata).
    bool CreateByKelvor();
    // A new object {"IsMerge", "IsRightToLeft"} from the stored text-page parameter (defaults false,
    // true).
    NQSharedPtr<NQJson> TextPageParseParam();
    // Stores the text-page parameter (shared); an empty pointer clears it.
    void SetTextPageParseParam(NQSharedPtr<NQJson> param);

    // Registers an annotation proxy; on success the document owns it. False for null or when a proxy
    // with the same name is registered (the caller keeps ownership then).
    bool AddAnnotProxy(IG_AnnotProxy* proxy);
    // Deletes the proxy registered under proxy's name.
    void RemoveAnnotProxy(IG_AnnotProxy* proxy);
    // Deletes the proxy registered under name; nothing for null or empty names.
    void RemoveAnnotProxy(const char* name);
    void RemoveAllAnnotProxies();
    // A copy of the registered proxies in registration order (still owned by the document).
    CCA_ArrayTemplate<IG_AnnotProxy*> AllAnnotProxies() const;

protected:
    // Renumbering by the package when documents or versions move.
    void FixDocIndex(int delta);
    void FixDocVerIndex(int delta);
    // Deletes every cached and loaded page; the page table keeps its size.
    void CloseAllPage();
    // The plugin's document gained count pages at its end by itself (a merge, an import): the page
    // table grows by as many pages, loaded on demand like the others.
    void PagesAdded(int count);

private:
    static void DeletePage(IG_Page* page);
    static void FixPageIndex(IG_Page* page, int delta);

    struct Impl;
    Impl* m_impl;
};

// Implements every reserved slot of a class derived from IG_Package with an empty body.
#define IG_PACKAGE_RESERVED_OVERRIDES \
    void _Reserved1() override {}     \
    void _Reserved2() override {}     \
    void _Reserved3() override {}

// Implements every reserved slot of a class derived from IG_Document with an empty body.
#define IG_DOCUMENT_RESERVED_OVERRIDES \
    void _Reserved1() override {}      \
    void _Reserved2() override {}      \
    void _Reserved3() override {}      \
    void _Reserved4() override {}      \
    void _Reserved5() override {}      \
    void _Reserved6() override {}      \
    void _Reserved13() override {}     \
    void _Reserved14() override {}     \
    void _Reserved15() override {}     \
    void _Reserved16() override {}     \
    void _Reserved17() override {}     \
    void _Reserved18() override {}     \
    void _Reserved19() override {}     \
    void _Reserved20() override {}     \
    void _Reserved21() override {}
