// Official-document data through the OFFICIAL family: from the page layout of a document made here through
// the document model, and from official-document tags.
#include "annot_test_util.h"

using namespace annottest;

namespace {

// One line of the made page: its text, its top y and font size in mm, its alignment, and whether
// it is red.
struct Line {
    std::string text;
    double y, size;
    const char* align;  // "C" centred, "L" left, "R" right
    bool red;
};

class Official : public PluginHost {
protected:
    // A one-page document made through the document model, one text object per line.
    void MakeDocument(const std::vector<Line>& lines) {
        // Starts from a one-page package with an empty body and fills the page's first layer.
        ASSERT_NE(OpenBytes(MakePackage({""})), nullptr);
        IG_Page* page = ctx->GetDocument()->LoadPage(0);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->ParseContent(), 0);
        IG_Layer* layer = page->Layer(0);
        ASSERT_NE(layer, nullptr);
        for (const Line& l : lines) {
            double width = 0;
            CCA_WString wide = CCA_StringConverter::utf8_to_unicode(l.text.c_str());
            // Code points below 0x2E80 count as half the size and all others as the full size. For
            // example, "某某市人民政府文件" at size 15 is 9 × 15 = 135 mm.
            for (char32_t c : wide.str()) width += c < 0x2E80 ? l.size / 2 : l.size;
            // Centred lines sit around x 105, right-aligned lines end at 180, and left-aligned
            // lines start at 28. The 135 mm line above therefore starts at 105 − 67.5 = 37.5.
            double x = *l.align == 'C' ? 105 - width / 2 : *l.align == 'R' ? 180 - width : 28;
            // -1 appends each object after those already in the layer, so the lines keep their
            // order.
            IG_PageObject* o = layer->InsertPageObject(G_PageObjText, -1, false);
            ASSERT_NE(o, nullptr);
            NQSharedPtr<NQJson> j = Json();
            j->SetMember("Boundary",
                         NQJsonHelper::FromRectF(CCA_GRect(x, l.y, x + width + 1, l.y + l.size * 1.2)));
            j->SetString("FontName", "SimSun");
            j->SetDouble("Size", l.size);
            j->SetMember("FillColor", Json(l.red ? "[230, 0, 0]" : "[0, 0, 0]"));
            j->SetString("Text", l.text.c_str());
            o->FromJson(j);
        }
        ctx->GetDocument()->ClosePage(0);
        // The page is closed, then the document is saved and opened again, so the data is read
        // from a document opened from the saved bytes.
        ASSERT_NE(Reopen(), nullptr);
    }
    NQSharedPtr<NQJson> Data(const char* param = "{}") {
        NQSharedPtr<NQJson> d = api->GetOfficial()->OfficialDataToJson(ctx, Json(param));
        EXPECT_TRUE(d) << Error();
        // An empty object on failure lets chained GetString calls read their defaults.
        return d ? d : Json();
    }
    static std::string Join(const NQSharedPtr<NQJson>& list) {
        std::string s;
        // A null or empty list gives ""; items are joined with |, so [a, b] gives a|b.
        for (int i = 0; list && i < list->Size(); ++i) s += (i ? "|" : "") + list->GetStringAt(i).str();
        return s;
    }
};

std::vector<Line> StandardLayout(const std::string& number, const std::string& date) {
    // Lines run top to bottom by y. The title is split over two centred lines at 95 and 105 and is
    // expected back as one string.
    return {
        {"秘密★1年", 20, 5.6, "L", false},
        {"特急", 28, 5.6, "L", false},
        {"某某市人民政府文件", 45, 15, "C", true},
        {number, 75, 5.6, "C", false},
        {"关于开展安全生产", 95, 7.7, "C", false},
        {"检查工作的通知", 105, 7.7, "C", false},
        {"各区县人民政府，市政府各部门：", 120, 5.6, "L", false},
        {"为切实做好安全生产工作，现将有关事项通知如下。", 130, 5.6, "L", false},
        {"请认真贯彻执行。", 140, 5.6, "L", false},
        {"附件：1. 检查表", 155, 5.6, "L", false},
        {"2. 联系人名单", 163, 5.6, "L", false},
        {"某某市人民政府", 190, 5.6, "R", false},
        {date, 198, 5.6, "R", false},
        {"抄送：市委办公室，市人大常委会办公室。", 250, 4.9, "L", false},
        {"某某市人民政府办公室 2024年5月7日印发", 262, 4.9, "L", false},
    };
}

TEST_F(Official, DataFromThePageLayout) {
    MakeDocument(StandardLayout("某政发〔2024〕12号", "2024年5月6日"));
    NQSharedPtr<NQJson> d = Data();
    EXPECT_EQ(d->GetString("Source", "").str(), "Layout");
    EXPECT_EQ(d->GetString("IssuingAuthority", "").str(), "某某市人民政府");
    EXPECT_EQ(d->GetString("DocumentNumber", "").str(), "某政发〔2024〕12号");
    EXPECT_EQ(d->GetString("Year", "").str(), "2024");
    EXPECT_EQ(d->GetString("Title", "").str(), "关于开展安全生产检查工作的通知");
    // The recipients line comes back split at its comma, without the closing colon.
    EXPECT_EQ(Join(d->GetMember("Recipients")), "各区县人民政府|市政府各部门");
    EXPECT_EQ(d->GetString("Signatory", "").str(), "某某市人民政府");
    EXPECT_EQ(d->GetString("Date", "").str(), "2024年5月6日");
    EXPECT_EQ(d->GetString("Classification", "").str(), "秘密★1年");
    EXPECT_EQ(d->GetString("Urgency", "").str(), "特急");
    // The attachment list drops the "附件：" label and the item numbers.
    EXPECT_EQ(Join(d->GetMember("Attachments")), "检查表|联系人名单");
    EXPECT_EQ(Join(d->GetMember("CopyTo")), "市委办公室|市人大常委会办公室");
    // Nothing on this page is a seal, so SealPosition is null.
    EXPECT_TRUE(d->GetMember("SealPosition")->IsNull());
}

