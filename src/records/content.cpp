// Content and resource records with their JSON forms.
#include <zodedado/g_content.h>

#include "records/record_util.h"
#include "records/type_names.h"

// ---- G_Font ----

G_Font::~G_Font() = default;

// A null pointer keeps the current values. Absent flags read as false.
void G_Font::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    fontName = json->GetString("FontName");
    familyName = json->GetString("FamilyName");
    charset = json->GetString("Charset");
    serif = json->GetBool("Serif", false);
    bold = json->GetBool("Bold", false);
    italic = json->GetBool("Italic", false);
    fixedWidth = json->GetBool("FixedWidth", false);
    fontFile = json->GetString("FontFile");
}

NQSharedPtr<NQJson> G_Font::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("FontName", fontName);
    json->SetString("FamilyName", familyName);
    json->SetString("Charset", charset);
    json->SetBool("Serif", serif);
    json->SetBool("Bold", bold);
    json->SetBool("Italic", italic);
    json->SetBool("FixedWidth", fixedWidth);
    json->SetString("FontFile", fontFile);
    return json;
}

// Sets one property by its JSON key name. The four text fields are searched first, then the four
// flags, and the first match is set before the call returns. A name found in neither table changes
// nothing. Worked: ("Bold", "true") sets bold, while ("Bold", "1") clears it, because a flag
// becomes true only when the value compares equal to "true".
void G_Font::SetFont(const CCA_String& name, const CCA_String& value) {
    struct TextProperty {
        const char* name;
        CCA_String G_Font::*field;
    };
    struct FlagProperty {
        const char* name;
        bool G_Font::*field;
    };
    // The tables are static and hold member pointers, so one loop can set any field through
    // this->*field without a branch per name.
    static const TextProperty texts[] = {{"FontName", &G_Font::fontName},
                                         {"FamilyName", &G_Font::familyName},
                                         {"Charset", &G_Font::charset},
                                         {"FontFile", &G_Font::fontFile}};
    static const FlagProperty flags[] = {{"Serif", &G_Font::serif},
                                         {"Bold", &G_Font::bold},
                                         {"Italic", &G_Font::italic},
                                         {"FixedWidth", &G_Font::fixedWidth}};
    for (const auto& property : texts)
        if (name.Compare(property.name) == 0) {
            this->*property.field = value;
            return;
        }
    for (const auto& property : flags)
        if (name.Compare(property.name) == 0) {
            this->*property.field = value.Compare("true") == 0;
            return;
        }
}

// ---- G_Transform ----

G_Transform::~G_Transform() = default;

// A transform has no JSON content: reading ignores its input and writing gives an empty object.
void G_Transform::FromJson(NQSharedPtr<const NQJson>) {}

NQSharedPtr<NQJson> G_Transform::ToJson() { return NQJsonFactory::CreateObject(); }

// ---- G_TextCode ----

G_TextCode::~G_TextCode() = default;

// JSON holds the text as UTF-8, and it is converted to the unicode form on read. DeltaX and DeltaY
// elements are appended to the existing lists without clearing them first. An element that is not
// a number adds 0, and a missing or non-array key adds nothing.
void G_TextCode::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    text = CCA_StringConverter::utf8_to_unicode(json->GetString("TextCode"));
    ForEachElement(*json, "DeltaX",
                   [this](const NQJson& array, int i) { deltaX.Add(array.GetFloatAt(i, 0)); });
    ForEachElement(*json, "DeltaY",
                   [this](const NQJson& array, int i) { deltaY.Add(array.GetFloatAt(i, 0)); });
}

// Both arrays are always written, empty when there are no deltas, and the text is converted back
// to UTF-8.
NQSharedPtr<NQJson> G_TextCode::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("TextCode", CCA_StringConverter::unicode_to_utf8(text));
    NQSharedPtr<NQJson> dx = json->AddArray("DeltaX");
    for (float value : deltaX) dx->AppendFloat(value);
    NQSharedPtr<NQJson> dy = json->AddArray("DeltaY");
    for (float value : deltaY) dy->AppendFloat(value);
    return json;
}

// ---- G_MultiMediaInfo ----

G_MultiMediaInfo::~G_MultiMediaInfo() = default;

void G_MultiMediaInfo::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    // The media type maps through MediaTypeFromString, and ToJson writes it back through
    // MediaTypeToString.
    type = MediaTypeFromString(json->GetString("Type"));
    format = json->GetString("Format");
    fileLoc = json->GetString("FileLoc");
}

NQSharedPtr<NQJson> G_MultiMediaInfo::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("Type", MediaTypeToString(type));
    json->SetString("Format", format);
    json->SetString("FileLoc", fileLoc);
    return json;
}

// ---- G_AttachmentInfo ----

G_AttachmentInfo::~G_AttachmentInfo() = default;

void G_AttachmentInfo::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    name = json->GetString("Name");
    format = json->GetString("Format");
    creationDate = json->GetString("CreationDate");
    // Size is read as a float, defaulting to 0. AttachID reads as 0 and Visible as false when
    // absent.
    size = json->GetFloat("Size", 0);
    fileLoc = json->GetString("FileLoc");
    attachID = json->GetUInt("AttachID", 0);
    visible = json->GetBool("Visible", false);
}

NQSharedPtr<NQJson> G_AttachmentInfo::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("Name", name);
    json->SetString("Format", format);
    json->SetString("CreationDate", creationDate);
    json->SetFloat("Size", size);
    json->SetString("FileLoc", fileLoc);
    json->SetUInt("AttachID", attachID);
    json->SetBool("Visible", visible);
    return json;
}

// ---- page-object descriptors: no JSON content ----

G_TextObj::~G_TextObj() = default;
// These descriptors carry no JSON fields: FromJson ignores its input, and ToJson for text and
// image objects returns a new empty object.
void G_TextObj::FromJson(NQSharedPtr<const NQJson>) {}
NQSharedPtr<NQJson> G_TextObj::ToJson() { return NQJsonFactory::CreateObject(); }

G_ImageObj::~G_ImageObj() = default;
void G_ImageObj::FromJson(NQSharedPtr<const NQJson>) {}
NQSharedPtr<NQJson> G_ImageObj::ToJson() { return NQJsonFactory::CreateObject(); }

G_PathObj::~G_PathObj() = default;
void G_PathObj::FromJson(NQSharedPtr<const NQJson>) {}
NQSharedPtr<NQJson> G_PathObj::ToJson() { return {}; }
