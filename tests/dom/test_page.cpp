// IG_Page: one-time parse and annotation loading, layers and single annotations with their index
// rules, the annotation and page-object filters, text-page parameters and the kept text page;
// IG_Appearance with its JSON array form; IG_TextPage's text and JSON.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "dom/fake_dom.h"

using namespace fake;

namespace {
// Parses JSON text into the const shared form that the page methods take as options.
NQSharedPtr<const NQJson> Json(const char* text) { return NQJsonFactory::ParseJsonString(text); }
}  // namespace

// ---- one-time results ----

TEST(Page, ParseContentRunsOnce) {
    // For success and failure alike the first result is kept: IsParsed turns true, and the second
    // call repeats the code without a second plugin parse.
    for (bool ok : {true, false}) {
        Fixture f({1});
        FakePage* page = f.Load(0);
        page->parseOk = ok;
        EXPECT_FALSE(page->IsParsed());
        NQErrorCode expected = ok ? 0 : 0x200000c;
        EXPECT_EQ(page->ParseContent(), expected);
        EXPECT_TRUE(page->IsParsed());
        EXPECT_EQ(page->ParseContent(), expected);
        EXPECT_EQ(f.doc->calls.parseContent, 1);
    }
}

TEST(Page, LoadAnnotRunsOnce) {
    // Annotation loading follows the same rule: AnnotIsLoaded turns true even when loading failed.
    for (bool ok : {true, false}) {
        Fixture f({1});
        FakePage* page = f.Load(0);
        page->annotOk = ok;
        EXPECT_FALSE(page->AnnotIsLoaded());
        NQErrorCode expected = ok ? 0 : 0x200000d;
        EXPECT_EQ(page->LoadAnnot(), expected);
        EXPECT_TRUE(page->AnnotIsLoaded());
        EXPECT_EQ(page->LoadAnnot(), expected);
        EXPECT_EQ(f.doc->calls.loadAnnot, 1);
    }
}

TEST(Page, PropertiesAndDefaults) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    EXPECT_EQ(page->Document(), f.doc);
    EXPECT_EQ(static_cast<const IG_Page*>(page)->Document(), f.doc);
    EXPECT_EQ(page->ParsedObjCount(), 1);
    // Template pages, actions, text-object selection and custom-tag lookup keep the library's
    // defaults, all empty or false.
    EXPECT_EQ(page->TemplatePageCount(), 0);
    EXPECT_EQ(page->TemplatePageID(0), 0u);
    EXPECT_EQ(page->Actions().GetSize(), 0);
    CCA_ArrayTemplate<unsigned int> ids;
    page->SelectTextObjectIDs(CCA_GRect(0, 0, 1, 1), ids);
    EXPECT_EQ(ids.GetSize(), 0);
    G_TreeNode* tag = nullptr;
    G_PageObjInfo* info = nullptr;
    EXPECT_FALSE(page->CustomTagByPoint(1, 1, tag, info));
}

// ---- layers ----

