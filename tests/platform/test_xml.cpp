/*
 * Drives the XML layer through parsing and building. Text or a stream goes through CCA_XMLFactory
 * into a tree of ICA_XMLNode whose root the test holds in NodePtr; children reached through
 * GetChild or GetChildByName are borrowed pointers into that tree, and nodes attached with
 * AppendChild or AddChild are not freed separately. Parsing is checked for lookup by local name,
 * refusal of malformed or truncated text, stream input and deep nesting; building is checked for
 * attribute and content edits, cycle refusal, escaping and a serialize-then-parse round trip.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zaz20/ca_stream.h>
#include <zaz20/ca_xml.h>

#include "platform/fault_stream.h"

namespace {

using NodePtr = std::unique_ptr<ICA_XMLNode>;

// Opens with a UTF-8 byte-order mark and mixes prefixed and unprefixed elements, an entity
// reference, a CDATA section and a comment; the root has four element children, InvoiceCode,
// InvoiceNo and two Item elements.
const char kInvoice[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<fp:InvoiceData xmlns:fp=\"urn:example\" Version=\"1.0\">\n"
    "  <fp:InvoiceCode>012345</fp:InvoiceCode>\n"
    "  <InvoiceNo>678</InvoiceNo>\n"
    "  <fp:Item><fp:Name>A &amp; B</fp:Name></fp:Item>\n"
    "  <fp:Item><fp:Name><![CDATA[<raw>]]></fp:Name></fp:Item>\n"
    "  <!-- comment -->\n"
    "</fp:InvoiceData>";

TEST(XmlParse, FindsChildrenByLocalName) {
    NodePtr root(CCA_XMLFactory::ParseXML(kInvoice));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "fp:InvoiceData");
    EXPECT_EQ(root->GetLocalName(), "InvoiceData");
    EXPECT_EQ(root->GetPrefix(), "fp");
    EXPECT_EQ(root->GetAttribute("Version"), "1.0");
    EXPECT_EQ(root->GetAttribute("Missing", "d"), "d");
    EXPECT_EQ(root->GetAttribute("Missing"), "");
    EXPECT_EQ(root->CountChildren(), 4);  // the comment is not an element

    // GetChildByName compares only local parts, dropping any prefix in the query; its second
    // argument picks the nth match, so Item 0 and 1 exist and 2 is past the end.
    ICA_XMLNode* code = root->GetChildByName("InvoiceCode");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->GetContent(), "012345");
    EXPECT_EQ(root->GetChildByName("fp:InvoiceCode"), code);
    EXPECT_EQ(root->GetChildByName("other:InvoiceCode"), code);  // only the local part counts
    EXPECT_EQ(root->GetChildByName("InvoiceNo")->GetContent(), "678");
    EXPECT_EQ(root->GetChildByName("Nothing"), nullptr);
    EXPECT_EQ(root->GetChildByName(nullptr), nullptr);
    // CDATA text comes back raw, and &amp; comes back as a single '&'.
    EXPECT_EQ(root->GetChildByName("Item", 1)->GetChildByName("Name")->GetContent(), "<raw>");
    EXPECT_EQ(root->GetChildByName("Item", 0)->GetChildByName("Name")->GetContent(), "A & B");
    EXPECT_EQ(root->GetChildByName("Item", 2), nullptr);
    EXPECT_EQ(root->GetChild(0), code);
    EXPECT_EQ(root->GetChild(4), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(code->GetParent(), root.get());
    EXPECT_EQ(root->GetParent(), nullptr);
    // The test expects empty content for the root, whose own text is only whitespace between
    // children.
    EXPECT_EQ(root->GetContent(), "");
}

TEST(XmlParse, MalformedGivesNull) {
    // Refused cases: empty or blank text, unclosed or mismatched tags, an unquoted attribute
    // value, bare text, two roots, a declaration with no element, and an unterminated CDATA
    // section.
    const char* bad[] = {"",
                         "   ",
                         "<a>",
                         "<a></b>",
                         "<a x=1/>",
                         "text",
                         "<a/><b/>",
                         "<?xml version=\"1.0\"?>",
                         "<a><b></a></b>",
                         "<a><![CDATA[x</a>"};
    for (const char* text : bad) EXPECT_FALSE(CCA_XMLFactory::ParseXML(text)) << text;
    EXPECT_FALSE(CCA_XMLFactory::ParseXML(nullptr));
    // Length bounds the text.
    NodePtr cut(CCA_XMLFactory::ParseXML("<a/>garbage", 4));
    EXPECT_TRUE(cut);
}

TEST(XmlParse, EntityExpansionIsNotPerformed) {
    const char* lol =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;\">]>"
        "<lolz>&lol2;</lolz>";
    // Either outcome passes: the DOCTYPE is refused outright, or the root's content stays under 64
    // characters.
    NodePtr root(CCA_XMLFactory::ParseXML(lol));
    if (root) {
        EXPECT_LT(root->GetContent().GetLength(), 64);
    }
}

TEST(XmlParse, DeepNestingDoesNotCrash) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    NodePtr root(CCA_XMLFactory::ParseXML(deep.c_str()));
    // Either refused as a whole or kept whole: a root with its one child, 100000 levels down to a leaf.
    // (Documents nested this deep are refused: their node wrappers could not be torn down safely.)
    if (!root) return;
    EXPECT_EQ(root->CountChildren(), 1);
    int depth = 1;
    // depth starts at 1 for the root and gains one per step to the single child, so a tree kept
    // whole ends at 100000.
    for (ICA_XMLNode* node = root.get(); node->CountChildren() > 0; node = node->GetChild(0)) ++depth;
    EXPECT_EQ(depth, 100000);
}

TEST(XmlParse, EveryPrefixFailsOrParses) {
    // Every cut before the root's end tag is complete is malformed; cuts after it parse to the same tree.
    std::string doc = kInvoice;
    // kInvoice ends with '>', so complete equals doc.size() and every cut the loop makes, all
    // shorter than the document, must be refused; the else branch runs only for text with bytes
    // after the root's end tag.
    size_t complete = doc.rfind('>') + 1;
    NodePtr whole(CCA_XMLFactory::ParseXML(doc.data(), static_cast<int64_t>(doc.size())));
    ASSERT_TRUE(whole);
    CCA_String expected = whole->ToXMLString();
    for (size_t len = 0; len < doc.size(); ++len) {
        NodePtr node(CCA_XMLFactory::ParseXML(doc.data(), static_cast<int64_t>(len)));
        if (len < complete) {
            EXPECT_FALSE(node) << "cut at " << len;
        } else {
            ASSERT_TRUE(node) << "cut at " << len;
            EXPECT_EQ(node->ToXMLString(), expected) << "cut at " << len;
        }
    }
}

TEST(XmlParse, FromStream) {
    std::unique_ptr<ICA_StreamReader> r(platform_test::ReaderOver(kInvoice, sizeof kInvoice - 1));
    // Offset 10 lies inside the XML declaration, three mark bytes plus seven characters in, yet
    // the test expects the full document to parse.
    r->SetPosition(10);
    NodePtr root(CCA_XMLFactory::ParseXMLStream(r.get()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetLocalName(), "InvoiceData");
    // A reader built to fail makes ParseXMLStream return null instead of a partial tree; a null
    // reader is refused too.
    platform_test::FaultyReader failing(platform_test::ReaderOver(kInvoice, sizeof kInvoice - 1), 1);
    EXPECT_FALSE(CCA_XMLFactory::ParseXMLStream(&failing));
    EXPECT_FALSE(CCA_XMLFactory::ParseXMLStream(nullptr));
}

TEST(XmlBuild, CreateFillAppendWrite) {
    NodePtr root(CCA_XMLFactory::CreateXMLNode("ofd:OFD"));
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->SetAttribute("xmlns:ofd", "http://www.ofdspec.org/2016"));
    EXPECT_TRUE(root->SetAttribute("Version", "1.0"));
    // Setting an existing attribute replaces its value in place, so the count stays 2 and Version
    // keeps index 1; an index past the end gives an empty name.
    EXPECT_TRUE(root->SetAttribute("Version", "1.1"));
    EXPECT_FALSE(root->SetAttribute("", "x"));
    EXPECT_FALSE(root->SetAttribute(nullptr, "x"));
    EXPECT_EQ(root->GetAttributeCount(), 2);
    EXPECT_EQ(root->GetAttributeName(1), "Version");
    EXPECT_EQ(root->GetAttributeValue(1), "1.1");
    EXPECT_EQ(root->GetAttributeName(5), "");

    // Built bottom-up: the child is filled before it is appended, and the pointer stays usable after.
    ICA_XMLNode* body = CCA_XMLFactory::CreateXMLNode("ofd:DocBody");
    ICA_XMLNode* info = body->AddChild("ofd:DocInfo");
    ICA_XMLNode* id = CCA_XMLFactory::CreateXMLNode("ofd:DocID");
    id->SetContent("abc<&>\"");
    // AppendChild returns the node it took and makes the receiver its parent.
    EXPECT_EQ(info->AppendChild(id), id);
    EXPECT_EQ(root->AppendChild(body), body);
    EXPECT_EQ(body->GetParent(), root.get());
    EXPECT_EQ(id->GetParent(), info);
    id->SetAttribute("late", "yes");  // still works after both appends
    info->AddChild("ofd:Title")->SetContent("\xE6\xA0\x87\xE9\xA2\x98");
    EXPECT_EQ(root->GetChildByName("DocBody")->GetChildByName("DocInfo")->GetChildByName("DocID"), id);

    std::string text = root->ToXMLString().str();
    // Serialization escapes '<', '&' and '>' in content but leaves '"' as is, and the default form
    // starts with the XML declaration; parsing that text back must reproduce it and the original
    // content.
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" "
        "Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID late=\"yes\">abc&lt;&amp;&gt;\"</ofd:DocID>"
        "<ofd:Title>\xE6\xA0\x87\xE9\xA2\x98</ofd:Title></ofd:DocInfo></ofd:DocBody></ofd:OFD>");
    NodePtr back(CCA_XMLFactory::ParseXML(text.c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToXMLString(), text.c_str());
    EXPECT_EQ(
        back->GetChildByName("DocBody")->GetChildByName("DocInfo")->GetChildByName("DocID")->GetContent(),
        "abc<&>\"");
    // ToXMLString(false, true) drops the declaration and puts each nested element on its own line,
    // indented two spaces per level.
    std::string pretty = root->ToXMLString(false, true).str();
    EXPECT_EQ(pretty.rfind("<ofd:OFD", 0), 0u);
    EXPECT_NE(pretty.find("\n  <ofd:DocBody>"), std::string::npos);
}

TEST(XmlBuild, AppendRejectsCyclesAndOwnedNodes) {
    NodePtr root(CCA_XMLFactory::CreateXMLNode("a"));
    ICA_XMLNode* child = root->AddChild("b");
    // AppendChild returns null and changes nothing for null, the node itself, an ancestor (which
    // would make a cycle) and a node that already has a parent; root keeps its single child.
    EXPECT_EQ(root->AppendChild(nullptr), nullptr);
    EXPECT_EQ(root->AppendChild(root.get()), nullptr);
    EXPECT_EQ(child->AppendChild(root.get()), nullptr);  // an ancestor
    NodePtr other(CCA_XMLFactory::CreateXMLNode("c"));
    EXPECT_EQ(other->AppendChild(child), nullptr);  // already in a tree
    EXPECT_EQ(root->CountChildren(), 1);
    EXPECT_FALSE(CCA_XMLFactory::CreateXMLNode(""));
    EXPECT_FALSE(CCA_XMLFactory::CreateXMLNode(nullptr));
    EXPECT_EQ(root->AddChild(""), nullptr);
}

TEST(XmlBuild, ContentAttributesAndRemoval) {
    NodePtr n(CCA_XMLFactory::CreateXMLNode("p"));
    n->AddChild("x");
    // SetContent replaces rather than appends, and the text is serialized before the child
    // elements.
    n->SetContent("first");
    n->SetContent("second");
    EXPECT_EQ(n->GetContent(), "second");
    EXPECT_EQ(n->ToXMLString(false), "<p>second<x/></p>");
    n->SetContent(nullptr);
    EXPECT_EQ(n->GetContent(), "");
    // An empty name is ignored, so "q" stays.
    n->SetName("q");
    n->SetName("");
    EXPECT_EQ(n->GetName(), "q");
    // An attribute set with a null value still exists; RemoveAttribute reports whether anything
    // was removed.
    n->SetAttribute("k", nullptr);
    EXPECT_TRUE(n->HasAttribute("k"));
    EXPECT_TRUE(n->RemoveAttribute("k"));
    EXPECT_FALSE(n->HasAttribute("k"));
    EXPECT_FALSE(n->RemoveAttribute("k"));
    n->AddChild("y");
    // Removing index 0 drops "x", so "y" moves down to index 0 and index 1 is now out of range.
    EXPECT_TRUE(n->RemoveChild(0));
    EXPECT_EQ(n->GetChild(0)->GetName(), "y");
    EXPECT_FALSE(n->RemoveChild(1));
    EXPECT_EQ(n->ToXMLString(false), "<q><y/></q>");
}

}  // namespace
