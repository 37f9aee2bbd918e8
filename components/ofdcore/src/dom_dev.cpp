/*
 * Opens, creates, extracts, saves and describes OFD packages for the host. Each public method runs
 * its body through Guarded, so an exception that escapes becomes an error record on the context,
 * and the method returns its failure value: nullptr, false or an empty JSON pointer. Opening first
 * gathers the bytes from a file or a stream, capped at CurrentLimits().maxPackageSize. OpenBytes
 * then parses them and wraps the model in an OfdPackage, and the parser's notes are passed on as
 * warning records. The package remembers the path or writer it was opened or created with, and
 * Save uses that to decide where to write. Every save flushes the document's edits into the
 * package and runs GuardSignatures before any byte is written.
 */
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>

#include <exception>

#include "errorpath/guard.h"
#include "ofd_dom.h"
#include "ofd_dom_dev.h"
#include "ofd_sign_guard.h"

namespace ofdcore {

namespace {

// Code of the notes a successful open leaves (damaged optional parts, locations refused ...).
constexpr NQErrorCode kOpenWarning = NQ_WARNING_BIT | 0x11;
// Cap on warning records passed on per open or save; with 25 notes taken from the package, only
// the first 20 reach the context.
constexpr size_t kMaxWarnings = 20;

// Runs a body and turns an escaping exception into an error record: nothing crosses into the host.
template <typename R, typename F>
R Guarded(INQApiContext* ctx, const char* what, R failure, F&& body) {
    // Api() is null before initialisation and after teardown, so the logger is looked up on every
    // call and may be passed as null.
    INQLogger* logger = Api() ? Api()->GetLogger() : nullptr;
    return zod::errorpath::Guard(zod::errorpath::ContextSink{ctx, logger}, what, std::move(failure),
                                 std::forward<F>(body));
}

void PassWarnings(INQApiContext* ctx, ofd::Package& pkg) {
    // The warnings are taken from the package here and then forwarded; any beyond the cap are not
    // recorded.
    std::vector<std::string> warnings = pkg.TakeWarnings();
    for (size_t i = 0; i < warnings.size() && i < kMaxWarnings; ++i)
        ctx->SetError(kOpenWarning, warnings[i].c_str());
}

// Parses the bytes under the current limits. On failure it records NQ_ERR_PARSE_DOCUMENT with the
// origin (a path or "stream") and the parser's message, and returns null. On success the warnings
// are forwarded before the model is moved into a newly allocated OfdPackage.
IG_Package* OpenBytes(INQApiContext* ctx, ofd::Bytes data, const std::string& origin) {
    std::string error;
    std::unique_ptr<ofd::Package> model = ofd::Package::Open(std::move(data), CurrentLimits(), &error);
    if (!model) {
        ctx->SetErrorFormat(NQ_ERR_PARSE_DOCUMENT, "Open OFD(%s) fail: %s", origin.c_str(), error.c_str());
        return nullptr;
    }
    PassWarnings(ctx, *model);
    return new OfdPackage(std::move(model));
}

// dynamic_cast means a missing document, or a document of another type, gives null with
// NQ_ERR_DOC_NOT_OPEN recorded; callers only need to return their failure value.
OfdDocument* ContextDocument(INQApiContext* ctx) {
    OfdDocument* doc = dynamic_cast<OfdDocument*>(ctx->GetDocument());
    if (!doc) ctx->SetError(NQ_ERR_DOC_NOT_OPEN, "Document not open");
    return doc;
}

bool WriteAll(INQApiContext* ctx, ICA_StreamWriter* writer, const ofd::Bytes& data) {
    // Flush runs only if WriteBlock succeeded, and either failure records the same single error.
    if (!writer->WriteBlock(data.data(), data.size()) || !writer->Flush()) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Write to stream fail");
        return false;
    }
    return true;
}

// Checks run in a fixed order. An empty path is refused before anything changes. Edits are flushed
// into the package and then GuardSignatures runs, so a refusal leaves the file untouched. Warnings
// are passed on only after a successful write.
bool SaveToPath(INQApiContext* ctx, OfdDocument* doc, const std::string& path, NQSharedPtr<NQJson> param) {
    if (path.empty()) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Invalid filepath()");
        return false;
    }
    doc->FlushToPackage();
    if (!GuardSignatures(ctx, doc, param)) return false;
    std::string error;
    if (!doc->Pkg()->Model().SaveToFile(path, &error)) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Save OFD(%s) fail: %s", path.c_str(), error.c_str());
        return false;
    }
    PassWarnings(ctx, doc->Pkg()->Model());
    return true;
}

}  // namespace

