// Content and resource records: fonts, text codes, multimedia and attachment descriptions, page-object
// descriptors, text units, metadata and view preferences. Field access and JSON conventions: see
// <zodedado/g_object.h>. Fields named value1, value2, ... or flag1, ... carry values whose meaning is
// agreed between the plugins that fill them and the hosts that read them; only type, order and default
// are fixed here.
#pragma once

#include <zodedado/g_object.h>

#include <string>

class ZODEDADO_API G_Font : public G_Object {
public:
    G_Font() = default;
    G_Font(const G_Font&) = default;
    G_Font& operator=(const G_Font&) = default;
    ~G_Font() override;

    // JSON: "FontName", "FamilyName", "Charset" (read default empty), "Serif", "Bold", "Italic",
    // "FixedWidth", "FontFile".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    // Sets one property by its JSON key. The four flags become true exactly for the value "true";
    // an unknown name changes nothing.
    void SetFont(const CCA_String& name, const CCA_String& value);

    CCA_String fontName;
    CCA_String familyName;
    CCA_String charset = "unicode";
    bool serif = false;
    bool bold = false;
    bool italic = false;
    bool fixedWidth = false;
    CCA_String fontFile;
};

// A glyph transform of a text code. No JSON content: ToJson gives an empty object.
class ZODEDADO_API G_Transform : public G_Object {
public:
    G_Transform() = default;
    G_Transform(const G_Transform&) = default;
    G_Transform& operator=(const G_Transform&) = default;
    ~G_Transform() override;

    void FromJson(NQSharedPtr<const NQJson> json) override;  // ignores its argument
    NQSharedPtr<NQJson> ToJson() override;                   // a new empty object

    int32_t codePosition = -1;
    int32_t codeCount = 0;
    int32_t glyphCount = 0;
    CCA_ArrayTemplate<uint32_t> glyphs;
};

// A run of text with its glyph positions.
class ZODEDADO_API G_TextCode : public G_Object {
public:
    G_TextCode() = default;
    G_TextCode(const G_TextCode&) = default;
    G_TextCode& operator=(const G_TextCode&) = default;
    ~G_TextCode() override;

    // JSON: "TextCode" (UTF-8 of text), "DeltaX", "DeltaY" (arrays of numbers, appended when read).
    // The transforms are not carried.
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_WString text;
    CCA_ArrayTemplate<float> deltaX;
    CCA_ArrayTemplate<float> deltaY;
    CCA_ObjArrayTemplate<G_Transform> transforms;
};

class ZODEDADO_API G_MultiMediaInfo : public G_Object {
public:
    enum MediaType : int { Image = 1, Audio = 2, Video = 3 };

    G_MultiMediaInfo() = default;
    G_MultiMediaInfo(const G_MultiMediaInfo&) = default;
    G_MultiMediaInfo& operator=(const G_MultiMediaInfo&) = default;
    ~G_MultiMediaInfo() override;

    // JSON: "Type" (word), "Format", "FileLoc".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    MediaType type = Image;
    CCA_String format;
    CCA_String fileLoc;
};

class ZODEDADO_API G_AttachmentInfo : public G_Object {
public:
    G_AttachmentInfo() = default;
    G_AttachmentInfo(const G_AttachmentInfo&) = default;
    G_AttachmentInfo& operator=(const G_AttachmentInfo&) = default;
    ~G_AttachmentInfo() override;

    // JSON: "Name", "Format", "CreationDate", "Size", "FileLoc", "AttachID", "Visible" (read default
    // false, constructor default true).
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_String name;
    CCA_String format;
    CCA_String creationDate;
    float size = 0;
    CCA_String fileLoc;
    uint32_t attachID = 0;
    bool visible = true;
};

// Page-object descriptors. No JSON content: ToJson gives an empty object (G_PathObj: an empty pointer)
// and FromJson ignores its argument.
class ZODEDADO_API G_TextObj : public G_Object {
public:
    G_TextObj() = default;
    G_TextObj(const G_TextObj&) = default;
    G_TextObj& operator=(const G_TextObj&) = default;
    ~G_TextObj() override;

    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_GRect boundary;
    CCA_Matrix matrix;
    CCA_Font font;
    CCA_WString text;
    float value1 = 10.0f;
    float value2 = 1.0f;
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t value5 = 400;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = true;
    int32_t value6 = 0;
    int32_t value7 = 0;
};

class ZODEDADO_API G_PathObj : public G_Object {
public:
    G_PathObj() = default;
    G_PathObj(const G_PathObj&) = default;
    G_PathObj(G_PathObj&&) = default;
    G_PathObj& operator=(const G_PathObj&) = default;
    G_PathObj& operator=(G_PathObj&&) = default;
    ~G_PathObj() override;

    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;  // an empty pointer: this record has no JSON value

    CCA_GRect boundary;
    CCA_Matrix matrix;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    CCA_Path path;
};

class ZODEDADO_API G_ImageObj : public G_Object {
public:
    G_ImageObj() = default;
    G_ImageObj(const G_ImageObj&) = default;
    G_ImageObj& operator=(const G_ImageObj&) = default;
    ~G_ImageObj() override;

    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_GRect boundary;
    CCA_Matrix matrix;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};

// Plain structures: no base class, no JSON form.

// A unit of text handed to IG_Page::AddText / IG_Layer::AddText.
struct ZODEDADO_API G_TextUnit {
    std::u16string text1;
    std::u16string text2;
    int32_t value1 = 0;
    int32_t value2 = 400;
    int32_t value3 = 0;
    int32_t value4 = 0;
};

// A document's information, in the order of OFD's document information. Not synchronised.
struct ZODEDADO_API G_MetaDatas {
    CCA_String docID;
    CCA_String title;
    CCA_String author;
    CCA_String subject;
    CCA_String abstract;
    CCA_String creationDate;
    CCA_String modDate;
    CCA_String docUsage = "Normal";
    CCA_String cover;
    CCA_String keywords;
    CCA_String creator;
    CCA_String creatorVersion;
    CCA_MapStringToString customDatas;  // name -> value
};

// A document's view preferences.
struct ZODEDADO_API G_Preferences {
    int32_t value1 = 0;
    int32_t value2 = 1;
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    bool flag1 = true;
    bool flag2 = true;
    bool flag3 = true;
    bool flag4 = true;
};

struct ZODEDADO_API G_Color {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};

// Reserved: hold no data.
struct ZODEDADO_API G_Clip {};
struct ZODEDADO_API G_Permissions {};
