// Fonts for the cairo device: embedded programs through FreeType, system fonts through fontconfig with a
// table of the names documents use, and per-character fallback. One process-wide cache, thread-safe.
#pragma once

#include <cairo.h>
#include <zodedado/nq_device.h>

#include <memory>
#include <string>

namespace zod::cairodev {

// A loaded face. The cairo face keeps the FreeType face alive; both go when the last holder lets go.
struct LoadedFont {
    LoadedFont() = default;
    LoadedFont(const LoadedFont&) = delete;
    LoadedFont& operator=(const LoadedFont&) = delete;
    ~LoadedFont();

    cairo_font_face_t* face = nullptr;
    void* ftFace = nullptr;                               // FT_Face
    std::shared_ptr<const std::vector<uint8_t>> program;  // bytes of an embedded face
    unsigned numGlyphs = 0;
    bool symbolCmap = false;  // only a symbol cmap: codes live at U+F000 + code
    bool hasCmap = false;
    bool bold = false, italic = false;
    std::string family;
    std::string file;  // an installed face's file and its index in it
    int faceIndex = 0;
    bool sfnt = false;  // an OpenType or TrueType face (not Type 1 or bare CFF)

    // Glyph of a character, 0 when the face lacks it.
    unsigned GlyphFor(char32_t cp) const;
};

class FontCache {
public:
    static FontCache& Instance();
    // The face of an embedded program (null with *error when FreeType cannot read it).
    std::shared_ptr<LoadedFont> Embedded(const NQFontRef& ref, std::string* error);
    // The installed face that best stands for the document's font names and hints (never null while any
    // font is installed).
    std::shared_ptr<LoadedFont> System(const NQFontRef& ref);
    // An installed face that has `cp`, preferring serif or sans as asked; null when none has it.
    std::shared_ptr<LoadedFont> Fallback(char32_t cp, bool serif);
    // A face of its own (not cached) over `program`; null with *error when FreeType cannot read it.
    std::shared_ptr<LoadedFont> FromProgram(std::shared_ptr<const std::vector<uint8_t>> program,
                                            std::string* error);
    // Adds a folder of fonts to the ones fontconfig searches (process-wide; each folder once).
    void AddFolder(const std::string& dir);

private:
    FontCache();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zod::cairodev