TEST(Page, LayerIndexRules) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    page->AddLayer();
    page->AddLayer();
    EXPECT_EQ(page->LayerCount(), 2);
    // Out-of-range layer indexes -1 and 2 give null without calling the plugin.
    EXPECT_EQ(page->Layer(-1), nullptr);
    EXPECT_EQ(page->Layer(2), nullptr);
    EXPECT_EQ(page->layerCalls, 0);
    EXPECT_EQ(page->Layer(1), page->layers[1]);

    struct Case {
        int index;
        int passed;
    };
    // Insert indexes are normalised before the plugin sees them. A valid index is passed as is;
    // any negative index, or one at or past the count, becomes -1. With 6 layers, index 6 equals
    // the count and is already past the end.
    for (Case c :
         {Case{-7, -1}, Case{-1, -1}, Case{0, 0}, Case{1, 1}, Case{6, -1} /* == count */, Case{99, -1}}) {
        int count = page->LayerCount();
        ASSERT_NE(page->InsertLayer(c.index), nullptr);
        EXPECT_EQ(page->lastInsertIndex, c.passed) << c.index;
        EXPECT_EQ(page->LayerCount(), count + 1);
    }
    int count = page->LayerCount();
    // RemoveLayer refuses -1 and an index equal to the count.
    EXPECT_FALSE(page->RemoveLayer(-1));
    EXPECT_FALSE(page->RemoveLayer(count));
    EXPECT_TRUE(page->RemoveLayer(0));
    EXPECT_EQ(page->LayerCount(), count - 1);
    // The layer's forwarders reach its appearance.
    FakeLayer* layer = page->layers[0];
    EXPECT_EQ(layer->Page(), page);
    EXPECT_EQ(static_cast<const IG_Layer*>(layer)->Page(), page);
    // A layer forwards object calls to its appearance, both by index and by ID.
    IG_PageObject* object = layer->InsertPageObject(G_PageObjText, -1, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(layer->PageObjectCount(), 1);
    EXPECT_EQ(layer->PageObject(0), object);
    EXPECT_EQ(layer->PageObject(object->ID()), object);
    EXPECT_TRUE(layer->RemovePageObject(object->ID()));
    EXPECT_FALSE(layer->RemovePageObject(0));
}

TEST(Page, LayerWithoutAppearance) {
    // A layer built without an appearance gives empty results from every forwarder instead of
    // failing.
    struct Bare : IG_Layer{Bare() : IG_Layer(nullptr){} IG_LAYER_RESERVED_OVERRIDES} layer;
    EXPECT_EQ(layer.Page(), nullptr);
    EXPECT_EQ(layer.PageObjectCount(), 0);
    EXPECT_EQ(layer.PageObject(0), nullptr);
    EXPECT_EQ(layer.InsertPageObject(G_PageObjText, 0, false), nullptr);
    EXPECT_FALSE(layer.RemovePageObject(0));
}

// ---- single annotations ----

TEST(Page, AnnotIndexRules) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* a = page->AddAnnot(G_AnnotLink, CCA_GRect(0, 0, 10, 10));
    FakeAnnot* b = page->AddAnnot(G_AnnotPath, CCA_GRect(0, 0, 10, 10));
    EXPECT_EQ(page->AnnotCount(), 2);
    // With two annotations, indexes -1 and 2 give null before the plugin is asked; an unsigned
    // argument selects by ID.
    EXPECT_EQ(page->Annot(-1), nullptr);
    EXPECT_EQ(page->Annot(2), nullptr);
    EXPECT_EQ(page->annotCalls, 0);
    EXPECT_EQ(page->Annot(1), b);
    EXPECT_EQ(page->Annot(a->ID()), a);
    EXPECT_EQ(page->Annot(99u), nullptr);
    EXPECT_EQ(a->AnnotIndex(), 0);
    EXPECT_EQ(b->AnnotIndex(), 1);

    auto* extra = new FakeAnnot(page, 50, G_AnnotStamp);
    // An insert index past the count reaches the plugin as -1 and the annotation goes to the back;
    // index 0 passes through and puts it in front.
    EXPECT_EQ(page->InsertAnnot(extra, 99), extra);
    EXPECT_EQ(page->lastInsertIndex, -1);
    EXPECT_EQ(page->annots.back(), extra);
    auto* front = new FakeAnnot(page, 51, G_AnnotStamp);
    page->InsertAnnot(front, 0);
    EXPECT_EQ(page->lastInsertIndex, 0);
    EXPECT_EQ(front->AnnotIndex(), 0);

    // After the two inserts there are four annotations, so index 4 is out of range. The removal
    // flag reaches the plugin unchanged, whether removing by index or by ID.
    EXPECT_EQ(page->RemoveAnnot(-1, true), nullptr);
    EXPECT_EQ(page->RemoveAnnot(4, true), nullptr);
    EXPECT_EQ(page->RemoveAnnot(0, true), front);
    EXPECT_TRUE(page->lastRemoveFlag);
    EXPECT_EQ(page->RemoveAnnot(b->ID(), false), b);
    EXPECT_FALSE(page->lastRemoveFlag);
    EXPECT_EQ(page->RemoveAnnot(777u, false), nullptr);
    EXPECT_EQ(page->AnnotCount(), 2);
    // An annotation no longer on its page has no index.
    EXPECT_EQ(b->AnnotIndex(), -1);
}

