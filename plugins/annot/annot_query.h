// Finding and removing annotations, and redrawing the appearance of text and highlight annotations.
//
// Filter members of `param` (all optional, combined with "and"): "Pages" / "PageIndexes" (as for
// watermarks), "Type" (a type word such as "Watermark", an array of them, or a G_AnnotType bit mask),
// "SubType", "Creator" (exact), "ID" (annotation identifier), "Rect" ([x, y, w, h] in mm or the library's
// rectangle form: annotations whose boundary meets it); "WithAppearance" (true: results carry the
// appearance's objects).
#pragma once

#include <zodedado/nq_context.h>

class IG_Annot;

namespace zod::annotplugin {

// A JSON array: one annotation JSON form (IG_Annot::ToJson) per match, with "PageIndex" (0-based),
// "Rect" ([x, y, w, h], mm) and "Text" (the "Text" parameter, else the appearance's text) added.
NQSharedPtr<NQJson> QueryAnnotations(INQApiContext* ctx, const NQJson& param);
// Removes the matching annotations; refuses an empty filter unless "All" is true. Returns the count.
int RemoveAnnotations(INQApiContext* ctx, const NQJson& param);
// Regenerates the appearance of a highlight, or of an annotation that carries a "Text" parameter
// (watermarks and stamps made from text), after applying the members of `param` to its parameters.
void UpdateAppearance(IG_Annot* annot, const NQJson& param);

}  // namespace zod::annotplugin
