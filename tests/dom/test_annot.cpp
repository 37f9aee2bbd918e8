// IG_Annot's permission queries through the document's proxies, the "Common" proxy rules and the
// annotation JSON form.

#include <gtest/gtest.h>

#include "dom/fake_dom.h"

using namespace fake;

namespace {

// Parses literal text into a shared JSON value so each test can hand text straight to FromJson,
// including text the parser rejects.
NQSharedPtr<const NQJson> Json(const char* text) { return NQJsonFactory::ParseJsonString(text); }

// Bundles the four permission answers so one EXPECT_EQ compares them all and a failure prints
// every answer at once.
struct Permissions {
    // The field order is the order used by Ask and by every brace initialiser in this file:
    // answer, edit, move, resize.
    bool answer, edit, move, resize;
    bool operator==(const Permissions& o) const {
        return answer == o.answer && edit == o.edit && move == o.move && resize == o.resize;
    }
};

// Queries the annotation's own public permission methods, so the result reflects whatever proxies
// its document holds at the moment of the call.
Permissions Ask(const IG_Annot* a) { return {a->CanAnswer(), a->CanEdit(), a->CanMove(), a->CanResize()}; }

// Lets gtest print a Permissions value when a comparison fails; without boolalpha the flags print
// as 1 or 0.
std::ostream& operator<<(std::ostream& os, const Permissions& p) {
    return os << "{answer " << p.answer << ", edit " << p.edit << ", move " << p.move << ", resize "
              << p.resize << "}";
}

}  // namespace

// No proxy is registered here, so even a read-only, invisible watermark gets all four permissions:
// the restrictions come only from proxies, not from the annotation's own flags.
TEST(AnnotPermissions, WithoutProxiesEverythingIsAllowed) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* watermark = page->AddAnnot(G_AnnotWatermark, CCA_GRect());
    watermark->readOnly = true;
    watermark->visible = false;
    EXPECT_EQ(Ask(watermark), (Permissions{true, true, true, true}));
}

TEST(AnnotPermissions, CommonProxyRules) {
    // One row per annotation setup; "what" only labels the row in failure output.
    struct Case {
        const char* what;
        G_AnnotType type;
        const char* subType;
        bool visible, readOnly, noZoom;
        Permissions expected;
    };
    // The table pins the Common rules: subtype matching is case-sensitive ("tablet" is
    // unrestricted), a Pencil path or a no-zoom path cannot be resized, and read-only leaves only
    // answering. Being invisible denies everything, except that an invisible path with the
    // RectMask subtype keeps every permission; an invisible stamp with the same subtype still gets
    // nothing.
    const Case cases[] = {
        {"watermark", G_AnnotWatermark, "", true, false, false, {false, false, false, false}},
        {"link", G_AnnotLink, "", true, false, false, {true, false, false, false}},
        {"stamp Tablet", G_AnnotStamp, "Tablet", true, false, false, {true, true, false, false}},
        {"stamp", G_AnnotStamp, "", true, false, false, {true, true, true, true}},
        {"stamp tablet (case)", G_AnnotStamp, "tablet", true, false, false, {true, true, true, true}},
        {"path Pencil", G_AnnotPath, "Pencil", true, false, false, {true, true, true, false}},
        {"path", G_AnnotPath, "", true, false, false, {true, true, true, true}},
        {"path no-zoom", G_AnnotPath, "", true, false, true, {true, true, true, false}},
        {"invisible path RectMask", G_AnnotPath, "RectMask", false, false, false, {true, true, true, true}},
        {"invisible path", G_AnnotPath, "", false, false, false, {false, false, false, false}},
        {"invisible stamp RectMask",
         G_AnnotStamp,
         "RectMask",
         false,
         false,
         false,
         {false, false, false, false}},
        {"invisible highlight", G_AnnotHighlight, "", false, false, false, {false, false, false, false}},
        {"highlight", G_AnnotHighlight, "", true, false, false, {true, true, false, false}},
        {"read-only path", G_AnnotPath, "", true, true, false, {true, false, false, false}},
        {"seal", G_AnnotSeal, "", true, false, false, {true, true, true, true}},
        {"pre-seal read-only", G_AnnotPreSeal, "", true, true, false, {true, false, false, false}},
    };
    Fixture f({1});
    FakePage* page = f.Load(0);
    // Asserted because every later row assumes this proxy is in place; a default-constructed
    // G_AnnotProxy supplies the Common rules.
    ASSERT_TRUE(f.doc->AddAnnotProxy(new G_AnnotProxy));
    EXPECT_STREQ(f.doc->AllAnnotProxies()[0]->Name(), "Common");
    for (const Case& c : cases) {
        // Each row adds a fresh annotation to the same page, so rows do not see one another's flag
        // changes.
        FakeAnnot* a = page->AddAnnot(c.type, CCA_GRect(), c.subType);
        a->visible = c.visible;
        a->readOnly = c.readOnly;
        a->noZoom = c.noZoom;
        EXPECT_EQ(Ask(a), c.expected) << c.what;
    }
}

