// Hostile and broken input for every record reader: text that is not JSON (or XML), truncated text,
// members of the wrong JSON type, deep nesting and very large input. Records end unchanged or at their
// read defaults, never crashed.
#include <zodedado/g_action.h>
#include <zodedado/g_content.h>
#include <zodedado/g_invoice.h>
#include <zodedado/g_navigation.h>

#include "records/record_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Only a filled record is needed. Each test compares the texts of two records, or one record's
// text before and after a read, never a key order.
struct RecordCase {
    std::string name;
    std::function<G_Object*()> makeFilled;
};

// Records with content in every member, so that a change is visible in their text.
std::vector<RecordCase> AllRecords() {
    // Nested records are filled too: Outline actions, CustomTag page references, and Invoice goods
    // with their extension list. That way the nested readers meet the same bad input. Each lambda
    // returns a new record that the test wraps in a unique_ptr.
    return {
        {"Dest",
         [] {
             auto* r = new G_Dest();
             r->type = G_Dest::FitV;
             r->pageIndex = 3;
             r->zoom = 2;
             return r;
         }},
        {"Goto",
         [] {
             auto* r = new G_ActionGoto();
             r->eventType = G_Action::PO;
             r->bookmarkName = "b";
             r->dest->left = 4;
             return r;
         }},
        {"GotoA",
         [] {
             auto* r = new G_ActionGotoA();
             r->attachID = 2;
             r->newWindow = true;
             return r;
         }},
        {"URI",
         [] {
             auto* r = new G_ActionURI();
             r->uri = "u";
             r->base = "b";
             return r;
         }},
        {"Sound",
         [] {
             auto* r = new G_ActionSound();
             r->resourceID = 1;
             r->repeat = true;
             return r;
         }},
        {"Movie",
         [] {
             auto* r = new G_ActionMovie();
             r->op = G_ActionMovie::Stop;
             return r;
         }},
        {"Outline",
         [] {
             auto* r = new G_OutlineItem();
             r->title = "t";
             r->count = 2;
             r->actions.Add(new G_ActionURI());
             return r;
         }},
        {"Bookmark",
         [] {
             auto* r = new G_Bookmark();
             r->bookmarkName = "n";
             r->dest->pageIndex = 1;
             return r;
         }},
        {"CustomTag",
         [] {
             auto* r = new G_CustomTagItem();
             r->customTagName = "c";
             r->objData.Add("d");
             auto* ref = new G_PageObjRef();
             ref->objIDs.Add(5);
             r->pageObjRefs.Add(ref);
             return r;
         }},
        {"PageObjRef",
         [] {
             auto* r = new G_PageObjRef();
             r->pageID = 3;
             r->objIDs.Add(1);
             return r;
         }},
        {"PageObjInfo",
         [] {
             auto* r = new G_PageObjInfo();
             r->pageIndex = 2;
             r->objType = G_PageObjPath;
             return r;
         }},
        {"Font",
         [] {
             auto* r = new G_Font();
             r->fontName = "f";
             r->bold = true;
             return r;
         }},
        {"TextCode",
         [] {
             auto* r = new G_TextCode();
             r->text = CCA_StringConverter::utf8_to_unicode("文本");
             r->deltaX.Add(1);
             return r;
         }},
        {"MultiMedia",
         [] {
             auto* r = new G_MultiMediaInfo();
             r->type = G_MultiMediaInfo::Audio;
             r->format = "mp3";
             return r;
         }},
        {"Attachment",
         [] {
             auto* r = new G_AttachmentInfo();
             r->name = "a";
             r->size = 1;
             return r;
         }},
        {"Invoice",
         [] {
             auto* r = new G_InvoiceInfoData();
             r->invoiceCode = "c";
             r->taxTotalAmount = 1;
             r->seller.name = "s";
             r->extention.name = "x";
             // goods is added by value after its extension list is filled, so the invoice text
             // carries the nested list.
             G_GoodsInfosData goods;
             goods.quantity = "1";
             goods.amount = 2;
             G_ExtentionInfoData data;
             data.name = "d";
             goods.extenionDatas.Add(data);
             r->goodsInfos.Add(goods);
             return r;
         }},
        {"Goods",
         [] {
             auto* r = new G_GoodsInfosData();
             r->item = "i";
             r->quantity = "3";
             r->extention.valueType = "v";
             return r;
         }},
        {"Seller",
         [] {
             auto* r = new G_SellerInfoData();
             r->taxID = "t";
             return r;
         }},
        {"Buyer",
         [] {
             auto* r = new G_BuyerInfoData();
             r->name = "n";
             return r;
         }},
        {"Extention",
         [] {
             auto* r = new G_ExtentionInfoData();
             r->name = "n";
             return r;
         }},
    };
}