TEST(Page, InsertAnnotWithOptions) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    // With null options the annotation keeps the fake's initial values, so visible stays true.
    IG_Annot* plain = page->InsertAnnot(G_AnnotPath, CCA_String("Pencil"), -1, false, nullptr);
    ASSERT_NE(plain, nullptr);
    auto* a = static_cast<FakeAnnot*>(plain);
    EXPECT_EQ(a->subType, CCA_String("Pencil"));
    EXPECT_TRUE(a->visible);  // untouched without options

    // Index 0 with the flag true puts the new annotation first. Each option member is copied onto
    // it: creator, date, the five flags, the remark, and each parameter as a key and value.
    IG_Annot* made = page->InsertAnnot(
        G_AnnotStamp, CCA_String("Tablet"), 0, true,
        Json(R"({"Creator":"me","ModDate":"2026-12-13","Visible":false,"Print":true,"NoZoom":true,)"
             R"("NoRotate":true,"ReadOnly":true,"Remark":"note","Parameters":{"k":"v","n":5}})"));
    ASSERT_NE(made, nullptr);
    auto* b = static_cast<FakeAnnot*>(made);
    EXPECT_EQ(page->annots.front(), b);
    EXPECT_EQ(b->creator, CCA_String("me"));
    EXPECT_EQ(b->modDate, CCA_String("2026-12-13"));
    EXPECT_FALSE(b->visible);
    EXPECT_FALSE(b->setVisibleFlag);
    EXPECT_TRUE(b->print);
    EXPECT_TRUE(b->noZoom);
    EXPECT_TRUE(b->noRotate);
    EXPECT_TRUE(b->readOnly);
    EXPECT_EQ(b->remark, CCA_String("note"));
    CCA_String value;
    EXPECT_TRUE(b->parameters.Lookup("k", value));
    EXPECT_EQ(value, CCA_String("v"));
    EXPECT_TRUE(b->parameters.Lookup("n", value));  // not a string: set as ""
    EXPECT_TRUE(value.IsEmpty());

    // Only the members present are set; Creator and ModDate always are.
    IG_Annot* partial = page->InsertAnnot(G_AnnotLink, CCA_String(), -1, false, Json(R"({"Print":"yes"})"));
    auto* c = static_cast<FakeAnnot*>(partial);
    EXPECT_FALSE(c->print);  // wrong type reads as false
    EXPECT_TRUE(c->visible);
    EXPECT_TRUE(c->creator.IsEmpty());

    // Options that are not an object are ignored.
    IG_Annot* odd = page->InsertAnnot(G_AnnotLink, CCA_String(), -1, false, Json("[1,2]"));
    // The annotation itself is still created.
    EXPECT_NE(odd, nullptr);
}

// ---- annotation filters ----

