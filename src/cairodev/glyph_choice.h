// Which face and glyph draws each glyph of a text run. Shared by the cairo device and by anything that
// must know beforehand which glyphs a page will draw (PDF output subsets its fonts with it).
#pragma once

#include <zodedado/nq_device.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cairodev/font_cache.h"

namespace zod::cairodev {

struct ChosenGlyphs {
    // Per glyph of the run: its face (null: nothing drawn) and the glyph index in that face.
    std::vector<std::pair<LoadedFont*, unsigned>> glyphs;
    // Holds the faces above alive while the choice is in use.
    std::vector<std::shared_ptr<LoadedFont>> keep;
};

// The embedded program's glyph, else its cmap, else the installed face standing for the font, else any
// installed face that has the character. `warn` hears of a damaged embedded program.
ChosenGlyphs ChooseGlyphs(const NQTextRun& run, const std::function<void(const std::string&)>& warn);

}  // namespace zod::cairodev