// Gives depth opening brackets followed by depth closing ones, so DeepArrays(3) is "[[[]]]".
std::string DeepArrays(int depth) {
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

class BadInput : public testing::TestWithParam<RecordCase> {};

// Text that fails to parse is dropped whole, and the record keeps its filled values. JSON that
// does parse behaves differently: its absent members reset to their read defaults.
TEST_P(BadInput, TextThatIsNotJsonLeavesTheRecordUnchanged) {
    std::unique_ptr<G_Object> record(GetParam().makeFilled());
    const CCA_String before = record->ToString();
    // Uses 100000 levels, far beyond the 400 that NestingWithinTheParserLimitIsHarmless uses, so
    // this parse must fail and leave the record as it was.
    const std::string deep = DeepArrays(100000);
    // Builds 100000 objects, each nested in the previous one's "a" member, with 1 at the centre.
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += "{\"a\":";
        return text + "1" + std::string(100000, '}');
    }();
    const char* inputs[] = {nullptr,
                            "",
                            " ",
                            "not json",
                            "{",
                            "{\"Title\":",
                            "{\"a\":1,}",
                            "{'a':1}",
                            "{\"a\":\"\xff\xfe\"}",
                            "{\"a\":\"\\ud800\"}",
                            "{} {}",
                            "{}x",
                            deep.c_str(),
                            deepObjects.c_str()};
    for (const char* input : inputs) {
        record->FromString(input);
        // Only the first 40 characters of an input go into the failure message, since two of the
        // inputs are hundreds of thousands of characters long.
        EXPECT_EQ(record->ToString(), before) << (input ? std::string(input).substr(0, 40) : "(null)");
    }
    // Every cut-short prefix of the record's own text.
    const std::string full = before.str();
    // Lengths run from 0 to one short of the whole text, so every read here is incomplete JSON.
    // The ASSERT stops at the first failing length instead of reporting every later one.
    for (size_t length = 0; length < full.size(); ++length) {
        record->FromString(full.substr(0, length).c_str());
        ASSERT_EQ(record->ToString(), before) << "prefix of " << length;
    }
    // A null JSON pointer is also a no-op.
    record->FromJson(nullptr);
    EXPECT_EQ(record->ToString(), before);
}

// The record's own JSON with every member replaced by a value of another type.
NQSharedPtr<NQJson> WithWrongTypes(const NQSharedPtr<NQJson>& json, NQSharedPtr<NQJson>& expected) {
    // The swap turns a string into 12, a number into true, a bool into "true", an object into [1]
    // and an array into {"x":1}. A member of any other kind, such as null, is left out of both
    // objects. The expected object receives only the object-valued keys.
    NQSharedPtr<NQJson> wrong = NQJsonFactory::CreateObject();
    // expected is an out-parameter and is replaced on each call.
    expected = NQJsonFactory::CreateObject();
    for (const CCA_String& key : json->MemberNames()) {
        NQSharedPtr<NQJson> member = json->GetMember(key);
        if (member->IsString())
            wrong->SetInt(key, 12);
        else if (member->IsNumber())
            wrong->SetBool(key, true);
        else if (member->IsBool())
            wrong->SetString(key, "true");
        else if (member->IsObject())
            wrong->SetMember(key, NQJsonFactory::ParseJsonString("[1]"));
        else if (member->IsArray())
            wrong->SetMember(key, NQJsonFactory::ParseJsonString("{\"x\":1}"));
        // A nested record handed a value that is no object reads its defaults, as from "{}"; a member
        // that should be an array is ignored, as when missing.
        if (member->IsObject()) expected->SetMember(key, NQJsonFactory::CreateObject());
    }
    return wrong;
}

// Both records start filled the same way, so members the reader leaves alone, such as arrays given
// a non-array value, stay equal in both. The texts match only if each wrong-typed member reads
// like its counterpart in the expected object. A failure prints the wrong-typed JSON.
TEST_P(BadInput, MembersOfTheWrongTypeReadAsDefaults) {
    std::unique_ptr<G_Object> record(GetParam().makeFilled());
    std::unique_ptr<G_Object> reference(GetParam().makeFilled());
    NQSharedPtr<NQJson> expected;
    NQSharedPtr<NQJson> wrong = WithWrongTypes(record->ToJson(), expected);
    record->FromJson(wrong);
    reference->FromJson(expected);
    EXPECT_EQ(record->ToString(), reference->ToString())
        << NQJsonFactory::BuildJsonString(wrong.get()).c_str();
}

// Text that parses but is not an object reads like "{}": members reset to their read defaults
// rather than staying unchanged. A new pair is made for each text because each read changes the
// record.
TEST_P(BadInput, JsonThatIsNoObjectReadsAsDefaults) {
    for (const char* text : {"[1,2]", "5", "\"s\"", "null", "true", "[]"}) {
        std::unique_ptr<G_Object> record(GetParam().makeFilled());
        std::unique_ptr<G_Object> reference(GetParam().makeFilled());
        record->FromString(text);
        reference->FromString("{}");
        EXPECT_EQ(record->ToString(), reference->ToString()) << text;
    }
}