namespace {
// Builds one page with seven annotations of known kinds and boxes, plus two document-level
// signature annotations. One is tied to this page's ID and one to 12345, which this page does not
// have. Both are made with new, and the destructor deletes them.
struct AnnotPage {
    Fixture f{{1}};
    FakePage* page;
    FakeAnnot *link, *path, *pencil, *sealSig, *hidden, *printHidden, *stamp;
    FakeAnnot* docSig;
    AnnotPage() {
        page = f.Load(0);
        link = page->AddAnnot(G_AnnotLink, CCA_GRect(0, 0, 10, 10));
        path = page->AddAnnot(G_AnnotPath, CCA_GRect(5, 5, 20, 20));
        pencil = page->AddAnnot(G_AnnotPath, CCA_GRect(0, 0, 30, 30), "Pencil");
        sealSig = page->AddAnnot(G_AnnotStamp, CCA_GRect(0, 0, 10, 10));
        sealSig->isSignature = true;
        hidden = page->AddAnnot(G_AnnotLink, CCA_GRect(0, 0, 10, 10));
        hidden->visible = false;
        printHidden = page->AddAnnot(G_AnnotLink, CCA_GRect(0, 0, 10, 10));
        // printHidden is hidden only for print, yet the filters leave it out just as they leave
        // out hidden.
        printHidden->visibleForPrint = false;
        stamp = page->AddAnnot(G_AnnotStamp, CCA_GRect(50, 50, 60, 60));
        docSig = new FakeAnnot(page, 900, G_AnnotSeal);
        docSig->boundary = CCA_GRect(0, 0, 8, 8);
        f.doc->signatureAnnots.push_back({page->PageID(), docSig});
        auto* otherPageSig = new FakeAnnot(page, 901, G_AnnotSeal);
        otherPageSig->boundary = CCA_GRect(0, 0, 8, 8);
        f.doc->signatureAnnots.push_back({12345, otherPageSig});
    }
    ~AnnotPage() {
        for (auto& s : f.doc->signatureAnnots) delete s.second;
    }
};
}  // namespace

TEST(AnnotFilters, ByPoint) {
    AnnotPage p;
    struct Case {
        float x, y;
        int mask;
        const char* subType;
        std::vector<IG_Annot*> expected;
    };
    // At (7,7), mask 1 finds only link because hidden and printHidden are excluded. Mask 2 gives
    // both paths in page order, and the subtype must match exactly, case included. (25,25) lies
    // only inside pencil's 0..30 box.
    const std::vector<Case> cases = {
        {7, 7, 1, "", {p.link}},
        {7, 7, 2, "", {p.path, p.pencil}},
        {7, 7, 2, "Pencil", {p.pencil}},
        {7, 7, 2, "pencil", {}},
        {25, 25, 3, "", {p.pencil}},
        {7, 7, 0x7f & ~0x40, "", {p.link, p.path, p.pencil, p.sealSig}},
        // Signatures: the page's (by kind or by IsSignature), then the document's for this page.
        {7, 7, 0x40, "", {p.sealSig, p.docSig}},
        {9, 9, 0x40, "", {p.sealSig}},
        {55, 55, 0x7f, "", {p.stamp}},
        {100, 100, 0x7f, "", {}},
        {7, 7, 0, "", {}},
    };
    // Without bit 0x40, sealSig is still found through its stamp kind. At (9,9), docSig's 0..8 box
    // no longer holds the point, and an empty mask finds nothing.
    for (const Case& c : cases) {
        CCA_ArrayTemplate<IG_Annot*> result;
        p.page->AnnotsByPoint(result, CCA_GPoint(c.x, c.y), static_cast<G_AnnotType>(c.mask),
                              CCA_String(c.subType), nullptr);
        std::vector<IG_Annot*> got(result.begin(), result.end());
        EXPECT_EQ(got, c.expected) << c.x << "," << c.y << " mask " << c.mask << " " << c.subType;
    }
}

TEST(AnnotFilters, ByPointAppendsToWhatTheResultHolds) {
    AnnotPage p;
    CCA_ArrayTemplate<IG_Annot*> result;
    // The result array is not cleared: the stamp added first stays at the front, and each call
    // appends link again.
    result.Add(p.stamp);
    p.page->AnnotsByPoint(result, CCA_GPoint(7, 7), G_AnnotLink, CCA_String(), nullptr);
    p.page->AnnotsByPoint(result, CCA_GPoint(7, 7), G_AnnotLink, CCA_String(), nullptr);
    ASSERT_EQ(result.GetSize(), 3);
    EXPECT_EQ(result[0], p.stamp);
    EXPECT_EQ(result[1], p.link);
    EXPECT_EQ(result[2], p.link);
}

