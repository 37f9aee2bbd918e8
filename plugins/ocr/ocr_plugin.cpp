// The OCR plugin: registers text recognition for images (IMAGE) and for OFD documents, whose pages are
// drawn first and then recognised.
//
// Parameters (param, all optional): "Language" ("chi_sim+eng"), "PageSegMode" (Tesseract's modes, 3
// automatic), "DPI" (the image's resolution when it does not say; for OFD the drawing resolution, 300),
// "Frame" (0-based page of a multi-page TIFF), for OFD "Pages" (1-based page numbers, default all) and
// "Searchable" + "Output": recognise the pages that have no text, add the words as invisible text and
// save the result to the path "Output" (the source file is not changed).
// Settings: ocr/TessdataDir (Tesseract's model folder), ocr/MaxPixels, ocr/MaxImageBytes.
#include <zodedado/zodedado.h>

#include <exception>
#include <memory>

#include "engine_pool.h"
#include "image_source.h"
#include "ocr_textpage.h"
#include "ofd_pages.h"

namespace zod::ocr {
namespace {

// Used when ocr/TessdataDir is unset or empty.
constexpr const char* kDefaultTessdata = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kDefaultLanguages = "chi_sim+eng";

// One pool serves the whole plugin and is shared by the image and OFD devices, so an engine
// started for one call is reused by later calls with the same language set. The function-local
// static is built on first use, and C++ makes that initialisation thread-safe.
EnginePool& Pool() {
    static EnginePool pool;
    return pool;
}

struct Settings {
    std::string dataDir = kDefaultTessdata;
    std::string languages = kDefaultLanguages;
    int psm = 3;
    double dpi = 0;
    int frame = 0;
    // The defaults are 100 << 20 = 104,857,600 pixels and 256 << 20 bytes (256 MiB), replaced only
    // by positive settings.
    SourceLimits limits{uint64_t(100) << 20, uint64_t(256) << 20};
};

// Reads settings first, then per-call parameters, then clamps. A missing parameter gives the
// default, and an empty Language also keeps the default rather than being passed on.
Settings ReadSettings(INQApiContext* ctx, const NQSharedPtr<NQJson>& param) {
    Settings s;
    // The config is optional: with no API or no config, the defaults stand.
    if (INQApiConfig* config = ctx->GetApi() ? ctx->GetApi()->GetConfig() : nullptr) {
        if (std::string dir = config->GetString("ocr/TessdataDir"); !dir.empty()) s.dataDir = dir;
        if (unsigned v = config->GetUInt("ocr/MaxPixels"); v > 0) s.limits.maxPixels = v;
        if (unsigned v = config->GetUInt("ocr/MaxImageBytes"); v > 0) s.limits.maxBytes = v;
    }
    if (param) {
        if (std::string lang = param->GetString("Language", "").str(); !lang.empty()) s.languages = lang;
        s.psm = param->GetInt("PageSegMode", 3);
        s.dpi = param->GetDouble("DPI", 0);
        s.frame = param->GetInt("Frame", 0);
    }
    // Out-of-range modes fall back to 3, automatic, so PageSegMode 20 becomes 3.
    if (s.psm < 0 || s.psm > 13) s.psm = 3;
    // Written as a negated test so NaN is dropped too. A value of 0 keeps the image's own
    // resolution, so DPI 3000 is ignored.
    if (!(s.dpi > 0 && s.dpi <= 2400)) s.dpi = 0;
    return s;
}

// The small-image check runs before a pool lease, so an unusable image never costs an engine
// start. The lease returns the engine to the pool when the function returns, after recognition.
bool RecognizeBitmap(const Settings& s, const imaging::Bitmap& image, OcrResult& out, std::string* error) {
    if (!CheckRecognisable(image, error)) return false;
    EnginePool::Lease engine = Pool().Acquire(s.dataDir, s.languages, error);
    return engine && Recognize(engine.get(), image, s.psm, out, error);
}

// Every operation funnels into one of these; failures land on the context with code 0x2000002 for bad
// input and 0x2000005 for what the machine lacks.
template <typename T, typename Fn>
T Guarded(INQApiContext* ctx, const char* name, T fail, Fn&& fn) {
    try {
        std::string error;
        T result = fn(&error);
        // A message written through error means failure even if fn returned a value, so fn must
        // leave error empty on success.
        if (!error.empty()) ctx->SetError(NQ_ERR_INVALID_PARAM, error.c_str());
        return error.empty() ? result : fail;
    } catch (const std::exception& e) {
        // Any exception thrown by fn is reported with the operation name, as "ImageToJson failed:
        // <what>".
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s failed: %s", name, e.what());
    } catch (...) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s failed", name);
    }
    return fail;
}

// Recognition of images: bitmaps, encoded bytes from streams and files.
class ImageOcrDev : public INQApiOcr_Dev {
public:
    // Declares method numbers 1 to 9 as supported: nine, the same count as the overrides below,
    // three result forms for each of three sources.
    ImageOcrDev() : INQApiOcr_Dev(NQDOC_IMAGE) {
        for (unsigned char m = 1; m <= 9; ++m) SetSupportMethod(m);
    }
    const char* GetImplName() const override { return "ocr.image"; }

