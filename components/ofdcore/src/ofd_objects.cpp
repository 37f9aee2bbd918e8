// JSON form of page objects.
//
// Members (all written by ToJson; FromJson applies the members present and leaves the others):
//   "Type" ("Text", "Path", "Image", "Composite"), "ID" (written only), "Boundary" (the unit's OFD
//   Boundary, rectangle form of NQJsonHelper), "Bounds" (page-space box, written only), "CTM" [a b c d e f],
//   "LineWidth", "Alpha" (0..255), "Visible", "FillColor" / "StrokeColor" (arrays of components),
//   "Fill", "Stroke";
//   text: "Font" (resource ID), "FontName" (a font of that name is used, or added, when "Font" is
//   absent), "Size", "Weight", "Italic", "Text" (all codes joined; when set without "TextCodes" it
//   becomes one code at the unit's origin with even advances), "TextCodes" [{"X", "Y", "Text",
//   "DeltaX": [...], "DeltaY": [...]}];
//   path: "AbbreviatedData", "Rule" ("NonZero" / "Even-Odd");
//   image and composite: "ResourceID"; image also "Data" (base64 of a picture file) and "Format": when
//   "ResourceID" names no image resource, the picture becomes a new image resource (its format is taken
//   from its signature) and the object uses it.
#include <ravuzudez/nq_json.h>
#include <zaz20/ca_image.h>

#include <cmath>

#include "ofd/xml.h"
#include "ofd_dom.h"

