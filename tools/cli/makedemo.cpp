// zodedado-makedemo OUT.ofd: makes a small OFD through the public API, as a host would: one A4 page
// with a line of text, a drawn shape and an image, the page objects described in JSON and inserted
// through IG_Appearance::FromJson.
#include <cstdio>
#include <string>

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include "errors.h"
#include "host.h"
#include "nq_bridge.h"

namespace {

// The page objects of the demo page. Coordinates are millimetres in page space.
const char* kDemoObjects = R"([
  {"Type": "Text", "Boundary": {"Left": 20, "Top": 20, "Right": 190, "Bottom": 32},
   "FontName": "SimSun", "Size": 6, "Text": "Hello from zodedado"},
  {"Type": "Path", "Boundary": {"Left": 20, "Top": 40, "Right": 120, "Bottom": 90},
   "Stroke": true, "Fill": true, "LineWidth": 0.5, "FillColor": [200, 220, 255], "StrokeColor": [0, 0, 128],
   "AbbreviatedData": "M 0 0 L 100 0 L 100 50 L 0 50 C"},
  {"Type": "Image", "Boundary": {"Left": 130, "Top": 40, "Right": 170, "Bottom": 80},
   "Format": "PNG", "Data": "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAGklEQVR42mOQz98CRJ9mywARAwoHQkGEUDgAYUoXWV9SyCwAAAAASUVORK5CYII="}
])";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: zodedado-makedemo OUT.ofd\n");
        return zcli::kExitUsage;
    }
    zcli::GlobalOptions options;
    zcli::Host host(options);
    try {
        host.Start();
        std::filesystem::path out = argv[1];
        zcli::RemoveOnExit temp{zcli::TempSibling(out)};
        zcli::Context ctx(host);
        IG_Document* doc = ctx.Create(temp.path.string());
        IG_Page* page = doc->InsertPage(-1, 210.0f, 297.0f);
        if (!page) ctx.Fail("cannot insert a page");
        IG_Layer* layer = page->LayerCount() > 0 ? page->Layer(0) : page->InsertLayer(-1);
        if (!layer || !layer->Appearance()) ctx.Fail("the page has no layer to draw on");
        layer->Appearance()->FromJson(NQJsonFactory::ParseJsonString(kDemoObjects));
        IG_Appearance* appearance = layer->Appearance();
        int drawn = appearance->PageObjectCount();
        if (drawn != 3) throw zcli::Failure("the page took " + std::to_string(drawn) + " of 3 objects");
        // The image's bytes become a resource only if the document model takes "Data"; say so when not.
        zcli::JsonDoc image = zcli::FromNQJson(appearance->PageObject(2)->ToJson());
        if (image.IsObject() && image.HasMember("ResourceID") && image["ResourceID"].IsUint() &&
            image["ResourceID"].GetUint() == 0)
            host.Warn(
                "the image object was made without its picture (the document model took no image data)");
        doc->ClosePage(page->PageIndex());
        if (!host.Dom()->Save(ctx.Get(), NQSharedPtr<NQJson>())) ctx.Fail("cannot save the document");
        ctx.Close();
        zcli::ReplaceWith(temp.path, out);
        return zcli::kExitOk;
    } catch (const zcli::Failure& f) {
        host.Report(zcli::DescribeFailure(f.what(), f.Code()));
        return zcli::kExitFailed;
    }
}