TEST_F(Official, LayoutVariantsOfNumberAndDate) {
    struct Case {
        // Square brackets, full-width parentheses, a date in Chinese numerals and spaced forms
        // must all come back exactly as laid out.
        const char *number, *date, *expectNumber, *expectDate;
    } cases[] = {
        {"某政发[2023]7号", "2023年12月1日", "某政发[2023]7号", "2023年12月1日"},
        {"某政发（2022）101号", "二〇二二年三月九日", "某政发（2022）101号", "二〇二二年三月九日"},
        {"某政函 〔2021〕 3 号", "2021 年 1 月 2 日", "某政函 〔2021〕 3 号", "2021 年 1 月 2 日"},
    };
    for (const Case& c : cases) {
        MakeDocument(StandardLayout(c.number, c.date));
        NQSharedPtr<NQJson> d = Data();
        EXPECT_EQ(d->GetString("DocumentNumber", "").str(), c.expectNumber);
        EXPECT_EQ(d->GetString("Date", "").str(), c.expectDate);
        EXPECT_EQ(d->GetString("Title", "").str(), "关于开展安全生产检查工作的通知") << c.number;
        // The document is closed at the end of each case so the next MakeDocument can open its own
        // package.
        CloseDocument();
    }
}

std::string Tag(const char* name, unsigned id) {
    // Builds an element gw:name holding an ObjectRef to object id on page ID 10, the package's
    // only page.
    return std::string("<gw:") + name + "><gw:ObjectRef PageRef=\"10\">" + std::to_string(id) +
           "</gw:ObjectRef></gw:" + name + ">";
}

ofd::Bytes TaggedDocument(unsigned titleRef) {
    std::string body = TextObject(50, "20 20 170 15", 15, "某某厅文件", 0, "230 0 0") +
                       TextObject(51, "20 50 170 6", 5, "某厅发〔2025〕3号") +
                       TextObject(52, "20 70 170 8", 7, "关于印发工作要点的通知") +
                       TextObject(53, "20 90 170 6", 5, "各处室：") +
                       TextObject(54, "120 200 60 6", 5, "2025年1月8日");
    // titleRef lets a test point the 标题 tag at a missing object, such as 999.
    std::string tags = Tag("发文机关标志", 50) + Tag("发文字号", 51) + Tag("标题", titleRef) +
                       Tag("主送机关", 53) + Tag("成文日期", 54);
    return MakePackage(
        {body}, "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>",
        {{"Doc_0/Tags/CustomTags.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags "
          "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
          "<ofd:CustomTag "
          "NameSpace=\"urn:gw\"><ofd:FileLoc>GW.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>"},
         {"Doc_0/Tags/GW.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gw:公文 xmlns:gw=\"urn:gw\">" + tags + "</gw:公文>"}});
}

TEST_F(Official, DataFromTags) {
    ASSERT_NE(OpenBytes(TaggedDocument(52)), nullptr);
    NQSharedPtr<NQJson> d = Data();
    // With tags present, the default source is Tags.
    EXPECT_EQ(d->GetString("Source", "").str(), "Tags");
    EXPECT_EQ(d->GetString("IssuingAuthority", "").str(), "某某厅文件");
    EXPECT_EQ(d->GetString("DocumentNumber", "").str(), "某厅发〔2025〕3号");
    EXPECT_EQ(d->GetString("Year", "").str(), "2025");
    EXPECT_EQ(d->GetString("Title", "").str(), "关于印发工作要点的通知");
    EXPECT_EQ(Join(d->GetMember("Recipients")), "各处室：") << "a tagged value is taken as written";
    EXPECT_EQ(d->GetString("Date", "").str(), "2025年1月8日");
    // The same document read from its layout instead, when asked.
    NQSharedPtr<NQJson> layout = Data(R"({"Source": "Layout"})");
    EXPECT_EQ(layout->GetString("Source", "").str(), "Layout");
    EXPECT_EQ(layout->GetString("DocumentNumber", "").str(), "某厅发〔2025〕3号");
}

TEST_F(Official, TagsPointingAtNothingAndBadParametersAreRefused) {
    ASSERT_NE(OpenBytes(TaggedDocument(999)), nullptr);
    // Here the tags are used, and the tag that points at nothing makes the call fail with a
    // message naming it.
    EXPECT_FALSE(api->GetOfficial()->OfficialDataToJson(ctx, Json()));
    EXPECT_STREQ(ctx->GetErrorMessage(), "Tag(标题) points at object 999, which does not exist");
    // A non-string Source is refused with the same error code the form tests expect for bad
    // values.
    EXPECT_FALSE(api->GetOfficial()->OfficialDataToJson(ctx, Json(R"({"Source": 3})")));
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000002);
    CloseDocument();
    // A package without tags: asking for Tags fails, while the default request still succeeds.
    ASSERT_NE(OpenBytes(MakePackage({TextObject(60, "20 20 100 10", 5, "plain text")})), nullptr);
    EXPECT_FALSE(api->GetOfficial()->OfficialDataToJson(ctx, Json(R"({"Source": "Tags"})")));
    NQSharedPtr<NQJson> d = Data();
    // The "x" default shows that DocumentNumber is present and empty, not missing.
    EXPECT_EQ(d->GetString("DocumentNumber", "x").str(), "");
}

}  // namespace