namespace ofdcore {

namespace {

// The type code this file compares GetJsonType against to accept an array member; any other type
// is treated as absent.
constexpr int kArray = 7;
// The type code that FromJson requires of the whole input and of each "TextCodes" entry.
constexpr int kObject = 8;

// Builds a JSON array of the values in their order, empty for an empty vector. ToJson uses it for
// CTM, the colours and the text deltas.
NQSharedPtr<NQJson> Numbers(const std::vector<double>& v) {
    NQSharedPtr<NQJson> a = NQJsonFactory::CreateArray();
    for (double d : v) a->AppendDouble(d);
    return a;
}

// Keeps at most `max` values, each finite and within ±limit. Values outside that are skipped, not
// clamped, so later ones move up. `max` counts kept values, not read ones. With max 4 and limit
// 255, [1, NaN, 300, 2] gives {1, 2}. A null or non-array member gives an empty vector.
std::vector<double> ReadNumbers(const NQSharedPtr<NQJson>& a, size_t max, double limit) {
    std::vector<double> out;
    if (!a || a->GetJsonType() != kArray) return out;
    for (int i = 0; i < a->Size() && out.size() < max; ++i) {
        double d = a->GetDoubleAt(i, 0);
        if (std::isfinite(d) && std::fabs(d) <= limit) out.push_back(d);
    }
    return out;
}

// Space-separated text of the values, with no leading or trailing space; an empty vector gives an
// empty string.
std::string JoinNumbers(const std::vector<double>& v) {
    std::string s;
    for (double d : v) s += (s.empty() ? "" : " ") + ofd::FormatNumber(d);
    return s;
}

// Children of a graphic unit come in schema order: Actions, Clips, colours, then content.
pugi::xml_node ContentStart(pugi::xml_node n) {
    // The first TextCode, CGTransform or AbbreviatedData child marks where content begins; a null
    // node is returned when the unit has none.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (ofd::Is(c, "TextCode") || ofd::Is(c, "CGTransform") || ofd::Is(c, "AbbreviatedData")) return c;
    return {};
}

// Reuses an existing colour element of that name and replaces only its Value. A missing one is
// inserted ahead of the content so the schema order still holds.
void SetColor(pugi::xml_node n, const char* local, const std::vector<double>& value) {
    pugi::xml_node c = ofd::Child(n, local);
    if (!c) {
        pugi::xml_node before = ContentStart(n);
        // A path's StrokeColor precedes its FillColor.
        if (std::string_view(local) == "StrokeColor")
            if (pugi::xml_node fill = ofd::Child(n, "FillColor")) before = fill;
        // `before` is the content start, or FillColor for a stroke colour; it is null when neither
        // exists.
        c = ofd::AddChild(n, local, before);
    }
    ofd::SetAttr(c, "Value", JoinNumbers(value));
}

void SetBool(pugi::xml_node n, const char* name, bool v) { ofd::SetAttr(n, name, v ? "true" : "false"); }

// One picture format that AddPicture can store: the decoder's format code, the name written as the
// media Format, and the names accepted from the host.
struct PictureKind {
    int format;
    const char* name;       // MultiMedia Format
    const char* extension;  // of the resource file
    const char* aliases;    // other names a host may give, lower case, space separated
};

// AddPicture looks a format code up in this table; a code not listed here is refused.
const PictureKind kPictureKinds[] = {
    {CA_IMAGE_PNG, "PNG", ".png", ""},        {CA_IMAGE_JPEG, "JPEG", ".jpg", "jpg jpe"},
    {CA_IMAGE_BMP, "BMP", ".bmp", "dib"},     {CA_IMAGE_GIF, "GIF", ".gif", ""},
    {CA_IMAGE_TIFF, "TIFF", ".tif", "tif"},   {CA_IMAGE_JPEG2000, "JPEG2000", ".jp2", "jp2 j2k jpx"},
    {CA_IMAGE_JBIG2, "JB2", ".jb2", "jbig2"},
};

// Case-insensitive match of a declared format against the kind's name and then each alias. For
// JPEG, "JPG" is lowered to "jpg" and matches the first alias. An empty alias list leaves only the
// name to match.
bool IsNameOf(const PictureKind& k, const std::string& declared) {
    std::string lower = ofd::ToLowerAscii(declared);
    if (lower == ofd::ToLowerAscii(k.name)) return true;
    std::string_view aliases(k.aliases);
    while (!aliases.empty()) {
        size_t space = aliases.find(' ');
        if (aliases.substr(0, space) == lower) return true;
        // Moves past the space just checked, or ends the scan after the last alias; substr with
        // npos already took the whole remainder.
        aliases = space == std::string_view::npos ? std::string_view() : aliases.substr(space + 1);
    }
    return false;
}

// Makes the picture of an image object's "Data" a new image resource; its ID, 0 with *error and nothing
// added. The bytes decide the format: readers pick a decoder from Format, so a mislabelled picture keeps
// its true one.
uint32_t AddPicture(ofd::Document& doc, const NQJson& json, std::string* error) {
    NQSharedPtr<NQJson> data = json.GetMember("Data");
    if (!data || !data->IsString()) {
        *error = "\"Data\" is not a string";
        return 0;
    }
    ofd::Bytes bytes;
    // The decoded size is bounded by the package's maximum entry size; a failure leaves *error set
    // by DecodeBase64.
    if (!ofd::DecodeBase64(data->AsString().str(), doc.Owner().limits().maxEntrySize, bytes, error)) return 0;
    // The format comes from the bytes' signature alone; "Format" never chooses it.
    int format = CA_GetImageFormatFromBytes(bytes.data(), bytes.size());
    const PictureKind* kind = nullptr;
    for (const PictureKind& k : kPictureKinds)
        if (k.format == format) kind = &k;
    if (!kind) {
        *error = "\"Data\" is not a picture of a known format";
        return 0;
    }
    std::string declared = json.GetString("Format", "").str();
    // A declared format that disagrees with the bytes is only logged; the detected kind is still
    // stored.
    if (!declared.empty() && !IsNameOf(*kind, declared))
        LogDebug("OfdImageObject::FromJson: Format(%s) does not match the data, %s is used", declared.c_str(),
                 kind->name);
    return doc.AddMedia("Image", kind->name, kind->extension, std::move(bytes), error);
}

}  // namespace

// Tests against the cached page-space bounds, not the path or glyph outlines.
bool OfdObjectCore::HitTest(float x, float y) const {
    CCA_GRect r = ToRect(obj_.bounds);
    r.Inflate(0.5f, 0.5f);  // thin lines still get hit
    return r.Contains(x, y);
}

// Written from the cached object state in obj_, not read back from the XML node.
NQSharedPtr<NQJson> OfdObjectCore::ToJson() const {
    const ofd::GraphicObject& o = obj_;
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    j->SetString("Type", PageObjTypeToString(static_cast<G_PageObjType>(o.kind)).c_str());
    j->SetUInt("ID", o.id);
    j->SetMember("Boundary", NQJsonHelper::FromRectF(ToRect(o.boundary)));
    j->SetMember("Bounds", NQJsonHelper::FromRectF(ToRect(o.bounds)));
    // CTM is written only when the unit has one, so readers must treat a missing "CTM" as no
    // transform.
    if (o.hasCtm) j->SetMember("CTM", Numbers({o.ctm.a, o.ctm.b, o.ctm.c, o.ctm.d, o.ctm.e, o.ctm.f}));
    j->SetDouble("LineWidth", o.lineWidth);
    j->SetInt("Alpha", o.alpha);
    j->SetBool("Visible", o.visible);
    if (o.fill.present) j->SetMember("FillColor", Numbers(o.fill.value));
    if (o.stroke.present) j->SetMember("StrokeColor", Numbers(o.stroke.value));
    j->SetBool("Fill", o.doFill);
    j->SetBool("Stroke", o.doStroke);
    switch (o.kind) {
        case ofd::ObjKind::Text: {
            j->SetUInt("Font", o.font);
            std::string fontName;
            // The font name comes from the document's font resources and is only available when
            // the object belongs to an appearance. Otherwise, or for an unknown font ID,
            // "FontName" is an empty string.
            if (ofd::Document* d = appearance_ ? &appearance_->Doc()->Model() : nullptr) {
                auto it = d->Res().fonts.find(o.font);
                if (it != d->Res().fonts.end()) fontName = it->second.name;
            }
            j->SetString("FontName", fontName.c_str());
            j->SetDouble("Size", o.size);
            j->SetInt("Weight", o.weight);
            j->SetBool("Italic", o.italic);
            // "Text" is every code's text concatenated with no separator, so code boundaries show
            // only in "TextCodes".
            std::string all;
            NQSharedPtr<NQJson> codes = j->AddArray("TextCodes");
            for (const ofd::TextCode& tc : o.codes) {
                all += tc.text;
                NQSharedPtr<NQJson> c = codes->AppendObject();
                c->SetDouble("X", tc.x);
                c->SetDouble("Y", tc.y);
                c->SetString("Text", tc.text.c_str());
                c->SetMember("DeltaX", Numbers(tc.dx));
                c->SetMember("DeltaY", Numbers(tc.dy));
            }
            j->SetString("Text", all.c_str());
            break;
        }
        case ofd::ObjKind::Path:
            j->SetString("AbbreviatedData", o.pathData.c_str());
            j->SetString("Rule", o.evenOdd ? "Even-Odd" : "NonZero");
            break;
        case ofd::ObjKind::Image:
        case ofd::ObjKind::Composite:
        // Video objects are written with "ResourceID" like images and composites.
        case ofd::ObjKind::Video:
            j->SetUInt("ResourceID", o.resourceId);
            break;
        default:
            break;
    }
    return j;
}

// Returns silently for a non-object input, a detached node or a missing appearance. Each member
// changes the XML node only when present and acceptable; an unacceptable value leaves the old
// attribute. The package lock is held throughout, including the final Rebuild.
void OfdObjectCore::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json || json->GetJsonType() != kObject || !obj_.node || !appearance_) return;
    ofd::Document& doc = appearance_->Doc()->Model();
    std::lock_guard<std::recursive_mutex> lock(doc.Owner().Mutex());
    const double lim = doc.Owner().limits().maxCoordinate;
    pugi::xml_node n = obj_.node;
    if (json->HasMember("Boundary")) {
        CCA_GRect r;
        if (NQJsonHelper::ToRectF(json->GetMember("Boundary"), r)) {
            ofd::Box b = FromRect(r);
            // All four values must be finite and within maxCoordinate, or the Boundary stays
            // unchanged.
            if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h) &&
                std::fabs(b.x) <= lim && std::fabs(b.y) <= lim && b.w <= lim && b.h <= lim)
                ofd::SetAttr(n, "Boundary", ofd::FormatBox(b));
        }
    }
    if (json->HasMember("CTM")) {
        // Needs exactly six acceptable numbers: [1,0,0,1,0,1e99] keeps only five, so the old CTM
        // stays.
        std::vector<double> m = ReadNumbers(json->GetMember("CTM"), 6, lim);
        if (m.size() == 6) ofd::SetAttr(n, "CTM", JoinNumbers(m));
    }
    if (json->HasMember("LineWidth")) {
        // Widths outside 0..10000 or non-finite are ignored rather than clamped.
        double w = json->GetDouble("LineWidth", 0.353);
        if (std::isfinite(w) && w >= 0 && w <= 1e4) ofd::SetAttr(n, "LineWidth", ofd::FormatNumber(w));
    }
    if (json->HasMember("Alpha"))
        ofd::SetAttr(n, "Alpha", std::to_string(std::clamp(json->GetInt("Alpha", 255), 0, 255)));
    if (json->HasMember("Visible")) SetBool(n, "Visible", json->GetBool("Visible", true));
    if (json->HasMember("Fill")) SetBool(n, "Fill", json->GetBool("Fill", false));
    if (json->HasMember("Stroke")) SetBool(n, "Stroke", json->GetBool("Stroke", false));
    for (const char* key : {"FillColor", "StrokeColor"})
        if (json->HasMember(key)) {
            // Up to four components are kept, each finite and within ±255; an array with none left
            // leaves the colour element untouched.
            std::vector<double> v = ReadNumbers(json->GetMember(key), 4, 255);
            if (!v.empty()) SetColor(n, key, v);
        }

    switch (obj_.kind) {
        case ofd::ObjKind::Text: {
            // An explicit font ID is written as given, without checking it against the font
            // resources.
            if (json->HasMember("Font")) {
                ofd::SetAttr(n, "Font", std::to_string(json->GetUInt("Font", 0)));
            } else if (json->HasMember("FontName") || !ofd::Attr(n, "Font")) {
                std::string name = json->GetString("FontName", "").str();
                ofd::SetAttr(n, "Font", std::to_string(doc.EnsureFont(name.empty() ? "SimSun" : name)));
            }
            if (json->HasMember("Size")) {
                double s = json->GetDouble("Size", 3.5);
                if (std::isfinite(s) && s > 0 && s <= 1e4) ofd::SetAttr(n, "Size", ofd::FormatNumber(s));
            } else if (!ofd::Attr(n, "Size")) {
                ofd::SetAttr(n, "Size", "3.5");
            }
            if (json->HasMember("Weight"))
                ofd::SetAttr(n, "Weight", std::to_string(std::clamp(json->GetInt("Weight", 400), 0, 1000)));
            if (json->HasMember("Italic")) SetBool(n, "Italic", json->GetBool("Italic", false));
            NQSharedPtr<NQJson> codes = json->GetMember("TextCodes");
            bool haveCodes = codes && codes->GetJsonType() == kArray;
            if (haveCodes || json->HasMember("Text")) {
                // All old TextCode and CGTransform children are dropped before the new codes are
                // written. `next` is taken first because removing `c` ends its sibling link.
                for (pugi::xml_node c = n.first_child(); c;) {
                    pugi::xml_node next = c.next_sibling();
                    if (ofd::Is(c, "TextCode") || ofd::Is(c, "CGTransform")) n.remove_child(c);
                    c = next;
                }
                // Reads the size back from the attribute, so a Size set above is the one used for
                // defaults and advances.
                double size = ofd::AttrNumber(n, "Size", 1e4).value_or(3.5);
                auto addCode = [&](double x, double y, const std::string& text, std::vector<double> dx,
                                   std::vector<double> dy) {
                    pugi::xml_node c = ofd::AddChild(n, "TextCode");
                    ofd::SetAttr(c, "X", ofd::FormatNumber(x));
                    ofd::SetAttr(c, "Y", ofd::FormatNumber(y));
                    if (!dx.empty()) ofd::SetAttr(c, "DeltaX", JoinNumbers(dx));
                    if (!dy.empty()) ofd::SetAttr(c, "DeltaY", JoinNumbers(dy));
                    ofd::SetText(c, text);
                };
                if (haveCodes) {
                    for (int i = 0; i < codes->Size(); ++i) {
                        NQSharedPtr<NQJson> c = codes->At(i);
                        // Entries that are not objects are skipped and produce no code.
                        if (!c || c->GetJsonType() != kObject) continue;
                        std::string text = c->GetString("Text", "").str();
                        size_t glyphs = ofd::Utf8Length(text);
                        // A code of n glyphs carries at most n-1 deltas: "abc" allows 2 and an
                        // empty text allows none.
                        size_t maxDeltas = glyphs ? glyphs - 1 : 0;
                        // X defaults to 0 and Y to the font size, putting the baseline one size
                        // below the top. Out-of-range positions are clamped, unlike deltas, which
                        // are dropped.
                        addCode(std::clamp(c->GetDouble("X", 0), -lim, lim),
                                std::clamp(c->GetDouble("Y", size), -lim, lim), text,
                                ReadNumbers(c->GetMember("DeltaX"), maxDeltas, lim),
                                ReadNumbers(c->GetMember("DeltaY"), maxDeltas, lim));
                    }
                } else {
                    std::string text = json->GetString("Text", "").str();
                    std::u32string chars = ofd::Utf8ToU32(text);
                    std::vector<double> dx;
                    // Each advance is half the size for characters below 0x2E80 and the full size
                    // otherwise. With size 4, "AB" gives dx {2}.
                    for (size_t k = 0; k + 1 < chars.size(); ++k)
                        dx.push_back(chars[k] < 0x2E80 ? size * 0.5 : size);
                    // The single code starts at x 0, with the baseline at y = size, and has no
                    // DeltaY.
                    addCode(0, size, text, dx, {});
                }
            }
            break;
        }
        case ofd::ObjKind::Path: {
            if (json->HasMember("AbbreviatedData")) {
                std::string data = json->GetString("AbbreviatedData", "").str();
                // Only well-formed commands are kept, so the saved part never carries text we cannot read
                // back.
                std::vector<ofd::PathCommand> cmds = ofd::ParsePathData(data, 1000000, lim);
                // Rebuilds the text from the parsed commands: each operator, then its arguments
                // formatted, all joined by single spaces. Input that parses to nothing yields
                // empty data.
                std::string clean;
                for (const ofd::PathCommand& c : cmds) {
                    clean += (clean.empty() ? "" : " ") + std::string(1, c.op);
                    for (double a : c.args) clean += " " + ofd::FormatNumber(a);
                }
                pugi::xml_node d = ofd::Child(n, "AbbreviatedData");
                if (!d) d = ofd::AddChild(n, "AbbreviatedData");
                ofd::SetText(d, clean);
            }
            if (json->HasMember("Rule"))
                ofd::SetAttr(n, "Rule", json->GetString("Rule", "") == "Even-Odd" ? "Even-Odd" : "NonZero");
            break;
        }
        case ofd::ObjKind::Image: {
            auto res = doc.Res().media.find(json->GetUInt("ResourceID", 0));
            // "named" means ResourceID refers to a media resource whose type is "image" in any
            // case.
            bool named = res != doc.Res().media.end() && ofd::ToLowerAscii(res->second.type) == "image";
            uint32_t picture = 0;
            // An existing image resource wins over "Data"; Data is decoded only when ResourceID
            // does not name one. A failed decode is logged and leaves the unit's resource
            // unchanged.
            if (json->HasMember("Data") && !named) {
                std::string error;
                picture = AddPicture(doc, *json, &error);
                if (!picture) LogError("OfdImageObject::FromJson: %s", error.c_str());
            } else if (json->HasMember("ResourceID")) {
                // A ResourceID that names no image is still written as given when no Data
                // accompanies it.
                picture = json->GetUInt("ResourceID", 0);
            }
            if (picture) {
                ofd::SetAttr(n, "ResourceID", std::to_string(picture));
                // A picture fills the unit square its CTM maps, so without one it would show 1 mm wide; a
                // picture placed without a CTM fills its Boundary.
                auto box = ofd::ParseBox(ofd::AttrText(n, "Boundary"), lim);
                // Adds a CTM only when the unit has none and a non-empty Boundary. A 50 by 30
                // Boundary gives CTM "50 0 0 30 0 0".
                if (!ofd::Attr(n, "CTM") && box && !box->Empty())
                    ofd::SetAttr(n, "CTM", ofd::FormatMatrix({box->w, 0, 0, box->h, 0, 0}));
            }
            break;
        }
        case ofd::ObjKind::Composite:
        case ofd::ObjKind::Video:
            // The ID is written unchecked against the resources.
            if (json->HasMember("ResourceID"))
                ofd::SetAttr(n, "ResourceID", std::to_string(json->GetUInt("ResourceID", 0)));
            break;
        default:
            break;
    }
    // Runs once, after all the edits to the node above, while the lock is still held.
    appearance_->Rebuild(*this);
}

// Every object wrapper reports the appearance that owns its core.
IG_Appearance* OfdTextObject::Appearance() { return core_.Owner(); }
IG_Appearance* OfdPathObject::Appearance() { return core_.Owner(); }
IG_Appearance* OfdImageObject::Appearance() { return core_.Owner(); }
IG_Appearance* OfdOtherObject::Appearance() { return core_.Owner(); }

}  // namespace ofdcore