TEST(AnnotFilters, ByRect) {
    AnnotPage p;
    struct Case {
        CCA_GRect rect;
        int mask;
        const char* subType;
        std::vector<IG_Annot*> expected;
    };
    // An annotation must lie wholly inside the rectangle: (0,0,25,25) holds path's 5..20 box but
    // not pencil's 0..30, and (0,0,9,9) holds docSig's 0..8 but not sealSig's 0..10. Mask 8
    // selects both stamps, including sealSig, but not docSig, whose kind is seal.
    const std::vector<Case> cases = {
        {CCA_GRect(0, 0, 10, 10), 1, "", {p.link}},
        {CCA_GRect(0, 0, 25, 25), 2, "", {p.path}},
        {CCA_GRect(-1, -1, 31, 31), 2, "", {p.path, p.pencil}},
        {CCA_GRect(-1, -1, 31, 31), 2, "Pencil", {p.pencil}},
        {CCA_GRect(0, 0, 10, 10), 0x40, "", {p.sealSig, p.docSig}},
        {CCA_GRect(0, 0, 9, 9), 0x40, "", {p.docSig}},
        {CCA_GRect(0, 0, 100, 100), 8, "", {p.sealSig, p.stamp}},
        {CCA_GRect(1, 1, 2, 2), 0x7f, "", {}},
    };
    for (const Case& c : cases) {
        CCA_ArrayTemplate<IG_Annot*> result;
        p.page->AnnotsByRect(result, c.rect, static_cast<G_AnnotType>(c.mask), CCA_String(c.subType),
                             nullptr);
        std::vector<IG_Annot*> got(result.begin(), result.end());
        EXPECT_EQ(got, c.expected) << c.rect.right << " mask " << c.mask << " " << c.subType;
    }
}

TEST(AnnotFilters, InvisibleAnnotationsAreNeverReturned) {
    AnnotPage p;
    // With the rest hidden for print too, nothing on the page is visible. Mask 0x3f lacks the
    // signature bit, so docSig is not added either.
    for (FakeAnnot* a : {p.link, p.path, p.pencil, p.sealSig, p.stamp}) a->visibleForPrint = false;
    CCA_ArrayTemplate<IG_Annot*> result;
    p.page->AnnotsByPoint(result, CCA_GPoint(7, 7), static_cast<G_AnnotType>(0x3f), CCA_String(), nullptr);
    p.page->AnnotsByRect(result, CCA_GRect(-100, -100, 100, 100), static_cast<G_AnnotType>(0x3f),
                         CCA_String(), nullptr);
    EXPECT_EQ(result.GetSize(), 0);
}

// ---- page-object filters ----

