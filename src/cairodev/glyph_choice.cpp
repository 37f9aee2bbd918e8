/*
 * Picks a face and a glyph index for each glyph of a text run. It tries the embedded program
 * first, then the installed face standing for the font, then a per-character fallback. Every face
 * used is pushed into keep, so the raw pointers in glyphs stay valid while the result lives.
 */
#include "cairodev/glyph_choice.h"

namespace zod::cairodev {

ChosenGlyphs ChooseGlyphs(const NQTextRun& run, const std::function<void(const std::string&)>& warn) {
    ChosenGlyphs out;
    out.glyphs.assign(run.glyphs.size(), {nullptr, 0});
    FontCache& fonts = FontCache::Instance();
    std::shared_ptr<LoadedFont> primary;
    if (run.font.program) {
        std::string error;
        primary = fonts.Embedded(run.font, &error);
        if (primary)
            out.keep.push_back(primary);
        else if (warn)
            warn("Embedded font \"" + run.font.fontName + "\" is damaged (" + error +
                 "); a system font is used");
    }
    std::shared_ptr<LoadedFont> system;
    // Looks up the installed face only on the first glyph that needs it, and keeps it for the rest
    // of the run.
    auto systemFont = [&]() -> std::shared_ptr<LoadedFont> {
        if (!system && (system = fonts.System(run.font))) out.keep.push_back(system);
        return system;
    };
    bool serif = run.font.serif || run.font.fontName.find("宋") != std::string::npos;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const NQGlyph& g = run.glyphs[i];
        if (primary && g.hasGlyphId && g.glyphId < primary->numGlyphs) {
            out.glyphs[i] = {primary.get(), g.glyphId};
            continue;
        }
        // Only glyphs without an id use the embedded cmap, so an id past numGlyphs goes straight
        // to the installed faces.
        if (primary && !g.hasGlyphId && g.unicode)
            if (unsigned idx = primary->GlyphFor(g.unicode)) {
                out.glyphs[i] = {primary.get(), idx};
                continue;
            }
        if (!g.unicode) continue;
        if (auto s = systemFont())
            if (unsigned idx = s->GlyphFor(g.unicode)) {
                out.glyphs[i] = {s.get(), idx};
                continue;
            }
        // Spaces, tabs and control characters that neither face has stay empty instead of
        // searching a fallback.
        if (g.unicode == ' ' || g.unicode == 0x3000 || g.unicode == '\t' || g.unicode < 0x20) continue;
        if (auto f = fonts.Fallback(g.unicode, serif)) {
            out.keep.push_back(f);
            out.glyphs[i] = {f.get(), f->GlyphFor(g.unicode)};
        }
    }
    return out;
}

}  // namespace zod::cairodev
