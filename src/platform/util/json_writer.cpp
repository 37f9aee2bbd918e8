// NQJson to text. Our own writer: iterative (deep trees need no deep stack), std::to_chars for numbers,
// never NaN or Inf (written as null), always valid UTF-8.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/base/utf.h"
#include "platform/util/json_value.h"

namespace ravuzudez {
namespace {

// Writes s as a quoted JSON string. Printable ASCII other than quote and backslash is copied in
// runs; other ASCII bytes are escaped; bytes from 0x80 up are copied only as sequences that
// DecodeUtf8 accepts.
void WriteString(std::string_view s, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = u[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            size_t run = i + 1;
            while (run < n && u[run] >= 0x20 && u[run] < 0x80 && u[run] != '"' && u[run] != '\\') ++run;
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        if (c < 0x80) {
            out += '\\';
            switch (c) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '\b':
                    out += 'b';
                    break;
                case '\f':
                    out += 'f';
                    break;
                case '\n':
                    out += 'n';
                    break;
                case '\r':
                    out += 'r';
                    break;
                case '\t':
                    out += 't';
                    break;
                default:
                    out += "u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
            }
            ++i;
            continue;
        }
        uint32_t cp;
        // A step of 0 is handled as a byte that starts no accepted sequence; otherwise step is the
        // sequence length.
        size_t step = zaz20::DecodeUtf8(u, n, i, &cp);
        if (step == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for each byte that is not part of a well-formed sequence
            ++i;
        } else {
            out.append(s.data() + i, step);
            i += step;
        }
    }
    out += '"';
}

// 40 bytes hold any 64-bit integer in decimal (at most 20 digits and a sign).
template <typename T>
void WriteNumber(T value, std::string& out) {
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// Doubles keep a fraction or exponent so that they read back as floating-point values.
template <typename T>
void WriteReal(T value, std::string& out) {
    // JSON has no literal for NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[40];
    // Without a format, to_chars gives the shortest text that reads back as the same value; 100.0
    // gives "100", so ".0" is added, while 1e+20 already has an 'e' and is kept.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
    if (!std::memchr(buf, '.', static_cast<size_t>(res.ptr - buf)) &&
        !std::memchr(buf, 'e', static_cast<size_t>(res.ptr - buf)))
        out += ".0";
}

// Dispatches on the tag type. Null, and any other type, is written as null; containers are opened
// by Writer and never reach this function.
void WriteScalar(const JsonItem& v, std::string& out) {
    switch (v.Type()) {
        case NQJson::kInt:
            WriteNumber(v.Int(), out);
            break;
        case NQJson::kUInt:
            WriteNumber(v.UInt(), out);
            break;
        case NQJson::kFloat:
            // Narrowing to float makes to_chars choose the shortest digits for the float, not for
            // its wider double form.
            WriteReal(static_cast<float>(v.Double()), out);
            break;
        case NQJson::kDouble:
            WriteReal(v.Double(), out);
            break;
        case NQJson::kBool:
            out += v.Bool() ? "true" : "false";
            break;
        case NQJson::kString:
            WriteString(v.Text(), out);
            break;
        default:
            out += "null";
            break;
    }
}

// Writes a tree depth-first without recursion. frames_ holds one frame per open container, the top
// one being the innermost; Value opens a container by writing its bracket and pushing a frame, and
// the loop in Write either emits the top frame's next child or closes it.
class Writer {
public:
    explicit Writer(const NQJsonConfig& config)
        : pretty_(config.pretty), indent_(config.indent > 0 ? config.indent : 0) {}

    // Compact {"a":[1]}: Value writes '{' and pushes it; its first member writes "a": and '[' and
    // pushes the array; the array writes 1, then closes with ']' once next equals its count, and
    // the object then closes with '}'.
    std::string Write(const JsonValue& root) {
        Value(root.Self());
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            const JsonValue& v = *f.value;
            bool array = v.GetJsonType() == NQJson::kArray;
            uint32_t count = v.Count();
            if (f.next == count) {
                frames_.pop_back();
                // An empty container closes right after its opening bracket, giving [] or {} with
                // no line break.
                if (count != 0) NewLine();
                out_ += array ? ']' : '}';
                continue;
            }
            // A comma precedes each item except the first.
            if (f.next > 0) out_ += ',';
            // Indentation is depth times indent: with indent 2 and two containers open, an item
            // line starts with 4 spaces.
            NewLine();
            uint32_t at = f.next++;
            if (!array) {
                WriteString(v.KeyAt(at), out_);
                out_ += pretty_ ? ": " : ":";
            }
            JsonItem child = v.ItemAt(at);
            Value(child);  // may push a frame; f is not used after this
        }
        // Moves the text out, so each Writer here serves a single Write.
        return std::move(out_);
    }

private:
    struct Frame {
        const JsonValue* value;
        uint32_t next;
    };
    void Value(const JsonItem& v) {
        if (v.IsContainer()) {
            out_ += v.Type() == NQJson::kArray ? '[' : '{';
            frames_.push_back({v.Node(), 0});
        } else {
            WriteScalar(v, out_);
        }
    }
    void NewLine() {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(frames_.size() * static_cast<size_t>(indent_), ' ');
    }

    bool pretty_;
    int indent_;
    std::string out_;
    std::vector<Frame> frames_;
};

}  // namespace
}  // namespace ravuzudez

