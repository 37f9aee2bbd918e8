/*
 * Builds and reads the host's RapidJSON text so that every string it holds is valid UTF-8.
 * RepairUtf8 scans byte sequences and puts U+FFFD where one does not decode, and JsonString and
 * ParseJson pass their strings through it. PrettyJson and CompactJson serialise a value.
 * FormatNumber and MemberText turn single values into display text.
 */
#include "json_out.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>

namespace zcli {
namespace {

// Copies `in` to a string where every byte sequence that is not UTF-8 becomes U+FFFD.
std::string RepairUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        // The lead byte gives the sequence length; a continuation byte (10xxxxxx) or a byte from
        // 0xF8 up gives 0, which marks it invalid.
        size_t len = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 0;
        bool ok = len > 0 && i + len <= in.size();
        // Starts from the lead byte's payload bits; each continuation byte below shifts in six
        // more.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, surrogates and values above U+10FFFF; for example C0 80 decodes
        // to 0, which is below kMin[2] = 0x80.
        if (ok && len > 1 && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the bad lead byte is replaced, and scanning resumes at the next byte. A
            // truncated E2 82 at the end therefore gives two U+FFFD, because 0x82 alone has length
            // 0.
            ++i;
        }
    }
    return out;
}

void RepairStrings(JsonValue& v, JsonAlloc& alloc) {
    if (v.IsString()) {
        std::string_view s(v.GetString(), v.GetStringLength());
        std::string fixed = RepairUtf8(s);
        // Reallocates only when the repair changed something; SetString copies the bytes into
        // `alloc`.
        if (fixed != s) v.SetString(fixed.data(), static_cast<rapidjson::SizeType>(fixed.size()), alloc);
    } else if (v.IsArray()) {
        for (auto& e : v.GetArray()) RepairStrings(e, alloc);
    } else if (v.IsObject()) {
        // Only member values are repaired; object keys pass through as parsed.
        for (auto& m : v.GetObject()) RepairStrings(m.value, alloc);
    }
}

}  // namespace

JsonValue JsonString(std::string_view text, JsonAlloc& alloc) {
    std::string fixed = RepairUtf8(text);
    return JsonValue(fixed.data(), static_cast<rapidjson::SizeType>(fixed.size()), alloc);
}

std::string PrettyJson(const JsonValue& value, int indent) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // Two-space indent, and numbers are cut to at most 6 decimals.
    writer.SetIndent(' ', 2);
    writer.SetMaxDecimalPlaces(6);
    value.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    if (indent <= 0) return text;
    // The pad starts the output and then follows every newline.
    std::string pad(static_cast<size_t>(indent), ' '), out = pad;
    for (char c : text) {
        out += c;
        if (c == '\n') out += pad;
    }
    return out;
}

std::string CompactJson(const JsonValue& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

JsonDoc ParseJson(std::string_view text) {
    JsonDoc doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        // A parse failure yields a null document, never a partial one.
        doc.SetNull();
        return doc;
    }
    RepairStrings(doc, doc.GetAllocator());
    return doc;
}

std::string FormatNumber(double value) {
    if (!std::isfinite(value)) return "?";
    char buf[64];
    // Four decimals, then trailing zeros and a bare point are dropped: 210.5 gives "210.5000" and
    // then "210.5". A value of -0.00001 gives "-0.0000", which ends as "-0" and is then shown as
    // "0".
    std::snprintf(buf, sizeof buf, "%.4f", value);
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string MemberText(const JsonValue& object, const char* key) {
    if (!object.IsObject()) return "";
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return "";
    const JsonValue& v = it->value;
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    // Integer tests come before IsNumber so that whole numbers print without decimals; Uint64
    // covers values above the int64 range.
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsNumber()) return FormatNumber(v.GetDouble());
    if (v.IsNull()) return "";
    // Arrays and objects are shown as one-line JSON.
    return CompactJson(v);
}

}  // namespace zcli
