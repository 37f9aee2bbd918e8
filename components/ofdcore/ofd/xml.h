// pugixml helpers for OFD parts: elements are matched by local name, whatever prefix the producer used.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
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

// Where the local part of a name starts (past the first colon, if any); it runs to the name's end.
inline const char* LocalStart(const char* name) {
    for (const char* p = name; *p; ++p)
        if (*p == ':') return p + 1;
    return name;
}

// Whether a name (ending at its NUL) is `want`: read no further than a difference, and without measuring the
// name first, which costs as much as the comparison for the short names of a page.
inline bool NameIs(const char* name, std::string_view want) {
    for (size_t i = 0; i < want.size(); ++i)
        if (name[i] != want[i]) return false;
    return name[want.size()] == '\0';
}

// A set of wanted attribute names, hashed when it is made (at compile time for a constant set) so that an
// attribute is matched by looking at one bucket, not at every wanted name in turn.
template <size_t N>
class AttrNames {
public:
    constexpr explicit AttrNames(const std::string_view (&names)[N]) {
        static_assert(N < 256, "indices fit a byte");
        for (size_t i = 0; i < N; ++i) {
            m_names[i] = names[i];
            size_t b = Bucket(names[i][0], names[i].size() > 1 ? names[i][1] : '\0');
            m_next[i] = m_first[b];
            m_first[b] = static_cast<uint8_t>(i + 1);
        }
    }
    // The index of the local name `name` (ending at its NUL) among the names; N when it is none of them.
    size_t Find(const char* name) const {
        if (!name[0]) return N;
        for (uint8_t k = m_first[Bucket(name[0], name[1])]; k; k = m_next[k - 1])
            if (NameIs(name, m_names[k - 1])) return k - 1;
        return N;
    }

private:
    // By the first two characters: the length is not known before a name is read to its end.
    static constexpr size_t Bucket(char first, char second) {
        return (static_cast<unsigned char>(first) * 5u + static_cast<unsigned char>(second)) & 63u;
    }
    std::string_view m_names[N]{};
    uint8_t m_first[64]{};  // per bucket: 1 + the index of its first name, 0 when empty
    uint8_t m_next[N]{};    // per name: 1 + the index of the next name of its bucket, 0 at the end
};

// Finds several attributes of an element in one pass over its attributes: out[i] (null on entry) becomes
// the first attribute whose local name is the i-th of `names`, as Attr would find it.
template <size_t N>
void AttrsOf(pugi::xml_node n, const AttrNames<N>& names, pugi::xml_attribute (&out)[N]) {
    static_assert(N <= 64, "one bit per wanted name");
    uint64_t found = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        // Attributes are nearly always unprefixed: the name as it stands first, its local part only after.
        const char* name = a.name();
        size_t i = names.Find(name);
        if (i == N) {
            const char* local = LocalStart(name);
            if (local != name) i = names.Find(local);
        }
        if (i < N && !(found >> i & 1)) {
            out[i] = a;
            found |= uint64_t{1} << i;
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
