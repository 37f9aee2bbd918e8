/*
 * Loads fonts for the cairo device and caches them: embedded programs by key, system fonts by
 * cleaned name and style, and one fallback per character. Every FreeType face is made in one
 * shared library under g_ftMutex and handed to cairo by Wrap, which ties the FreeType face's life
 * to the cairo face. System lookups clean the document's names, map common Chinese and Western
 * names to installed free families, and let fontconfig choose a file, which OpenFile opens once
 * per file and index. The cache maps are guarded by Impl::mutex, and AddFolder empties the
 * name-based maps so later lookups see the new fonts.
 */
#include "cairodev/font_cache.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace zod::cairodev {

namespace {

// FreeType faces are made and freed under this lock: one library serves every thread.
std::mutex g_ftMutex;
FT_Library g_ft = nullptr;
// Only this key's address matters: it tags the FreeType face attached to each cairo face, so cairo
// calls DoneFace on it when the cairo face is finally released.
const cairo_user_data_key_t kFaceKey{};

// Cap on cached embedded faces; past it the least recently used entry is dropped from the cache,
// while callers still holding its shared_ptr keep the font alive.
constexpr size_t kMaxEmbedded = 256;

// Runs as cairo's user-data destructor on whichever thread releases the last reference, and also
// on failure paths; callers must not already hold g_ftMutex, since it is not recursive.
void DoneFace(void* face) {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    FT_Done_Face(static_cast<FT_Face>(face));
}

// Picks the cmap the document's codes go through: Unicode first, then a symbol cmap, then the first.
void ChooseCharmap(FT_Face face, LoadedFont& f) {
    // Platform/encoding pairs tried in this order, each across every charmap, before the symbol
    // and first-charmap fallbacks below.
    static const std::pair<int, int> kOrder[] = {{0, 4}, {3, 10}, {0, 3}, {3, 1}};
    for (auto [platform, encoding] : kOrder)
        for (int i = 0; i < face->num_charmaps; ++i)
            if (face->charmaps[i]->platform_id == platform && face->charmaps[i]->encoding_id == encoding) {
                FT_Set_Charmap(face, face->charmaps[i]);
                f.hasCmap = true;
                return;
            }
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == 3 && face->charmaps[i]->encoding_id == 0) {
            FT_Set_Charmap(face, face->charmaps[i]);
            f.hasCmap = f.symbolCmap = true;
            return;
        }
    // Last resort, so codes still go through some cmap; a face with no charmaps keeps hasCmap
    // false and GlyphFor then returns 0 for everything.
    if (face->num_charmaps > 0) {
        FT_Set_Charmap(face, face->charmaps[0]);
        f.hasCmap = true;
    }
}