// Marks the methods this device answers. Each id is an unsigned char in one braced list, which is
// why NQ_DOM_SAVEAS is cast to match the others.
OfdDomDev::OfdDomDev() : INQApiDom_Dev(NQDOC_OFD) {
    for (unsigned char m :
         {NQ_DOM_OPENFROMFILE, NQ_DOM_OPENFROMSTREAM, NQ_DOM_CREATEDOCUMENT_FILE,
          NQ_DOM_CREATEDOCUMENT_STREAM, NQ_DOM_CLOSE, NQ_DOM_SAVE, static_cast<unsigned char>(NQ_DOM_SAVEAS),
          NQ_DOM_SAVETOFILE, NQ_DOM_SAVETOSTREAM, NQ_DOM_GETMETADATA})
        SetSupportMethod(m);
}

// Converts the path to UTF-8 and reads the file under the size cap; read errors are reported as
// NQ_ERR_INVALID_PARAM with the reader's message. After a successful parse the package is bound to
// the path, so a later Save writes back to the same file.
IG_Package* OfdDomDev::OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::OpenFromFile");
    return Guarded<IG_Package*>(ctx, "OpenFromFile", nullptr, [&]() -> IG_Package* {
        std::string p = ToUtf8(path);
        ofd::Bytes data;
        std::string error;
        if (!ofd::ReadFile(p, CurrentLimits().maxPackageSize, data, &error)) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s", error.c_str());
            return nullptr;
        }
        IG_Package* pkg = OpenBytes(ctx, std::move(data), p);
        if (pkg) static_cast<OfdPackage*>(pkg)->BindPath(p);
        return pkg;
    });
}

IG_Package* OfdDomDev::OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader,
                                      NQSharedPtr<NQJson> param) {
    // A stream-opened package is bound to neither a path nor a writer, so Save refuses it and
    // points the caller to SaveAs, SaveToFile or SaveToStream.
    LogDebug("OfdDomDev::OpenFromStream");
    return Guarded<IG_Package*>(ctx, "OpenFromStream", nullptr, [&]() -> IG_Package* {
        if (!reader) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "OpenFromStream error , streamreader is null .");
            return nullptr;
        }
        uint64_t limit = CurrentLimits().maxPackageSize;
        int64_t size = reader->GetSize();
        // A negative size means the reader does not know its length; the size check is then
        // skipped and only the running total in the loop enforces the limit.
        if (size >= 0 && static_cast<uint64_t>(size) > limit) {
            ctx->SetError(NQ_ERR_PARSE_DOCUMENT,
                          "Open OFD(stream) fail: Package is larger than the size limit");
            return nullptr;
        }
        // Rewinds, so the whole package is read whatever position the caller left the reader at.
        reader->SetPosition(0);
        ofd::Bytes data;
        uint8_t buf[65536];
        while (true) {
            // Reads 64 KiB blocks until ReadBlock returns 0.
            size_t got = reader->ReadBlock(buf, sizeof buf);
            if (got == 0) break;
            // The check comes before the append, so data never grows past the limit. A total
            // exactly equal to the limit is accepted; one byte more fails.
            if (data.size() + got > limit) {
                ctx->SetError(NQ_ERR_PARSE_DOCUMENT,
                              "Open OFD(stream) fail: Package is larger than the size limit");
                return nullptr;
            }
            data.insert(data.end(), buf, buf + got);
        }
        return OpenBytes(ctx, std::move(data), "stream");
    });
}

