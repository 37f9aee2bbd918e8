// Links and bookmarks of the PDF made from an OFD document: where go-to actions lead, the named places
// links point to, and the link areas of a page (its own actions and those of its annotations).
#pragma once

#include <cairo.h>
#include <zodedado/ig_page.h>

#include <map>
#include <string>
#include <tuple>

class IG_Document;

namespace zod::ofdout {

// The target of the first Goto or URI action for a cairo bookmark or link: "page=N pos=[x y]" or
// "uri='...'"; "" when none leads anywhere in the document. A Goto may name a bookmark instead of a place.
std::string LinkTarget(IG_Document* doc, const CCA_ArrayTemplate<G_Action*>& actions);

// The places links of the document go to, by name. cairo writes a link to a place on a page it has not
// drawn yet with no destination at all, so links name their places and each page declares the places
// it holds when it is drawn.
class PdfLinkPlaces {
public:
    // Names the places the links of `page` go to; call for every page before drawing any.
    void Collect(IG_Document* doc, IG_Page* page);
    // Some page has a link area.
    bool HasLinks() const { return hasLinks_; }
    // Declares the places on page `index`, the page being drawn on cr (in points).
    void Declare(cairo_t* cr, int index) const;
    // Adds the link areas of `page` to the page being drawn on cr (in points); none when Collect found none.
    void AddLinks(cairo_t* cr, IG_Document* doc, IG_Page* page) const;

private:
    using Place = std::tuple<int, double, double>;  // page index, left and top in points
    std::map<Place, std::string> names_;
    bool hasLinks_ = false;
};

}  // namespace zod::ofdout