// Returns null, with both faces freed, when cairo cannot attach the face; `program` is stored
// because FreeType reads a memory face from the caller's buffer without copying it.
std::shared_ptr<LoadedFont> Wrap(FT_Face face, std::shared_ptr<const std::vector<uint8_t>> program) {
    auto f = std::make_shared<LoadedFont>();
    f->ftFace = face;
    f->program = std::move(program);
    f->numGlyphs = static_cast<unsigned>(face->num_glyphs);
    f->bold = face->style_flags & FT_STYLE_FLAG_BOLD;
    f->italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    f->family = face->family_name ? face->family_name : "";
    f->sfnt = FT_IS_SFNT(face);
    ChooseCharmap(face, *f);
    f->face = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    // cairo does not own the FreeType face; attaching it with DoneFace frees it only after cairo
    // drops the cairo face, even after LoadedFont is gone.
    if (cairo_font_face_set_user_data(f->face, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(f->face);
        f->face = nullptr;
        DoneFace(face);
        return nullptr;
    }
    f->ftFace = face;
    return f;
}

// Document names for the fonts Chinese documents name most, mapped to installed free families (first
// installed wins).
struct NameMap {
    std::vector<std::string> names;
    std::vector<std::string> families;
    bool serif;
};
const std::vector<NameMap>& NameTable() {
    static const std::vector<NameMap> table = {
        {{"宋体", "simsun", "nsimsun", "新宋体", "stsong", "华文宋体", "songti", "宋体-方正超大字符集",
          "方正书宋", "fzshusong", "宋体_gb2312", "song"},
         {"AR PL SungtiL GB", "Noto Serif CJK SC", "Noto Sans CJK SC"},
         true},
        {{"黑体", "simhei", "微软雅黑", "microsoft yahei", "stheiti", "华文黑体", "方正黑体", "fzheiti",
          "黑体_gb2312", "等线", "dengxian", "hei"},
         {"WenQuanYi Zen Hei", "Noto Sans CJK SC"},
         false},
        {{"楷体", "kaiti", "kaiti_gb2312", "楷体_gb2312", "stkaiti", "华文楷体", "方正楷体", "fzkaiti",
          "kai"},
         {"AR PL KaitiM GB", "Noto Serif CJK SC"},
         true},
        {{"仿宋", "fangsong", "仿宋_gb2312", "fangsong_gb2312", "stfangsong", "华文仿宋", "方正仿宋",
          "fzfangsong"},
         // cwTeX FangSong lacks common characters (国, 发, 这): lines would mix two designs and sizes.
         {"Noto Serif CJK SC", "AR PL SungtiL GB", "cwTeXFangSong"},
         true},
        {{"courier new", "courier", "couriernew"}, {"Liberation Mono", "DejaVu Sans Mono"}, false},
        {{"times new roman", "times", "timesnewroman", "timesnewromanpsmt"},
         {"Liberation Serif", "DejaVu Serif"},
         true},
        {{"arial", "helvetica", "arialmt", "calibri", "verdana", "tahoma"},
         {"Liberation Sans", "DejaVu Sans"},
         false},
    };
    return table;
}

// Only ASCII letters change, so the UTF-8 bytes of Chinese names pass through untouched.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The name without a subset prefix ("ABCDEF+SimSun") or a style suffix ("微软雅黑,Bold"); style words
// found set bold/italic.
std::string CleanName(std::string name, bool& bold, bool& italic) {
    // Example: "ABCDEF+TimesNewRomanPS-BoldMT" loses its prefix, the "-" pass finds style
    // "boldmt", sets bold and cuts it, leaving "TimesNewRomanPS".
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    for (const char* sep : {",", "-"}) {
        size_t at = name.rfind(sep);
        if (at == std::string::npos || at == 0) continue;
        std::string style = Lower(name.substr(at + 1));
        if (style.find("bold") != std::string::npos) bold = true;
        if (style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos)
            italic = true;
        // An unknown suffix such as "Foo-Condensed" stays in the name; only these exact style
        // words are cut, though "bold" or "italic" inside any suffix still sets the flags.
        if (style == "bold" || style == "italic" || style == "bolditalic" || style == "regular" ||
            style == "boldmt" || style == "italicmt" || style == "bolditalicmt")
            name = name.substr(0, at);
    }
    return name;
}

}  // namespace

LoadedFont::~LoadedFont() {
    if (face) cairo_font_face_destroy(face);  // the FreeType face goes with the cairo face's user data
}

// Returns 0, the missing-glyph index, when there is no face or cmap, or when the cmap gives an
// index at or past numGlyphs.
unsigned LoadedFont::GlyphFor(char32_t cp) const {
    auto* f = static_cast<FT_Face>(ftFace);
    if (!f || !hasCmap) return 0;
    unsigned g = FT_Get_Char_Index(f, cp);
    // Symbol fonts often map single-byte codes at 0xF000 and up, so code 0x41 is retried as
    // 0xF041.
    if (!g && symbolCmap && cp < 0x100) g = FT_Get_Char_Index(f, 0xF000 + cp);
    return g < numGlyphs ? g : 0;
}