IG_Package* OfdDomDev::CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                                      NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::CreateDocument");
    return Guarded<IG_Package*>(ctx, "CreateDocument", nullptr, [&]() -> IG_Package* {
        // Makes a fresh empty package and binds it to the writer, so the first Save on it
        // serialises to that writer.
        auto pkg = new OfdPackage(ofd::Package::Create(CurrentLimits()));
        pkg->BindWriter(writer);
        return pkg;
    });
}

IG_Package* OfdDomDev::CreateDocument(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::CreateDocument");
    return Guarded<IG_Package*>(ctx, "CreateDocument", nullptr, [&]() -> IG_Package* {
        // The path is only bound here; nothing is written until a save.
        auto pkg = new OfdPackage(ofd::Package::Create(CurrentLimits()));
        pkg->BindPath(ToUtf8(path));
        return pkg;
    });
}

// Builds a new single-document package from chosen pages of an OFD document of this component,
// then loads its document 0 as the result.
IG_Document* OfdDomDev::ExtractDocument(INQApiContext* ctx, IG_Document* source, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::ExtractDocument");
    return Guarded<IG_Document*>(ctx, "ExtractDocument", nullptr, [&]() -> IG_Document* {
        OfdDocument* src = dynamic_cast<OfdDocument*>(source);
        if (!src) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "ExtractDocument needs an OFD document of this component");
            return nullptr;
        }
        ofd::Document& srcModel = src->Model();
        std::vector<size_t> pages;
        // PageIndexes works three ways. If it is absent, all pages are taken in order. If it is an
        // array, its entries are taken in the given order, duplicates included. Any other value is
        // refused.
        NQSharedPtr<NQJson> list = param ? param->GetMember("PageIndexes") : NQSharedPtr<NQJson>();
        size_t count = srcModel.PageCount();
        if (list && list->GetJsonType() == 7) {
            for (int i = 0; i < list->Size(); ++i) {
                // An element read back as the default -1 fails the range check like any negative
                // index. With 5 pages, index 4 passes and index 5 is refused.
                int64_t index = list->GetInt64At(i, -1);
                if (index < 0 || static_cast<uint64_t>(index) >= count) {
                    ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "PageIndexes[%d](%lld) is out of range", i,
                                        static_cast<long long>(index));
                    return nullptr;
                }
                pages.push_back(static_cast<size_t>(index));
            }
        } else if (list) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "PageIndexes must be an array of page indices");
            return nullptr;
        } else {
            // With no list, every page 0..count-1 is taken in order; a source with no pages gives
            // an empty list.
            for (size_t i = 0; i < count; ++i) pages.push_back(i);
        }
        std::unique_ptr<ofd::Package> model = ofd::Package::Create(CurrentLimits());
        ofd::Document* doc = model->Doc(0);
        // These four identity and creation keys are skipped, so whatever the new package was
        // created with stays in place.
        for (const auto& [key, value] : srcModel.AllMetadata())
            if (key != "DocID" && key != "CreationDate" && key != "Creator" && key != "CreatorVersion")
                doc->SetMetadata(key, value);
        // Custom data entries are written into the new document through SetMetadata, the same call
        // used for ordinary metadata.
        for (const auto& [key, value] : srcModel.CustomData()) doc->SetMetadata(key, value);
        // Attachments and the custom tags of the pages kept come along unless the caller says not.
        ofd::Document::CopyOptions copy;
        // Without param, CopyOptions keeps its own defaults; with param, each flag defaults to
        // true when its key is missing.
        if (param) {
            copy.attachments = param->GetBool("Attachments", true);
            copy.customTags = param->GetBool("CustomTags", true);
        }
        std::string error;
        if (!doc->AppendPagesFrom(srcModel, pages, copy, &error)) {
            ctx->SetErrorFormat(NQ_ERR_PARSE_DOCUMENT, "ExtractDocument fail: %s", error.c_str());
            return nullptr;
        }
        // If the new document does not load, the package is deleted so the copied model goes with
        // it, and null is returned with an error.
        auto* pkg = new OfdPackage(std::move(model));
        IG_Document* result = pkg->LoadDocument(0, -1);
        if (!result) {
            delete pkg;
            ctx->SetError(NQ_ERR_PARSE_DOCUMENT, "ExtractDocument fail: the new document does not load");
        }
        return result;
    });
}

