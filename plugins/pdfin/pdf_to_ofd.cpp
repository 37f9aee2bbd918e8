/*
 * Converts PDF bytes to an OFD package while holding one process-wide lock. poppler opens the
 * bytes, and each page is drawn through PdfOutputDevice into an OfdWriterDevice that feeds an
 * OfdPackageBuilder. After each drawn page, that page's link annotations are mapped through its
 * default transform into millimetres. Outline, document information and dates are then attached to
 * the builder. The builder writes the whole package into memory before it is copied to the
 * caller's stream in one block.
 */
#include "pdf_to_ofd.h"

#include <memory>
#include <mutex>
#include <optional>

#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/Link.h>
#include <poppler/Outline.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/UTF.h>
#include <poppler/goo/gmem.h>

#include <zaz20/ca_stream.h>
#include <zodedado/ig_taskmonitor.h>

#include "ofdwriter/ofd_package_builder.h"
#include "ofdwriter/ofd_writer_device.h"
#include "pdf_output_device.h"

namespace zod::pdfin {

namespace {

using ofdwriter::Destination;
using ofdwriter::OutlineItem;

// Millimetres per point (25.4 mm per inch, 72 points per inch), so an A4 width of 595 pt becomes
// about 209.9 mm.
constexpr double kMmPerPoint = 25.4 / 72;
// Outline items nested deeper than this are left out, together with their children; this bounds
// the recursion in Outlines.
constexpr int kMaxOutlineDepth = 32;

// poppler keeps process-wide settings and caches; documents are converted one at a time.
std::mutex& PopplerMutex() {
    // A function-local static, so the mutex exists on first use from either ConvertPdfToOfd or
    // ReleasePoppler, and both lock it.
    static std::mutex m;
    return m;
}

// Called with PopplerMutex held.
void InitPoppler() {
    // GlobalParams is created only when absent, so it lasts across conversions until
    // ReleasePoppler resets it.
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    // poppler's messages are discarded; failures surface through the document's error code and the
    // checks in ConvertPdfToOfd.
    setErrorCallback([](ErrorCategory, Goffset, const char*) {});
}

// A null string gives "". Otherwise the PDF text string is decoded to UCS-4 by poppler, turned
// into UTF-8, and the UCS-4 buffer is released with gfree.
std::string TextString(const GooString* s) {
    if (!s) return "";
    Unicode* u = nullptr;
    int n = TextStringToUCS4(s->toStr(), &u);
    std::string out = Utf8FromUnicode(u, n);
    gfree(u);
    return out;
}

// "D:20240131120000+08'00'" becomes "2024-01-31"; anything else is dropped.
std::string PdfDate(const GooString* s) {
    std::string t = s ? s->toStr() : "";
    // The "D:" prefix is optional. Only the first eight characters are checked, so any time and
    // zone are ignored, and a seven-character "2024013" gives "".
    if (t.rfind("D:", 0) == 0) t = t.substr(2);
    if (t.size() < 8) return "";
    for (int i = 0; i < 8; ++i)
        if (t[i] < '0' || t[i] > '9') return "";
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
}

// Where a destination points, in the target page's millimetres; false when it names no page of the file.
bool ResolveDest(PDFDoc& doc, const LinkDest* dest, const GooString* named, Destination& out) {
    // Owns a destination looked up by name, so the borrowed dest pointer stays valid until the
    // function returns.
    std::unique_ptr<LinkDest> found;
    // An explicit destination wins; the name is looked up only when none is given.
    if (!dest && named) {
        found = doc.findDest(named);
        dest = found.get();
    }
    if (!dest || !dest->isOk()) return false;
    int page = dest->isPageRef() ? doc.findPage(dest->getPageRef()) : dest->getPageNum();
    // Both forms end as a one-based page number, and anything outside 1..page count is refused.
    if (page < 1 || page > doc.getNumPages()) return false;
    out.pageIndex = page - 1;
    Page* p = doc.getPage(page);
    const PDFRectangle* crop = p ? p->getCropBox() : nullptr;
    // Left is measured from the crop box's left edge. Top is measured down from the crop box's
    // top, because PDF y grows upward: crop top 842 and dest top 800 give 42 × 0.3528 ≈ 14.8 mm.
    // Negative values clamp to 0, and a coordinate the destination leaves unchanged becomes 0.
    out.left = crop && dest->getChangeLeft() ? std::max(0.0, (dest->getLeft() - crop->x1) * kMmPerPoint) : 0;
    out.top = crop && dest->getChangeTop() ? std::max(0.0, (crop->y2 - dest->getTop()) * kMmPerPoint) : 0;
    return true;
}

// A URI action fills *uri and succeeds only when it is non-empty, leaving dest untouched. A GoTo
// action resolves into dest. Any other kind, or no action, gives false.
bool ResolveAction(PDFDoc& doc, const LinkAction* action, Destination& dest, std::string* uri) {
    if (!action) return false;
    if (action->getKind() == actionURI) {
        *uri = static_cast<const LinkURI*>(action)->getURI();
        return !uri->empty();
    }
    if (action->getKind() == actionGoTo) {
        auto* go = static_cast<const LinkGoTo*>(action);
        return ResolveDest(doc, go->getDest(), go->getNamedDest(), dest);
    }
    return false;
}

std::vector<OutlineItem> Outlines(PDFDoc& doc, const std::vector<::OutlineItem*>* items, int depth) {
    std::vector<OutlineItem> out;
    if (!items || depth > kMaxOutlineDepth) return out;
    for (::OutlineItem* item : *items) {
        if (!item) continue;
        OutlineItem o;
        o.title = Utf8FromUnicode(item->getTitle(), item->getTitleLength());
        std::string uri;
        // A URI action also returns true, so uri.empty() keeps only resolved GoTo targets as
        // outline destinations.
        o.hasDest = ResolveAction(doc, item->getAction(), o.dest, &uri) && uri.empty();
        if (item->hasKids()) {
            // open() loads the item's children so that getKids returns them.
            item->open();
            o.children = Outlines(doc, item->getKids(), depth + 1);
        }
        out.push_back(std::move(o));
    }
    return out;
}

void AddLinks(PDFDoc& doc, int pageNum, const double* ctm, ofdwriter::OfdPackageBuilder& builder) {
    Page* page = doc.getPage(pageNum);
    if (!page) return;
    std::unique_ptr<Links> links = page->getLinks();
    if (!links) return;
    for (AnnotLink* link : links->getLinks()) {
        ofdwriter::Link l;
        if (!link || !ResolveAction(doc, link->getAction(), l.dest, &l.uri)) continue;
        double x1, y1, x2, y2;
        link->getRect(&x1, &y1, &x2, &y2);
        double px[4], py[4];
        // All four corners are transformed because a rotated page turns the rectangle. The link
        // area is the axis-aligned box around the transformed corners, stored as x, y, width,
        // height.
        const double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
        for (int i = 0; i < 4; ++i) {
            px[i] = ctm[0] * xs[i] + ctm[2] * ys[i] + ctm[4];
            py[i] = ctm[1] * xs[i] + ctm[3] * ys[i] + ctm[5];
        }
        double minX = *std::min_element(px, px + 4), maxX = *std::max_element(px, px + 4);
        double minY = *std::min_element(py, py + 4), maxY = *std::max_element(py, py + 4);
        l.area = {minX, minY, maxX - minX, maxY - minY};
        builder.AddLink(pageNum - 1, l);
    }
}

}  // namespace

void ReleasePoppler() {
    // Takes the same lock as a conversion, so the settings are never freed in the middle of one.
    std::lock_guard<std::mutex> lock(PopplerMutex());
    globalParams.reset();
}

bool ConvertPdfToOfd(const std::vector<uint8_t>& pdf, ICA_StreamWriter* out, const PdfToOfdOptions& options,
                     IG_TaskMonitor* monitor, std::string* error) {
    // Held for the whole conversion, including writing to out.
    std::lock_guard<std::mutex> lock(PopplerMutex());
    InitPoppler();
    if (pdf.size() < 8) {
        *error = "the file is not a PDF (too short)";
        return false;
    }
    // poppler reads from the buffer for the document's whole life and frees the stream, not the bytes.
    std::vector<char> bytes(pdf.begin(), pdf.end());
    // The stream covers the whole copy from offset 0. bytes is declared before doc, so it is
    // destroyed after doc.
    auto* stream = new MemStream(bytes.data(), 0, Goffset(bytes.size()), Object(objNull));
    std::optional<GooString> password;
    // An empty option means no password; otherwise the same string is tried as both owner and user
    // password.
    if (!options.password.empty()) password = GooString(options.password);
    PDFDoc doc(stream, password, password);
    if (!doc.isOk()) {
        int code = doc.getErrorCode();
        *error = code == errEncrypted
                     ? "the PDF is encrypted and no valid password was given"
                     : "the PDF is damaged or not a PDF (poppler error " + std::to_string(code) + ")";
        return false;
    }
    int pages = doc.getNumPages();
    if (pages < 1) {
        *error = "the PDF has no page";
        return false;
    }
    if (pages > options.maxPages) {
        *error = "the PDF has " + std::to_string(pages) + " pages, more than the limit of " +
                 std::to_string(options.maxPages);
        return false;
    }
    ofdwriter::OfdPackageBuilder builder;
    ofdwriter::OfdWriterDevice writer(builder);
    PdfOutputDevice device(&writer, doc.getXRef());
    for (int i = 1; i <= pages; ++i) {
        if (monitor) {
            if (monitor->IsCancelled()) {
                *error = "the conversion was cancelled";
                return false;
            }
            // Percentage of pages started, with the product taken in 64 bits: page 3 of 4 reports
            // 50.
            monitor->SetPos(int(int64_t(i - 1) * 100 / pages), CCA_String(), 100);
        }
        int before = builder.PageCount();
        // At 72 DPI one device unit is one point. The call uses no extra rotation, the crop box
        // rather than the media box, and no printing mode.
        doc.displayPage(&device, i, 72, 72, 0, false, true, false);
        // An unchanged page count means the device refused the page or poppler drew nothing.
        if (builder.PageCount() == before) {
            // A page poppler could not draw still becomes a page, blank, so that page numbers stay.
            Page* p = doc.getPage(i);
            // Odd quarter-turn rotations swap crop width and height. A page poppler cannot return
            // falls back to 595 × 842 points.
            double w = p ? (p->getRotate() % 180 ? p->getCropHeight() : p->getCropWidth()) : 595;
            double h = p ? (p->getRotate() % 180 ? p->getCropWidth() : p->getCropHeight()) : 842;
            builder.BeginPage(w * kMmPerPoint, h * kMmPerPoint);
        } else {
            // Links are added only for drawn pages, because DefaultCtm is set when the device
            // starts a page.
            AddLinks(doc, i, device.DefaultCtm(), builder);
        }
    }
    if (Outline* outline = doc.getOutline()) builder.SetOutlines(Outlines(doc, outline->getItems(), 0));
    ofdwriter::DocInfo info;
    info.title = TextString(doc.getDocInfoTitle().get());
    info.author = TextString(doc.getDocInfoAuthor().get());
    info.subject = TextString(doc.getDocInfoSubject().get());
    info.keywords = TextString(doc.getDocInfoKeywords().get());
    info.creator = TextString(doc.getDocInfoCreator().get());
    // Dates that are not in PDF date form become empty strings.
    info.creationDate = PdfDate(doc.getDocInfoCreatDate().get());
    info.modDate = PdfDate(doc.getDocInfoModDate().get());
    builder.SetDocInfo(info);
    // The package is assembled in memory and reaches `out` only when complete.
    std::unique_ptr<ICA_StreamWriter> memory(ICA_StreamWriter::CreateMemoryStreamWriter());
    // On failure, builder.Write sets *error and nothing reaches out.
    if (!builder.Write(memory.get(), error)) return false;
    if (!out->WriteBlock(memory->GetBuffer(), size_t(memory->GetLength()))) {
        *error = "cannot write the OFD package";
        return false;
    }
    return true;
}

}  // namespace zod::pdfin