TEST(PageObjectFilters, ByPointAndByRect) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    page->AddLayer();
    page->AddLayer();
    // Two layers: text and image on layer 0, path on layer 1.
    FakeObject* text = page->LayerAppearance(0)->Add(G_PageObjText, CCA_GRect(0, 0, 10, 10));
    FakeObject* image = page->LayerAppearance(0)->Add(G_PageObjImage, CCA_GRect(5, 5, 15, 15));
    page->LayerAppearance(1)->nextId = 200;  // identifiers unique across the page
    FakeObject* path = page->LayerAppearance(1)->Add(G_PageObjPath, CCA_GRect(0, 0, 50, 50));

    auto byPoint = [&](float x, float y, int mask, NQSharedPtr<const NQJson> options = nullptr) {
        CCA_ArrayTemplate<IG_PageObject*> result;
        page->PageObjectsByPoint(result, CCA_GPoint(x, y), static_cast<G_PageObjType>(mask), options);
        return std::vector<IG_PageObject*>(result.begin(), result.end());
    };
    auto byRect = [&](CCA_GRect rect, int mask) {
        CCA_ArrayTemplate<IG_PageObject*> result;
        page->PageObjectsByRect(result, rect, static_cast<G_PageObjType>(mask), nullptr);
        return std::vector<IG_PageObject*>(result.begin(), result.end());
    };
    // Hits come in layer order and, within a layer, in object order; the mask is a bit set of
    // object kinds.
    EXPECT_EQ(byPoint(7, 7, 0x3f), (std::vector<IG_PageObject*>{text, image, path}));
    EXPECT_EQ(byPoint(7, 7, G_PageObjImage | G_PageObjPath), (std::vector<IG_PageObject*>{image, path}));
    EXPECT_EQ(byPoint(30, 30, 0x3f), (std::vector<IG_PageObject*>{path}));
    EXPECT_EQ(byPoint(7, 7, 0), (std::vector<IG_PageObject*>{}));
    NQSharedPtr<const NQJson> options = Json(R"({"Tolerance":2})");
    byPoint(7, 7, G_PageObjText, options);
    EXPECT_EQ(text->lastOptions, options);  // handed to the hit test
    // By rectangle an object must lie wholly inside: (0,0,20,20) holds text and image but not
    // path's 0..50 box.
    EXPECT_EQ(byRect(CCA_GRect(0, 0, 20, 20), 0x3f), (std::vector<IG_PageObject*>{text, image}));
    EXPECT_EQ(byRect(CCA_GRect(0, 0, 20, 20), G_PageObjImage), (std::vector<IG_PageObject*>{image}));
    EXPECT_EQ(byRect(CCA_GRect(-1, -1, 60, 60), G_PageObjPath), (std::vector<IG_PageObject*>{path}));

    // PageObjectByID searches every layer.
    EXPECT_EQ(page->PageObjectByID(path->ID()), path);
    EXPECT_EQ(page->PageObjectByID(text->ID()), text);
    EXPECT_EQ(page->PageObjectByID(4242), nullptr);
    // PageObjectIndex is the position within the object's own layer, so removing text moves image
    // from 1 to 0.
    EXPECT_EQ(image->PageObjectIndex(), 1u);
    EXPECT_FALSE(page->RemovePageObject(nullptr));
    EXPECT_TRUE(page->RemovePageObject(text));
    EXPECT_EQ(page->LayerAppearance(0)->objects.size(), 1u);
    EXPECT_EQ(image->PageObjectIndex(), 0u);
}

// ---- appearance ----

TEST(Appearance, IndexRulesAndJsonForm) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAppearance appearance(page);
    // On an empty appearance, index lookups are refused without the plugin, and removal by index 0
    // or by ID 5 finds nothing.
    EXPECT_EQ(appearance.PageObject(-1), nullptr);
    EXPECT_EQ(appearance.PageObject(0), nullptr);
    EXPECT_EQ(appearance.pageObjectCalls, 0);
    EXPECT_FALSE(appearance.RemovePageObject(0));
    EXPECT_FALSE(appearance.RemovePageObject(5u));
    IG_PageObject* a = appearance.InsertPageObject(G_PageObjText, 7, false);  // out of range: append
    // Index -3 also appends, giving a then b. Index 0 then puts c first, so the order is c, a, b
    // and b's index is 2.
    IG_PageObject* b = appearance.InsertPageObject(G_PageObjImage, -3, true);
    IG_PageObject* c = appearance.InsertPageObject(G_PageObjPath, 0, false);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(appearance.PageObjectCount(), 3);
    EXPECT_EQ(appearance.PageObject(0), c);
    EXPECT_EQ(appearance.PageObject(b->ID()), b);
    EXPECT_EQ(appearance.PageObject(12345u), nullptr);
    EXPECT_EQ(b->PageObjectIndex(), 2u);

    // The JSON array follows object order; the true flag given when b was inserted shows as
    // RunTime.
    NQSharedPtr<NQJson> json = appearance.ToJson();
    ASSERT_TRUE(json->IsArray());
    ASSERT_EQ(json->Size(), 3);
    EXPECT_EQ(json->At(0)->GetString("Type"), CCA_String("Path"));
    EXPECT_EQ(json->At(1)->GetString("Type"), CCA_String("Text"));
    EXPECT_EQ(json->At(2)->GetString("Type"), CCA_String("Image"));
    EXPECT_TRUE(json->At(2)->GetBool("RunTime"));

    // Not an array: nothing changes.
    appearance.FromJson(Json(R"({"Type":"Text"})"));
    appearance.FromJson(nullptr);
    EXPECT_EQ(appearance.PageObjectCount(), 3);

    // Round trip into another appearance.
    FakeAppearance copy(page);
    // FromJson replaces every object, so the SVG object already in copy is gone after the round
    // trip.
    copy.Add(G_PageObjSVG, CCA_GRect());
    copy.FromJson(json);
    ASSERT_EQ(copy.objects.size(), 3u);
    EXPECT_EQ(copy.objects[0]->Type(), G_PageObjPath);
    EXPECT_EQ(copy.objects[2]->Type(), G_PageObjImage);
    EXPECT_TRUE(copy.objects[2]->runTime);

    // Elements that are not objects, and unknown types the plugin refuses, are skipped.
    copy.FromJson(Json(
        R"([1, "Text", {"Type":"Nope"}, {"Type":"Text","Bounds":{"Left":1,"Top":2,"Right":3,"Bottom":4}}])"));
    // Only the last element survives, with the bounds it gives; the number, the string and the
    // unknown type the fake plugin refuses are skipped.
    ASSERT_EQ(copy.objects.size(), 1u);
    EXPECT_EQ(copy.objects[0]->Bounds(), CCA_GRect(1, 2, 3, 4));

    // An empty array removes everything.
    copy.FromJson(Json("[]"));
    EXPECT_TRUE(copy.objects.empty());
}

