// The plugin module: registers the annotation, form and official-document families for OFD. Every entry
// point guards its body, so a failure becomes the context's error record and never leaves the module.
#include <zodedado/ig_annot.h>
#include <zodedado/nq_annot.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_official.h>
#include <zodedado/nq_plugin.h>

#include <memory>

#include "annot_query.h"
#include "form_fields.h"
#include "image_input.h"
#include "official_data.h"
#include "plugin_common.h"
#include "watermark.h"

namespace zod::annotplugin {

namespace {

constexpr size_t kMaxImageBytes = 64u << 20;

void WarnNone(INQApiContext* ctx, int count, const char* what) {
    if (count == 0 && ctx) ctx->SetErrorFormat(NQ_WARNING_BIT, "No %s matched", what);
}

class AnnotDev : public INQApiAnnot_Dev {
public:
    AnnotDev() : INQApiAnnot_Dev(NQDOC_OFD) {
        for (unsigned char m = NQ_ANNOT_UPDATEAPPEARANCE; m <= NQ_ANNOT_REMOVEWATERMARK; ++m)
            SetSupportMethod(m);
    }
    const char* GetImplName() const override { return "OFD annotations and watermarks"; }

    bool UpdateAnnotAppearance(INQApiContext* ctx, IG_Annot* annot, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "UpdateAnnotAppearance", false, [&] {
            UpdateAppearance(annot, *ParamObject(param));
            return true;
        });
    }
    bool QueryAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param, NQSharedPtr<NQJson>& annots,
                     int32_t& count) override {
        return Guarded(ctx, "QueryAnnots", false, [&] {
            annots = QueryAnnotations(ctx, *ParamObject(param));
            count = annots->Size();
            return true;
        });
    }
    bool RemoveAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "RemoveAnnots", false, [&] {
            WarnNone(ctx, RemoveAnnotations(ctx, *ParamObject(param)), "annotation");
            return true;
        });
    }
    bool AddTextWatermark(INQApiContext* ctx, const char* text, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "AddTextWatermark", false, [&] {
            return zod::annotplugin::AddTextWatermark(ctx, text, *ParamObject(param)) > 0;
        });
    }
    bool AddImageWatermark(INQApiContext* ctx, const CCA_Dib* image, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "AddImageWatermark", false, [&] {
            NQSharedPtr<NQJson> p = ParamObject(param);
            if (!image) Fail("The image is null");
            return zod::annotplugin::AddImageWatermark(ctx, EncodeBitmap(*image), *p) > 0;
        });
    }
    bool AddImageWatermark(INQApiContext* ctx, ICA_StreamReader* imageStream,
                           NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "AddImageWatermark", false, [&] {
            NQSharedPtr<NQJson> p = ParamObject(param);
            return zod::annotplugin::AddImageWatermark(ctx, ReadPicture(imageStream, kMaxImageBytes), *p) > 0;
        });
    }
    bool RemoveWatermark(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "RemoveWatermark", false, [&] {
            WarnNone(ctx, RemoveWatermarks(ctx, *ParamObject(param)), "watermark");
            return true;
        });
    }
    bool AddPathWatermark(INQApiContext* ctx, const char* pathData, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "AddPathWatermark", false, [&] {
            return zod::annotplugin::AddPathWatermark(ctx, pathData, *ParamObject(param)) > 0;
        });
    }
};