// Every key that some record reads gets 400 nested arrays as its value, each of the wrong shape
// for that key. The record only has to stay writable, so the check is just that its text is not
// empty.
TEST_P(BadInput, NestingWithinTheParserLimitIsHarmless) {
    std::unique_ptr<G_Object> record(GetParam().makeFilled());
    std::string nested = DeepArrays(400);
    std::string text = "{";
    for (const char* key : {"Actions", "Dest", "ObjData", "PageObjRef", "ObjRef", "GoodsInfos",
                            "ExtenionDatas", "Extention", "Seller", "DeltaX", "Title", "Quantity"})
        text += std::string("\"") + key + "\":" + nested + ",";
    // Replaces the last trailing comma with the closing brace, giving valid JSON.
    text.back() = '}';
    record->FromString(text.c_str());
    EXPECT_FALSE(record->ToString().IsEmpty());
}

// Every BadInput test runs once for each record listed in AllRecords and is named after that
// record's name field.
INSTANTIATE_TEST_SUITE_P(Records, BadInput, testing::ValuesIn(AllRecords()),
                         [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// 8u << 20 is 8388608 characters, so the title must be read without truncation. The test then
// reads 200000 array strings and 20000 action objects and checks each count after the read.
TEST(BadInput, VeryLargeInputIsReadWhole) {
    std::string title(8u << 20, 'x');
    G_OutlineItem item;
    item.FromString(("{\"Title\":\"" + title + "\"}").c_str());
    EXPECT_EQ(item.title.GetLength(), static_cast<int>(title.size()));

    std::string many = "{\"ObjData\":[";
    for (int i = 0; i < 200000; ++i) many += "\"d\",";
    // Replaces the trailing comma with the closing bracket.
    many.back() = ']';
    many += "}";
    G_CustomTagItem tag;
    tag.FromString(many.c_str());
    EXPECT_EQ(tag.objData.GetSize(), 200000);

    std::string actions = "{\"Actions\":[";
    for (int i = 0; i < 20000; ++i) actions += "{\"ActionType\":\"Sound\"},";
    actions.back() = ']';
    actions += "}";
    G_OutlineItem withActions;
    withActions.FromString(actions.c_str());
    EXPECT_EQ(withActions.actions.GetSize(), 20000);
}

// FromXmlString returns false on every cut-short prefix and leaves the record as it was. The full
// text then succeeds and replaces the code.
TEST(BadInput, TruncatedInvoiceXmlFailsCleanly) {
    G_InvoiceInfoData source;
    source.invoiceCode = "c";
    G_GoodsInfosData goods;
    goods.item = "i";
    source.goodsInfos.Add(goods);
    const std::string xml = source.ToXmlString().str();
    const size_t end = xml.rfind("</eInvoice>");
    ASSERT_NE(end, std::string::npos);
    G_InvoiceInfoData record;
    record.invoiceCode = "kept";
    // "</eInvoice>" has 11 characters, so lengths run up to end + 9, stopping one character before
    // the final '>'. Every tested prefix therefore lacks a complete closing tag.
    for (size_t length = 0; length < end + std::string("</eInvoice>").size() - 1; ++length) {
        EXPECT_FALSE(record.FromXmlString(xml.data(), length)) << "prefix of " << length;
        ASSERT_EQ(record.invoiceCode, CCA_String("kept"));
    }
    EXPECT_TRUE(record.FromXmlString(xml.data(), xml.size()));
    EXPECT_EQ(record.invoiceCode, CCA_String("c"));
}

// The inputs are malformed bytes in a value, a DOCTYPE declaring an entity, an out-of-range
// number, text where elements belong, a nested element inside a Name, and 20000 nested unknown
// elements. The return value is not checked: each fresh record must finish the read holding at
// most one goods entry.
TEST(BadInput, HostileInvoiceXml) {
    std::string deep = "<eInvoice><GoodsInfos>";
    for (int i = 0; i < 20000; ++i) deep += "<g>";
    for (int i = 0; i < 20000; ++i) deep += "</g>";
    deep += "</GoodsInfos></eInvoice>";
    const char* inputs[] = {
        "<eInvoice><InvoiceCode>\xff\xfe</InvoiceCode></eInvoice>",
        "<!DOCTYPE x [<!ENTITY e \"bomb\">]><eInvoice><InvoiceCode>&e;</InvoiceCode></eInvoice>",
        "<eInvoice><TaxTotalAmount>1e999999</TaxTotalAmount><GoodsInfos>text only</GoodsInfos></eInvoice>",
        "<eInvoice><Seller>text</Seller><Buyer/><Extention><Name><Name>x</Name></Name></Extention></"
        "eInvoice>",
        deep.c_str(),
    };
    for (const char* input : inputs) {
        G_InvoiceInfoData record;
        record.FromXmlString(input);  // may succeed or fail; must not crash
        EXPECT_LE(record.goodsInfos.GetSize(), 1);
    }
}

}  // namespace
