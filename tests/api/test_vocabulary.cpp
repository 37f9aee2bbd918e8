// Names of document types, interface types and methods; extension lookups.
#include <gtest/gtest.h>

#include <string>

#include "api_test_util.h"

// Names are indexed by type value 0 to 15 and round-trip through GetDocTypeByName, including
// "Unknown" for 0. Values 16 and -1 fall back to "Unknown".
TEST(Vocabulary, DocTypeNames) {
    ApiHolder api;
    const char* expected[] = {"Unknown", "ANY", "OFD", "PDF", "CEB", "CEBX",  "HTML", "SEP",
                              "DOC",     "PPT", "XLS", "S2",  "PS",  "IMAGE", "AFT",  "OPG"};
    for (int t = 0; t < 16; ++t) {
        EXPECT_STREQ(api->GetDocTypeName(static_cast<NQDocType>(t)), expected[t]) << t;
        EXPECT_EQ(api->GetDocTypeByName(expected[t]), t) << expected[t];
    }
    EXPECT_STREQ(api->GetDocTypeName(static_cast<NQDocType>(16)), "Unknown");
    EXPECT_STREQ(api->GetDocTypeName(static_cast<NQDocType>(-1)), "Unknown");
}

// Matching is exact and case-sensitive. A lowercase name, a trailing space, an empty string, null,
// or bytes that name nothing all give NQDOC_UNKNOWN.
TEST(Vocabulary, DocTypeByNameIsExact) {
    ApiHolder api;
    EXPECT_EQ(api->GetDocTypeByName("OFD"), NQDOC_OFD);
    EXPECT_EQ(api->GetDocTypeByName("ofd"), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocTypeByName("OFD "), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocTypeByName(""), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocTypeByName(nullptr), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocTypeByName("\xff\xfe"), NQDOC_UNKNOWN);
}

// Only all-uppercase or all-lowercase spellings match, and the leading dot is required, so ".Ofd"
// and "ofd" are unknown.
TEST(Vocabulary, ExtensionTable) {
    ApiHolder api;
    struct Row {
        const char* ext;
        NQDocType type;
    } rows[] = {
        {".OFD", NQDOC_OFD},   {".ofd", NQDOC_OFD},     {".Ofd", NQDOC_UNKNOWN}, {".PDF", NQDOC_PDF},
        {".pdf", NQDOC_PDF},   {".Pdf", NQDOC_UNKNOWN}, {".PS", NQDOC_PS},       {".ps", NQDOC_PS},
        {".DOCX", NQDOC_DOC},  {".docx", NQDOC_DOC},    {".doc", NQDOC_UNKNOWN}, {".CEB", NQDOC_CEB},
        {".cebx", NQDOC_CEBX}, {".HTML", NQDOC_HTML},   {".htm", NQDOC_UNKNOWN}, {".sep", NQDOC_SEP},
        {".bmp", NQDOC_IMAGE}, {".JPEG", NQDOC_IMAGE},  {".jpe", NQDOC_IMAGE},   {".JPG", NQDOC_IMAGE},
        {".jp2", NQDOC_IMAGE}, {".PNG", NQDOC_IMAGE},   {".tiff", NQDOC_IMAGE},  {".TIF", NQDOC_IMAGE},
        {".gif", NQDOC_IMAGE}, {".s2", NQDOC_S2},       {".S2", NQDOC_UNKNOWN},  {".s72", NQDOC_S2},
        {".s92", NQDOC_S2},    {".s10", NQDOC_S2},      {".ps2", NQDOC_S2},      {".mps", NQDOC_S2},
        {".nps", NQDOC_S2},    {".AFT", NQDOC_AFT},     {".opg", NQDOC_OPG},     {"ofd", NQDOC_UNKNOWN},
        {"", NQDOC_UNKNOWN},   {".", NQDOC_UNKNOWN},
    };
    // Some types accept one case only or several spellings. S2 matches only in lowercase and
    // through several extensions, DOC through ".docx" but not ".doc", and HTML not through ".htm".
    for (const auto& r : rows) EXPECT_EQ(api->GetDocTypeByExt(r.ext), r.type) << r.ext;
    EXPECT_EQ(api->GetDocTypeByExt(nullptr), NQDOC_UNKNOWN);
}

// Only the extension of the last path component counts, and the file need not exist. A dot in a
// folder name is ignored, and a name without a dot is unknown.
TEST(Vocabulary, DocTypeByPathUsesOnlyTheExtension) {
    ApiHolder api;
    EXPECT_EQ(api->GetDocType("/no/such/dir/file.ofd"), NQDOC_OFD);
    EXPECT_EQ(api->GetDocType("/no/such/dir/file.Ofd"), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocType("/no/such/dir/file"), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocType("/no/such/dir.ofd/file"), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocType("relative.PDF"), NQDOC_PDF);
    EXPECT_EQ(api->GetDocType(static_cast<const char*>(nullptr)), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocType(""), NQDOC_UNKNOWN);
}

// Types 0 to 10 have names; 11 and 255 fall back to "Unknown".
TEST(Vocabulary, InterfaceTypeNames) {
    ApiHolder api;
    const char* expected[] = {"Unknown", "DOM",  "RENDER", "ANNOT", "SIGN",    "CONVERT",
                              "INVOICE", "FORM", "OCR",    "OES",   "OFFICIAL"};
    for (int t = 0; t < 11; ++t)
        EXPECT_STREQ(api->GetInterfaceTypeName(static_cast<unsigned char>(t)), expected[t]);
    EXPECT_STREQ(api->GetInterfaceTypeName(11), "Unknown");
    EXPECT_STREQ(api->GetInterfaceTypeName(255), "Unknown");
}