// Nothing to release here; always reports success.
bool OfdDomDev::Close(INQApiContext* ctx) { return true; }

// Save picks its target in priority order: a bound path, then a bound writer, otherwise it
// refuses. A bound writer takes a single saved package; a second Save to it is refused.
bool OfdDomDev::Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::Save");
    return Guarded<bool>(ctx, "Save", false, [&]() -> bool {
        OfdDocument* doc = ContextDocument(ctx);
        if (!doc) return false;
        OfdPackage* pkg = doc->Pkg();
        if (!pkg->BoundPath().empty()) return SaveToPath(ctx, doc, pkg->BoundPath(), param);
        if (pkg->BoundWriter()) {
            if (pkg->WriterUsed()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM,
                              "The document's stream already holds a saved package; use SaveAs, SaveToFile "
                              "or SaveToStream");
                return false;
            }
            doc->FlushToPackage();
            if (!GuardSignatures(ctx, doc, param)) return false;
            ofd::Bytes data;
            std::string error;
            if (!pkg->SaveBytes(data, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Save OFD fail: %s", error.c_str());
                return false;
            }
            // Marked before WriteAll, so even a failed write counts as used and a retry through
            // Save is refused.
            pkg->MarkWriterUsed();
            return WriteAll(ctx, pkg->BoundWriter(), data);
        }
        ctx->SetError(NQ_ERR_INVALID_PARAM,
                      "Document was opened from a stream; use SaveAs, SaveToFile or SaveToStream");
        return false;
    });
}

// Rebinds the package to the new path only after the save succeeds. A later Save then goes there,
// since a bound path wins over any bound writer.
bool OfdDomDev::SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::SaveAs");
    return Guarded<bool>(ctx, "SaveAs", false, [&]() -> bool {
        OfdDocument* doc = ContextDocument(ctx);
        if (!doc) return false;
        std::string p = ToUtf8(path);
        if (!SaveToPath(ctx, doc, p, param)) return false;
        doc->Pkg()->BindPath(p);
        return true;
    });
}

// Unlike SaveAs, this leaves the bound path as it was.
bool OfdDomDev::SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::SaveToFile");
    return Guarded<bool>(ctx, "SaveToFile", false, [&]() -> bool {
        OfdDocument* doc = ContextDocument(ctx);
        return doc && SaveToPath(ctx, doc, ToUtf8(path), param);
    });
}

// Writes to the given writer without touching the bound writer or its used mark, so it can be
// repeated.
bool OfdDomDev::SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::SaveToStream");
    return Guarded<bool>(ctx, "SaveToStream", false, [&]() -> bool {
        OfdDocument* doc = ContextDocument(ctx);
        if (!doc) return false;
        if (!writer) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "Invalid streamwriter");
            return false;
        }
        doc->FlushToPackage();
        if (!GuardSignatures(ctx, doc, param)) return false;
        ofd::Bytes data;
        std::string error;
        if (!doc->Pkg()->SaveBytes(data, &error)) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Save OFD fail: %s", error.c_str());
            return false;
        }
        return WriteAll(ctx, writer, data);
    });
}

// Returns an empty pointer when no OFD document is open in the context.
NQSharedPtr<NQJson> OfdDomDev::GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    LogDebug("OfdDomDev::GetMetadata");
    return Guarded<NQSharedPtr<NQJson>>(ctx, "GetMetadata", NQSharedPtr<NQJson>(),
                                        [&]() -> NQSharedPtr<NQJson> {
                                            OfdDocument* doc = ContextDocument(ctx);
                                            if (!doc) return NQSharedPtr<NQJson>();
                                            return doc->MetadataJson();
                                        });
}

}  // namespace ofdcore