struct FontCache::Impl {
    std::mutex mutex;
    // Keyed by the document's font key; Embedded also checks the program size before reusing an
    // entry.
    std::list<std::pair<uint64_t, std::shared_ptr<LoadedFont>>> embedded;  // most recent first
    std::map<std::string, std::shared_ptr<LoadedFont>> system;             // by family+style
    std::map<std::string, std::shared_ptr<LoadedFont>> byFile;
    // Keyed by code point and serif; null results are kept too, so a character no font covers is
    // not searched again.
    std::map<std::pair<char32_t, bool>, std::shared_ptr<LoadedFont>> fallback;
    std::set<std::string> folders;

    // Called with Impl::mutex held. Unreadable files are cached as null under "file#index", so
    // they are not reopened.
    std::shared_ptr<LoadedFont> OpenFile(const std::string& file, int index) {
        std::string key = file + "#" + std::to_string(index);
        auto it = byFile.find(key);
        if (it != byFile.end()) return it->second;
        FT_Face face = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_ftMutex);
            if (FT_New_Face(g_ft, file.c_str(), index, &face) != 0) face = nullptr;
        }
        std::shared_ptr<LoadedFont> f = face ? Wrap(face, nullptr) : nullptr;
        if (f) f->file = file, f->faceIndex = index;
        byFile[key] = f;
        return f;
    }

    // fontconfig's best match for a pattern; null when nothing is installed.
    std::shared_ptr<LoadedFont> Match(FcPattern* pattern) {
        // fontconfig needs both substitution steps before FcFontMatch, or configured aliases and
        // default properties are ignored.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::shared_ptr<LoadedFont> f;
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            // A match without an index keeps 0, the first face of the file.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
                f = OpenFile(reinterpret_cast<const char*>(file), index);
            FcPatternDestroy(match);
        }
        return f;
    }

    // Unlike FcFontMatch, which always finds something, listing returns fonts only for a family
    // actually installed, so it can tell whether a name exists.
    bool Installed(const std::string& family) {
        FcPattern* p = FcPatternCreate();
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, p, os);
        bool found = set && set->nfont > 0;
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(p);
        return found;
    }
};

FontCache::FontCache() : impl_(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    // Runs once, through Instance; the lock keeps any face creation from overlapping library
    // setup.
    FT_Init_FreeType(&g_ft);
    FcInit();
}

FontCache& FontCache::Instance() {
    // Never destroyed: cairo may release faces during exit, after static destructors ran.
    static FontCache* cache = new FontCache();
    return *cache;
}

std::shared_ptr<LoadedFont> FontCache::Embedded(const NQFontRef& ref, std::string* error) {
    if (!ref.program || ref.program->empty()) {
        *error = "no font program";
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Linear search of at most kMaxEmbedded entries; splice moves the hit to the front without
    // invalidating `it`.
    for (auto it = impl_->embedded.begin(); it != impl_->embedded.end(); ++it)
        if (it->first == ref.key && it->second && it->second->program->size() == ref.program->size()) {
            impl_->embedded.splice(impl_->embedded.begin(), impl_->embedded, it);
            return it->second;
        }
    auto f = FromProgram(ref.program, error);
    if (!f) return nullptr;
    impl_->embedded.emplace_front(ref.key, f);
    if (impl_->embedded.size() > kMaxEmbedded) impl_->embedded.pop_back();
    return f;
}

std::shared_ptr<LoadedFont> FontCache::FromProgram(std::shared_ptr<const std::vector<uint8_t>> program,
                                                   std::string* error) {
    if (!program || program->empty()) {
        *error = "no font program";
        return nullptr;
    }
    FT_Face face = nullptr;
    FT_Error rc;
    {
        std::lock_guard<std::mutex> ft(g_ftMutex);
        // Only creation needs the library lock; on failure below DoneFace takes the lock itself,
        // so it is called after this scope ends.
        rc = FT_New_Memory_Face(g_ft, program->data(), static_cast<FT_Long>(program->size()), 0, &face);
    }
    if (rc != 0 || !face || face->num_glyphs <= 0) {
        if (face) DoneFace(face);
        *error = "FreeType cannot read it (error " + std::to_string(rc) + ")";
        return nullptr;
    }
    // A face whose first glyphs cannot load is damaged: better a substitute than blank text.
    if (FT_Load_Glyph(face, face->num_glyphs > 1 ? 1 : 0, FT_LOAD_NO_SCALE) != 0 &&
        FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE) != 0) {
        DoneFace(face);
        *error = "its glyphs cannot be loaded";
        return nullptr;
    }
    // `program` travels with the font so the bytes FreeType reads outlive the face.
    auto f = Wrap(face, program);
    if (!f) {
        *error = "cairo cannot use it";
        return nullptr;
    }
    return f;
}

