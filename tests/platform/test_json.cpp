/*
 * Tests for the NQJson value tree: parsing with strict errors, offsets and depth limits, typed
 * reads that fall back to a default, writing with typed setters and insertion positions, round
 * trips, and helper forms for rectangles and paths. Results are held as NQSharedPtr, and scalars
 * and containers behave differently when handed out. Parse and Build wrap the factory so a test
 * can pass an explicit length and compare the output as a std::string. Several tests reject
 * cycles, keep member order, and check that internal storage never changes visible values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include <ravuzudez/nq_json.h>

namespace {

// Passes the string's own length, so an embedded NUL counts as text instead of ending it; the
// config is left null and the error record is optional.
NQSharedPtr<NQJson> Parse(const std::string& text, NQJsonParseError* error = nullptr) {
    return NQJsonFactory::ParseJsonString(text.data(), text.size(), nullptr, error);
}

std::string Build(const NQSharedPtr<NQJson>& v) { return NQJsonFactory::BuildJsonString(v).str(); }

// Each parse of "{}" yields a fresh value, so two parses never compare equal as pointers.
TEST(NQJsonParse, EmptyContainersAreNewValues) {
    auto o = NQJsonFactory::ParseJsonString("{}");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetJsonType(), NQJson::kObject);
    EXPECT_EQ(o->Size(), 0);
    auto a = NQJsonFactory::ParseJsonString("[]", static_cast<unsigned>(-1), nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetJsonType(), NQJson::kArray);
    EXPECT_NE(o, NQJsonFactory::ParseJsonString("{}"));
}

// Integer text stays kInt up to the int64 maximum, turns into kUInt one past it, and falls back to
// kDouble past the uint64 maximum or below the int64 minimum; an exponent always gives kDouble,
// even "0e91", while "-0" stays an int.
TEST(NQJsonParse, ScalarTypes) {
    struct Row {
        const char* text;
        int type;
        const char* name;
    } rows[] = {
        {"null", NQJson::kNull, "null"},
        {"5", NQJson::kInt, "int"},
        {"-5", NQJson::kInt, "int"},
        {"9223372036854775807", NQJson::kInt, "int"},
        {"9223372036854775808", NQJson::kUInt, "uint"},
        {"18446744073709551615", NQJson::kUInt, "uint"},
        {"1.5", NQJson::kDouble, "double"},
        {"1e3", NQJson::kDouble, "double"},
        {"18446744073709551616", NQJson::kDouble, "double"},
        {"-9223372036854775809", NQJson::kDouble, "double"},
        {"0e91", NQJson::kDouble, "double"},
        {"-0", NQJson::kInt, "int"},
        {"1e-400", NQJson::kDouble, "double"},
        {"\"s\"", NQJson::kString, "string"},
        {"true", NQJson::kBool, "bool"},
        {"[1]", NQJson::kArray, "array"},
        {"{\"a\":1}", NQJson::kObject, "object"},
    };
    for (const Row& r : rows) {
        auto v = NQJsonFactory::ParseJsonString(r.text);
        ASSERT_TRUE(v) << r.text;
        EXPECT_EQ(v->GetJsonType(), r.type) << r.text;
        EXPECT_STREQ(v->GetJsonTypeString(), r.name) << r.text;
    }
    // Type names are looked up by number, and any index outside the known range, such as 9 or -1,
    // gives "unknown".
    EXPECT_STREQ(NQJson::TypeName(3), "float");
    EXPECT_STREQ(NQJson::TypeName(9), "unknown");
    EXPECT_STREQ(NQJson::TypeName(-1), "unknown");
}

// Values must equal the correctly rounded double: 9007199254740993 cannot be represented and must
// land on 9007199254740992, and 1e-400 underflows to zero with its sign kept.
TEST(NQJsonParse, NumbersAreCorrectlyRounded) {
    struct Row {
        const char* text;
        double value;
    } rows[] = {{"0.1", 0.1},
                {"2.2250738585072011e-308", 2.2250738585072011e-308},
                {"0e91", 0.0},
                {"1e-400", 0.0},
                {"-1e-400", -0.0},
                {"1.7976931348623157e308", 1.7976931348623157e308},
                {"9007199254740993.0", 9007199254740992.0},
                {"123456789012345678901234567890", 1.2345678901234568e29}};
    for (const Row& r : rows) {
        auto v = NQJsonFactory::ParseJsonString(r.text);
        ASSERT_TRUE(v) << r.text;
        EXPECT_EQ(v->AsDouble(-1), r.value) << r.text;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared separately.
        EXPECT_EQ(std::signbit(v->AsDouble(-1)), std::signbit(r.value)) << r.text;
    }
    EXPECT_EQ(NQJsonFactory::ParseJsonString("-9223372036854775808")->AsInt64(), INT64_MIN);
    NQJsonParseError error;
    // Overflow is an error, unlike the underflow above, and the message names the cause.
    EXPECT_FALSE(Parse("[1e400]", &error));
    EXPECT_NE(error.message.Find("too big"), -1) << error.message.c_str();
}

// Each text breaks strict JSON in a different way: truncation, trailing comma, unquoted key,
// leading zero, bare dot, NaN or Infinity, lone or mismatched surrogate escapes, comments, a raw
// tab in a string, cut-off escapes, and exponents that overflow.
TEST(NQJsonParse, RejectsNonJson) {
    const char* bad[] = {"",
                         " ",
                         "{",
                         "[1,]",
                         "{\"a\":}",
                         "{a:1}",
                         "'x'",
                         "[1] [2]",
                         "nul",
                         "01",
                         "1.",
                         "NaN",
                         "Infinity",
                         "-",
                         "\"unterminated",
                         "{\"a\" 1}",
                         "[\"\\x\"]",
                         "[\"\\uD800\"]",
                         "[\"\\uDC00\"]",
                         "[\"\\uD800\\u0041\"]",
                         "// c\n1",
                         "\"tab\there\"",
                         "\"\\",
                         "\"\\u",
                         "\"\\uDC0",
                         "1e400",
                         "-1e400",
                         "1e99999999999"};
    for (const char* text : bad) {
        NQJsonParseError error;
        EXPECT_FALSE(NQJsonFactory::ParseJsonString(text, static_cast<unsigned>(-1), nullptr, &error))
            << text;
        // A failure must fill in both a nonzero code and a message, not only return null.
        EXPECT_NE(error.code, 0) << text;
        EXPECT_FALSE(error.message.IsEmpty()) << text;
    }
    EXPECT_FALSE(NQJsonFactory::ParseJsonString(nullptr));
}

// In {"a": 1, "b": x} the 'x' sits at index 14, counting from the opening brace at 0, and that
// index must appear both in the field and in the message.
TEST(NQJsonParse, ErrorKeepsOffset) {
    NQJsonParseError error;
    EXPECT_FALSE(Parse("{\"a\": 1, \"b\": x}", &error));
    EXPECT_EQ(error.offset, 14u);
    EXPECT_NE(error.message.Find("at offset 14"), -1) << error.message.c_str();
}

// Length 5 covers "[1,2]" exactly; length 6 takes in the 'g', which then counts as trailing
// garbage.
TEST(NQJsonParse, LengthLimitsTheText) {
    const char text[] = "[1,2]garbage";
    auto v = NQJsonFactory::ParseJsonString(text, 5);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Size(), 2);
    EXPECT_FALSE(NQJsonFactory::ParseJsonString(text, 6));
    // A NUL inside the given length is not the end of the text.
    std::string withNul("1\0 2", 4);
    // The four bytes are '1', NUL, space and '2', so the parse fails on the NUL instead of
    // stopping there.
    EXPECT_FALSE(Parse(withNul));
    // A length of SIZE_MAX is rejected rather than being read as "up to the terminator".
    EXPECT_TRUE(NQJsonFactory::ParseJsonString(text, SIZE_MAX) == nullptr);
}

TEST(NQJsonParse, InvalidUtf8IsRejected) {
    const char* bad[] = {"\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
                         "\"\xC3\"",     "\"\x80\"",         "{\"\xFF\":1}"};
    for (const char* text : bad) EXPECT_FALSE(NQJsonFactory::ParseJsonString(text)) << text;
    auto ok = NQJsonFactory::ParseJsonString("\"\xE4\xB8\xAD\\u6587\\ud83d\\ude00\"");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->AsString(), "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");
    // An escaped backslash before a 'u' starts no unicode escape; a lone low surrogate after one still fails.
    EXPECT_EQ(NQJsonFactory::ParseJsonString("\"\\\\u\"")->AsString(), "\\u");
    // A string that ends in an escaped backslash must not hide the lone low surrogate in the next
    // string.
    EXPECT_FALSE(NQJsonFactory::ParseJsonString("[\"\\\\\", \"\\udc00\"]"));
}

// 100000 unclosed brackets fail, and so do 100000 balanced ones, with a nesting message; chains of
// open objects fail the same way.
TEST(NQJsonParse, DeepNestingFailsCleanly) {
    std::string deep(100000, '[');
    EXPECT_FALSE(Parse(deep));
    deep += std::string(100000, ']');
    NQJsonParseError error;
    EXPECT_FALSE(Parse(deep, &error));
    EXPECT_NE(error.message.Find("Nesting too deep"), -1);
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(Parse(objects));

    // Within the limit it parses, and the configured limit is honoured exactly.
    NQJsonConfig config;
    // maxDepth 3 admits exactly three levels: "[[[1]]]" parses and one more bracket fails.
    config.maxDepth = 3;
    EXPECT_TRUE(NQJsonFactory::ParseJsonString("[[[1]]]", static_cast<unsigned>(-1), &config));
    EXPECT_FALSE(NQJsonFactory::ParseJsonString("[[[[1]]]]", static_cast<unsigned>(-1), &config));
    // With the default config 500 levels still parse, so the default limit is at least that deep.
    std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(Parse(ok));
}

// The document is one object, so every strict prefix, including the empty one, is incomplete and
// must fail.
TEST(NQJsonParse, EveryPrefixFailsOrParses) {
    const std::string doc =
        "{\"Name\":\"\xE5\x8F\x91\xE7\xA5\xA8\",\"Items\":[1,-2,3.5e-1,true,false,null,{\"k\":["
        "\"\\u00e9\\n\"]}],"
        "\"Big\":18446744073709551615,\"Empty\":{},\"E\":[]}";
    ASSERT_TRUE(Parse(doc));
    for (size_t len = 0; len < doc.size(); ++len) {
        auto v = NQJsonFactory::ParseJsonString(doc.data(), len);
        // Only a prefix that is itself a complete value may parse; none of these is.
        EXPECT_FALSE(v) << len;
    }
    // Number prefixes are complete values and must parse as such.
    EXPECT_EQ(NQJsonFactory::ParseJsonString("12345", 3)->AsInt(), 123);
}

// The object holds one member of each kind, so each typed getter can be tried against every kind.
TEST(NQJsonRead, TypedReadRule) {
    auto v =
        Parse(R"({"i":3,"neg":-1,"big":5000000000,"d":3.0,"frac":3.5,"huge":1e300,"s":"7","b":true,"n":null,
                      "u":18446744073709551615,"a":[1],"o":{}})");
    ASSERT_TRUE(v);
    // Numbers convert when the value fits.
    EXPECT_EQ(v->GetInt("i", -9), 3);
    EXPECT_EQ(v->GetUInt("i", 9), 3u);
    // 3.0 is a double with an integral value, so it reads as the int 3.
    EXPECT_EQ(v->GetInt("d", -9), 3);
    EXPECT_FLOAT_EQ(v->GetFloat("i", -9), 3.0f);
    EXPECT_DOUBLE_EQ(v->GetDouble("frac", -9), 3.5);
    EXPECT_EQ(v->GetInt64("big", -9), 5000000000);
    EXPECT_EQ(v->GetUInt64("u", 9), std::numeric_limits<uint64_t>::max());
    EXPECT_DOUBLE_EQ(v->GetDouble("u", 0), 18446744073709551615.0);
    // ... and give the default when it does not.
    EXPECT_EQ(v->GetInt("frac", -9), -9);
    EXPECT_EQ(v->GetUInt("neg", 9), 9u);
    EXPECT_EQ(v->GetInt("big", -9), -9);
    EXPECT_EQ(v->GetInt64("u", -9), -9);
    EXPECT_FLOAT_EQ(v->GetFloat("huge", -9), -9.0f);
    EXPECT_EQ(v->GetInt64("huge", -9), -9);
    // Other kinds never convert.
    EXPECT_EQ(v->GetInt("s", -9), -9);
    EXPECT_EQ(v->GetInt("b", -9), -9);
    EXPECT_EQ(v->GetInt("n", -9), -9);
    EXPECT_EQ(v->GetInt("a", -9), -9);
    // A number is never turned into text, so GetString on "i" gives the default.
    EXPECT_EQ(v->GetString("i", "def"), "def");
    EXPECT_EQ(v->GetString("s", "def"), "7");
    EXPECT_EQ(v->GetBool("i", false), false);
    EXPECT_EQ(v->GetBool("b", false), true);
    // A missing key or a null key gives the default, and GetString's own default is the empty
    // string.
    EXPECT_EQ(v->GetString("missing"), "");
    EXPECT_EQ(v->GetInt("missing", 42), 42);
    EXPECT_EQ(v->GetInt(nullptr, 42), 42);
    // The root is an object, so reading it as a number gives the fallback 5.
    EXPECT_EQ(v->AsInt(5), 5);  // an object read as a number
    EXPECT_FALSE(v->GetMember("missing"));
    EXPECT_TRUE(v->HasMember("n"));
    EXPECT_FALSE(v->HasMember(nullptr));
}

// Index reads use the same rule, and indexes 5 and -1 fall outside the five elements and give the
// default.
TEST(NQJsonRead, ElementsByIndex) {
    auto a = Parse(R"([1, "two", 3.5, true, null])");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Size(), 5);
    EXPECT_EQ(a->GetIntAt(0, -1), 1);
    EXPECT_EQ(a->GetStringAt(1), "two");
    EXPECT_FLOAT_EQ(a->GetFloatAt(2, -1), 3.5f);
    EXPECT_DOUBLE_EQ(a->GetDoubleAt(0, -1), 1.0);
    EXPECT_EQ(a->GetInt64At(0, -1), 1);
    EXPECT_TRUE(a->GetBoolAt(3, false));
    EXPECT_EQ(a->GetIntAt(1, -1), -1);
    EXPECT_EQ(a->GetIntAt(5, -1), -1);
    EXPECT_EQ(a->GetIntAt(-1, -1), -1);
    EXPECT_EQ(a->GetStringAt(9, "d"), "d");
    // A JSON null element comes back as a value of null type, while an index past the end gives an
    // empty pointer.
    EXPECT_TRUE(a->At(4)->IsNull());
    EXPECT_FALSE(a->At(5));
    EXPECT_FALSE(a->At(-1));
    // A scalar has size 0 and no elements.
    auto scalar = NQJsonFactory::CreateInt(3);
    EXPECT_EQ(scalar->Size(), 0);
    EXPECT_FALSE(scalar->At(0));
}

// Members come out in the order they were set, not sorted, so "Zeta" stays first.
TEST(NQJsonWrite, MembersKeepInsertionOrder) {
    auto o = NQJsonFactory::CreateObject();
    const char* keys[] = {"Zeta", "Alpha", "Mid", "Beta", "A"};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(o->SetInt(keys[i], i));
    EXPECT_EQ(Build(o), R"({"Zeta":0,"Alpha":1,"Mid":2,"Beta":3,"A":4})");
    // Replacing keeps the position; removing closes the gap.
    o->SetString("Alpha", "x");
    o->RemoveMember("Mid");
    EXPECT_EQ(Build(o), R"({"Zeta":0,"Alpha":"x","Beta":3,"A":4})");
    std::vector<CCA_String> names = o->MemberNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Zeta");
    EXPECT_EQ(names[3], "A");
    EXPECT_FALSE(o->RemoveMember("Mid"));
    // Parsed text keeps its order too, also for objects large enough to be indexed.
    std::string text = "{";
    for (int i = 99; i >= 0; --i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i ? "," : "}");
    auto big = Parse(text);
    ASSERT_TRUE(big);
    EXPECT_EQ(Build(big), text);
    EXPECT_EQ(big->GetInt("k37", -1), 37);
    big->RemoveMember("k37");
    EXPECT_FALSE(big->HasMember("k37"));
    EXPECT_EQ(big->GetInt("k36", -1), 36);
    EXPECT_EQ(big->GetInt("k38", -1), 38);
}

// Every typed setter is tried once, then the whole object is built to check type tags and text
// together.
TEST(NQJsonWrite, TypedSettersAndWrongTargets) {
    auto o = NQJsonFactory::CreateObject();
    EXPECT_TRUE(o->SetInt("i", -3));
    EXPECT_TRUE(o->SetUInt("u", 4000000000u));
    EXPECT_TRUE(o->SetInt64("l", -5000000000));
    EXPECT_TRUE(o->SetUInt64("ul", 18446744073709551615u));
    EXPECT_TRUE(o->SetFloat("f", 0.1f));
    EXPECT_TRUE(o->SetDouble("d", 0.1));
    EXPECT_TRUE(o->SetBool("b", true));
    EXPECT_TRUE(o->SetString("s", "q\"\\\n\x01"));
    EXPECT_TRUE(o->SetString("null-text", nullptr));
    EXPECT_TRUE(o->SetNull("n"));
    EXPECT_EQ(Build(o), R"({"i":-3,"u":4000000000,"l":-5000000000,"ul":18446744073709551615,"f":0.1,"d":0.1,)"
                        R"("b":true,"s":"q\"\\\n\u0001","null-text":"","n":null})");
    EXPECT_EQ(o->GetMember("u")->GetJsonType(), NQJson::kUInt);
    EXPECT_EQ(o->GetMember("f")->GetJsonType(), NQJson::kFloat);
    // A null name, a keyed set on an array or a string, an append on an object and a keyed add on
    // an array are all refused.
    EXPECT_FALSE(o->SetInt(nullptr, 1));
    auto arr = NQJsonFactory::CreateArray();
    EXPECT_FALSE(arr->SetInt("a", 1));
    EXPECT_FALSE(o->AppendInt(1));
    EXPECT_FALSE(o->AppendObject());
    EXPECT_FALSE(arr->AddObject("x"));
    EXPECT_FALSE(NQJsonFactory::CreateString("s")->SetInt("a", 1));
}

// Position rules traced: 2.5 at 1 goes between 1 and "three", 0.5 at 0 goes to the front, false at
// 4 equals the size and so goes to the end, and -1 also means the end.
TEST(NQJsonWrite, ArraysAppendAtPositions) {
    auto a = NQJsonFactory::CreateArray();
    EXPECT_TRUE(a->AppendInt(1));
    EXPECT_TRUE(a->AppendString("three"));
    EXPECT_TRUE(a->AppendFloat(2.5f, 1));
    EXPECT_TRUE(a->AppendDouble(0.5, 0));
    EXPECT_TRUE(a->AppendBool(false, 4));
    EXPECT_TRUE(a->AppendInt64(-7, -1));
    EXPECT_TRUE(a->AppendUInt(7u));
    EXPECT_TRUE(a->AppendNull());
    // 42 is past the end and -2 is a negative other than -1, so both appends fail.
    EXPECT_FALSE(a->AppendInt(9, 42));
    EXPECT_FALSE(a->AppendInt(9, -2));
    EXPECT_TRUE(a->AppendValue(NQJsonFactory::CreateString("v"), 0));
    // A null value is stored as JSON null, which gives the second null at the end.
    EXPECT_TRUE(a->AppendValue(nullptr));
    EXPECT_EQ(Build(a), R"(["v",0.5,1,2.5,"three",false,-7,7,null,null])");
    // Removing index 0 drops "v"; 99 is out of range.
    EXPECT_TRUE(a->RemoveAt(0));
    EXPECT_FALSE(a->RemoveAt(99));
    EXPECT_EQ(a->Size(), 9);
    // AppendObject and AppendArray return handles to the stored children, so setting through them
    // changes the array's output.
    auto child = a->AppendObject();
    child->SetInt("x", 1);
    auto inner = a->AppendArray();
    inner->AppendInt(2);
    EXPECT_EQ(Build(a), R"([0.5,1,2.5,"three",false,-7,7,null,null,{"x":1},[2]])");
    a->Clear();
    EXPECT_EQ(Build(a), "[]");
}

// Adding a container under a name that already holds one of the same kind returns the existing
// child.
TEST(NQJsonWrite, AddArrayAndObjectReuseExisting) {
    auto o = NQJsonFactory::CreateObject();
    auto plugins = o->AddArray("Plugins");
    plugins->AppendString("a");
    EXPECT_EQ(o->AddArray("Plugins"), plugins);
    auto obj = o->AddObject("Cfg");
    obj->SetBool("on", true);
    EXPECT_EQ(o->AddObject("Cfg"), obj);
    // A member of another kind is replaced in place.
    o->SetInt("X", 1);
    // "X" held an int, so it becomes an empty object and keeps its third position.
    auto replaced = o->AddObject("X");
    EXPECT_TRUE(replaced->IsObject());
    EXPECT_EQ(Build(o), R"({"Plugins":["a"],"Cfg":{"on":true},"X":{}})");
    EXPECT_FALSE(o->AddArray(nullptr));
}

// SetMember stores the child itself, so the member set afterwards appears in root's output.
TEST(NQJsonWrite, SharedMembersAndCycles) {
    auto root = NQJsonFactory::CreateObject();
    auto child = NQJsonFactory::CreateObject();
    EXPECT_TRUE(root->SetMember("c", child));
    child->SetInt("late", 1);  // shared, not copied
    EXPECT_EQ(Build(root), R"({"c":{"late":1}})");
    // Each refused link would close a cycle: child into root, root into itself, and root or arr
    // into arr, which already sits inside root.
    EXPECT_FALSE(child->SetMember("loop", root));
    EXPECT_FALSE(root->SetMember("self", root));
    auto arr = root->AddArray("a");
    EXPECT_FALSE(arr->AppendValue(root));
    EXPECT_FALSE(arr->AppendValue(arr));
    // A null value is stored as a null member.
    EXPECT_TRUE(root->SetMember("nul", nullptr));
    EXPECT_EQ(Build(root), R"({"c":{"late":1},"a":[],"nul":null})");
}

// Malformed bytes are stored unchanged but replaced on output, so the result parses again.
TEST(NQJsonWrite, InvalidUtf8IsReplacedOnOutput) {
    auto o = NQJsonFactory::CreateObject();
    o->SetString("bad",
                 "a\xC0\xAF"
                 "b\xED\xA0\x80"
                 "c\xF0\x9F");
    o->SetString("\xFF", "key too");
    std::string text = Build(o);
    EXPECT_EQ(text,
              "{\"bad\":\"a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\xEF\xBF\xBD\",\"\xEF\xBF\xBD\":\"key too\"}");
    // Whatever went in, what comes out parses.
    EXPECT_TRUE(Parse(text));
    // The stored text itself is kept as given.
    EXPECT_EQ(o->GetString("bad").GetLength(), 10);
}

// The first eight values include 1/3, the smallest subnormal and -0.0, and each must parse back as
// a double equal to what was written.
TEST(NQJsonWrite, NumbersRoundTripAndNonFiniteBecomesNull) {
    auto a = NQJsonFactory::CreateArray();
    const double values[] = {0.1,         1.0 / 3, 1e300, -2.5e-300, 5e-324, 1.7976931348623157e308,
                             123456789.0, -0.0};
    for (double d : values) a->AppendDouble(d);
    a->AppendDouble(std::nan(""));
    a->AppendDouble(std::numeric_limits<double>::infinity());
    a->AppendFloat(-std::numeric_limits<float>::infinity());
    a->AppendInt64(std::numeric_limits<int64_t>::min());
    std::string text = Build(a);
    auto back = Parse(text);
    ASSERT_TRUE(back) << text;
    for (int i = 0; i < 8; ++i) {
        // kDouble here means whole numbers such as 123456789.0 are written with a fraction, so
        // they do not come back as ints.
        EXPECT_EQ(back->At(i)->GetJsonType(), NQJson::kDouble) << i;
        EXPECT_EQ(back->GetDoubleAt(i, 99), values[i]) << i;
    }
    // NaN, positive infinity and negative float infinity are written as null, and the "nan" and
    // "inf" checks confirm no such word appears in the text.
    EXPECT_TRUE(back->At(8)->IsNull());
    EXPECT_TRUE(back->At(9)->IsNull());
    EXPECT_TRUE(back->At(10)->IsNull());
    // The int64 minimum survives as an exact integer.
    EXPECT_EQ(back->GetInt64At(11, 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
}

// For each document a second build must equal the first, so the output is stable after one pass,
// and the reparsed value must compare equal.
TEST(NQJsonRoundTrip, ParseBuildParseIsStable) {
    const char* docs[] = {
        "{}",
        "[]",
        "null",
        "0",
        "-1",
        "\"\"",
        "[[],{},[{}]]",
        R"({"a":[1,2,{"b":null,"c":[true,false]}],"d":"\u0000\u001f\"\\/","e":-0.5,"f":18446744073709551615})",
        "\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"",
        R"({"a\u0000b":1,"a":2})",  // a NUL inside a key keeps the two keys apart
    };
    for (const char* d : docs) {
        auto v = NQJsonFactory::ParseJsonString(d);
        ASSERT_TRUE(v) << d;
        std::string once = Build(v);
        auto again = Parse(once);
        ASSERT_TRUE(again) << once;
        EXPECT_TRUE(v->Equals(*again)) << d;
        EXPECT_EQ(Build(again), once);
    }
}

// Pretty output indents by two spaces, writes ": " after names and keeps empty containers as []
// and {}.
TEST(NQJsonRoundTrip, PrettyOutputParsesToTheSameValue) {
    auto v = Parse(R"({"a":[1,{"b":[]}],"c":{}})");
    NQJsonConfig pretty;
    pretty.pretty = true;
    std::string text = NQJsonFactory::BuildJsonString(v, &pretty).str();
    EXPECT_EQ(text, "{\n  \"a\": [\n    1,\n    {\n      \"b\": []\n    }\n  ],\n  \"c\": {}\n}");
    EXPECT_TRUE(Parse(text)->Equals(*v));
}

// Changes to the copy's nested array and string leave the source untouched, so the copy shares no
// containers.
TEST(NQJsonRoundTrip, DeepCopyIsIndependent) {
    auto v = Parse(R"({"a":{"b":[1,2]},"s":"x"})");
    auto copy = v->DeepCopy();
    EXPECT_TRUE(copy->Equals(*v));
    copy->GetMember("a")->GetMember("b")->AppendInt(3);
    copy->SetString("s", "y");
    EXPECT_EQ(Build(v), R"({"a":{"b":[1,2]},"s":"x"})");
    EXPECT_EQ(Build(copy), R"({"a":{"b":[1,2,3]},"s":"y"})");
    EXPECT_FALSE(copy->Equals(*v));
}

TEST(NQJsonRoundTrip, BigAndDeepProgrammaticTrees) {
    // Deep trees built in code are written, copied, compared and destroyed without deep recursion.
    auto root = NQJsonFactory::CreateArray();
    NQSharedPtr<NQJson> cur = root;
    // cur moves into each new child, so the tree is one chain of 200000 arrays below the root.
    for (int i = 0; i < 200000; ++i) cur = cur->AppendArray();
    std::string text = Build(root);
    // 200001 arrays, each written as "[]" split around its child, give 400002 characters.
    EXPECT_EQ(text.size(), 400002u);
    auto copy = root->DeepCopy();
    EXPECT_TRUE(copy->Equals(*root));
    // cur points at the innermost array and root at the top; resetting all three handles frees the
    // whole chain.
    cur.reset();
    root.reset();
    copy.reset();

    // 100000 small objects must build, parse back and keep their last id.
    auto big = NQJsonFactory::CreateArray();
    for (int i = 0; i < 100000; ++i) {
        auto o = big->AppendObject();
        o->SetInt("id", i);
        o->SetString("name", "item");
    }
    std::string bigText = Build(big);
    auto back = Parse(bigText);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Size(), 100000);
    EXPECT_EQ(back->At(99999)->GetInt("id", -1), 99999);
}

TEST(NQJsonFactory, ScalarsAndEmptyPointer) {
    // An empty pointer of either kind builds as "null".
    EXPECT_EQ(NQJsonFactory::BuildJsonString(NQSharedPtr<const NQJson>()), "null");
    EXPECT_EQ(NQJsonFactory::BuildJsonString(static_cast<const NQJson*>(nullptr)), "null");
    EXPECT_EQ(Build(NQJsonFactory::CreateNull()), "null");
    EXPECT_EQ(Build(NQJsonFactory::CreateInt(-4)), "-4");
    EXPECT_EQ(Build(NQJsonFactory::CreateUInt(4)), "4");
    EXPECT_EQ(Build(NQJsonFactory::CreateFloat(1.5f)), "1.5");
    // A double with no fraction still prints ".0", which keeps it apart from an int.
    EXPECT_EQ(Build(NQJsonFactory::CreateDouble(2)), "2.0");
    EXPECT_EQ(Build(NQJsonFactory::CreateBool(false)), "false");
    EXPECT_EQ(Build(NQJsonFactory::CreateString(nullptr)), "\"\"");
    EXPECT_EQ(NQJsonFactory::CreateString("abc")->AsString(), "abc");
    // AsString on an int gives the fallback "d" rather than the number as text.
    EXPECT_EQ(NQJsonFactory::CreateInt(7)->AsString("d"), "d");
}

// The rectangle goes out as an object with Left, Top, Right and Bottom, and whole numbers print as
// "2.0".
TEST(NQJsonHelper, RectangleForm) {
    CCA_GRect r(1.5f, 2, 30, 40.25f);
    auto json = NQJsonHelper::FromRectF(r);
    EXPECT_EQ(Build(json), R"({"Left":1.5,"Top":2.0,"Right":30.0,"Bottom":40.25})");
    CCA_GRect back;
    EXPECT_TRUE(NQJsonHelper::ToRectF(json, back));
    EXPECT_EQ(back, r);
    // ToRectF also takes a four-number array, or an object whose numbers are ints.
    EXPECT_TRUE(NQJsonHelper::ToRectF(Parse("[1,2,3,4]"), back));
    EXPECT_EQ(back, CCA_GRect(1, 2, 3, 4));
    EXPECT_TRUE(NQJsonHelper::ToRectF(Parse(R"({"Left":1,"Top":2,"Right":3,"Bottom":4})"), back));

    CCA_GRect untouched(9, 9, 9, 9);
    // Each rejected form lacks a field, has a string where a number is needed, has three elements,
    // or is not a container at all.
    const char* notRects[] = {R"({"Left":1,"Top":2,"Right":3})",
                              R"({"Left":"1","Top":2,"Right":3,"Bottom":4})",
                              "[1,2,3]",
                              "[1,2,3,\"4\"]",
                              "5",
                              "null",
                              "\"rect\""};
    for (const char* text : notRects) {
        CCA_GRect out = untouched;
        EXPECT_FALSE(NQJsonHelper::ToRectF(Parse(text), out)) << text;
        // On failure the output rectangle is left exactly as it was.
        EXPECT_EQ(out, untouched) << text;
    }
    EXPECT_FALSE(NQJsonHelper::ToRectF(nullptr, untouched));
}

TEST(NQJsonHelper, PathForm) {
    CCA_Path path;
    path.MoveTo(0, 0);
    path.LineTo(10, 0.5f);
    path.CurveTo(1, 2, 3, 4, 5, 6);
    path.ClosePath();
    path.MoveTo(-1, -2);
    auto json = NQJsonHelper::FromPath(path);
    // Each command is written as a letter and its numbers: MoveTo as M, LineTo as L, CurveTo as B
    // with six numbers, ClosePath as C.
    EXPECT_EQ(json->GetString("Data"), "M 0 0 L 10 0.5 B 1 2 3 4 5 6 C M -1 -2");
    // Six points: the first move, the line, three curve points and the second move; the close adds
    // none.
    EXPECT_EQ(json->GetInt("PointCount"), 6);
    CCA_Path back;
    EXPECT_TRUE(NQJsonHelper::ToPath(json, back));
    EXPECT_EQ(back, path);
    EXPECT_EQ(NQJsonHelper::FromPath(CCA_Path())->GetString("Data"), "");
    CCA_Path untouched;
    untouched.MoveTo(1, 1);
    auto bad = NQJsonFactory::CreateObject();
    bad->SetString("Data", "M 1");
    // "M 1" has too few numbers and "Q" is not one of the letters, so both fail and the path keeps
    // its single point.
    EXPECT_FALSE(NQJsonHelper::ToPath(bad, untouched));
    bad->SetString("Data", "Q 1 2");
    EXPECT_FALSE(NQJsonHelper::ToPath(bad, untouched));
    EXPECT_FALSE(NQJsonHelper::ToPath(nullptr, untouched));
    EXPECT_EQ(untouched.GetPointCount(), 1);
}

// Values are stored compactly (scalars inline in their parent, short strings inline, member names shared);
// none of that may show through the interface.
TEST(NQJsonStorage, StringsAroundTheInlineLengthKeepTheirText) {
    // Each case pairs a string's JSON text with its expected bytes: lengths 0, 1, 8, 9 and 200, an
    // embedded NUL, and multibyte text.
    struct Case {
        std::string json;  // the string as JSON text
        std::string text;
    } cases[] = {
        {R"("")", ""},
        {R"("a")", "a"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("12345678")", "12345678"},
        {R"("123456789")", "123456789"},
        {'"' + std::string(200, 'x') + '"', std::string(200, 'x')},
        {"\"\xE4\xB8\xAD\xE6\x96\x87\"", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    auto o = NQJsonFactory::CreateObject();
    auto a = NQJsonFactory::CreateArray();
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto parsed = Parse(R"({"s":)" + cases[i].json + "}");
        ASSERT_TRUE(parsed) << i;
        EXPECT_EQ(parsed->GetString("s").str(), cases[i].text) << i;
        // The same parsed value is put under key i in the object and appended to the array, then
        // read back through GetStringAt, At and Build.
        o->SetMember(std::to_string(i).c_str(), parsed->GetMember("s"));
        a->AppendValue(parsed->GetMember("s"));
        EXPECT_EQ(a->GetStringAt(static_cast<int>(i)).str(), cases[i].text) << i;
        EXPECT_EQ(a->At(static_cast<int>(i))->AsString().str(), cases[i].text) << i;
        EXPECT_EQ(Build(a->At(static_cast<int>(i))), cases[i].json) << i;
    }
    auto copy = o->DeepCopy();
    EXPECT_TRUE(copy->Equals(*o));
    EXPECT_EQ(Build(Parse(Build(o))), Build(o));
    // Key "4" is the nine-character case; changing it in the source must leave the copy's text
    // unchanged.
    o->SetString("4", "changed");
    EXPECT_FALSE(copy->Equals(*o));
    EXPECT_EQ(copy->GetString("4"), "123456789");
}

// The two scalar handles are taken before the parent changes, so they show what a handle keeps.
TEST(NQJsonStorage, HandedOutScalarsAreValuesAndContainersAreShared) {
    auto o = Parse(R"({"n":1,"s":"long enough text","a":[1],"o":{}})");
    auto n = o->GetMember("n");
    auto s = o->GetMember("s");
    o->SetInt("n", 2);
    o->SetString("s", "x");
    EXPECT_EQ(n->AsInt(), 1);  // a handle keeps the value it was given
    EXPECT_EQ(s->AsString(), "long enough text");
    EXPECT_EQ(o->GetInt("n"), 2);
    // Containers are the stored children: changes through any handle show in the parent, and a handle
    // keeps the child alive after the parent is gone.
    auto arr = o->GetMember("a");
    // GetMember and At return the same pointer for a container child.
    EXPECT_EQ(arr, o->At(2));
    arr->AppendString("added");
    o->GetMember("o")->SetBool("b", true);
    EXPECT_EQ(Build(o), R"({"n":2,"s":"x","a":[1,"added"],"o":{"b":true}})");
    auto other = NQJsonFactory::CreateArray();
    // Linking arr into a second array is allowed, and arr then outlives its first parent.
    EXPECT_TRUE(other->AppendValue(arr));  // one child in two trees
    o.reset();
    arr->AppendInt(3);
    EXPECT_EQ(Build(other), R"([[1,"added",3]])");
    EXPECT_EQ(Build(arr), R"([1,"added",3])");
}

// 20000 names plus one 300-character name give 20001 members, and lookups are sampled every 997th
// name.
TEST(NQJsonStorage, ManyMemberNamesLargeObjectsAndRemovals) {
    // More distinct names than are shared process-wide, long names and names differing only after a NUL.
    auto o = NQJsonFactory::CreateObject();
    const int count = 20000;
    for (int i = 0; i < count; ++i) o->SetInt(("member-" + std::to_string(i)).c_str(), i);
    std::string longName(300, 'k');
    o->SetString(longName.c_str(), "long");
    ASSERT_EQ(o->Size(), count + 1);
    for (int i = 0; i < count; i += 997) EXPECT_EQ(o->GetInt(("member-" + std::to_string(i)).c_str(), -1), i);
    EXPECT_EQ(o->GetString(longName.c_str()), "long");
    EXPECT_TRUE(o->RemoveMember("member-0"));
    EXPECT_TRUE(o->RemoveMember(longName.c_str()));
    EXPECT_FALSE(o->HasMember("member-0"));
    EXPECT_EQ(o->Size(), count - 1);
    // Removing member-0 closes the gap, so member-1 is first; setting member-1 again keeps it
    // there.
    EXPECT_EQ(o->MemberNames().front(), "member-1");
    EXPECT_EQ(o->GetInt("member-19999", -1), 19999);
    o->SetInt("member-1", -1);  // replaced in place
    EXPECT_EQ(o->MemberNames().front(), "member-1");
    auto copy = o->DeepCopy();
    EXPECT_TRUE(copy->Equals(*o));
    EXPECT_EQ(Build(copy), Build(o));
    // Shrinking below the index threshold and growing again keeps every lookup right.
    auto small = NQJsonFactory::CreateObject();
    // Forty members drop to two ("38" and "39"); re-adding all forty updates those two in place
    // and appends 0 to 37 after them, so "0" is third.
    for (int i = 0; i < 40; ++i) small->SetInt(std::to_string(i).c_str(), i);
    for (int i = 0; i < 38; ++i) EXPECT_TRUE(small->RemoveMember(std::to_string(i).c_str()));
    EXPECT_EQ(Build(small), R"({"38":38,"39":39})");
    for (int i = 0; i < 40; ++i) small->SetInt(std::to_string(i).c_str(), -i);
    EXPECT_EQ(small->Size(), 40);
    EXPECT_EQ(small->GetInt("38"), -38);
    EXPECT_EQ(small->MemberNames()[2], "0");
    // Names that differ only after a NUL are two distinct members.
    auto nul = Parse(R"({"a\u0000b":1,"a\u0000c":2})");
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->Size(), 2);
}

TEST(NQJsonStorage, ClearRemoveAndInsertKeepContainersSound) {
    auto a = Parse(R"([{"x":[1,2]},"a long string value",3.5,null])");
    auto first = a->At(0);
    // The same object sits at indexes 0 and 1.
    a->AppendValue(first, 1);  // the same object twice
    EXPECT_EQ(Build(a), R"([{"x":[1,2]},{"x":[1,2]},"a long string value",3.5,null])");
    // Removing one reference leaves the other, so a change through first still shows in the array.
    EXPECT_TRUE(a->RemoveAt(0));
    first->SetInt("y", 1);
    EXPECT_EQ(Build(a), R"([{"x":[1,2],"y":1},"a long string value",3.5,null])");
    a->Clear();
    EXPECT_EQ(a->Size(), 0);
    // Clearing the array does not destroy a child still held by a handle.
    EXPECT_EQ(Build(first), R"({"x":[1,2],"y":1})");
    EXPECT_TRUE(a->AppendString("again"));
    // After Clear the size is 1, so position 5 and position -2 are refused.
    EXPECT_FALSE(a->AppendInt(1, 5));
    EXPECT_FALSE(a->AppendString("no", -2));
    EXPECT_EQ(Build(a), R"(["again"])");
    auto o = NQJsonFactory::CreateObject();
    o->Clear();
    EXPECT_EQ(Build(o), "{}");
    // A null name is refused and leaves the object empty.
    EXPECT_FALSE(o->SetString(nullptr, "v"));
    EXPECT_EQ(Build(o), "{}");
}

}  // namespace