// A null value gives the text null. A JsonValue is written directly; any other implementation is
// deep-copied into JsonValue nodes first, and copy keeps that tree alive while it is written.
CCA_String NQJsonFactory::BuildJsonString(const NQJson* value, const NQJsonConfig* config) {
    using namespace ravuzudez;
    if (!value) return CCA_String("null");
    // Used when config is null.
    NQJsonConfig defaults;
    const auto* own = dynamic_cast<const JsonValue*>(value);
    if (own) return CCA_String(Writer(config ? *config : defaults).Write(*own));
    JsonValue::Ptr copy = JsonValue::Adopt(value->DeepCopy());
    return CCA_String(Writer(config ? *config : defaults).Write(*copy));
}

CCA_String NQJsonFactory::BuildJsonString(const NQSharedPtr<const NQJson>& value,
                                          const NQJsonConfig* config) {
    return BuildJsonString(value.get(), config);
}

NQSharedPtr<NQJson> NQJsonFactory::CreateObject() { return ravuzudez::JsonValue::MakeEmpty(NQJson::kObject); }
NQSharedPtr<NQJson> NQJsonFactory::CreateArray() { return ravuzudez::JsonValue::MakeEmpty(NQJson::kArray); }
NQSharedPtr<NQJson> NQJsonFactory::CreateNull() { return ravuzudez::JsonValue::MakeEmpty(NQJson::kNull); }
NQSharedPtr<NQJson> NQJsonFactory::CreateInt(int64_t value) {
    return ravuzudez::JsonValue::Make(ravuzudez::JsonItem::MakeInt(value));
}
NQSharedPtr<NQJson> NQJsonFactory::CreateUInt(uint64_t value) {
    return ravuzudez::JsonValue::Make(ravuzudez::JsonItem::MakeUInt(value));
}
NQSharedPtr<NQJson> NQJsonFactory::CreateFloat(float value) {
    return ravuzudez::JsonValue::Make(ravuzudez::JsonItem::MakeReal(value, NQJson::kFloat));
}
NQSharedPtr<NQJson> NQJsonFactory::CreateDouble(double value) {
    return ravuzudez::JsonValue::Make(ravuzudez::JsonItem::MakeReal(value, NQJson::kDouble));
}
NQSharedPtr<NQJson> NQJsonFactory::CreateBool(bool value) {
    return ravuzudez::JsonValue::Make(ravuzudez::JsonItem::MakeBool(value));
}
// A null string gives an empty JSON string, not null.
NQSharedPtr<NQJson> NQJsonFactory::CreateString(const char* value) {
    return ravuzudez::JsonValue::Make(ravuzudez::JsonItem::MakeText(value ? value : ""));
}
