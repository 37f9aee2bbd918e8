/*
 * Converts an OFD document to PDF through cairo in two passes. The first pass runs every page
 * through GlyphCollector and PdfLinkPlaces to learn the glyphs each face draws and the places that
 * links point to; FontSubsets then builds the subsets. The second pass sizes each PDF page from
 * its OFD page, draws it through PdfPageDevice in millimetres, and declares the page's link places
 * and links before emitting it. Metadata is set before the pages and outlines are added after
 * them. cairo's output flows to the caller's stream through WriteToStream.
 */
#include "ofd_to_pdf.h"

#include <cairo-pdf.h>

#include <zaz20/ca_stream.h>
#include <zodedado/g_action.h>
#include <zodedado/g_navigation.h>
#include <zodedado/g_treenode.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/ig_taskmonitor.h>

#include "font_subsets.h"
#include "pdf_links.h"
#include "pdf_page_device.h"

namespace zod::ofdout {

namespace {

// Gives about 2.835 points per millimetre, so a 210 mm A4 width becomes 595.3 points.
constexpr double kPointsPerMm = 72 / 25.4;

struct PdfStream {
    ICA_StreamWriter* out;
    bool failed = false;
};

// Once a write fails, the flag stays set and later chunks are not written. cairo receives a write
// error for each of them, and the flag is checked after finishing.
cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<PdfStream*>(closure);
    if (!s->failed && !s->out->WriteBlock(data, length)) s->failed = true;
    return s->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

void AddOutlines(cairo_surface_t* surface, IG_Document* doc, const G_TreeNode* node, int parentId,
                 int depth) {
    // The descent stops past 32 levels. A node whose data is not an outline item is skipped
    // together with its subtree.
    if (!node || depth > 32) return;
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        const G_TreeNode* child = node->SubNode(i);
        auto* item = child ? dynamic_cast<const G_OutlineItem*>(child->NodeData()) : nullptr;
        if (!item) continue;
        std::string target = LinkTarget(doc, item->actions);
        // Targets starting "uri=" become empty, just as missing ones are, and the entry is still
        // added with an empty link attribute.
        if (target.empty() || target.rfind("uri=", 0) == 0) target = "";
        int flags = item->expanded ? CAIRO_PDF_OUTLINE_FLAG_OPEN : 0;
        int id = cairo_pdf_surface_add_outline(surface, parentId, item->title.c_str(), target.c_str(),
                                               static_cast<cairo_pdf_outline_flags_t>(flags));
        // Children attach under the id that cairo returned for this entry.
        AddOutlines(surface, doc, child, id, depth + 1);
    }
}

void SetMetadata(cairo_surface_t* surface, IG_Document* doc) {
    const std::pair<const char*, cairo_pdf_metadata_t> keys[] = {
        {"Title", CAIRO_PDF_METADATA_TITLE},
        {"Author", CAIRO_PDF_METADATA_AUTHOR},
        {"Subject", CAIRO_PDF_METADATA_SUBJECT},
        {"Creator", CAIRO_PDF_METADATA_CREATOR},
    };
    for (const auto& [key, field] : keys) {
        std::string value = doc->Metadata(key).str();
        // Only non-empty values are set.
        if (!value.empty()) cairo_pdf_surface_set_metadata(surface, field, value.c_str());
    }
    // OFD dates are "YYYY-MM-DD"; cairo takes ISO 8601.
    std::string created = doc->Metadata("CreationDate").str();
    // Anything shorter than 10 characters is ignored. Otherwise the first 10 are taken as the date
    // and midnight is appended, without checking their form.
    if (created.size() >= 10)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                       (created.substr(0, 10) + "T00:00:00").c_str());
}

}  // namespace