namespace {
// Forbids editing only.
class NoEditProxy : public G_AnnotProxy {
public:
    // Overrides only CanEdit; the move, resize and answer queries still fall through to the Common
    // rules of the base class.
    NoEditProxy() : G_AnnotProxy("NoEdit") {}

protected:
    bool CanEdit(const IG_Annot*) const override { return false; }
};

// Answers nothing: through the virtual slot, the stock rules then allow nothing either.
class MuteProxy : public G_AnnotProxy {
public:
    MuteProxy() : G_AnnotProxy("Mute") {}

protected:
    bool CanAnswer(const IG_Annot*) const override { return false; }
};

// Filters out every annotation while allowing every action.
class FilterAllProxy : public IG_AnnotProxy {
public:
    // Derives from the interface rather than from G_AnnotProxy, so none of the Common rules apply
    // here.
    FilterAllProxy() : IG_AnnotProxy("FilterAll") {}

protected:
    // Returning true filters the annotation out; the test shows this outweighs the approving
    // answers below, which leaves every permission false.
    bool Filter(const IG_Annot*) const override { return true; }
    bool CanEdit(const IG_Annot*) const override { return true; }
    bool CanAnswer(const IG_Annot*) const override { return true; }
    bool CanMove(const IG_Annot*) const override { return true; }
    bool CanResize(const IG_Annot*) const override { return true; }
    bool HitTest(const IG_Annot*, float, float) const override { return true; }
};

// Inherits FilterAllProxy's approving answers but fails in Filter, so the test can show that a
// throwing proxy counts as a refusal rather than crashing the query.
class ThrowingProxy : public FilterAllProxy {
protected:
    bool Filter(const IG_Annot*) const override { throw std::runtime_error("proxy failed"); }
};
}  // namespace

// Permissions combine across all registered proxies, so any single refusal denies that action.
TEST(AnnotPermissions, EveryProxyMustAllow) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* stamp = page->AddAnnot(G_AnnotStamp, CCA_GRect());
    f.doc->AddAnnotProxy(new G_AnnotProxy);
    EXPECT_EQ(Ask(stamp), (Permissions{true, true, true, true}));
    // Added on top of the Common proxy: only edit turns false, because the Common rules still
    // allow the rest.
    f.doc->AddAnnotProxy(new NoEditProxy);
    EXPECT_EQ(Ask(stamp), (Permissions{true, false, true, true}));
    // Clears the list so that the next proxy is judged on its own.
    f.doc->RemoveAllAnnotProxies();
    f.doc->AddAnnotProxy(new MuteProxy);
    EXPECT_EQ(Ask(stamp), (Permissions{false, false, false, false}));
    f.doc->RemoveAllAnnotProxies();
    f.doc->AddAnnotProxy(new FilterAllProxy);
    // Alone, FilterAllProxy approves every action yet the result is all false, because filtering
    // takes precedence.
    EXPECT_EQ(Ask(stamp), (Permissions{false, false, false, false}));
    f.doc->RemoveAllAnnotProxies();
    f.doc->AddAnnotProxy(new ThrowingProxy);
    EXPECT_EQ(Ask(stamp), (Permissions{false, false, false, false}));
}

