// pugixml helpers for OFD parts: elements are matched by local name, whatever prefix the producer used.
#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "ofd/util.h"

namespace ofd {

inline constexpr const char* kOfdNamespace = "http://www.ofdspec.org/2016";

std::string_view LocalName(pugi::xml_node n);
bool Is(pugi::xml_node n, std::string_view local);
// First child element with this local name (null node when none).
pugi::xml_node Child(pugi::xml_node n, std::string_view local);
// Text of the first child element with this local name, trimmed.
std::string ChildText(pugi::xml_node n, std::string_view local);
std::string Text(pugi::xml_node n);  // own text, trimmed
// Attribute by local name (attributes are normally unprefixed, some producers prefix them).
pugi::xml_attribute Attr(pugi::xml_node n, std::string_view local);
std::string AttrText(pugi::xml_node n, std::string_view local);
std::optional<uint32_t> AttrId(pugi::xml_node n, std::string_view local);
std::optional<double> AttrNumber(pugi::xml_node n, std::string_view local, double limit = 1.0e7);
bool AttrBool(pugi::xml_node n, std::string_view local, bool fallback);
// The same readings of an attribute already found (a null attribute reads as absent). AttrView is the
// trimmed text without a copy, valid while the tree is.
std::string AttrText(pugi::xml_attribute a);
std::string_view AttrView(pugi::xml_attribute a);
std::optional<uint32_t> AttrId(pugi::xml_attribute a);
std::optional<double> AttrNumber(pugi::xml_attribute a, double limit = 1.0e7);
bool AttrBool(pugi::xml_attribute a, bool fallback);

// The part of an element or attribute name after its prefix (up to the first colon), found in one pass.
inline std::string_view LocalPart(const char* name) {
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':' && local == name) local = p + 1;  // the first colon ends the prefix
    return std::string_view(local, static_cast<size_t>(p - local));
}

// Finds several attributes of an element in one pass over its attributes: out[i] (null on entry) becomes
// the first attribute whose local name is names[i], as Attr would find it. Elements with many wanted
// attributes read faster so.
template <size_t N>
void AttrsOf(pugi::xml_node n, const std::string_view (&names)[N], pugi::xml_attribute (&out)[N]) {
    static_assert(N <= 64, "one bit per wanted name");
    uint64_t found = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view local = LocalPart(a.name());
        if (local.empty()) continue;
        // Length and first letter rule out nearly every wanted name before any comparison of the rest.
        for (size_t i = 0; i < N; ++i)
            if (names[i].size() == local.size() && names[i][0] == local[0] && !(found >> i & 1) &&
                names[i].compare(1, std::string_view::npos, local.substr(1)) == 0) {
                out[i] = a;
                found |= uint64_t{1} << i;
                break;
            }
    }
}

// Prefix ("ofd:" or "") used by the element, so that new elements match their part.
std::string PrefixOf(pugi::xml_node n);
// Appends (or inserts before `before`) a child element named prefix + local.
pugi::xml_node AddChild(pugi::xml_node parent, std::string_view local, pugi::xml_node before = {});
// Sets the text of a child element, creating it when needed.
pugi::xml_node SetChildText(pugi::xml_node parent, std::string_view local, const std::string& text);
void SetText(pugi::xml_node n, const std::string& text);
void SetAttr(pugi::xml_node n, std::string_view local, const std::string& value);

// Parse flags that keep a single-space text (a space glyph in TextCode) and the declaration.
unsigned XmlParseFlags();
// Serialises a part compactly, with an XML declaration.
std::string XmlToString(pugi::xml_document& doc);

}  // namespace ofd
