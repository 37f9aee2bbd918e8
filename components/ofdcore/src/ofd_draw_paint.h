// The drawing state of OFD units as content-device values: paths, colours, shadings, patterns and stroke
// state, with the draw-parameter chain and its defaults resolved.
#pragma once

#include <zodedado/nq_device.h>

#include <functional>
#include <string>

#include "ofd/model.h"
#include "ofd_draw.h"

namespace ofdcore {

inline NQMatrix ToDevice(const ofd::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// Path data ("M x y L x y Q .. B .. A .. C") as a device path; arcs and quadratic curves become cubics.
NQPath BuildPath(const std::string& data, double limit);

// The element chain that gives a unit its drawing state: the unit itself, then the draw parameters it
// names (following their Relative links, loops cut).
struct ParamChain {
    pugi::xml_node unit;
    std::vector<pugi::xml_node> params;
    // The first element of the chain that has a child (or attribute, for Attr) of this name.
    pugi::xml_node Child(const char* name) const;
    pugi::xml_attribute Attr(const char* name) const;
};
ParamChain MakeChain(DrawResources& res, pugi::xml_node unit, uint32_t drawParam);

// Stroke state from the chain with the defaults of the format.
NQStrokeState StrokeFrom(const ParamChain& chain, double lineWidth);

// A colour element as a paint: a plain colour (space, palette, bit depth, alpha), or the shading or pattern
// it holds. `runCell` runs a pattern's cell content into a device. NONE when the element is absent and
// `fallback` is null; alpha is multiplied by `alpha`.
using CellRunner = std::function<void(pugi::xml_node cell, INQContentDevice* device)>;
NQPaint PaintFrom(DrawResources& res, pugi::xml_node color, const NQMatrix& toPage, float alpha,
                  const CellRunner& runCell, std::string* warning);

}  // namespace ofdcore