// A default proxy is named "Common"; copying and assigning carry the name across, and a null name
// reads back as an empty string.
TEST(AnnotProxy, NamesAndCopies) {
    G_AnnotProxy common;
    EXPECT_STREQ(common.Name(), "Common");
    G_AnnotProxy named("Mine");
    G_AnnotProxy copy(named);
    EXPECT_STREQ(copy.Name(), "Mine");
    copy = common;
    EXPECT_STREQ(copy.Name(), "Common");
    G_AnnotProxy unnamed(nullptr);
    EXPECT_STREQ(unnamed.Name(), "");
}

TEST(AnnotPermissions, AnnotationWithoutPageOrDocument) {
    // With no page there are no document proxies to consult, so everything is allowed, and the
    // index reads as -1 because there is no page to be indexed in.
    FakeAnnot orphan(nullptr, 1, G_AnnotWatermark);
    EXPECT_EQ(Ask(&orphan), (Permissions{true, true, true, true}));
    EXPECT_EQ(orphan.AnnotIndex(), -1);
}

// ---- JSON form ----

TEST(AnnotJson, WithoutAppearance) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* a = page->AddAnnot(G_AnnotPath, CCA_GRect(1, 2, 3, 4), "Pencil");
    a->creator = "me";
    a->modDate = "D:2026";
    a->remark = "r";
    a->print = true;
    a->parameters.SetAt("Color", "red");
    a->appearance = new FakeAppearance(page);
    a->appearance->Add(G_PageObjPath, CCA_GRect(1, 1, 2, 2));
    // Passing false leaves out Appearance even though an appearance object was added above.
    NQSharedPtr<NQJson> json = a->ToJson(false);
    // SignRef is absent because the annotation is not a signature; Parameters is the last member
    // when no appearance is written.
    std::vector<CCA_String> expectedOrder = {"ID",      "IsSignature", "Type",     "SubType",  "Creator",
                                             "ModDate", "Remark",      "RunTime",  "Visible",  "Print",
                                             "NoZoom",  "NoRotate",    "ReadOnly", "Boundary", "Parameters"};
    EXPECT_EQ(json->MemberNames(), expectedOrder);
    // ID must be written as an unsigned integer, not as a signed or floating number.
    EXPECT_EQ(json->GetMember("ID")->GetJsonType(), NQJson::kUInt);
    EXPECT_EQ(json->GetUInt("ID"), a->ID());
    EXPECT_EQ(json->GetString("Type"), CCA_String("Path"));
    EXPECT_EQ(json->GetString("SubType"), CCA_String("Pencil"));
    EXPECT_EQ(json->GetString("Creator"), CCA_String("me"));
    EXPECT_TRUE(json->GetBool("Print"));
    EXPECT_TRUE(json->GetBool("Visible"));
    CCA_GRect boundary;
    // ToRectF returns true only when the boundary object is well formed.
    EXPECT_TRUE(NQJsonHelper::ToRectF(json->GetMember("Boundary"), boundary));
    EXPECT_EQ(boundary, CCA_GRect(1, 2, 3, 4));
    EXPECT_EQ(json->GetMember("Parameters")->GetString("Color"), CCA_String("red"));
}

