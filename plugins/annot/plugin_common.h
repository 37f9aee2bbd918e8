// Shared pieces of the annotation, form and official-document plugin: failures as values, parameter
// reading, page selection and scoped page use on the public document model.
#pragma once

#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_context.h>

#include <string>
#include <vector>

namespace zod::annotplugin {

// A failure inside the plugin; turned into the context's error record at the entry point.
struct Failure {
    NQErrorCode code;
    std::string message;
};
[[noreturn]] void Fail(const std::string& message, NQErrorCode code = NQ_ERR_INVALID_PARAM);

// Runs `body`, turning a Failure or any exception into the context's error record and `fail`.
template <class R, class F>
R Guarded(INQApiContext* ctx, const char* name, R fail, F&& body) {
    try {
        return body();
    } catch (const Failure& f) {
        if (ctx) ctx->SetError(f.code, f.message.c_str());
    } catch (const std::exception& e) {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s failed: %s", name, e.what());
    } catch (...) {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s failed", name);
    }
    return fail;
}

// `param` as an object: the empty object for an empty pointer; any other JSON type is refused with
// "Invalid jsonType(%s), expect a object".
NQSharedPtr<NQJson> ParamObject(const NQSharedPtr<NQJson>& param);
// The open document of the context, or "Document not open".
IG_Document* DocumentOf(INQApiContext* ctx);

// Typed member reads that refuse a member of the wrong JSON type (a missing member gives `def`).
std::string OptString(const NQJson& param, const char* key, const std::string& def = "");
double OptNumber(const NQJson& param, const char* key, double def);
bool OptBool(const NQJson& param, const char* key, bool def);
// A colour from [r, g, b] (0..255) or "#RRGGBB"; `def` when the member is missing.
std::vector<double> OptColor(const NQJson& param, const char* key, std::vector<double> def);

// Page indexes (0-based, ascending, unique) chosen by param: "PageIndexes" (array of 0-based indexes)
// or "Pages" ("all", "odd", "even", or 1-based numbers and ranges "1,3-5"); all pages by default.
std::vector<int> SelectPages(const NQJson& param, int pageCount);
// Parses a 1-based page list text as above; Fail on a malformed list or a page outside 1..pageCount.
std::vector<int> ParsePageList(const std::string& text, int pageCount);

// A page loaded for the scope of the object and closed again.
class PageUse {
public:
    PageUse(IG_Document* doc, int index);
    ~PageUse();
    PageUse(const PageUse&) = delete;
    PageUse& operator=(const PageUse&) = delete;
    IG_Page* operator->() const { return page_; }
    IG_Page* Get() const { return page_; }

private:
    IG_Document* doc_;
    int index_;
    IG_Page* page_;
};

// A rectangle as the [x, y, w, h] array (millimetres) used in this plugin's results.
NQSharedPtr<NQJson> RectArray(const CCA_GRect& r);
// Reads a rectangle from [x, y, w, h] or the library's rectangle object form; false when absent/invalid.
bool ReadRect(const NQSharedPtr<NQJson>& value, CCA_GRect& out);

// UTF-8 checks and decoding for texts that come from callers.
bool IsValidUtf8(const std::string& text);
std::u32string ToU32(const std::string& text);
std::string ToUtf8(const std::u32string& text);
// Advance of one character in text units of `size`: full width for CJK and other wide characters,
// half otherwise (how the document model lays out text it is given without advances).
double CharAdvance(char32_t c, double size);
double TextWidth(const std::u32string& text, double size);
// Advances between successive characters of `text` at `size`.
std::vector<double> Advances(const std::u32string& text, double size);

// The text objects of every layer of a page, as their JSON forms (with "ID", "Bounds", "Text" ...).
std::vector<NQSharedPtr<NQJson>> TextObjects(IG_Page* page);
// Text of an annotation's appearance: its text objects joined.
std::string AppearanceText(IG_Annot* annot);

// Current UTC time as the OFD date-time text.
std::string NowText();

}  // namespace zod::annotplugin
