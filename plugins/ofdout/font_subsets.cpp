/*
 * Shrinks the fonts a PDF embeds, in two phases. First, GlyphCollector walks the page content
 * without drawing, and for each text run it passes every chosen face and glyph to Note, which keys
 * the glyphs by face pointer and holds the face. Second, Build runs HarfBuzz's subsetter once per
 * recorded face and loads each result through the font cache. While the PDF is drawn, Substitute
 * moves a run onto its subset face and renumbers its glyphs. Build must follow the collection of
 * every page, because a run holding a glyph that was not recorded falls back to the whole face.
 */
#include "font_subsets.h"

#include <hb-subset.h>
#include <hb.h>

#include "cairodev/glyph_choice.h"

namespace zod::ofdout {

namespace {

// The face's bytes as HarfBuzz reads them: the embedded program, or the installed file (mapped).
hb_blob_t* FaceBlob(const cairodev::LoadedFont& font) {
    // The embedded program is wrapped without a copy and without a destroy callback, so its bytes
    // must outlive the face built on it. Build keeps the font alive through used_ for that long.
    if (font.program)
        return hb_blob_create(reinterpret_cast<const char*>(font.program->data()),
                              static_cast<unsigned>(font.program->size()), HB_MEMORY_MODE_READONLY, nullptr,
                              nullptr);
    // A file that cannot be read gives null, and Build then skips the face with neither a subset
    // nor a warning.
    if (!font.file.empty()) return hb_blob_create_from_file_or_fail(font.file.c_str());
    return nullptr;
}

}  // namespace

void FontSubsets::Note(const std::shared_ptr<cairodev::LoadedFont>& font, unsigned glyph) {
    Used& u = used_[font.get()];
    // The first shared pointer seen is kept, so the raw-pointer key stays valid while this object
    // lives. The set drops repeated glyphs.
    if (!u.font) u.font = font;
    u.glyphs.insert(glyph);
}

void FontSubsets::Build(const std::function<void(const std::string&)>& warn) {
    for (auto& [key, u] : used_) {
        // Faces without sfnt data are not subset and get no warning.
        if (!u.font->sfnt) continue;
        hb_blob_t* blob = FaceBlob(*u.font);
        if (!blob) continue;
        // A face from a file may sit in a collection, so its face index is used, while an embedded
        // program is read as face 0. The face holds its own reference to the blob, so the local
        // one is dropped at once.
        hb_face_t* face =
            hb_face_create(blob, u.font->program ? 0 : static_cast<unsigned>(u.font->faceIndex));
        hb_blob_destroy(blob);
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        hb_subset_plan_t* plan = nullptr;
        hb_face_t* small = nullptr;
        if (input) {
            // Hinting programs are of no use in a PDF and cairo would copy them whole.
            hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
            hb_set_t* glyphs = hb_subset_input_glyph_set(input);
            for (unsigned g : u.glyphs) hb_set_add(glyphs, g);
            plan = hb_subset_plan_create_or_fail(face, input);
        }
        if (plan) small = hb_subset_plan_execute_or_fail(plan);
        // This is the default reason; FromProgram replaces it with its own message when loading
        // the subset fails.
        std::string error = "the subsetter refused it";
        if (small) {
            hb_blob_t* out = hb_face_reference_blob(small);
            unsigned length = 0;
            const char* data = hb_blob_get_data(out, &length);
            auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + length);
            hb_blob_destroy(out);
            Subset s;
            if (length > 0 && (s.face = cairodev::FontCache::Instance().FromProgram(bytes, &error))) {
                // Glyphs that the plan left out of the mapping get no entry, which makes
                // Substitute fall back to the whole face for any run using them.
                const hb_map_t* mapping = hb_subset_plan_old_to_new_glyph_mapping(plan);
                for (unsigned g : u.glyphs) {
                    hb_codepoint_t n = hb_map_get(mapping, g);
                    if (n != HB_MAP_VALUE_INVALID) s.newGlyph[g] = n;
                }
                subsets_[key] = std::move(s);
            }
        }
        // A face that reaches here without a subset, at whichever step it failed, is drawn whole
        // and reported once.
        if (!subsets_.count(key) && warn)
            warn("Font \"" + u.font->family + "\" is embedded whole in the PDF (" + error + ")");
        if (small) hb_face_destroy(small);
        if (plan) hb_subset_plan_destroy(plan);
        if (input) hb_subset_input_destroy(input);
        hb_face_destroy(face);
    }
}

// All or nothing. If glyphs 40 and 900 map to 1 and 2, they are rewritten and the subset face is
// returned. If the run also holds glyph 41, which was never recorded, no index changes and the
// whole face is returned.
const cairodev::LoadedFont* FontSubsets::Substitute(const cairodev::LoadedFont* font,
                                                    std::vector<cairo_glyph_t>& glyphs) const {
    auto it = subsets_.find(font);
    if (it == subsets_.end()) return font;
    const Subset& s = it->second;
    std::vector<unsigned long> mapped;
    mapped.reserve(glyphs.size());
    for (const cairo_glyph_t& g : glyphs) {
        auto m = s.newGlyph.find(static_cast<unsigned>(g.index));
        if (m == s.newGlyph.end()) return font;  // a glyph the first run did not see: draw the whole face
        mapped.push_back(m->second);
    }
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i].index = mapped[i];
    return s.face.get();
}

void GlyphCollector::DrawText(const NQTextRun& run) {
    // Pattern paints are entered first, so text inside their cells is recorded too.
    Cell(run.fillPaint);
    Cell(run.strokePaint);
    // ChooseGlyphs gives raw face pointers. Note stores the matching shared pointer from
    // choice.keep, so the face outlives the run.
    cairodev::ChosenGlyphs choice = cairodev::ChooseGlyphs(run, nullptr);
    for (const auto& [face, glyph] : choice.glyphs) {
        if (!face) continue;
        for (const auto& held : choice.keep)
            if (held.get() == face) {
                subsets_.Note(held, glyph);
                break;
            }
    }
}

void GlyphCollector::Cell(const NQPaint& paint) {
    // Only pattern paints with a cell callback are followed. Nesting stops past nine levels, so a
    // cell that paints with its own pattern cannot recurse without end.
    if (paint.kind != NQ_PAINT_PATTERN || !paint.pattern || !paint.pattern->drawCell || cellDepth_ > 8)
        return;
    ++cellDepth_;
    paint.pattern->drawCell(this);
    --cellDepth_;
}

}  // namespace zod::ofdout