TEST(AnnotJson, SignatureAndAppearance) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* a = page->AddAnnot(G_AnnotSeal, CCA_GRect());
    a->isSignature = true;
    a->signRef = 77;
    NQSharedPtr<NQJson> json = a->ToJson(true);
    EXPECT_EQ(json->GetUInt("SignRef"), 77u);
    // For signatures, SignRef is placed third, right after ID and IsSignature.
    EXPECT_EQ(json->MemberNames()[2], CCA_String("SignRef"));
    EXPECT_FALSE(json->HasMember("Appearance"));  // no appearance: left out
    a->appearance = new FakeAppearance(page);
    // An image object must come out with the type name "Image" in the appearance array.
    a->appearance->Add(G_PageObjImage, CCA_GRect(0, 0, 5, 5));
    json = a->ToJson(true);
    NQSharedPtr<NQJson> appearance = json->GetMember("Appearance");
    ASSERT_TRUE(appearance && appearance->IsArray());
    ASSERT_EQ(appearance->Size(), 1);
    EXPECT_EQ(appearance->At(0)->GetString("Type"), CCA_String("Image"));
    EXPECT_EQ(json->MemberNames().back(), CCA_String("Appearance"));
}

TEST(AnnotJson, FromJsonSetsEverythingButIdentity) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* a = page->AddAnnot(G_AnnotPath, CCA_GRect());
    unsigned int id = a->ID();
    a->appearance = new FakeAppearance(page);
    // ID, Type, IsSignature and RunTime in this text differ from the annotation on purpose; the
    // assertions below show FromJson ignores those four members.
    a->FromJson(Json(R"({"ID":999,"Type":"Link","IsSignature":true,"RunTime":true,"SubType":"Pencil",)"
                     R"("Creator":"c","ModDate":"d","Remark":"r","Visible":false,"Print":true,"NoZoom":true,)"
                     R"("NoRotate":true,"ReadOnly":true,"Boundary":{"Left":1,"Top":2,"Right":3,"Bottom":4},)"
                     R"("Parameters":{"a":"1","b":"2"},"Appearance":[{"Type":"Text"},{"Type":"Path"}]})"));
    EXPECT_EQ(a->ID(), id);
    EXPECT_EQ(a->type, G_AnnotPath);
    EXPECT_FALSE(a->isSignature);
    EXPECT_FALSE(a->runTime);
    EXPECT_EQ(a->subType, CCA_String("Pencil"));
    EXPECT_EQ(a->creator, CCA_String("c"));
    EXPECT_EQ(a->modDate, CCA_String("d"));
    EXPECT_EQ(a->remark, CCA_String("r"));
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(a->setVisibleFlag);
    EXPECT_TRUE(a->print && a->noZoom && a->noRotate && a->readOnly);
    EXPECT_EQ(a->boundary, CCA_GRect(1, 2, 3, 4));
    EXPECT_EQ(a->parameters.GetCount(), 2);
    // Both entries of the Appearance array are read in order; the second one, "Path", becomes a
    // path object.
    ASSERT_EQ(a->appearance->objects.size(), 2u);
    EXPECT_EQ(a->appearance->objects[1]->Type(), G_PageObjPath);

    // Round trip through the writer.
    FakeAnnot* b = page->AddAnnot(G_AnnotPath, CCA_GRect());
    b->appearance = new FakeAppearance(page);
    // Round trip: b is rebuilt from a's full output, including the appearance.
    b->FromJson(a->ToJson(true));
    NQSharedPtr<NQJson> left = a->ToJson(true), right = b->ToJson(true);
    // Identity differs; parameter order follows each map's own iteration order.
    for (const char* key : {"ID", "Parameters"}) {
        left->RemoveMember(key);
        right->RemoveMember(key);
    }
    CCA_String value;
    // Because Parameters was removed before the comparison, one of its values is checked here
    // directly.
    EXPECT_TRUE(b->parameters.Lookup("b", value));
    EXPECT_EQ(value, CCA_String("2"));
    // On mismatch, both documents are printed so the differing member can be seen.
    EXPECT_TRUE(left->Equals(*right)) << NQJsonFactory::BuildJsonString(left.get()).c_str() << "\n"
                                      << NQJsonFactory::BuildJsonString(right.get()).c_str();
}

