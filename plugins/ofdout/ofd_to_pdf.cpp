#include "ofd_to_pdf.h"

#include <cairo-pdf.h>

#include <zaz20/ca_stream.h>
#include <zodedado/g_action.h>
#include <zodedado/g_navigation.h>
#include <zodedado/g_treenode.h>
#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/ig_taskmonitor.h>

#include "font_subsets.h"
#include "pdf_page_device.h"

namespace zod::ofdout {

namespace {

constexpr double kPointsPerMm = 72 / 25.4;

struct PdfStream {
    ICA_StreamWriter* out;
    bool failed = false;
};

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<PdfStream*>(closure);
    if (!s->failed && !s->out->WriteBlock(data, length)) s->failed = true;
    return s->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// Text for a cairo tag attribute: quoted, with quotes and backslashes escaped.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The destination of the document's bookmark called `name`; null when there is none.
const G_Dest* BookmarkDest(IG_Document* doc, const std::string& name) {
    const G_TreeNode* root = name.empty() ? nullptr : doc->Bookmarks();
    for (int i = 0; root && i < root->SubNodeCount(); ++i) {
        const G_TreeNode* child = root->SubNode(i);
        auto* mark = child ? dynamic_cast<const G_Bookmark*>(child->NodeData()) : nullptr;
        if (mark && mark->bookmarkName.str() == name) return mark->dest;
    }
    return nullptr;
}

// The destination of the first Goto or URI action: "page=N pos=[x y]" or "uri='...'"; "" when none.
// A Goto may name a bookmark instead of a place.
std::string LinkTarget(IG_Document* doc, const CCA_ArrayTemplate<G_Action*>& actions) {
    for (int i = 0; i < actions.GetSize(); ++i) {
        G_Action* a = actions[i];
        if (!a) continue;
        if (a->actionType == G_Action::URI) {
            auto* uri = static_cast<G_ActionURI*>(a);
            if (!uri->uri.str().empty()) return "uri=" + Quoted(uri->uri.str());
        } else if (a->actionType == G_Action::Goto) {
            auto* go = static_cast<G_ActionGoto*>(a);
            const G_Dest* d = go->dest;
            if (d->pageIndex < 0 && !d->pageID)
                if (const G_Dest* marked = BookmarkDest(doc, go->bookmarkName.str())) d = marked;
            int page = d->pageIndex >= 0 ? d->pageIndex : (d->pageID ? doc->PageIndexByID(d->pageID) : -1);
            if (page < 0 || page >= doc->PageCount()) continue;
            return "page=" + std::to_string(page + 1) + " pos=[" + std::to_string(d->left * kPointsPerMm) +
                   " " + std::to_string(d->top * kPointsPerMm) + "]";
        }
    }
    return "";
}

void AddOutlines(cairo_surface_t* surface, IG_Document* doc, const G_TreeNode* node, int parentId,
                 int depth) {
    if (!node || depth > 32) return;
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        const G_TreeNode* child = node->SubNode(i);
        auto* item = child ? dynamic_cast<const G_OutlineItem*>(child->NodeData()) : nullptr;
        if (!item) continue;
        std::string target = LinkTarget(doc, item->actions);
        if (target.empty() || target.rfind("uri=", 0) == 0) target = "";
        int flags = item->expanded ? CAIRO_PDF_OUTLINE_FLAG_OPEN : 0;
        int id = cairo_pdf_surface_add_outline(surface, parentId, item->title.c_str(), target.c_str(),
                                               static_cast<cairo_pdf_outline_flags_t>(flags));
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
        if (!value.empty()) cairo_pdf_surface_set_metadata(surface, field, value.c_str());
    }
    // OFD dates are "YYYY-MM-DD"; cairo takes ISO 8601.
    std::string created = doc->Metadata("CreationDate").str();
    if (created.size() >= 10)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                       (created.substr(0, 10) + "T00:00:00").c_str());
}

// Actions with a region become link areas (their bounding boxes).
void AddLinkAreas(cairo_t* cr, IG_Document* doc, const CCA_ArrayTemplate<G_Action*>& actions) {
    for (int i = 0; i < actions.GetSize(); ++i) {
        G_Action* a = actions[i];
        if (!a) continue;
        CCA_ArrayTemplate<G_Action*> one;
        one.Add(a);
        std::string target = LinkTarget(doc, one);
        CCA_GRect box = a->region.GetBoundingBox();
        if (target.empty() || box.Width() <= 0 || box.Height() <= 0) continue;
        std::string attrs = "rect=[" + std::to_string(box.left * kPointsPerMm) + " " +
                            std::to_string(box.top * kPointsPerMm) + " " +
                            std::to_string(box.Width() * kPointsPerMm) + " " +
                            std::to_string(box.Height() * kPointsPerMm) + "] " + target;
        cairo_tag_begin(cr, CAIRO_TAG_LINK, attrs.c_str());
        cairo_tag_end(cr, CAIRO_TAG_LINK);
    }
}

// The page's own actions and those of its shown annotations (link annotations carry theirs in their
// appearance).
void AddLinks(cairo_t* cr, IG_Document* doc, IG_Page* page) {
    AddLinkAreas(cr, doc, page->Actions());
    page->LoadAnnot();  // a page whose annotations fail keeps its own links
    int count = page->AnnotCount();
    for (int i = 0; i < count; ++i) {
        IG_Annot* annot = page->Annot(i);
        if (annot && annot->Visible(false) && annot->Visible(true)) AddLinkAreas(cr, doc, annot->Actions());
    }
}

}  // namespace

bool WriteDocumentAsPdf(IG_Document* doc, ICA_StreamWriter* out, IG_TaskMonitor* monitor,
                        const std::function<void(const std::string&)>& warn, std::string* error) {
    int pages = doc->PageCount();
    if (pages < 1) {
        *error = "the document has no page";
        return false;
    }
    // The glyphs every page draws, first, so that the PDF carries small subsets of large fonts.
    FontSubsets subsets;
    {
        GlyphCollector collector(subsets);
        for (int i = 0; i < pages; ++i) {
            if (monitor && monitor->IsCancelled()) break;
            if (IG_Page* page = doc->LoadPage(i)) {
                page->RunContent(&collector, NQ_RUN_ALL);
                doc->ClosePage(i);
            }
        }
        subsets.Build(warn);
    }
    PdfStream stream{out};
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToStream, &stream, 595, 842);
    cairo_t* cr = cairo_create(surface);
    SetMetadata(surface, doc);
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
        if (!(w > 0 && h > 0)) w = 210, h = 297;
        cairo_pdf_surface_set_size(surface, w * kPointsPerMm, h * kPointsPerMm);
        cairo_save(cr);
        cairo_scale(cr, kPointsPerMm, kPointsPerMm);
        PdfPageDevice device(cr, options);
        NQErrorCode rc = page->RunContent(&device, NQ_RUN_ALL);
        cairo_restore(cr);
        AddLinks(cr, doc, page);
        doc->ClosePage(i);
        if (rc != 0) {
            *error = "page " + std::to_string(i + 1) + " cannot be drawn (error " + std::to_string(rc) + ")";
            ok = false;
            break;
        }
        cairo_show_page(cr);
    }
    if (ok) AddOutlines(surface, doc, doc->Outlines(), CAIRO_PDF_OUTLINE_ROOT, 0);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (ok && (stream.failed || status != CAIRO_STATUS_SUCCESS)) {
        *error =
            stream.failed ? "cannot write the PDF" : std::string("cairo: ") + cairo_status_to_string(status);
        ok = false;
    }
    return ok;
}

}  // namespace zod::ofdout
