/*
 * Lays the first pages of several invoice files onto A4 sheets of a new document, one, two or four
 * per sheet. For each source, CollectPage draws the page through PictureCollector to capture
 * images with their bytes. It converts the remaining layer objects from JSON and scales and
 * offsets everything into a cell. A sheet is written when its cells are full, and once more for a
 * partial last sheet. The output is built in a hidden temporary file beside the target and renamed
 * onto it only after a successful save.
 */
#include "merge.h"

#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_device.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>

namespace invoice {
namespace {

// The A4 sheet in millimetres with a uniform margin; all cell geometry derives from these values.
constexpr float kA4Width = 210, kA4Height = 297, kMargin = 5;

struct Cell {
    float x, y, w, h;
};

// Cells of an A4 page: one, two stacked, or a 2x2 grid (the page turned is not needed: invoices are
// landscape, so two of them stack on a portrait sheet).
std::vector<Cell> Cells(int perPage) {
    // Example for two per page: the usable area is 200 by 287, each cell 200 by 143.5, and the
    // second cell starts at y 148.5. Any count other than 1 or 2 yields the 2x2 grid of 100 by
    // 143.5 cells.
    float w = kA4Width - 2 * kMargin, h = kA4Height - 2 * kMargin;
    if (perPage == 1) return {{kMargin, kMargin, w, h}};
    if (perPage == 2) return {{kMargin, kMargin, w, h / 2}, {kMargin, kMargin + h / 2, w, h / 2}};
    return {{kMargin, kMargin, w / 2, h / 2},
            {kMargin + w / 2, kMargin, w / 2, h / 2},
            {kMargin, kMargin + h / 2, w / 2, h / 2},
            {kMargin + w / 2, kMargin + h / 2, w / 2, h / 2}};
}

// Maps one object's JSON into the cell: boundary offset and scaled, matrix scaled.
void PlaceObject(const NQSharedPtr<NQJson>& o, float scale, float dx, float dy) {
    // An object without a readable Boundary keeps it as is, but its CTM is still scaled.
    CCA_GRect r;
    if (NQJsonHelper::ToRectF(o->GetMember("Boundary"), r)) {
        CCA_GRect placed(dx + r.left * scale, dy + r.top * scale, dx + r.right * scale,
                         dy + r.bottom * scale);
        o->SetMember("Boundary", NQJsonHelper::FromRectF(placed));
    }
    // A missing or malformed CTM counts as identity, so every object leaves with a scaled matrix.
    // Its translation is scaled too, since it is relative to the boundary.
    double m[6] = {1, 0, 0, 1, 0, 0};
    NQSharedPtr<NQJson> ctm = o->GetMember("CTM");
    if (ctm && ctm->IsArray() && ctm->Size() == 6)
        for (int i = 0; i < 6; ++i) m[i] = ctm->GetDoubleAt(i, m[i]);
    NQSharedPtr<NQJson> scaled = NQJsonFactory::CreateArray();
    for (double v : m) scaled->AppendDouble(v * scale);
    o->SetMember("CTM", scaled);
    // A font resource ID means nothing in the new document: the font is found again by name.
    if (o->HasMember("FontName")) o->RemoveMember("Font");
    o->RemoveMember("ID");
    o->RemoveMember("Bounds");
}

// Pictures of a page as the page draws them (content, annotations and seal stamps), with the matrix
// that maps each picture's unit square to page space. The document model's JSON form names pictures
// only by resource, which means nothing in another document; drawn, they come with their bytes.
class PictureCollector : public INQContentDevice {
public:
    // `ctm` maps the picture's unit square to source page space, as recorded when it was drawn.
    struct Picture {
        NQImage image;
        NQMatrix ctm;
        bool onTop;  // annotations and seals are drawn over the content
    };
    std::vector<Picture> pictures;

