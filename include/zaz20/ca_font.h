// Font description carried by text objects: names and style, not glyph data.
#pragma once

#include <zaz20/ca_string.h>
#include <zaz20/zaz20_export.h>

struct ZAZ20_API CCA_Font {
    CCA_String name;      // font name as the document gives it (UTF-8)
    CCA_String family;    // family name (UTF-8), may be empty
    CCA_String charset;   // e.g. "unicode", "GB18030", may be empty
    CCA_String fontFile;  // embedded font file path inside the package, empty when not embedded
    int weight = 400;     // CSS-style weight, 400 normal, 700 bold
    bool bold = false;
    bool italic = false;
    bool serif = false;
    bool fixedWidth = false;
    int id = 0;  // the document's resource identifier, 0 when none

    bool operator==(const CCA_Font& o) const {
        return name == o.name && family == o.family && charset == o.charset && fontFile == o.fontFile &&
               weight == o.weight && bold == o.bold && italic == o.italic && serif == o.serif &&
               fixedWidth == o.fixedWidth && id == o.id;
    }
};