// A code without a name gives an empty string, not null, since EXPECT_STREQ tells the two apart.
// The pair form and the packed NQMethodCode form must agree.
TEST(Vocabulary, MethodNames) {
    struct Row {
        unsigned char itf, method;
        const char* name;
    } rows[] = {
        {1, 1, "OPENFROMFILE"},
        {1, 2, "OPENFROMSTREAM"},
        {1, 3, "CREATEDOCUMENT_FILE"},
        {1, 4, "CREATEDOCUMENT_STREAM"},
        {1, 5, "CLOSE"},
        {1, 6, "SAVE"},
        {1, 7, ""},
        {1, 8, "SAVETOFILE"},
        {1, 9, "SAVETOSTREAM"},
        {1, 20, "GETMETADATA"},
        {1, 21, "GETPAGEINFO"},
        {1, 22, ""},
        {2, 1, "RENDER_TO_DIB"},
        {2, 2, "RENDER_TO_DEVICE"},
        {3, 1, "UPDATEAPPEARANCE"},
        {3, 2, "QUERYANNOTS"},
        {3, 3, "REMOVEANNOTS"},
        {3, 4, "ADDTEXTWATERMARK"},
        {3, 5, "ADDPATHWATERMARK"},
        {3, 6, "ADDIMAGEWATERMARK"},
        {3, 7, "REMOVEWATERMARK"},
        {4, 1, "GETSIGNCOUNT"},
        {4, 2, "VERIFY"},
        {4, 3, "DECRYPTSEAL"},
        {4, 4, "GETSIGNINFO"},
        {4, 5, ""},
        {5, 1, "CONVERT_FILE_TO_FILE"},
        {5, 2, "CONVERT_FILE_TO_STREAM"},
        {5, 3, "CONVERT_STREAM_TO_FILE"},
        {5, 4, "CONVERT_STREAM_TO_STREAM"},
        {5, 5, "CONVERT_FILE_TO_DOC"},
        {5, 6, "CONVERT_DOC_TO_FILE"},
        {5, 7, "CONVERT_STREAM_TO_DOC"},
        {5, 8, "CONVERT_DOC_TO_STREAM"},
        {5, 9, "CONVERT_DOC_TO_DOC"},
        {5, 10, ""},
        {6, 2, ""},
        {7, 1, "FILLFORM"},
        {7, 2, "GETFIELDS"},
        {8, 1, ""},
        {10, 1, ""},
        {0, 1, ""},
        {11, 1, ""},
        {255, 255, ""},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(GetMethodName(r.itf, r.method), r.name) << int(r.itf) << "/" << int(r.method);
        EXPECT_STREQ(GetMethodName(NQMethodCode(r.itf, r.method)), r.name);
    }
    EXPECT_STREQ(GetMethodName(0x509u), "CONVERT_DOC_TO_DOC");
    // 0xFFFF0509 names the same method as 0x509: interface 5, method 9.
    EXPECT_STREQ(GetMethodName(0xFFFF0509u), "CONVERT_DOC_TO_DOC");  // bits above 15 are ignored
}

// Lists of methods name every code: GetMethodName's names, the names of the operations that use codes
// without one, and "METHOD_<n>" for codes no family uses.
TEST(Vocabulary, FullMethodNames) {
    // The gap filled at 1/7 is SAVEAS and at 1/22 OCRDOCTOJSON. For unused codes the number in
    // "METHOD_<n>" is the method number in decimal, whatever the interface type.
    struct Row {
        unsigned char itf, method;
        const char* name;
    } rows[] = {
        {1, 1, "OPENFROMFILE"},
        {1, 7, "SAVEAS"},
        {1, 8, "SAVETOFILE"},
        {1, 22, "OCRDOCTOJSON"},
        {1, 27, "CONVERTTOSEARCHABLEDOC"},
        {1, 28, "METHOD_28"},
        {4, 4, "GETSIGNINFO"},
        {4, 5, "METHOD_5"},
        {4, 6, "PROCESSSIGN"},
        {4, 16, "CANSIGN"},
        {5, 9, "CONVERT_DOC_TO_DOC"},
        {6, 1, "ISINVOICE"},
        {6, 2, "INVOICEDATA"},
        {6, 4, "INVOICEDATATOXML"},
        {9, 1, "GETOESPLUGINS"},
        {9, 45, "SETOESCALLBACK"},
        {10, 1, "OFFICIALDATATOJSON"},
        {0, 1, "METHOD_1"},
        {11, 7, "METHOD_7"},
        {255, 255, "METHOD_255"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(NQMethodFullName(r.itf, r.method), r.name) << int(r.itf) << "/" << int(r.method);
    // Every code of every family has a name that is not empty.
    for (int t = 0; t < 256; ++t)
        for (int m = 0; m < 256; ++m)
            EXPECT_NE(*NQMethodFullName(static_cast<unsigned char>(t), static_cast<unsigned char>(m)), '\0');
    // Adding full names does not change GetMethodName; code 1/7 is still empty there.
    EXPECT_STREQ(GetMethodName(1, 7), "") << "the short table keeps its gaps";
}