    IG_TextPage* ImageToTextpage(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) override {
        return AsTextPage(ctx, [&](OcrResult& r, std::string* e) { return FromDib(ctx, dib, param, r, e); });
    }
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override {
        return AsTextPage(ctx, [&](OcrResult& r, std::string* e) { return FromStream(ctx, reader, param, r, e); });
    }
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override {
        return AsTextPage(ctx, [&](OcrResult& r, std::string* e) { return FromPath(ctx, path, param, r, e); });
    }
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) override {
        return AsJson(ctx, [&](OcrResult& r, std::string* e) { return FromDib(ctx, dib, param, r, e); });
    }
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override {
        return AsJson(ctx, [&](OcrResult& r, std::string* e) { return FromStream(ctx, reader, param, r, e); });
    }
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override {
        return AsJson(ctx, [&](OcrResult& r, std::string* e) { return FromPath(ctx, path, param, r, e); });
    }
    CCA_String ImageToString(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) override {
        return AsString(ctx, [&](OcrResult& r, std::string* e) { return FromDib(ctx, dib, param, r, e); });
    }
    CCA_String ImageToString(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override {
        return AsString(ctx, [&](OcrResult& r, std::string* e) { return FromStream(ctx, reader, param, r, e); });
    }
    CCA_String ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override {
        return AsString(ctx, [&](OcrResult& r, std::string* e) { return FromPath(ctx, path, param, r, e); });
    }

private:
    using Source = std::function<bool(OcrResult&, std::string*)>;

    // Each As* wrapper builds a fresh result, runs the source and converts the result only on
    // success. A failed source yields the null or empty value that Guarded returns.
    static IG_TextPage* AsTextPage(INQApiContext* ctx, const Source& source) {
        return Guarded<IG_TextPage*>(ctx, "ImageToTextpage", nullptr, [&](std::string* error) -> IG_TextPage* {
            OcrResult result;
            // The result is moved into the page, which the caller receives as a raw pointer.
            return source(result, error) ? new OcrTextPage(std::move(result)) : nullptr;
        });
    }
    static NQSharedPtr<NQJson> AsJson(INQApiContext* ctx, const Source& source) {
        return Guarded<NQSharedPtr<NQJson>>(ctx, "ImageToJson", nullptr, [&](std::string* error) {
            OcrResult result;
            return source(result, error) ? ResultToJson(result) : NQSharedPtr<NQJson>();
        });
    }
    static CCA_String AsString(INQApiContext* ctx, const Source& source) {
        return Guarded<CCA_String>(ctx, "ImageToString", CCA_String(), [&](std::string* error) {
            OcrResult result;
            // Only the joined text survives; boxes and confidences are dropped.
            return source(result, error) ? CCA_String(result.Text().c_str()) : CCA_String();
        });
    }

    // Settings are read per call, so each request may pick its own languages and modes.
    static bool FromDib(INQApiContext* ctx, CCA_Dib* dib, const NQSharedPtr<NQJson>& param, OcrResult& out,
                        std::string* error) {
        Settings s = ReadSettings(ctx, param);
        imaging::Bitmap image;
        if (!dib || !BitmapFromDib(*dib, s.dpi, image, error)) {
            // With a null dib the conversion never runs, which is why this message is set only
            // when error is still empty.
            if (error->empty()) *error = "dib(nullptr) is incorrect";
            return false;
        }
        // Multiplied in 64 bits so that a 50000 x 50000 bitmap, 2.5e9 pixels, does not overflow
        // int before it is compared with the default 104,857,600.
        if (static_cast<uint64_t>(image.width) * image.height > s.limits.maxPixels) {
            *error = "The bitmap has more pixels than the limit of " + std::to_string(s.limits.maxPixels) +
                     " (ocr/MaxPixels)";
            return false;
        }
        return RecognizeBitmap(s, image, out, error);
    }
    // Decodes and recognises, then adds the frame count of multi-page images as extra information.
    static bool FromBytes(const Settings& s, const std::vector<uint8_t>& bytes, OcrResult& out, std::string* error) {
        imaging::Bitmap image;
        imaging::ImageInfo info;
        if (!BitmapFromBytes(bytes, s.frame, s.dpi, s.limits, image, error) || !RecognizeBitmap(s, image, out, error))
            return false;
        if (imaging::ReadInfo(bytes.data(), bytes.size(), info, error)) out.frameCount = info.frames;
        // ReadInfo may fail and write a message after recognition has already succeeded. Clearing
        // it keeps Guarded from reporting the call as failed; frameCount is then simply left
        // unchanged.
        error->clear();
        return true;
    }
    static bool FromStream(INQApiContext* ctx, ICA_StreamReader* reader, const NQSharedPtr<NQJson>& param,
                           OcrResult& out, std::string* error) {
        Settings s = ReadSettings(ctx, param);
        std::vector<uint8_t> bytes;
        if (!reader) {
            *error = "streamreader is null";
            return false;
        }
        // The whole stream is read into memory before decoding.
        return ReadStream(reader, s.limits, bytes, error) && FromBytes(s, bytes, out, error);
    }
    static bool FromPath(INQApiContext* ctx, const NQWChar* path, const NQSharedPtr<NQJson>& param, OcrResult& out,
                         std::string* error) {
        // The reader is owned here and deleted on return, after FromStream has read it completely.
        std::unique_ptr<ICA_StreamReader> reader(path ? ICA_StreamReader::CreateFileStreamReader(path) : nullptr);
        if (!reader) {
            *error = "The image file could not be opened";
            return false;
        }
        return FromStream(ctx, reader.get(), param, out, error);
    }
};

// Recognition of OFD documents: each chosen page is drawn, then recognised; "Searchable" writes a copy
// with the words laid invisibly over the pages that had no text.
class OfdOcrDev : public INQApiOcr_Dev {
public:
    // Declares six method numbers, as many as the overrides below, which take only streams and
    // paths; documents have no bitmap forms.
    OfdOcrDev() : INQApiOcr_Dev(NQDOC_OFD) {
        for (unsigned char m : {2, 3, 5, 6, 8, 9}) SetSupportMethod(m);
    }
    const char* GetImplName() const override { return "ocr.ofd"; }