    // Only PNG, JPEG and BMP pictures with non-empty data are kept; other formats and empty images
    // do not reach the merged sheet.
    void DrawImage(const NQImage& image, const NQMatrix& ctm) override {
        if (image.data && !image.data->empty() &&
            (image.format == "PNG" || image.format == "JPEG" || image.format == "BMP"))
            pictures.push_back({image, ctm, depth_ > 0});
    }
    // depth_ counts nested non-content parts, so a picture drawn anywhere inside an annotation or
    // seal part is marked as on top.
    void BeginPart(NQContentPart part, unsigned int) override {
        if (part != NQ_PART_CONTENT) ++depth_;
    }
    void EndPart(NQContentPart part) override {
        // The guard keeps an unmatched EndPart from driving the depth negative.
        if (part != NQ_PART_CONTENT && depth_ > 0) --depth_;
    }

private:
    int depth_ = 0;
};

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a terminating NUL, hence the extra
// byte; resizing to its return value drops the NUL. Example: 5 bytes need 4*((5+2)/3) = 8
// characters in a 9-byte buffer.
std::string Base64(const std::vector<uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

// An image object showing `picture` mapped by `place` (page space of the source to the sheet).
NQSharedPtr<NQJson> PictureObject(const PictureCollector::Picture& picture, const NQMatrix& place) {
    // The unit square's corners (0,0), (1,0), (0,1) and (1,1), mapped through the combined matrix,
    // bound the picture on the sheet; a rotated picture gets the bounding box of its corners.
    NQMatrix m = place.Concat(picture.ctm);
    double xs[4] = {m.e, m.a + m.e, m.c + m.e, m.a + m.c + m.e};
    double ys[4] = {m.f, m.b + m.f, m.d + m.f, m.b + m.d + m.f};
    double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    // A picture thinner than 0.01 in either direction gives null, and the caller skips it.
    if (right - left < 0.01 || bottom - top < 0.01) return nullptr;
    NQSharedPtr<NQJson> o = NQJsonFactory::CreateObject();
    o->SetString("Type", "Image");
    o->SetMember("Boundary",
                 NQJsonHelper::FromRectF(CCA_GRect(static_cast<float>(left), static_cast<float>(top),
                                                   static_cast<float>(right), static_cast<float>(bottom))));
    // The object's matrix is relative to its boundary's corner.
    NQSharedPtr<NQJson> ctm = o->AddArray("CTM");
    // Example: with m.e at 30 and left at 30, the stored translation is 0, placing the picture at
    // its boundary's corner.
    for (double v : {m.a, m.b, m.c, m.d, m.e - left, m.f - top}) ctm->AppendDouble(v);
    o->SetString("Data", Base64(*picture.image.data).c_str());
    o->SetString("Format", picture.image.format.c_str());
    return o;
}

// Appends the objects of the source's first page, placed in `cell`, to `objects`.
bool CollectPage(IG_Document* doc, const Cell& cell, const NQSharedPtr<NQJson>& objects) {
    // Only page 0 of each source is taken.
    IG_Page* page = doc->LoadPage(0);
    if (!page) return false;
    page->ParseContent();
    float pw = page->Width(), ph = page->Height();
    if (pw <= 0 || ph <= 0) {
        doc->ClosePage(0);
        return false;
    }
    // Fits the whole page into the cell, keeping its aspect ratio, and centres it. Example: a 210
    // by 140 page in a 200 by 143.5 cell at (5, 5) gets scale 200/210 ≈ 0.952, dx 5 and dy ≈
    // 10.08.
    float scale = std::min(cell.w / pw, cell.h / ph);
    float dx = cell.x + (cell.w - pw * scale) / 2, dy = cell.y + (cell.h - ph * scale) / 2;
    PictureCollector drawn;
    page->RunContent(&drawn, NQ_RUN_ALL);
    // The same scale-then-offset mapping that PlaceObject applies to boundaries, so pictures and
    // vector objects line up.
    const NQMatrix place = NQMatrix::Translate(dx, dy).Concat(NQMatrix::Scale(scale, scale));
    auto addPictures = [&](bool onTop) {
        for (const PictureCollector::Picture& p : drawn.pictures)
            if (p.onTop == onTop)
                if (NQSharedPtr<NQJson> o = PictureObject(p, place)) objects->AppendValue(o);
    };
    // Content pictures go first, layer objects above them, and on-top pictures last, keeping the
    // page's stacking for seals and annotations.
    addPictures(false);
    for (int l = 0; l < page->LayerCount(); ++l) {
        IG_Layer* layer = page->Layer(l);
        IG_Appearance* appearance = layer ? layer->Appearance() : nullptr;
        NQSharedPtr<NQJson> list = appearance ? appearance->ToJson() : nullptr;
        if (!list || !list->IsArray()) continue;
        for (int i = 0; i < list->Size(); ++i) {
            NQSharedPtr<NQJson> o = list->At(i);
            if (!o || !o->IsObject()) continue;
            // Image and Composite objects are skipped because their pictures were already captured
            // with their bytes by the draw.
            if (o->GetString("Type").str() == "Image" || o->GetString("Type").str() == "Composite") continue;
            PlaceObject(o, scale, dx, dy);
            objects->AppendValue(o);
        }
    }
    addPictures(true);
    doc->ClosePage(0);
    return true;
}

// Closes and destroys a context at scope exit, so every early return releases it; a null context
// is left alone.
struct ContextHolder {
    INQApi* api;
    INQApiContext* ctx;
    ~ContextHolder() {
        if (ctx) {
            ctx->Close();
            api->DestroyContext(ctx);
        }
    }
};

}  // namespace

int MergeInvoiceFiles(INQApiContext* ctx, const std::vector<std::string>& sources, const std::string& output,
                      int perPage, std::string* error, std::vector<std::string>* skipped) {
    // Arguments are validated before any file is created.
    if (perPage != 1 && perPage != 2 && perPage != 4) {
        *error = "PerPage(" + std::to_string(perPage) + ") must be 1, 2 or 4";
        return 0;
    }
    if (sources.empty() || output.empty()) {
        *error = "Nothing to merge: no source files or no output path";
        return 0;
    }
    INQApi* api = ctx->GetApi();
    std::filesystem::path target(output);
    // Example: output "/out/a.ofd" is built as "/out/.a.ofd.part.ofd", so a failed merge leaves no
    // partial file under the target name.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".part.ofd")).string();
    ContextHolder out{api, api->NewContext(0)};
    if (!out.ctx || !out.ctx->CreateDocument(temp.c_str(), nullptr)) {
        *error = std::string("Cannot create ") + output +
                 (out.ctx ? std::string(": ") + out.ctx->GetErrorMessage() : "");
        return 0;
    }
    IG_Document* merged = out.ctx->GetDocument();
    merged->ParseDocument();
    std::vector<Cell> cells = Cells(perPage);
    int placed = 0;
    NQSharedPtr<NQJson> objects;
    // Writes the collected objects as one new A4 sheet and resets `objects`; with nothing
    // collected, it adds no page and succeeds.
    auto flush = [&] {
        if (!objects) return true;
        IG_Page* page = merged->InsertPage(-1, kA4Width, kA4Height);
        if (!page) return false;
        IG_Layer* layer = page->LayerCount() > 0 ? page->Layer(0) : page->InsertLayer(-1);
        if (layer && layer->Appearance()) layer->Appearance()->FromJson(objects);
        merged->ClosePage(page->PageIndex());
        objects = nullptr;
        return true;
    };
    for (const std::string& path : sources) {
        // Each source gets its own context, released at the end of its iteration.
        ContextHolder in{api, api->NewContext(0)};
        IG_Document* doc = in.ctx ? in.ctx->OpenFromFile(path.c_str(), nullptr) : nullptr;
        if (!doc || NQFailed(doc->ParseDocument())) {
            if (skipped)
                skipped->push_back(path + ": " + (in.ctx ? in.ctx->GetErrorMessage() : "no context"));
            continue;
        }
        // The sheet's array is created at the first source of each sheet.
        if (!objects) objects = NQJsonFactory::CreateArray();
        // `placed` counts the sources placed so far, so placed % perPage selects the next free
        // cell; a failed source does not advance it.
        if (!CollectPage(doc, cells[static_cast<size_t>(placed % perPage)], objects)) {
            if (skipped) skipped->push_back(path + ": its first page cannot be read");
            continue;
        }
        ++placed;
        // A full sheet is written as soon as its last cell fills.
        if (placed % perPage == 0 && !flush()) {
            *error = "Cannot add a page to the merged document";
            return 0;
        }
    }
    // Writes a partially filled last sheet.
    if (!flush()) {
        *error = "Cannot add a page to the merged document";
        return 0;
    }
    // When nothing was placed, the temporary file is removed and 0 returned; on success, the
    // return value is the number of sources placed.
    if (placed == 0) {
        *error = "None of the source files could be read";
        std::filesystem::remove(temp);
        return 0;
    }
    if (!out.ctx->Save(nullptr)) {
        *error = std::string("Cannot write ") + output + ": " + out.ctx->GetErrorMessage();
        std::filesystem::remove(temp);
        return 0;
    }
    out.ctx->Close();
    std::error_code ec;
    // The non-throwing overload reports failure through `ec`, which becomes the error message
    // before the temporary file is removed.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        *error = "Cannot write " + output + ": " + ec.message();
        std::filesystem::remove(temp);
        return 0;
    }
    return placed;
}

}  // namespace invoice
