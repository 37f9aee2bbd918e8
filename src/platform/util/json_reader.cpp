// JSON text to NQJson: RapidJSON's SAX reader (iterative mode, so hostile nesting never deepens the stack)
// feeding our own tree.

// RapidJSON 1.1's internal stack compares "null + n" before its first allocation; harmless, but clang's
// pointer-overflow check stops on it, so that check is off for the library's own code only.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/util/json_value.h"

namespace ravuzudez {
namespace {

class TreeBuilder {
public:
    // checkSurrogates: the text holds unicode escapes, so a decoded string may hold a lone surrogate.
    TreeBuilder(unsigned maxDepth, bool checkSurrogates)
        : maxDepth_(maxDepth), checkSurrogates_(checkSurrogates) {}

    bool Null() { return Add(JsonItem{}); }
    bool Bool(bool b) { return Add(JsonItem::MakeBool(b)); }
    // Numbers arrive as their (already validated) text and are converted here with std::from_chars, which
    // rounds correctly; RapidJSON 1.1's own full-precision conversion has undefined behaviour on inputs such
    // as "0e91". Integers that fit a signed 64-bit value are signed; larger ones unsigned; beyond that
    // double.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const char* end = s + n;
        if (!std::memchr(s, '.', n) && !std::memchr(s, 'e', n) && !std::memchr(s, 'E', n)) {
            int64_t i;
            if (std::from_chars(s, end, i).ec == std::errc()) return Add(JsonItem::MakeInt(i));
            uint64_t u;
            if (*s != '-' && std::from_chars(s, end, u).ec == std::errc()) return Add(JsonItem::MakeUInt(u));
        }
        double d;
        auto res = std::from_chars(s, end, d);
        if (res.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero, as JSON readers commonly do; overflow is an error.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
            std::string text(s, n);
            d = strtod_l(text.c_str(), nullptr, c);
            if (std::isinf(d)) {
                numberTooBig_ = true;
                return false;
            }
        } else if (res.ec != std::errc()) {
            return false;
        }
        return Add(JsonItem::MakeReal(d, NQJson::kDouble));
    }
    // Not called: RawNumber receives every number.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        // RapidJSON lets an escaped lone low surrogate through; the text must still be UTF-8.
        if (!ValidText(s, n)) return false;
        return Add(JsonItem::MakeText(std::string_view(s, n)));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (!ValidText(s, n)) return false;
        key_.assign(s, n);
        return true;
    }
    bool StartObject() { return Open(NQJson::kObject); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(NQJson::kArray); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    ~TreeBuilder() { root_.Free(); }
    JsonValue::Ptr TakeRoot() {
        JsonItem root = root_;
        root_ = JsonItem{};
        return JsonValue::Make(root);
    }
    bool TooDeep() const { return tooDeep_; }
    bool BadText() const { return badText_; }
    bool NumberTooBig() const { return numberTooBig_; }

private:
    // The reader validates the UTF-8 of the text itself, but decodes an escaped lone low surrogate into the
    // three bytes ED B0..BF; that sequence is the only ill-formed one that can get here.
    bool ValidText(const char* s, size_t n) {
        if (!checkSurrogates_) return true;
        for (const char* p = s;
             (p = static_cast<const char*>(std::memchr(p, '\xED', n - static_cast<size_t>(p - s)))); ++p) {
            if (static_cast<size_t>(p - s) + 1 < n && static_cast<unsigned char>(p[1]) >= 0xA0) {
                badText_ = true;
                return false;
            }
        }
        return true;
    }
    // Stores v (owned) in the open container, or as the root.
    bool Add(JsonItem v) {
        if (stack_.empty()) {
            root_.Free();
            root_ = v;
        } else if (stack_.back()->GetJsonType() == NQJson::kArray) {
            stack_.back()->PushItem(v);
        } else {
            stack_.back()->PutItem(key_, v);
        }
        return true;
    }
    bool Open(int type) {
        if (stack_.size() >= maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        JsonItem v = JsonItem::MakeContainer(type);
        JsonValue* node = v.Node();
        Add(v);
        stack_.push_back(node);
        return true;
    }
    bool Close() {
        stack_.back()->ShrinkToFit();  // a parsed container is complete: no room kept for growth
        stack_.pop_back();
        return true;
    }

    unsigned maxDepth_;
    bool checkSurrogates_;
    std::vector<JsonValue*> stack_;
    std::string key_;
    JsonItem root_;  // owned until taken
    bool tooDeep_ = false;
    bool badText_ = false;
    bool numberTooBig_ = false;
};

bool HasUnicodeEscape(const char* text, size_t length) {
    const char* end = text + length;
    for (const char* p = text;
         (p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))); p += 2) {
        if (p + 1 == end) return false;
        if (p[1] == 'u') return true;  // an escaped backslash is skipped whole by p += 2
    }
    return false;
}

void SetError(NQJsonParseError* error, int code, size_t offset, const char* reason) {
    if (!error) return;
    error->code = code;
    error->offset = offset;
    error->message.Format("%s at offset %zu", reason, offset);
}

}  // namespace
}  // namespace ravuzudez

NQSharedPtr<NQJson> NQJsonFactory::ParseJsonString(const char* text, size_t length,
                                                   const NQJsonConfig* config, NQJsonParseError* error) {
    using namespace ravuzudez;
    if (error) *error = NQJsonParseError();
    if (!text) {
        SetError(error, rapidjson::kParseErrorDocumentEmpty, 0, "null text");
        return nullptr;
    }
    if (length == static_cast<unsigned>(-1) || length == SIZE_MAX) length = std::strlen(text);
    NQJsonConfig defaults;
    bool escapes = HasUnicodeEscape(text, length);
    TreeBuilder builder(config ? config->maxDepth : defaults.maxDepth, escapes);
    rapidjson::MemoryStream stream(text, length);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    if (result.IsError()) {
        const char* reason = builder.TooDeep()   ? "Nesting too deep"
                             : builder.BadText() ? "Invalid encoding in string"
                             : builder.NumberTooBig()
                                 ? rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)
                                 : rapidjson::GetParseError_En(result.Code());
        SetError(error, result.Code(), result.Offset(), reason);
        return nullptr;
    }
    // The reader stops at a NUL byte as at the end of the text; bytes after it inside length are not JSON.
    if (stream.Tell() < length) {
        SetError(error, rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell(),
                 "The document root must not be followed by other values");
        return nullptr;
    }
    return builder.TakeRoot();
}