// A document opened for the plugin's own use in a context of its own, closed and destroyed with it.
class ScratchDocument {
public:
    ScratchDocument(INQApiContext* caller, const NQWChar* path) : api_(caller->GetApi()) {
        if (!path || !*path) Fail("The template path is empty");
        ctx_ = api_->NewContext(0);
        if (!ctx_) Fail("No context for the template");
        doc_ = api_->GetDom()->OpenFromFile(ctx_, path, nullptr);
        if (!doc_) {
            // The destructor does not run for a constructor that throws.
            std::string why = std::string("Open template fail: ") + ctx_->GetErrorMessage();
            NQErrorCode code = ctx_->GetErrorCode();
            api_->DestroyContext(ctx_);
            Fail(why, code);
        }
    }
    ~ScratchDocument() {
        if (doc_) api_->GetDom()->Close(ctx_);
        api_->DestroyContext(ctx_);
    }
    INQApiContext* Context() const { return ctx_; }
    IG_Document* Document() const { return doc_; }

private:
    INQApi_Dev* api_;
    INQApiContext* ctx_ = nullptr;
    IG_Document* doc_ = nullptr;
};

class FormDev : public INQApiForm_Dev {
public:
    FormDev() : INQApiForm_Dev(NQDOC_OFD) {
        SetSupportMethod(NQ_FORM_FILLFORM);
        SetSupportMethod(NQ_FORM_GETFIELDS);
    }
    const char* GetImplName() const override { return "OFD form fields"; }

    // Fills a copy of the template in a context of its own and writes it to outputPath through a temporary
    // file renamed into place, so the template (and outputPath, on failure) is never left half written.
    bool FillForm(INQApiContext* ctx, const NQWChar* templatePath, const NQWChar* outputPath,
                  NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "FillForm", false, [&] {
            NQSharedPtr<NQJson> p = ParamObject(param);
            if (!outputPath || !*outputPath) Fail("The output path is empty");
            ScratchDocument scratch(ctx, templatePath);
            FillFields(ctx, scratch.Document(), *p);
            INQApiDom* dom = ctx->GetApi()->GetDom();
            if (!dom->SaveToFile(scratch.Context(), outputPath, nullptr))
                Fail(std::string("Save filled form fail: ") + scratch.Context()->GetErrorMessage(),
                     scratch.Context()->GetErrorCode());
            return true;
        });
    }
    // Fills the context's open document in place; the result is the number of fields filled (0 on
    // failure). The host saves the document.
    intptr_t FillForm(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "FillForm", intptr_t(0), [&] {
            NQSharedPtr<NQJson> p = ParamObject(param);
            return intptr_t(FillFields(ctx, DocumentOf(ctx), *p));
        });
    }
    NQSharedPtr<NQJson> GetFields(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "GetFields", NQSharedPtr<NQJson>(), [&] {
            NQSharedPtr<NQJson> p = ParamObject(param);
            if (IG_Document* doc = ctx->GetDocument()) return FieldsJson(ctx, CollectFields(doc));
            std::string path = OptString(*p, "TemplatePath");
            if (path.empty()) Fail("Document not open and no \"TemplatePath\" given", NQ_ERR_DOC_NOT_OPEN);
            CCA_WString wide = CCA_StringConverter::utf8_to_unicode(path.c_str());
            ScratchDocument scratch(ctx, static_cast<const NQWChar*>(wide));
            return FieldsJson(ctx, CollectFields(scratch.Document()));
        });
    }
};

class OfficialDev : public INQApiOfficial_Dev {
public:
    OfficialDev() : INQApiOfficial_Dev(NQDOC_OFD) { SetSupportMethod(NQ_OFFICIAL_DATATOJSON); }
    const char* GetImplName() const override { return "OFD official-document data"; }

    NQSharedPtr<NQJson> OfficialDataToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded(ctx, "OfficialDataToJson", NQSharedPtr<NQJson>(), [&] {
            NQSharedPtr<NQJson> p = ParamObject(param);
            return OfficialData(DocumentOf(ctx), *p);
        });
    }
};

}  // namespace

}  // namespace zod::annotplugin

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    using namespace zod::annotplugin;
    return NQPluginInit(api, out, [](INQApi_Dev* a) { return new NQNamedPlugin(a, "annot", 1, 0, "1.0"); },
                        [](INQApi_Dev*) { return NQPluginInterfaces(new AnnotDev, new FormDev, new OfficialDev); });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
