// Watermarks as Watermark annotations. Each added watermark is one annotation per chosen page whose
// appearance draws the mark (one object, or a grid of them when tiled); the plugin names itself as the
// creator and keeps what the mark was made from in the annotation's parameters, so that it can be found,
// redrawn and removed later. The page content itself is never changed.
//
// Parameters common to the three kinds (all optional):
//   "Pages" ("all", "odd", "even", "1,3-5"; 1-based) or "PageIndexes" ([0, 2]; 0-based): the pages;
//   "Opacity" (0..1, default 0.3), "Angle" (degrees, counter-clockwise, default 0);
//   "Position" ("Center", "Top", "Bottom", "Left", "Right", "TopLeft", "TopRight", "BottomLeft",
//   "BottomRight"; default "Center") with "Margin" (mm, default 10), or "X" and "Y" (mm, the mark's
//   centre); "Tile" (true: the mark repeated over the page) with "GapX" / "GapY" (mm, default 20).
// Text: "FontName" (default "SimSun"), "FontSize" (mm, default 12), "Color" ([r, g, b] or "#RRGGBB",
//   default grey). Image: "Width" / "Height" (mm; one keeps the aspect ratio; default 40% of the page
//   width). Path: "Scale" (default 1) or "Width" / "Height", "FillColor" (default grey), "StrokeColor",
//   "LineWidth".
#pragma once

#include <zodedado/nq_context.h>

#include <string>

#include "image_input.h"

class IG_Annot;

namespace zod::annotplugin {

// Parameter names the plugin stores on its watermark annotations.
inline constexpr const char* kWatermarkCreator = "zodedado";
inline constexpr const char* kWatermarkKind = "zodedado.Watermark";  // "Text", "Image" or "Path"
// Longest watermark text accepted, in characters.
inline constexpr size_t kMaxWatermarkText = 1000;

// Each returns the number of annotations added (one per page); Fail on bad input, nothing changed then.
int AddTextWatermark(INQApiContext* ctx, const char* text, const NQJson& param);
int AddImageWatermark(INQApiContext* ctx, const Picture& picture, const NQJson& param);
int AddPathWatermark(INQApiContext* ctx, const char* pathData, const NQJson& param);
// Removes this plugin's watermarks on the chosen pages, or every Watermark annotation with "All": true.
// Returns how many were removed.
int RemoveWatermarks(INQApiContext* ctx, const NQJson& param);

// True for an annotation this plugin made as a watermark.
bool IsOurWatermark(IG_Annot* annot);
// Redraws a text annotation (one carrying a "Text" parameter) from its parameters after applying the
// string, number and boolean members of `overrides` to them.
void RedrawTextAnnot(IG_Annot* annot, const NQJson& overrides);
// Redraws a highlight: a filled rectangle over its boundary ("Color" default yellow, "Opacity" 0.35).
void RedrawHighlight(IG_Annot* annot, const NQJson& overrides);

}  // namespace zod::annotplugin