std::shared_ptr<LoadedFont> FontCache::System(const NQFontRef& ref) {
    bool bold = ref.bold, italic = ref.italic;
    std::string name = CleanName(ref.fontName, bold, italic);
    std::string family = CleanName(ref.familyName, bold, italic);
    // The key holds every input that changes the pattern below, so "SimSun,Bold" and "SimSun" with
    // ref.bold set share one entry; a null match is cached too.
    std::string key = name + "\n" + family + (bold ? "B" : "") + (italic ? "I" : "") +
                      (ref.serif ? "S" : "") + (ref.fixedWidth ? "F" : "");
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->system.find(key);
    if (it != impl_->system.end()) return it->second;
    std::vector<std::string> families;
    bool serif = ref.serif;
    // For each of the two names, only the first table row that matches adds its installed
    // families; a later match overrides serif.
    for (const std::string& n : {name, family}) {
        std::string lower = Lower(n);
        for (const NameMap& m : NameTable())
            if (std::find(m.names.begin(), m.names.end(), lower) != m.names.end() ||
                std::any_of(m.names.begin(), m.names.end(), [&](const std::string& k) {
                    // Keys longer than three bytes also match inside a longer name, so "simsun"
                    // finds "ABC SimSun Light"; "kai" and "hei" match only exactly.
                    return k.size() > 3 && lower.find(k) != std::string::npos;
                })) {
                for (const std::string& fam : m.families)
                    if (impl_->Installed(fam)) families.push_back(fam);
                serif = m.serif;
                break;
            }
    }
    // A name that is itself installed goes in front, so the document's own font beats any mapped
    // substitute; names with '/' are skipped.
    for (const std::string& n : {name, family})
        if (!n.empty() && n.find('/') == std::string::npos && impl_->Installed(n))
            families.insert(families.begin(), n);
    if (families.empty())
        families.push_back(ref.fixedWidth ? "Liberation Mono"
                           : serif        ? "Noto Serif CJK SC"
                                          : "Noto Sans CJK SC");
    FcPattern* p = FcPatternCreate();
    for (const std::string& fam : families)
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    // fontconfig prefers earlier families, then matches weight and slant within them.
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    std::shared_ptr<LoadedFont> f = impl_->Match(p);
    FcPatternDestroy(p);
    impl_->system[key] = f;
    return f;
}

std::shared_ptr<LoadedFont> FontCache::Fallback(char32_t cp, bool serif) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto key = std::make_pair(cp, serif);
    auto it = impl_->fallback.find(key);
    if (it != impl_->fallback.end()) return it->second;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(serif ? "Noto Serif CJK SC" : "Noto Sans CJK SC"));
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    std::shared_ptr<LoadedFont> f = impl_->Match(p);
    FcCharSetDestroy(cs);
    FcPatternDestroy(p);
    // fontconfig's best match may still lack the character, so it counts only if the face really
    // has a glyph for it.
    if (f && !f->GlyphFor(cp)) f = nullptr;
    impl_->fallback[key] = f;
    return f;
}

void FontCache::AddFolder(const std::string& dir) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Empty and repeated folders are ignored. The file and embedded caches stay valid because they
    // are keyed by file or program, not by name.
    if (dir.empty() || !impl_->folders.insert(dir).second) return;
    FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(dir.c_str()));
    impl_->system.clear();  // names may now match fonts of the new folder
    impl_->fallback.clear();
}

}  // namespace zod::cairodev