// ---- text-page parameters and the text page ----

TEST(TextPage, ParameterFallbackAndRebuild) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    NQSharedPtr<NQJson> param = page->TextPageParseParam();
    EXPECT_FALSE(param->GetBool("IsMerge", true));
    EXPECT_TRUE(param->GetBool("IsRightToLeft", false));
    // The document's parameter applies while the page has none.
    f.doc->SetTextPageParseParam(NQJsonFactory::ParseJsonString(R"({"IsRightToLeft":false})"));
    EXPECT_FALSE(page->TextPageParseParam()->GetBool("IsRightToLeft", true));
    f.doc->SetTextPageParseParam(nullptr);

    // The rebuilt parameter combines the given IsMerge with the default right-to-left, and it is
    // stored on the page.
    TextpageParseParam rebuilt = page->RebuildTextPageParseParam(Json(R"({"IsMerge":true})"));
    EXPECT_TRUE(rebuilt.IsMerge);
    EXPECT_TRUE(rebuilt.IsRightToLeft);
    // Stored for the page: later calls without options repeat it, and the document's no longer applies.
    f.doc->SetTextPageParseParam(
        NQJsonFactory::ParseJsonString(R"({"IsMerge":false,"IsRightToLeft":false})"));
    rebuilt = page->RebuildTextPageParseParam(nullptr);
    EXPECT_TRUE(rebuilt.IsMerge);
    EXPECT_TRUE(rebuilt.IsRightToLeft);
    // IsMerge given as "x" is not a boolean, so it reads as false, not the stored true.
    rebuilt = page->RebuildTextPageParseParam(Json(R"({"IsRightToLeft":false,"IsMerge":"x"})"));
    EXPECT_FALSE(rebuilt.IsRightToLeft);
    EXPECT_FALSE(rebuilt.IsMerge);  // wrong type: the default
    // Clearing the page's own parameter makes the document's apply again.
    page->SetTextPageParseParam(nullptr);
    EXPECT_FALSE(page->TextPageParseParam()->GetBool("IsRightToLeft", true));  // the document's again
}

