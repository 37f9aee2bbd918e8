// watermark FILE (--text T | --image IMG | --remove) ... -o OUT: add or remove watermarks;
// annots FILE: list the annotations with page, type, boundary and text.
#include <zodedado/nq_annot.h>

#include "commands.h"
#include "host.h"
#include "nq_bridge.h"
#include "safe_name.h"

namespace zcli {
namespace {

struct WatermarkOptions {
    std::string file, output, text, image, pages, font, color, position;
    SignatureFlags signatures;
    double opacity = -1, angle = 0, size = 0;
    bool tile = false, remove = false, all = false;
};

JsonDoc WatermarkParam(const WatermarkOptions& opt) {
    JsonDoc p(rapidjson::kObjectType);
    JsonAlloc& a = p.GetAllocator();
    if (!opt.pages.empty()) p.AddMember("Pages", JsonString(opt.pages, a), a);
    if (opt.opacity >= 0) p.AddMember("Opacity", opt.opacity, a);
    if (opt.angle != 0) p.AddMember("Angle", opt.angle, a);
    if (opt.tile) p.AddMember("Tile", true, a);
    if (opt.size > 0) p.AddMember("FontSize", opt.size, a);
    if (!opt.font.empty()) p.AddMember("FontName", JsonString(opt.font, a), a);
    if (!opt.color.empty()) p.AddMember("Color", JsonString(opt.color, a), a);
    if (!opt.position.empty()) p.AddMember("Position", JsonString(opt.position, a), a);
    if (opt.all) p.AddMember("All", true, a);
    return p;
}

int RunWatermark(Host& host, const WatermarkOptions& opt) {
    int modes = !opt.text.empty() + !opt.image.empty() + opt.remove;
    if (modes != 1) throw UsageError("give exactly one of --text, --image and --remove");
    if (opt.all && !opt.remove) throw UsageError("--all goes with --remove");
    Context ctx(host);
    ctx.Open(opt.file);
    INQApiAnnot* annot = host.Api()->GetAnnot();
    NQSharedPtr<NQJson> param = ToNQJson(WatermarkParam(opt));
    bool ok = opt.remove          ? annot->RemoveWatermark(ctx.Get(), param)
              : !opt.text.empty() ? annot->AddTextWatermark(ctx.Get(), opt.text.c_str(), param)
                                  : annot->AddImageWatermark(ctx.Get(), opt.image.c_str(), param);
    if (!ok) ctx.Fail(opt.remove ? "cannot remove the watermarks" : "cannot add the watermark");
    ctx.FlushWarnings();
    opt.signatures.Apply(ctx);
    ctx.Save(opt.output);
    ctx.Close();
    if (host.Options().json) {
        JsonDoc out(rapidjson::kObjectType);
        out.AddMember("Output", JsonString(opt.output, out.GetAllocator()), out.GetAllocator());
        host.Out().Out(PrettyJson(out) + "\n");
    } else {
        host.Out().Out(Printable(opt.output) + "\n");
    }
    return kExitOk;
}

struct AnnotsOptions {
    std::string file, type, pages;
};

int RunAnnots(Host& host, const AnnotsOptions& opt) {
    Context ctx(host);
    ctx.Open(opt.file);
    JsonDoc param(rapidjson::kObjectType);
    JsonAlloc& pa = param.GetAllocator();
    if (!opt.type.empty()) param.AddMember("Type", JsonString(opt.type, pa), pa);
    if (!opt.pages.empty()) param.AddMember("Pages", JsonString(opt.pages, pa), pa);
    NQSharedPtr<NQJson> found;
    int32_t count = 0;
    if (!host.Api()->GetAnnot()->QueryAnnots(ctx.Get(), ToNQJson(param), found, count))
        ctx.Fail("cannot list the annotations");
    JsonDoc list = FromNQJson(found);
    JsonDoc out(rapidjson::kArrayType);
    JsonAlloc& a = out.GetAllocator();
    std::string text;
    for (const JsonValue& e : list.IsArray() ? list.GetArray() : JsonDoc(rapidjson::kArrayType).GetArray()) {
        JsonValue item(rapidjson::kObjectType);
        int page = e.HasMember("PageIndex") && e["PageIndex"].IsInt() ? e["PageIndex"].GetInt() + 1 : 0;
        item.AddMember("Page", page, a);
        item.AddMember("ID", e.HasMember("ID") ? JsonValue(e["ID"], a) : JsonValue(), a);
        for (const char* key : {"Type", "SubType", "Creator"})
            item.AddMember(JsonValue(key, a), JsonString(MemberText(e, key), a), a);
        JsonValue box(rapidjson::kArrayType);
        std::string boxText;
        if (e.HasMember("Rect") && e["Rect"].IsArray())
            for (const JsonValue& v : e["Rect"].GetArray()) {
                box.PushBack(JsonValue(v, a), a);
                boxText += (boxText.empty() ? "" : " ") + FormatNumber(v.IsNumber() ? v.GetDouble() : 0);
            }
        item.AddMember("Boundary", box, a);
        item.AddMember("Text", JsonString(MemberText(e, "Text"), a), a);
        text += std::to_string(page) + "\t" + MemberText(e, "ID") + "\t" + Printable(MemberText(e, "Type")) +
                "\t" + boxText + "\t" + Printable(MemberText(e, "Text")) + "\n";
        out.PushBack(item, a);
    }
    host.Out().Out(host.Options().json ? PrettyJson(out) + "\n" : text);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

}  // namespace

void AddWatermarkCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<WatermarkOptions>();
    CLI::App* cmd = app.add_subcommand("watermark", "Add a text or image watermark, or remove watermarks");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->add_option("--text", opt->text, "Watermark text");
    cmd->add_option("--image", opt->image, "Watermark picture (PNG or JPEG)");
    cmd->add_flag("--remove", opt->remove, "Remove the watermarks zodedado added");
    cmd->add_flag("--all", opt->all, "With --remove: remove every watermark annotation");
    cmd->add_option("--opacity", opt->opacity, "Opacity, 0 to 1 (default 0.3)")->check(CLI::Range(0.0, 1.0));
    cmd->add_option("--angle", opt->angle, "Rotation in degrees, counter-clockwise");
    cmd->add_flag("--tile", opt->tile, "Repeat the watermark over the page");
    cmd->add_option("--pages", opt->pages, "Pages: all, odd, even or a list such as 1,3-5 (default all)");
    cmd->add_option("--font", opt->font, "Font name of a text watermark");
    cmd->add_option("--size", opt->size, "Font size of a text watermark in mm");
    cmd->add_option("--color", opt->color, "Colour of a text watermark, #RRGGBB");
    cmd->add_option("--position", opt->position,
                    "Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft or BottomRight");
    cmd->add_option("-o,--output", opt->output, "Where to write the result")->required();
    opt->signatures.Add(cmd);
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunWatermark(host, *opt); }; });
}

void AddAnnotsCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<AnnotsOptions>();
    CLI::App* cmd = app.add_subcommand("annots", "List the annotations: page, ID, type, boundary (mm), text");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->add_option("--type", opt->type, "Only annotations of this type (e.g. Watermark)");
    cmd->add_option("--pages", opt->pages, "Pages: all, odd, even or a list such as 1,3-5");
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunAnnots(host, *opt); }; });
}

}  // namespace zcli
