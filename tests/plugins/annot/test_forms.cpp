// Form fields through the FORM family: listed and filled on a template made here and on tagged samples.
#include "annot_test_util.h"

using namespace annottest;

namespace {

// MakePackage puts this into the Document.xml tail, which points the document at the custom tags
// part that TagParts supplies.
const char* kTagsRef = "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>";

std::vector<std::pair<std::string, std::string>> TagParts(const std::string& refs) {
    // CustomTags.xml maps namespace urn:form to Form.xml, and refs goes inside the fm:Form root.
    // Each element holding an ObjectRef becomes a field named by its path, so fm:Holder/fm:Person
    // gives Holder/Person.
    return {
        {"Doc_0/Tags/CustomTags.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags "
         "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
         "<ofd:CustomTag NameSpace=\"urn:form\"><ofd:FileLoc>Form.xml</ofd:FileLoc></ofd:CustomTag>"
         "</ofd:CustomTags>"},
        {"Doc_0/Tags/Form.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><fm:Form xmlns:fm=\"urn:form\">" + refs + "</fm:Form>"}};
}

// A template: a tagged checkbox and a tagged name in a group, and two placeholders (one right-aligned).
ofd::Bytes Template(const std::string& agreeRef = "41") {
    // Objects 40 and 42 are placeholders, 41 is a checkbox glyph and 43 is tagged text. Amount
    // starts at X 44 inside its box so its right edge can be checked after filling. agreeRef
    // replaces 41 in the Agree tag; for example, "999" points it at an object that does not exist.
    std::string body = TextObject(40, "20 20 80 8", 4, "{{Name}}") + TextObject(41, "20 40 6 6", 4, "☐") +
                       TextObject(42, "120 20 60 8", 4, "{{Amount}}", 44) +
                       TextObject(43, "20 60 60 8", 4, "Old holder");
    return MakePackage(
        {body}, kTagsRef,
        TagParts("<fm:Agree><fm:ObjectRef PageRef=\"10\">" + agreeRef +
                 "</fm:ObjectRef></fm:Agree><fm:Holder><fm:Person><fm:ObjectRef PageRef=\"10\">43"
                 "</fm:ObjectRef></fm:Person></fm:Holder>"));
}

class Forms : public PluginHost {
protected:
    std::string WriteTemplate(const ofd::Bytes& bytes, const std::string& name = "template.ofd") {
        // The file goes under the fixture's temp dir and replaces any earlier file of the same
        // name.
        std::string path = dir + "/" + name;
        WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    NQSharedPtr<NQJson> Fields() {
        NQSharedPtr<NQJson> f = api->GetForm()->GetFields(ctx, Json());
        EXPECT_TRUE(f) << Error();
        // On failure an empty array is returned, so callers can still loop over it and index it.
        return f ? f : Json("[]");
    }
    NQSharedPtr<NQJson> Field(const NQSharedPtr<NQJson>& fields, const std::string& name) {
        for (int i = 0; i < fields->Size(); ++i)
            if (fields->At(i)->GetString("Name", "").str() == name) return fields->At(i);
        // A missing field fails the test but returns an empty object, so a chained GetString
        // yields its default instead of dereferencing null.
        ADD_FAILURE() << "no field " << name;
        return Json();
    }
    bool Fill(const std::string& from, const std::string& to, const std::string& values) {
        // The file overload of FillForm takes wide paths, so the UTF-8 paths are converted first;
        // the wide strings live until the call returns.
        CCA_WString f = CCA_StringConverter::utf8_to_unicode(from.c_str());
        CCA_WString t = CCA_StringConverter::utf8_to_unicode(to.c_str());
        return api->GetForm()->FillForm(ctx, static_cast<const NQWChar*>(f), static_cast<const NQWChar*>(t),
                                        Json(values));
    }
    std::vector<std::string> Warnings() {
        std::vector<std::string> out;
        while (const char* w = ctx->GetNextWarning()) out.push_back(w);
        return out;
    }
};

TEST_F(Forms, TemplateFieldsAreListed) {
    ASSERT_NE(OpenBytes(Template()), nullptr);
    NQSharedPtr<NQJson> fields = Fields();
    // Tagged fields come first in tag order, then placeholders in object order; all four are on
    // page 1.
    ASSERT_EQ(fields->Size(), 4);
    struct Expect {
        const char *name, *kind, *source, *text;
    } expected[] = {{"Agree", "Checkbox", "Tag", "☐"},
                    {"Holder/Person", "Text", "Tag", "Old holder"},
                    {"Name", "Text", "Placeholder", "{{Name}}"},
                    {"Amount", "Text", "Placeholder", "{{Amount}}"}};
    for (int i = 0; i < 4; ++i) {
        NQSharedPtr<NQJson> f = fields->At(i);
        EXPECT_EQ(f->GetString("Name", "").str(), expected[i].name);
        EXPECT_EQ(f->GetString("Kind", "").str(), expected[i].kind);
        EXPECT_EQ(f->GetString("Source", "").str(), expected[i].source);
        EXPECT_EQ(f->GetString("Text", "").str(), expected[i].text);
        EXPECT_EQ(f->GetInt("Page", 0), 1);
    }
    NQSharedPtr<NQJson> box = Field(fields, "Name")->GetMember("Boundary");
    // Boundary is x y w h, taken from object 40's box "20 20 80 8".
    EXPECT_EQ(box->GetDoubleAt(0), 20);
    EXPECT_EQ(box->GetDoubleAt(2), 80);
}

TEST_F(Forms, FillingKeepsFontAndAlignmentAndSavesTheOutputOnly) {
    std::string path = WriteTemplate(Template());
    std::string before = ReadFileBytes(path);
    std::string out = dir + "/filled.ofd";
    ASSERT_TRUE(
        Fill(path, out, R"({"Values": {"Name": "张三", "Amount": 1234.5, "Agree": true, "Person": "李四"}})"))
        << Error();
    // The file overload writes only the output path; the template's bytes stay the same.
    EXPECT_EQ(ReadFileBytes(path), before) << "the template is untouched";
    ASSERT_NE(OpenFile(out), nullptr);
    // Tagged fields stay fields; a filled placeholder is ordinary text from then on.
    NQSharedPtr<NQJson> fields = Fields();
    // Filled placeholders are no longer fields, which leaves only the two tagged ones.
    ASSERT_EQ(fields->Size(), 2);
    EXPECT_EQ(Field(fields, "Agree")->GetString("Text", "").str(), "☑");
    EXPECT_EQ(Field(fields, "Holder/Person")->GetString("Text", "").str(), "李四");
    IG_Page* page = ctx->GetDocument()->LoadPage(0);
    NQSharedPtr<NQJson> name = page->PageObjectByID(40)->ToJson();
    NQSharedPtr<NQJson> amount = page->PageObjectByID(42)->ToJson();
    EXPECT_EQ(name->GetString("Text", "").str(), "张三");
    EXPECT_EQ(amount->GetString("Text", "").str(), "1234.5");
    EXPECT_EQ(name->GetUInt("Font", 0), 4u);
    EXPECT_EQ(name->GetMember("TextCodes")->At(0)->GetDouble("X", -1), 0) << "left-aligned stays left";
    // "{{Amount}}" ended at 44 + 10 * 2 = 64 mm: the new text ends there too.
    double x = amount->GetMember("TextCodes")->At(0)->GetDouble("X", -1);
    // "1234.5" is 6 half-width characters of 2 mm each at size 4, so 12 mm, which puts X near 52.
    EXPECT_NEAR(x + 6 * 2, 64, 0.01);
    ctx->GetDocument()->ClosePage(0);
}

TEST_F(Forms, TooLongTextShrinksAndIsReported) {
    std::string path = WriteTemplate(Template());
    std::string out = dir + "/filled.ofd";
    // Each fill below writes over the same output path, and each is expected to succeed.
    ASSERT_TRUE(Fill(path, out, R"({"Values": {"Name": "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"}})"))
        << Error();
    EXPECT_TRUE(Warnings().empty()) << "40 half-width letters fit 80 mm at 4 mm";
    // 25 wide characters at 4 mm each need 100 mm. The size must come down to 3.2 or less to fit
    // 80 mm, and that is still above the floor of 2.
    ASSERT_TRUE(
        Fill(path, out, R"({"Values": {"Name": "一二三四五六七八九十一二三四五六七八九十一二三四五"}})"));
    EXPECT_TRUE(Warnings().empty()) << "25 wide characters fit when set smaller";
    // 43 wide characters need 86 mm even at size 2, the lowest allowed. The text is kept at size
    // 2, and the fill still succeeds but leaves one warning.
    ASSERT_TRUE(Fill(
        path, out,
        R"({"Values": {"Name": "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三"}})"));
    std::vector<std::string> w = Warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "Field(Name) text does not fit its box");
    ASSERT_NE(OpenFile(out), nullptr);
    IG_Page* page = ctx->GetDocument()->LoadPage(0);
    EXPECT_EQ(page->PageObjectByID(40)->ToJson()->GetDouble("Size", 0), 2) << "shrunk to half, not below";
    ctx->GetDocument()->ClosePage(0);
}

TEST_F(Forms, BadValuesAndBrokenTagsAreRefused) {
    std::string path = WriteTemplate(Template());
    std::string before = ReadFileBytes(path);
    std::string out = dir + "/never.ofd";
    // Each value set is wrong in a different way: an unknown name, an object, a boolean for a text
    // field, a string for a checkbox, Values as an array, no Values at all, and a control
    // character in text.
    const char* bad[] = {
        R"({"Values": {"Nobody": "x"}})",
        R"({"Values": {"Name": {"a": 1}}})",
        R"({"Values": {"Name": true}})",
        R"({"Values": {"Agree": "yes"}})",
        R"({"Values": [1]})",
        R"({})",
        R"({"Values": {"Name": "a\u0001b"}})",
    };
    for (const char* values : bad) {
        EXPECT_FALSE(Fill(path, out, values)) << values;
        // Every one fails with the same error code and writes no output.
        EXPECT_EQ(ctx->GetErrorCode(), 0x2000002) << values;
        EXPECT_FALSE(std::filesystem::exists(out)) << values;
    }
    // A template path that does not exist also fails.
    EXPECT_FALSE(Fill(dir + "/missing.ofd", out, R"({"Values": {}})"));
    EXPECT_EQ(ReadFileBytes(path), before);

    std::string broken = WriteTemplate(Template("999"), "broken.ofd");
    // The tag's reference is checked before anything is written, and the message names the field,
    // the object ID and the page ID.
    EXPECT_FALSE(Fill(broken, out, R"({"Values": {"Agree": true}})"));
    EXPECT_STREQ(ctx->GetErrorMessage(),
                 "Field(Agree) points at object 999 on page ID 10, which does not exist");
    ASSERT_NE(OpenFile(broken), nullptr);
    // Opening the broken file still works. The bad field is left out of the list and reported as
    // the one warning.
    EXPECT_EQ(Fields()->Size(), 3) << "the broken field is left out of the list";
    std::vector<std::string> w = Warnings();
    ASSERT_EQ(w.size(), 1u);
}

TEST_F(Forms, FieldsOfAFileWithoutAnOpenDocumentAndInPlace) {
    std::string path = WriteTemplate(Template());
    NQSharedPtr<NQJson> p = Json();
    p->SetString("TemplatePath", path.c_str());
    // With TemplatePath the fields are read from the file while no document is open in the
    // context.
    NQSharedPtr<NQJson> fields = api->GetForm()->GetFields(ctx, p);
    ASSERT_TRUE(fields) << Error();
    EXPECT_EQ(fields->Size(), 4);
    // Without TemplatePath the call needs an open document, and none is open at this point.
    EXPECT_FALSE(api->GetForm()->GetFields(ctx, Json()));
    EXPECT_EQ(ctx->GetErrorCode(), 0x200000a);
    ASSERT_NE(OpenBytes(Template()), nullptr);
    // The overload without paths fills the open document in place. It is expected to return 2 for
    // the two values given, and Agree false puts the empty box glyph back.
    EXPECT_EQ(api->GetForm()->FillForm(ctx, Json(R"({"Values": {"Name": "X", "Agree": false}})")), 2)
        << Error();
    EXPECT_EQ(Field(Fields(), "Agree")->GetString("Text", "").str(), "☐");
    IG_Page* page = ctx->GetDocument()->LoadPage(0);
    EXPECT_EQ(page->PageObjectByID(40)->ToJson()->GetString("Text", "").str(), "X");
    ctx->GetDocument()->ClosePage(0);
}

TEST_F(Forms, TaggedSamplesListAndFill) {
    auto samples = ofdtest::Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    int tried = 0;
    for (const auto& s : samples) {
        // Only samples whose facts mark custom tags are tried.
        if (!s.facts->GetBool("has_custom_tags", false)) continue;
        std::string path = ofdtest::SamplesDir() + "/" + s.file;
        ASSERT_NE(OpenFile(path), nullptr) << s.file;
        NQSharedPtr<NQJson> fields = api->GetForm()->GetFields(ctx, Json());
        ASSERT_TRUE(fields) << s.file << " " << Error();
        // The document is closed before FillForm, which reads the sample from its path and writes
        // a separate copy.
        CloseDocument();
        if (fields->Size() == 0) continue;  // tags without object references (logical structure only)
        NQSharedPtr<NQJson> first = fields->At(0);
        EXPECT_GE(first->GetInt("Page", 0), 1) << s.file;
        std::string name = first->GetString("Name", "").str();
        NQSharedPtr<NQJson> values = Json(R"({"Values": {}})");
        // The value is keyed by the first listed field's name.
        values->GetMember("Values")->SetString(name.c_str(), "FILLED-0042");
        std::string out = dir + "/filled.ofd";
        CCA_WString f = CCA_StringConverter::utf8_to_unicode(path.c_str());
        CCA_WString t = CCA_StringConverter::utf8_to_unicode(out.c_str());
        ASSERT_TRUE(api->GetForm()->FillForm(ctx, static_cast<const NQWChar*>(f),
                                             static_cast<const NQWChar*>(t), values))
            << s.file << " " << Error();
        ASSERT_NE(OpenFile(out), nullptr);
        // The filled copy is opened, and its field with that name must now read the fill text.
        EXPECT_EQ(Field(Fields(), name)->GetString("Text", "").str(), "FILLED-0042") << s.file;
        CloseDocument();
        ++tried;
    }
    // At least one sample must have reached the fill, or the loop proved nothing.
    EXPECT_GT(tried, 0);
}

}  // namespace