TEST(AnnotJson, EmptyObjectClearsTextsAndFlags) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* a = page->AddAnnot(G_AnnotPath, CCA_GRect(1, 1, 2, 2), "Pencil");
    a->creator = "c";
    a->modDate = "d";
    a->remark = "r";
    // The chained assignment sets all four flags to true, so the reset below is observable.
    a->print = a->noZoom = a->noRotate = a->readOnly = true;
    a->parameters.SetAt("keep", "me");
    // An empty object clears subtype, the texts and every flag (visible included), unlike an
    // absent or unparsable value.
    a->FromJson(Json("{}"));
    EXPECT_TRUE(a->subType.IsEmpty());
    EXPECT_TRUE(a->creator.IsEmpty());
    EXPECT_TRUE(a->modDate.IsEmpty());
    EXPECT_TRUE(a->remark.IsEmpty());
    EXPECT_FALSE(a->visible || a->print || a->noZoom || a->noRotate || a->readOnly);
    // Missing boundary and parameters leave those alone.
    EXPECT_EQ(a->boundary, CCA_GRect(1, 1, 2, 2));
    EXPECT_EQ(a->parameters.GetCount(), 1);
}

TEST(AnnotJson, BadInputChangesNothing) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    FakeAnnot* a = page->AddAnnot(G_AnnotPath, CCA_GRect(1, 1, 2, 2), "Pencil");
    a->creator = "c";
    // Non-object roots (an array, a number, a string, null) are ignored entirely: creator keeps
    // its value and visible stays true.
    for (const char* text : {"[]", "3", "\"text\"", "null"}) {
        a->FromJson(Json(text));
        EXPECT_EQ(a->creator, CCA_String("c")) << text;
        EXPECT_TRUE(a->visible) << text;
    }
    // A null pointer is ignored in the same way and keeps the subtype.
    a->FromJson(nullptr);
    EXPECT_EQ(a->subType, CCA_String("Pencil"));
    // Members of the wrong type read as their defaults; a malformed boundary keeps the old one.
    a->FromJson(
        Json(R"({"Creator":5,"Visible":"yes","Boundary":{"Left":"x"},"Parameters":[1,2],"Appearance":{}})"));
    // Expected results: Creator 5 reads as empty, Visible "yes" as false, the boundary with a text
    // Left is kept, and the array-valued Parameters leaves the map empty.
    EXPECT_TRUE(a->creator.IsEmpty());
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(a->boundary, CCA_GRect(1, 1, 2, 2));
    EXPECT_EQ(a->parameters.GetCount(), 0);
    // Text that is not JSON (here: invalid UTF-8) parses to nothing, which changes nothing.
    a->creator = "c";
    a->FromJson(Json("{\"Creator\":\"\xff\"}"));
    EXPECT_EQ(a->creator, CCA_String("c"));
}

TEST(AnnotJson, PluginExceptionsGiveNoJsonAndNoCrash) {
    struct Throwing : FakeAnnot {
        using FakeAnnot::FakeAnnot;
        // Throwing from a getter makes ToJson return null instead of letting the exception escape.
        CCA_String Creator() override { throw std::runtime_error("creator"); }
        // Throws a non-standard exception type, so FromJson must catch anything, not only
        // std::exception.
        void SetRemark(const CCA_String&) override { throw 7; }
    };
    Fixture f({1});
    Throwing a(f.Load(0), 1, G_AnnotPath);
    EXPECT_EQ(a.ToJson(false), nullptr);
    // SubType is applied before Remark, so it is set when the Remark setter throws and stops the
    // rest.
    a.FromJson(Json(R"({"SubType":"x","Remark":"r"})"));
    EXPECT_EQ(a.subType, CCA_String("x"));  // applied up to the failing setter
}