bool WriteDocumentAsPdf(IG_Document* doc, ICA_StreamWriter* out, IG_TaskMonitor* monitor,
                        const std::function<void(const std::string&)>& warn, std::string* error) {
    int pages = doc->PageCount();
    if (pages < 1) {
        *error = "the document has no page";
        return false;
    }
    // The glyphs every page draws, first, so that the PDF carries small subsets of large fonts; and the
    // places links go to, so that every page can declare those it holds.
    FontSubsets subsets;
    PdfLinkPlaces places;
    {
        GlyphCollector collector(subsets);
        for (int i = 0; i < pages; ++i) {
            // A cancel here only ends collection; the drawing loop below notices it and reports
            // it. A page that fails to load is skipped here and reported by that loop.
            if (monitor && monitor->IsCancelled()) break;
            if (IG_Page* page = doc->LoadPage(i)) {
                page->RunContent(&collector, NQ_RUN_ALL);
                places.Collect(doc, page);
                doc->ClosePage(i);
            }
        }
        // Built after all pages, so each face's subset covers the glyphs of every page.
        subsets.Build(warn);
    }
    PdfStream stream{out};
    // 595 x 842 points is only the starting size, because each page sets its own before drawing.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToStream, &stream, 595, 842);
    cairo_t* cr = cairo_create(surface);
    SetMetadata(surface, doc);
    // cairo 1.16 refers link annotations to a structure tree it writes only when a structure tag holds
    // them; without one the PDF is damaged. The tag opens once the first page has its size: opened
    // before, it is lost with the same damage.
    bool tagOpen = false;
    cairodev::CairoDeviceOptions options;
    options.minLineWidth = 0;
    options.warn = warn;
    options.substitutes = &subsets;
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) {
        if (monitor && monitor->IsCancelled()) {
            *error = "the conversion was cancelled";
            ok = false;
            break;
        }
        if (monitor) monitor->SetPos(i * 100 / pages, CCA_String(), 100);
        IG_Page* page = doc->LoadPage(i);
        if (!page) {
            *error = "page " + std::to_string(i + 1) + " does not load";
            ok = false;
            break;
        }
        double w = page->Width(), h = page->Height();
        // A page without a usable size, NaN included, is drawn on A4, 210 x 297 mm.
        if (!(w > 0 && h > 0)) w = 210, h = 297;
        cairo_pdf_surface_set_size(surface, w * kPointsPerMm, h * kPointsPerMm);
        if (!tagOpen && places.HasLinks()) {
            cairo_tag_begin(cr, "Document", "");
            tagOpen = true;
        }
        // Save and restore keep the millimetre scale to this page's drawing. The link places and
        // links below are added in cairo's unscaled point space.
        cairo_save(cr);
        cairo_scale(cr, kPointsPerMm, kPointsPerMm);
        PdfPageDevice device(cr, options);
        NQErrorCode rc = page->RunContent(&device, NQ_RUN_ALL);
        cairo_restore(cr);
        places.Declare(cr, i);
        places.AddLinks(cr, doc, page);
        // The page is closed before rc is checked, so it is released on failure too.
        doc->ClosePage(i);
        if (rc != 0) {
            *error = "page " + std::to_string(i + 1) + " cannot be drawn (error " + std::to_string(rc) + ")";
            ok = false;
            break;
        }
        // Only a page that drew without error is emitted; a failure ends the loop before this
        // point.
        cairo_show_page(cr);
    }
    // The tag is closed even after a failure, pairing the begin above.
    if (tagOpen) cairo_tag_end(cr, "Document");
    // Outlines are added only when every page was drawn.
    if (ok) AddOutlines(surface, doc, doc->Outlines(), CAIRO_PDF_OUTLINE_ROOT, 0);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF through WriteToStream, so write failures and cairo's
    // status are known only after this call.
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // An earlier error message is kept. A stream failure is reported in preference to cairo's
    // status.
    if (ok && (stream.failed || status != CAIRO_STATUS_SUCCESS)) {
        *error =
            stream.failed ? "cannot write the PDF" : std::string("cairo: ") + cairo_status_to_string(status);
        ok = false;
    }
    return ok;
}

}  // namespace zod::ofdout