    IG_TextPage* ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override {
        return FirstPage(ctx, param, [&](INQApiContext* c) { return c->OpenFromStream(reader, false, nullptr); });
    }
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override {
        return FirstPage(ctx, param, [&](INQApiContext* c) { return c->OpenFromFile(path, nullptr); });
    }
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override {
        return Pages(ctx, param, [&](INQApiContext* c) { return c->OpenFromStream(reader, false, nullptr); });
    }
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override {
        return Pages(ctx, param, [&](INQApiContext* c) { return c->OpenFromFile(path, nullptr); });
    }
    CCA_String ImageToString(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override {
        return Joined(Pages(ctx, param, [&](INQApiContext* c) { return c->OpenFromStream(reader, false, nullptr); }));
    }
    CCA_String ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override {
        return Joined(Pages(ctx, param, [&](INQApiContext* c) { return c->OpenFromFile(path, nullptr); }));
    }

private:
    using Opener = std::function<IG_Document*(INQApiContext*)>;

    // A context of our own holds the document, so the caller's context (and its open document) is left
    // alone; it is destroyed however the work ends.
    struct OwnContext {
        INQApi_Dev* api;
        INQApiContext* ctx;
        // With no API there is no context, and Run reports that before opening anything.
        explicit OwnContext(INQApi_Dev* a) : api(a), ctx(a ? a->NewContext(0) : nullptr) {}
        ~OwnContext() {
            if (ctx) api->DestroyContext(ctx);
        }
    };

    // Turns the 1-based "Pages" list into 0-based indices in the given order, keeping duplicates,
    // so [2, 5] gives {1, 4}. An absent or empty list means every page.
    static std::vector<int> ChosenPages(const NQSharedPtr<NQJson>& param, int count) {
        std::vector<int> pages;
        NQSharedPtr<NQJson> list = param ? param->GetMember("Pages") : nullptr;
        if (list && list->Size() > 0) {
            // An entry read as the default 0 becomes -1, which Run rejects as "Page 0 is out of
            // range".
            for (int i = 0; i < list->Size(); ++i) pages.push_back(list->GetIntAt(i, 0) - 1);
        } else {
            for (int i = 0; i < count; ++i) pages.push_back(i);
        }
        return pages;
    }

    // Recognises the chosen pages; calls `each` with every page's result. False with *error.
    static bool Run(INQApiContext* ctx, const NQSharedPtr<NQJson>& param, const Opener& open,
                    const std::function<void(int, OcrResult&)>& each, std::string* error) {
        Settings s = ReadSettings(ctx, param);
        // Pages have no resolution of their own, so OFD drawing uses 300 dpi unless DPI is given.
        if (s.dpi <= 0) s.dpi = 300;
        OwnContext own(ctx->GetApi());
        if (!own.ctx) {
            *error = "No context for the document";
            return false;
        }
        IG_Document* doc = open(own.ctx);
        if (!doc) {
            *error = std::string("The OFD document could not be opened: ") + own.ctx->GetErrorMessage();
            return false;
        }
        // Checked before any page is drawn, so a missing Output fails at once instead of after all
        // the recognition.
        const bool searchable = param && param->GetBool("Searchable", false);
        const std::string output = param ? param->GetString("Output", "").str() : std::string();
        if (searchable && output.empty()) {
            *error = "Searchable needs \"Output\", the path of the file to write";
            return false;
        }
        const int count = doc->PageCount();
        for (int index : ChosenPages(param, count)) {
            // Pages are checked one at a time, so pages listed before a bad number have already
            // been recognised and passed to each by the time the error is returned.
            if (index < 0 || index >= count) {
                *error = "Page " + std::to_string(index + 1) + " is out of range (1.." + std::to_string(count) + ")";
                return false;
            }
            // In searchable mode, pages that already have text are skipped entirely: they are
            // neither drawn nor passed to each, so the JSON and string forms then hold only the
            // recognised pages.
            if (searchable) {
                IG_Page* page = doc->LoadPage(index);
                bool scanned = page && PageHasNoText(page);
                // The page is closed right after the test and reloaded later for adding text, so
                // no page stays open while RenderPage loads it by index.
                if (page) doc->ClosePage(index);
                if (!scanned) continue;
            }
            imaging::Bitmap image;
            OcrResult result;
            // Renders through the own context, which holds the opened document.
            if (!RenderPage(own.api, own.ctx, index, s.dpi, image, error) || !RecognizeBitmap(s, image, result, error))
                return false;
            if (searchable) {
                IG_Page* page = doc->LoadPage(index);
                // A page that cannot be reloaded, or that refuses the text, stops the whole run.
                bool added = page && AddInvisibleText(page, result, error);
                if (page) doc->ClosePage(index);
                if (!added) return false;
            }
            each(index, result);
        }
        // The searchable copy is written once, after every chosen page has its text, so a failure
        // anywhere earlier leaves no file written by this call.
        if (searchable && !own.ctx->SaveToFile(output.c_str(), nullptr)) {
            *error = std::string("The searchable copy could not be saved: ") + own.ctx->GetErrorMessage();
            return false;
        }
        return true;
    }

    // Runs all chosen pages but keeps only the first result in list order, so with Pages [3, 1]
    // the text page is page 3.
    static IG_TextPage* FirstPage(INQApiContext* ctx, const NQSharedPtr<NQJson>& param, const Opener& open) {
        return Guarded<IG_TextPage*>(ctx, "ImageToTextpage", nullptr, [&](std::string* error) -> IG_TextPage* {
            std::unique_ptr<OcrTextPage> first;
            bool ok = Run(ctx, param, open, [&](int, OcrResult& r) {
                if (!first) first = std::make_unique<OcrTextPage>(std::move(r));
            }, error);
            // Success with no result happens when there are no pages or searchable mode skipped
            // them all.
            if (ok && !first) *error = "No page was recognised";
            return ok && first ? first.release() : nullptr;
        });
    }

    // {"Pages": [{"Page": 1, ...the image form...}]}, pages 1-based.
    static NQSharedPtr<NQJson> Pages(INQApiContext* ctx, const NQSharedPtr<NQJson>& param, const Opener& open) {
        return Guarded<NQSharedPtr<NQJson>>(ctx, "ImageToJson", nullptr, [&](std::string* error) {
            NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
            NQSharedPtr<NQJson> pages = json->AddArray("Pages");
            bool ok = Run(ctx, param, open, [&](int index, OcrResult& r) {
                NQSharedPtr<NQJson> page = ResultToJson(r);
                NQSharedPtr<NQJson> item = pages->AppendObject();
                item->SetInt("Page", index + 1);
                // Each entry holds Page plus every member of the image form.
                for (const CCA_String& key : page->MemberNames()) item->SetMember(key.c_str(), page->GetMember(key.c_str()));
            }, error);
            // On failure the partly filled object is discarded and Guarded's null stands.
            return ok ? json : NQSharedPtr<NQJson>();
        });
    }

    // Page texts separated by form feeds, as text extractors separate pages.
    static CCA_String Joined(const NQSharedPtr<NQJson>& json) {
        CCA_String text;
        // A failed Pages call gives null and so an empty string; its message is already on the
        // context.
        NQSharedPtr<NQJson> pages = json ? json->GetMember("Pages") : nullptr;
        for (int i = 0; pages && i < pages->Size(); ++i) {
            // Two pages "A" and "B" give "A\fB", with no separator before the first page or after
            // the last.
            if (i) text += "\f";
            text += pages->At(i)->GetString("Text", "");
        }
        return text;
    }
};

}  // namespace
}  // namespace zod::ocr

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    // The first callback creates the plugin object named "ocr"; the second creates both devices,
    // image and OFD.
    return NQPluginInit(api, out, [](INQApi_Dev* a) { return new NQNamedPlugin(a, "ocr", 1, 0); }, [](INQApi_Dev*) {
        return NQPluginInterfaces(new zod::ocr::ImageOcrDev(), new zod::ocr::OfdOcrDev());
    });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
