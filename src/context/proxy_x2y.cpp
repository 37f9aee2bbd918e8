/*
 * Converts a document from one type and storage form (file, stream or in-memory document) to
 * another. Each public Convert overload turns its two arguments into NQConvertSide values,
 * converting UTF-8 paths to wide ones first, and hands them to Run. Run checks the sides and
 * options and works out the source and target types. It then asks m_api for a chain of (type,
 * form) nodes, checks the target's folder, and runs RunChain under the context's task monitor.
 * RunChain calls the X2Y plugin for each pair of neighbouring types through CallConverter, keeping
 * each middle result in an Intermediate until the next hop has read it. If the chain fails, Run
 * removes a target file the chain created and adds to the error what the source's content really
 * shows.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <ravuzudez/nq_tempfile.h>
#include <zodedado/ig_taskmonitor.h>

#include "api/doctype_detect.h"
#include "context/file_path_fault.h"
#include "context/proxies.h"

namespace zod::context {

// A conversion runs the cheapest chain of converters between (type, storage form) nodes. Between two hops
// the result lives in a temporary file, a memory stream, or a document built through the DOM plugin of the
// middle type (so no converter is ever handed a null document). Everything made for the chain is released
// before Convert returns, whichever hop stops it.

namespace {

// Given to Enter and to every GuardCall, so errors from any hop are reported under Convert.
constexpr const char* kConvert = "NQApiX2Y_Proxy::Convert";
// Recorded when the context's monitor asks the chain to stop between two hops.
constexpr NQErrorCode NQ_ERR_CONVERT_CANCELLED = NQ_ERR_NOT_SUPPORTED;

}  // namespace

// One end of a hop: what a converter reads or writes, by storage form.
struct NQConvertSide {
    // Chooses which pointer below is meaningful: path for a file, reader or writer for a stream,
    // doc for a document. CallConverter reads no other field.
    int32_t form = zod::api::NQFORM_FILE;
    IG_Document* doc = nullptr;
    ICA_StreamReader* reader = nullptr;
    ICA_StreamWriter* writer = nullptr;
    // Borrowed: a side owns nothing it points to.
    const NQWChar* path = nullptr;
};

namespace {

using Side = NQConvertSide;

// The result of a middle hop, owned by the chain until the next hop has read it.
class Intermediate {
public:
    Intermediate() = default;
    // Copying is deleted because the destructor deletes m_package; two copies would delete the
    // same package twice.
    Intermediate(const Intermediate&) = delete;
    Intermediate& operator=(const Intermediate&) = delete;
    // The streams go first, then the package and its document. The sink the package was created
    // over is released after the package, and the temporary file last.
    ~Intermediate() {
        m_reader.reset();
        m_writer.reset();
        delete m_package;  // deletes the document with it
        m_docSink.reset();
        m_file.reset();  // removes the file
    }

    // Prepares the output of a hop into node b. False (error recorded) when it cannot be made.
    bool MakeOutput(INQApiContext* ctx, zod::api::NQApi_Impl* api, zod::api::NQConvertNode b, Side* out) {
        // Remembered so that MakeInput later knows which field to fill for the next hop.
        m_form = b.form;
        out->form = b.form;
        switch (b.form) {
            case zod::api::NQFORM_FILE: {
                m_file = std::make_unique<TempFile>();
                // The temporary file gets the middle type's name as its extension.
                m_file->setFileExt(api->GetDocTypeName(static_cast<NQDocType>(b.docType)));
                CCA_String utf8 = m_file->generateFilePath();
                m_path = CCA_StringConverter::utf8_to_unicode(utf8);
                // Either the path could not be made or it did not convert to a wide string; both
                // are refused before any converter runs.
                if (utf8.IsEmpty() || m_path.IsEmpty()) {
                    ctx->SetError(NQ_ERR_INVALID_PARAM, "Cannot create a temporary file");
                    return false;
                }
                out->path = m_path;
                return true;
            }
            case zod::api::NQFORM_STREAM:
                m_writer.reset(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
                // Set before the check, so out->writer is null when the stream could not be made.
                out->writer = m_writer.get();
                if (m_writer) return true;
                ctx->SetError(NQ_ERR_INVALID_PARAM, "Cannot create a memory stream");
                return false;
            // Any form other than file or stream is treated as a document.
            default:
                return MakeDocument(ctx, api, static_cast<NQDocType>(b.docType), out);
        }
    }

    // Turns what the previous hop wrote into the input of the next one.
    void MakeInput(Side* in) {
        // in starts as a copy of x, so x's other fields may remain; CallConverter reads only the
        // field that matches this form.
        in->form = m_form;
        switch (m_form) {
            case zod::api::NQFORM_FILE:
                in->path = m_path;
                break;
            case zod::api::NQFORM_STREAM: {
                size_t size = 0;
                // Takes the bytes the previous hop wrote and drops the writer. When there was no
                // writer or no bytes, the reader is built over a static empty buffer with size 0,
                // so the next hop still gets a reader and not null.
                uint8_t* bytes = m_writer ? m_writer->DetachBuffer(&size) : nullptr;
                m_writer.reset();
                static uint8_t empty[1];
                m_reader.reset(bytes ? ICA_StreamReader::CreateMemoryStreamReader(bytes, size, 1)
                                     : ICA_StreamReader::CreateMemoryStreamReader(empty, 0, 0));
                in->reader = m_reader.get();
                break;
            }
            default:
                in->doc = m_doc;
                break;
        }
    }

private:
    // A new empty document of `type`, created through that type's DOM plugin over a memory sink.
    bool MakeDocument(INQApiContext* ctx, zod::api::NQApi_Impl* api, NQDocType type, Side* out) {
        // Fails with NQ_ERR_NOT_SUPPORTED when the middle type has no DOM plugin, so no converter
        // is handed a null document.
        auto* dom = static_cast<INQApiDom_Dev*>(api->GetInterface(NQ_ITF_DOM, type));
        if (!dom) {
            ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED,
                                "Absent plugin interface, interfaceType(%s), docType(%s)",
                                api->GetInterfaceTypeName(NQ_ITF_DOM), api->GetDocTypeName(type));
            return false;
        }
        // Kept as a member so the sink outlives the package created over it.
        m_docSink.reset(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
        m_package = zod::errorpath::GuardCall<IG_Package*>(
            ctx, "INQApiDom_Dev::CreateDocument", nullptr,
            [&] { return dom->CreateDocument(ctx, m_docSink.get(), NQJsonFactory::CreateObject()); });
        if (m_package) {
            m_doc = zod::errorpath::GuardCall<IG_Document*>(ctx, "IG_Package::AddDocument", nullptr,
                                                            [&] { return m_package->AddDocument(0, 1); });
        }
        // Covers both a null package and a null document. The generic message is set only when
        // nothing was recorded yet (code 0), so an error the plugin set is kept.
        if (!m_doc) {
            if (ctx->GetErrorCode() == 0) {
                ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Cannot create an intermediate %s document",
                                    api->GetDocTypeName(type));
            }
            return false;
        }
        out->doc = m_doc;
        return true;
    }

    int32_t m_form = zod::api::NQFORM_FILE;
    // Owns the temporary file of a file-form result; resetting it removes the file.
    std::unique_ptr<TempFile> m_file;
    // Kept as a member so the pointer handed out in out->path and in->path stays valid across both
    // hops.
    CCA_WString m_path;
    std::unique_ptr<ICA_StreamWriter> m_writer;
    // Reader over the bytes detached from m_writer, made in MakeInput.
    std::unique_ptr<ICA_StreamReader> m_reader;
    std::unique_ptr<ICA_StreamWriter> m_docSink;
    // Owns m_doc; deleting it deletes the document.
    IG_Package* m_package = nullptr;
    IG_Document* m_doc = nullptr;
};

bool CallConverter(INQApi_DevX2YInterface* dev, INQApiContext* ctx, const Side& in, const Side& out,
                   const NQSharedPtr<NQJson>& param) {
    // Combines the two forms into one key, in.form * 3 + out.form, with one case for each pair of
    // forms. The document-to-document pair falls to default, as does any key not listed.
    switch (in.form * 3 + out.form) {
        case zod::api::NQFORM_FILE * 3 + zod::api::NQFORM_FILE:
            return dev->Convert(ctx, in.path, out.path, param);
        case zod::api::NQFORM_FILE * 3 + zod::api::NQFORM_STREAM:
            return dev->Convert(ctx, in.path, out.writer, param);
        case zod::api::NQFORM_FILE * 3 + zod::api::NQFORM_DOC:
            return dev->Convert(ctx, in.path, out.doc, param);
        case zod::api::NQFORM_STREAM * 3 + zod::api::NQFORM_FILE:
            return dev->Convert(ctx, in.reader, out.path, param);
        case zod::api::NQFORM_STREAM * 3 + zod::api::NQFORM_STREAM:
            return dev->Convert(ctx, in.reader, out.writer, param);
        case zod::api::NQFORM_STREAM * 3 + zod::api::NQFORM_DOC:
            return dev->Convert(ctx, in.reader, out.doc, param);
        case zod::api::NQFORM_DOC * 3 + zod::api::NQFORM_FILE:
            return dev->Convert(ctx, in.doc, out.path, param);
        case zod::api::NQFORM_DOC * 3 + zod::api::NQFORM_STREAM:
            return dev->Convert(ctx, in.doc, out.writer, param);
        default:
            return dev->Convert(ctx, in.doc, out.doc, param);
    }
}

// These four build a side of one form; every other field stays null.
Side DocSide(IG_Document* doc) {
    Side s;
    s.form = zod::api::NQFORM_DOC;
    s.doc = doc;
    return s;
}
Side ReaderSide(ICA_StreamReader* r) {
    Side s;
    s.form = zod::api::NQFORM_STREAM;
    s.reader = r;
    return s;
}
Side WriterSide(ICA_StreamWriter* w) {
    Side s;
    s.form = zod::api::NQFORM_STREAM;
    s.writer = w;
    return s;
}
Side PathSide(const NQWChar* p) {
    Side s;
    s.form = zod::api::NQFORM_FILE;
    s.path = p;
    return s;
}

// What stands in the way of reading `path` as the source, in words ("" when nothing does).
std::string WhySourceUnusable(const NQWChar* path) {
    if (!path) return "no path given";
    CCA_String native = NQPathToNative(path);
    // An empty result covers both an empty path and text that does not convert.
    if (native.IsEmpty()) return "the path is empty or not valid UTF-8";
    std::string fault = zod::context::FilePathFault(native.c_str());  // ": <cause>"
    // Example: ": No such file or directory" becomes "No such file or directory". A fault of two
    // characters or fewer gives the general wording.
    return fault.size() > 2 ? fault.substr(2) : "it cannot be read";
}

// What stands in the way of writing `path` as the target ("" when nothing is known to): a folder, or a
// folder to hold it that is missing or closed to us.
std::string WhyTargetUnusable(const NQWChar* path) {
    // Reached only for a file target, after YType has already turned a null path into a refusal.
    CCA_String native = NQPathToNative(path);
    std::string target(native.c_str());
    if (target.empty()) return "the path is empty or not valid UTF-8";
    struct stat st;
    // A trailing slash counts as a folder even when nothing exists at that path.
    if (target.back() == '/' || (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return "it is a folder, not a file";
    size_t slash = target.rfind('/');
    // Examples: "out.ofd" gives ".", "/out.ofd" gives "/", and "a/b/out.ofd" gives "a/b".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0)
        return "its folder " + dir + " cannot be found: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
    // Creating a file in the folder needs both write and search permission on it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "its folder " + dir + " cannot be written: " + std::strerror(errno);
    // Empty means no obstacle is known; an existing file at the path is not refused.
    return {};
}

// The type a source's content shows (0 when it shows none or cannot be read), for naming a file whose
// extension says one thing and whose content another.
NQDocType ContentType(const NQConvertSide& x) {
    if (x.form == zod::api::NQFORM_STREAM) return zod::api::NQDetectStreamDocType(x.reader);
    // A document source, or a file side with no path, shows no content to detect.
    if (x.form != zod::api::NQFORM_FILE || !x.path) return NQDOC_UNKNOWN;
    // The file is opened separately from the converter's own reading, and the reader is closed on
    // return.
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateFileStreamReader(x.path, 0));
    return reader ? zod::api::NQDetectStreamDocType(reader.get()) : NQDOC_UNKNOWN;
}

// Adds to the converter's failure what the source's content shows when that is not its type: another
// type, or nothing readable where the type is one whose content can be recognised (damaged data).
void ExplainSource(INQApiContext* ctx, NQDocType content, NQDocType expected) {
    // Only for these types is unreadable content taken as damage; for any other type nothing is
    // added.
    bool recognisable =
        expected == NQDOC_OFD || expected == NQDOC_PDF || expected == NQDOC_IMAGE || expected == NQDOC_DOC;
    std::string why;
    // Example: expected OFD, content PDF gives the "holds PDF data, not OFD" wording. Content with
    // no valid type and an expected PDF gives the damaged wording.
    if (NQIsValidDocType(content) && content != expected)
        why = std::string("the source holds ") + zod::api::NQDocTypeName(content) + " data, not " +
              zod::api::NQDocTypeName(expected) + "; name its type with XDocType";
    else if (!NQIsValidDocType(content) && recognisable)
        why = std::string("the source does not read as ") + zod::api::NQDocTypeName(expected) +
              " data: it is damaged or truncated";
    if (why.empty()) return;
    // The new reason is appended to the converter's message after "; ". The recorded code is kept
    // when it is a failure, and NQ_ERR_NOT_SUPPORTED is used otherwise.
    std::string message = ctx->GetErrorMessage() ? ctx->GetErrorMessage() : "";
    NQErrorCode code = NQFailed(ctx->GetErrorCode()) ? ctx->GetErrorCode() : NQ_ERR_NOT_SUPPORTED;
    ctx->SetErrorFormat(code, "%s%s%s", message.c_str(), message.empty() ? "" : "; ", why.c_str());
}

const char* FormName(int32_t form) {
    // Any form other than file or stream is named "document".
    return form == zod::api::NQFORM_FILE ? "file" : form == zod::api::NQFORM_STREAM ? "stream" : "document";
}

// A null path is shown as "nullptr" in messages.
std::string PathText(const NQWChar* path) {
    return path ? std::string(NQPathToNative(path).c_str()) : std::string("nullptr");
}

// Removes a target file that a failed chain made (a file that was there before stays: it may be
// the caller's, and it was the converter's to keep intact).
class PartialTarget {
public:
    // Must be built before the chain writes anything, so that m_existed reflects the state
    // beforehand. For a non-file target or a null path, m_path stays empty and m_existed stays
    // true, so Failed does nothing.
    explicit PartialTarget(const NQConvertSide& y) {
        if (y.form != zod::api::NQFORM_FILE || !y.path) return;
        m_path = NQPathToNative(y.path).c_str();
        struct stat st;
        // lstat also counts a dangling symbolic link as existing, so it is not removed. An empty
        // native path also counts as existing.
        m_existed = m_path.empty() || ::lstat(m_path.c_str(), &st) == 0;
    }
    void Failed() const {
        // Only a file that was absent before the chain is removed.
        if (!m_existed) ::unlink(m_path.c_str());
    }

private:
    std::string m_path;
    bool m_existed = true;
};

}  // namespace

bool NQApiX2Y_Proxy::CheckSupportMethod(NQDocType xDocType, NQDocType yDocType, uint8_t method) {
    // Support is judged for the pair of types through converterSupport, not per interface.
    return m_api->converterSupport(xDocType, yDocType, method);
}

// A document side gives its own type. A stream or a file side is detected by DetectDocType, with
// XDocType as the key for a name in param.
NQDocType NQApiX2Y_Proxy::XType(const Side& x, const NQSharedPtr<NQJson>& param) const {
    switch (x.form) {
        case zod::api::NQFORM_DOC:
            return x.doc ? x.doc->DocType() : NQDOC_UNKNOWN;
        case zod::api::NQFORM_STREAM:
            return zod::api::DetectDocType(m_api, x.reader, param, "XDocType");
        default:
            return zod::api::DetectDocType(m_api, x.path, param, "XDocType", true);
    }
}

NQDocType NQApiX2Y_Proxy::YType(const Side& y, const NQSharedPtr<NQJson>& param) const {
    switch (y.form) {
        case zod::api::NQFORM_DOC:
            return y.doc ? y.doc->DocType() : NQDOC_UNKNOWN;
        case zod::api::NQFORM_STREAM:
            // A stream target has no content or extension to go by, so only YDocType can name its
            // type.
            return param ? zod::api::NQDocTypeByName(param->GetString("YDocType", "")) : NQDOC_UNKNOWN;
        default:
            // A null path gives an unknown type, which Run reports as "name the target type with
            // YDocType".
            return y.path ? zod::api::DetectDocType(m_api, y.path, param, "YDocType", false) : NQDOC_UNKNOWN;
    }
}

bool NQApiX2Y_Proxy::Run(INQApiContext* ctx, const Side& x, const Side& y, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, kConvert)) return false;
    // A null param is allowed; only a param that is present but not an object is refused.
    if (param && !param->IsObject()) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Invalid jsonType(%s), expect a object",
                            param->GetJsonTypeString());
        return false;
    }
    // Each refusal names its cause after the fixed words, so that hosts matching the words keep working.
    if (x.form == zod::api::NQFORM_FILE && CheckFilePath(x.path, 3) != 3) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "xFilePath(%s) is incorrect: %s", PathText(x.path).c_str(),
                            WhySourceUnusable(x.path).c_str());
        return false;
    }
    if (x.form == zod::api::NQFORM_STREAM && !x.reader) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Invalid src stream");
        return false;
    }
    if (y.form == zod::api::NQFORM_STREAM && !y.writer) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Invalid dest stream");
        return false;
    }
    // Read before detection and used again after a failed chain, where an explicit XDocType means
    // the source is not explained.
    std::string named = param ? param->GetString("XDocType", "").c_str() : "";
    NQDocType xType = XType(x, param);
    if (!NQIsValidDocType(xType)) {
        // The reason follows the form and whether XDocType was given. Example: a file with no
        // XDocType whose extension and content both fail gives the "neither the extension nor the
        // content" wording.
        std::string why = x.form == zod::api::NQFORM_DOC
                              ? (x.doc ? "the document has no known type" : "no document given")
                          : !named.empty() ? "XDocType(" + named + ") names no document type"
                          : x.form == zod::api::NQFORM_FILE
                              ? "neither the extension nor the content of " + PathText(x.path) +
                                    " shows its type; name it with XDocType"
                              : "the content of the stream shows no type; name it with XDocType";
        ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Unknown x doc type: %s", why.c_str());
        return false;
    }
    NQDocType yType = YType(y, param);
    if (!NQIsValidDocType(yType)) {
        std::string yNamed = param ? param->GetString("YDocType", "").c_str() : "";
        // Same choice for the target, with a separate wording for a path that does not convert.
        std::string why =
            y.form == zod::api::NQFORM_DOC ? (y.doc ? "the document has no known type" : "no document given")
            : !yNamed.empty()              ? "YDocType(" + yNamed + ") names no document type"
            : y.form != zod::api::NQFORM_FILE || !y.path ? "name the target type with YDocType"
            : PathText(y.path).empty()
                ? "the path is empty or not valid UTF-8"
                : "the extension of " + PathText(y.path) + " names no type; name it with YDocType";
        ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Unknown y doc type: %s", why.c_str());
        return false;
    }
    // Equal types are refused even when the forms differ, for example an OFD file to an OFD
    // stream.
    if (xType == yType) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "XDocType(%s) == YDocType(%s)", m_api->GetDocTypeName(xType),
                            m_api->GetDocTypeName(yType));
        return false;
    }
    std::vector<zod::api::NQConvertNode> path;
    // A path holds x's node first and y's node last, so fewer than two nodes means no hop to run.
    if (!m_api->FindConvertPath({xType, x.form}, {yType, y.form}, &path) || path.size() < 2) {
        ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED,
                            "Cannot find convert path: no converter, nor chain of converters, turns %s (%s) "
                            "into %s (%s)",
                            m_api->GetDocTypeName(xType), FormName(x.form), m_api->GetDocTypeName(yType),
                            FormName(y.form));
        return false;
    }
    // Checked only once a path exists, so an impossible conversion is reported before a bad target
    // folder.
    if (y.form == zod::api::NQFORM_FILE) {
        std::string why = WhyTargetUnusable(y.path);
        if (!why.empty()) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "yFilePath(%s) is incorrect: %s",
                                PathText(y.path).c_str(), why.c_str());
            return false;
        }
    }
    PartialTarget target(y);
    IG_TaskMonitor* monitor = ctx->GetTaskMonitor();
    // The monitor is given a range of 0 to 100 for the whole conversion.
    monitor->Begin("Convert", "", 0, 100);
    bool result = RunChain(ctx, path, x, y, param);
    // End is skipped once the monitor reports a cancel.
    if (!monitor->IsCancelled()) monitor->End();
    if (!result) {
        target.Failed();
        // A file named for one type holding another (a PDF renamed .ofd), or a damaged one, fails in the
        // converter with a message about what it could not do; say what the source really is.
        if (named.empty() && x.form != zod::api::NQFORM_DOC) ExplainSource(ctx, ContentType(x), xType);
    }
    return result;
}

bool NQApiX2Y_Proxy::RunChain(INQApiContext* ctx, const std::vector<zod::api::NQConvertNode>& path,
                              const Side& x, const Side& y, const NQSharedPtr<NQJson>& param) {
    IG_TaskMonitor* monitor = ctx->GetTaskMonitor();
    std::unique_ptr<Intermediate> previous;  // what the last hop wrote, read by the next one
    // A path of n nodes gives n - 1 hops, and hop i turns node i into node i + 1.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        zod::api::NQConvertNode a = path[i];
        zod::api::NQConvertNode b = path[i + 1];
        // Checked before every hop, the first one included.
        if (monitor->IsCancelled()) {
            ctx->SetError(NQ_ERR_CONVERT_CANCELLED, "Convert cancelled");
            return false;
        }
        // The plugin is chosen by the pair of types alone; CallConverter handles the pair of
        // forms.
        auto* dev = static_cast<INQApi_DevX2YInterface*>(
            m_api->GetX2YInterface(static_cast<NQDocType>(a.docType), static_cast<NQDocType>(b.docType)));
        if (!dev) {
            ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Not support %s to %s",
                                m_api->GetDocTypeName(static_cast<NQDocType>(a.docType)),
                                m_api->GetDocTypeName(static_cast<NQDocType>(b.docType)));
            return false;
        }
        // The first hop reads x itself; each later hop reads what previous holds.
        Side in = x;
        if (previous) previous->MakeInput(&in);
        Side out = y;
        std::unique_ptr<Intermediate> next;
        // Example with three nodes: hop 0 has 2 < 3 and writes into a new Intermediate; hop 1 has
        // 3 < 3 false and writes into y.
        if (i + 2 < path.size()) {
            next = std::make_unique<Intermediate>();
            // Returning here destroys next and previous, which releases everything made so far.
            if (!next->MakeOutput(ctx, m_api, b, &out)) return false;
        }
        if (!zod::errorpath::GuardCall(ctx, kConvert, false,
                                       [&] { return CallConverter(dev, ctx, in, out, param); }))
            return false;
        // Moving next in destroys the old previous, whose result this hop has just read.
        previous = std::move(next);  // what this hop read goes now
    }
    return true;
}

// Each overload below wraps its arguments in sides and calls Run, or first converts UTF-8 paths
// and calls the wide-path form.
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, IG_Document* x, IG_Document* y, NQSharedPtr<NQJson> param) {
    return Run(ctx, DocSide(x), DocSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, IG_Document* x, ICA_StreamWriter* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, DocSide(x), WriterSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, ICA_StreamReader* x, IG_Document* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, ReaderSide(x), DocSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, IG_Document* x, const char* y, NQSharedPtr<NQJson> param) {
    CCA_WString wy = CCA_StringConverter::utf8_to_unicode(y);
    // A null UTF-8 path is passed on as null, not as the converted string. Run then reports the
    // missing path itself, and wy outlives the nested call that borrows its buffer.
    return Convert(ctx, x, y ? static_cast<const NQWChar*>(wy) : nullptr, std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, IG_Document* x, const NQWChar* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, DocSide(x), PathSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, const char* x, IG_Document* y, NQSharedPtr<NQJson> param) {
    CCA_WString wx = CCA_StringConverter::utf8_to_unicode(x);
    // Same null rule for a UTF-8 source path.
    return Convert(ctx, x ? static_cast<const NQWChar*>(wx) : nullptr, y, std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, const NQWChar* x, IG_Document* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, PathSide(x), DocSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, ICA_StreamReader* x, ICA_StreamWriter* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, ReaderSide(x), WriterSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, ICA_StreamReader* x, const char* y,
                             NQSharedPtr<NQJson> param) {
    CCA_WString wy = CCA_StringConverter::utf8_to_unicode(y);
    // Stream source to a UTF-8 target path, with the same null rule.
    return Convert(ctx, x, y ? static_cast<const NQWChar*>(wy) : nullptr, std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, ICA_StreamReader* x, const NQWChar* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, ReaderSide(x), PathSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, const char* x, ICA_StreamWriter* y,
                             NQSharedPtr<NQJson> param) {
    CCA_WString wx = CCA_StringConverter::utf8_to_unicode(x);
    // UTF-8 source path to a stream target.
    return Convert(ctx, x ? static_cast<const NQWChar*>(wx) : nullptr, y, std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, const NQWChar* x, ICA_StreamWriter* y,
                             NQSharedPtr<NQJson> param) {
    return Run(ctx, PathSide(x), WriterSide(y), std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, const char* x, const char* y, NQSharedPtr<NQJson> param) {
    CCA_WString wx = CCA_StringConverter::utf8_to_unicode(x);
    CCA_WString wy = CCA_StringConverter::utf8_to_unicode(y);
    // Both paths follow the null rule independently.
    return Convert(ctx, x ? static_cast<const NQWChar*>(wx) : nullptr,
                   y ? static_cast<const NQWChar*>(wy) : nullptr, std::move(param));
}
bool NQApiX2Y_Proxy::Convert(INQApiContext* ctx, const NQWChar* x, const NQWChar* y,
                             NQSharedPtr<NQJson> param) {
    // Both sides are files, so the source is checked with CheckFilePath and the target with
    // WhyTargetUnusable.
    return Run(ctx, PathSide(x), PathSide(y), std::move(param));
}

}  // namespace zod::context