TEST(TextPage, BuiltOnceUnlessForced) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    // The first call parses the content, builds the text page with the given options and keeps it.
    IG_TextPage* first = page->TextPage(Json(R"({"IsMerge":true})"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(page->IsParsed());
    EXPECT_TRUE(static_cast<FakeTextPage*>(first)->param.IsMerge);
    EXPECT_EQ(page->TextPage(nullptr), first);
    // A false ForceReparse acts like no options. A true one builds a new text page, the second
    // plugin call, without parsing the content again.
    EXPECT_EQ(page->TextPage(Json(R"({"ForceReparse":false})")), first);
    EXPECT_EQ(f.doc->calls.textPage, 1);
    IG_TextPage* second = page->TextPage(Json(R"({"ForceReparse":true})"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(f.doc->calls.textPage, 2);
    // The stored page parameter carried IsMerge over.
    EXPECT_TRUE(static_cast<FakeTextPage*>(second)->param.IsMerge);
    EXPECT_EQ(f.doc->calls.parseContent, 1);
}

TEST(TextPage, TextAndJson) {
    FakeTextPage text({});
    text.runs.push_back({CCA_String("Hello"), CCA_GRect(0, 0, 30, 10), CCA_GPoint(0, 8), 10.5f, 0});
    text.runs.push_back({CCA_String(" world"), CCA_GRect(30, 0, 70, 10), CCA_GPoint(30, 8), 10.5f, 0});
    text.runs.push_back({CCA_String("第二行"), CCA_GRect(0, 12, 30, 22), CCA_GPoint(0, 20), 12, 1});
    EXPECT_EQ(text.GetText(), CCA_String("Hello world\n第二行"));
    EXPECT_EQ(text.GetRun(1).Text, CCA_String(" world"));
    // An out-of-range run index gives an empty run with font size 0.
    EXPECT_TRUE(text.GetRun(3).Text.IsEmpty());
    EXPECT_TRUE(text.GetRun(-1).Text.IsEmpty());
    EXPECT_EQ(text.GetRun(-1).FontSize, 0.0f);
    // The JSON holds the joined text and one Runs element per run, each with its line, font size,
    // bounds readable by NQJsonHelper::ToRectF, and origin.
    NQSharedPtr<NQJson> json = text.ToJson();
    EXPECT_EQ(json->GetString("Text"), CCA_String("Hello world\n第二行"));
    NQSharedPtr<NQJson> runs = json->GetMember("Runs");
    ASSERT_EQ(runs->Size(), 3);
    EXPECT_EQ(runs->At(2)->GetInt("Line"), 1);
    EXPECT_FLOAT_EQ(runs->At(0)->GetFloat("FontSize"), 10.5f);
    CCA_GRect bounds;
    EXPECT_TRUE(NQJsonHelper::ToRectF(runs->At(1)->GetMember("Bounds"), bounds));
    EXPECT_EQ(bounds, CCA_GRect(30, 0, 70, 10));
    EXPECT_FLOAT_EQ(runs->At(2)->GetMember("Origin")->GetFloat("Y"), 20);

    FakeTextPage empty({});
    EXPECT_TRUE(empty.GetText().IsEmpty());
    // Without runs the text is empty and Runs is present as an empty array.
    EXPECT_EQ(empty.ToJson()->GetMember("Runs")->Size(), 0);
}

TEST(TextPage, PluginExceptionsGiveNoText) {
    struct Throwing : FakeTextPage {
        Throwing() : FakeTextPage({}) { runs.resize(2); }
        IG_TextRun _Run(int) const override { throw std::runtime_error("run"); }
    } text;
    // Every run read throws; the library catches it, giving empty text and a null JSON.
    EXPECT_TRUE(text.GetText().IsEmpty());
    EXPECT_EQ(text.ToJson(), nullptr);
}

TEST(Appearance, OutOfMemoryInAnObjectsJsonStaysInsideTheLibrary) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    struct Starving : FakeObject {
        using FakeObject::FakeObject;
        // The appearance catches this bad_alloc and still returns a one-element array, recording
        // the exception's name in the failure reason.
        NQSharedPtr<NQJson> ToJson() override { throw std::bad_alloc(); }
    };
    FakeAppearance appearance(page);
    appearance.objects.push_back(new Starving(&appearance, 1, G_PageObjText, CCA_GRect()));
    // Clearing the failure reason first means the check sees only what this ToJson call recorded.
    IG_SetFailureReason(nullptr);
    NQSharedPtr<NQJson> json;
    EXPECT_NO_THROW(json = appearance.ToJson());
    ASSERT_TRUE(json);
    EXPECT_EQ(json->Size(), 1);
    EXPECT_NE(std::string(IG_FailureReason()).find("bad_alloc"), std::string::npos) << IG_FailureReason();
}
