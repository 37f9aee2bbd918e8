// The three vocabularies: document types (names, extensions), interface types and method names.
#include <cstring>
#include <map>
#include <string>

#include <zodedado/nq_types.h>

#include "api/doctype_detect.h"

namespace {

// Indexed by NQDocType value. NQDocTypeName guards the index with NQIsValidDocType, and NameMap
// reverses the table so that each name leads back to its index.
constexpr const char* kDocTypeNames[NQDOC_COUNT] = {
    "Unknown", "ANY", "OFD", "PDF", "CEB", "CEBX",  "HTML", "SEP",
    "DOC",     "PPT", "XLS", "S2",  "PS",  "IMAGE", "AFT",  "OPG",
};

// Indexed by interface type; NQInterfaceTypeName guards the index with NQIsValidInterfaceType.
constexpr const char* kInterfaceTypeNames[NQ_ITF_COUNT] = {
    "Unknown", "DOM", "RENDER", "ANNOT", "SIGN", "CONVERT", "INVOICE", "FORM", "OCR", "OES", "OFFICIAL",
};

// One extension, with its dot, and the document type it maps to.
struct ExtEntry {
    const char* ext;
    NQDocType type;
};

// Exactly the forms listed: all capitals or all small letters, with the dot. "DOC" is reached through
// .docx only and the S2 family exists in small letters only.
constexpr ExtEntry kExtensions[] = {
    {".OFD", NQDOC_OFD},    {".ofd", NQDOC_OFD},    {".PDF", NQDOC_PDF},    {".pdf", NQDOC_PDF},
    {".PS", NQDOC_PS},      {".ps", NQDOC_PS},      {".DOCX", NQDOC_DOC},   {".docx", NQDOC_DOC},
    {".CEB", NQDOC_CEB},    {".ceb", NQDOC_CEB},    {".CEBX", NQDOC_CEBX},  {".cebx", NQDOC_CEBX},
    {".HTML", NQDOC_HTML},  {".html", NQDOC_HTML},  {".SEP", NQDOC_SEP},    {".sep", NQDOC_SEP},
    {".BMP", NQDOC_IMAGE},  {".bmp", NQDOC_IMAGE},  {".JPEG", NQDOC_IMAGE}, {".jpeg", NQDOC_IMAGE},
    {".JPE", NQDOC_IMAGE},  {".jpe", NQDOC_IMAGE},  {".JPG", NQDOC_IMAGE},  {".jpg", NQDOC_IMAGE},
    {".JP2", NQDOC_IMAGE},  {".jp2", NQDOC_IMAGE},  {".PNG", NQDOC_IMAGE},  {".png", NQDOC_IMAGE},
    {".TIFF", NQDOC_IMAGE}, {".tiff", NQDOC_IMAGE}, {".TIF", NQDOC_IMAGE},  {".tif", NQDOC_IMAGE},
    {".GIF", NQDOC_IMAGE},  {".gif", NQDOC_IMAGE},  {".s2", NQDOC_S2},      {".s72", NQDOC_S2},
    {".s92", NQDOC_S2},     {".s10", NQDOC_S2},     {".ps2", NQDOC_S2},     {".mps", NQDOC_S2},
    {".nps", NQDOC_S2},     {".AFT", NQDOC_AFT},    {".aft", NQDOC_AFT},    {".OPG", NQDOC_OPG},
    {".opg", NQDOC_OPG},
};

// [interface type][method] -> name; "" for every code without a name.
struct MethodNames {
    // Rows are interface types, and there are 256 columns, so any unsigned char method indexes a
    // row without a bound check.
    const char* names[NQ_ITF_COUNT][256];
    // Every entry starts as "", so an unnamed code yields an empty string and never a null
    // pointer.
    MethodNames() {
        for (auto& row : names)
            for (auto& n : row) n = "";
        // Each set call overwrites one default entry; nothing else changes after construction.
        auto set = [this](unsigned char itf, unsigned char m, const char* n) { names[itf][m] = n; };
        set(NQ_ITF_DOM, 1, "OPENFROMFILE");
        set(NQ_ITF_DOM, 2, "OPENFROMSTREAM");
        set(NQ_ITF_DOM, 3, "CREATEDOCUMENT_FILE");
        set(NQ_ITF_DOM, 4, "CREATEDOCUMENT_STREAM");
        set(NQ_ITF_DOM, 5, "CLOSE");
        set(NQ_ITF_DOM, 6, "SAVE");
        set(NQ_ITF_DOM, 8, "SAVETOFILE");
        set(NQ_ITF_DOM, 9, "SAVETOSTREAM");
        set(NQ_ITF_DOM, 20, "GETMETADATA");
        set(NQ_ITF_DOM, 21, "GETPAGEINFO");
        set(NQ_ITF_RENDER, 1, "RENDER_TO_DIB");
        set(NQ_ITF_RENDER, 2, "RENDER_TO_DEVICE");
        set(NQ_ITF_ANNOT, 1, "UPDATEAPPEARANCE");
        set(NQ_ITF_ANNOT, 2, "QUERYANNOTS");
        set(NQ_ITF_ANNOT, 3, "REMOVEANNOTS");
        set(NQ_ITF_ANNOT, 4, "ADDTEXTWATERMARK");
        set(NQ_ITF_ANNOT, 5, "ADDPATHWATERMARK");
        set(NQ_ITF_ANNOT, 6, "ADDIMAGEWATERMARK");
        set(NQ_ITF_ANNOT, 7, "REMOVEWATERMARK");
        set(NQ_ITF_SIGN, 1, "GETSIGNCOUNT");
        set(NQ_ITF_SIGN, 2, "VERIFY");
        set(NQ_ITF_SIGN, 3, "DECRYPTSEAL");
        set(NQ_ITF_SIGN, 4, "GETSIGNINFO");
        set(NQ_ITF_CONVERT, 1, "CONVERT_FILE_TO_FILE");
        set(NQ_ITF_CONVERT, 2, "CONVERT_FILE_TO_STREAM");
        set(NQ_ITF_CONVERT, 3, "CONVERT_STREAM_TO_FILE");
        set(NQ_ITF_CONVERT, 4, "CONVERT_STREAM_TO_STREAM");
        set(NQ_ITF_CONVERT, 5, "CONVERT_FILE_TO_DOC");
        set(NQ_ITF_CONVERT, 6, "CONVERT_DOC_TO_FILE");
        set(NQ_ITF_CONVERT, 7, "CONVERT_STREAM_TO_DOC");
        set(NQ_ITF_CONVERT, 8, "CONVERT_DOC_TO_STREAM");
        set(NQ_ITF_CONVERT, 9, "CONVERT_DOC_TO_DOC");
        set(NQ_ITF_FORM, 1, "FILLFORM");
        set(NQ_ITF_FORM, 2, "GETFIELDS");
    }
};

// A function-local static, built on the first call and shared after that; C++ makes that first
// initialisation thread-safe.
const MethodNames& Methods() {
    static const MethodNames table;
    return table;
}

// The names GetMethodName leaves empty, for people reading a list of methods: the codes the families
// use without a name in that table, and "METHOD_<n>" for a code no family uses.
struct FullMethodNames {
    // The strings are owned here, so the c_str() pointers that NQMethodFullName returns stay valid
    // as long as the static table lives.
    std::string names[NQ_ITF_COUNT][256];
    FullMethodNames() {
        for (int t = 0; t < NQ_ITF_COUNT; ++t)
            for (int m = 0; m < 256; ++m) {
                // Named entries are copied from Methods(); every other code gets "METHOD_<m>". For
                // example, an unnamed method 9 reads "METHOD_9" until a set call below overwrites
                // it.
                const char* named = Methods().names[t][m];
                names[t][m] = *named ? named : "METHOD_" + std::to_string(m);
            }
        // These set calls run after the base fill, so they replace the generated "METHOD_<n>" text
        // for their codes.
        auto set = [this](unsigned char itf, unsigned char m, const char* n) { names[itf][m] = n; };
        set(NQ_ITF_DOM, 7, "SAVEAS");
        set(NQ_ITF_DOM, 22, "OCRDOCTOJSON");
        set(NQ_ITF_DOM, 23, "OCRDOCTOSTRING");
        set(NQ_ITF_DOM, 24, "OCRPAGETOTEXTPAGE");
        set(NQ_ITF_DOM, 25, "OCRPAGETOJSON");
        set(NQ_ITF_DOM, 26, "OCRPAGETOSTRING");
        set(NQ_ITF_DOM, 27, "CONVERTTOSEARCHABLEDOC");
        set(NQ_ITF_SIGN, 6, "PROCESSSIGN");
        set(NQ_ITF_SIGN, 7, "PROCESSRAWSIGN");
        set(NQ_ITF_SIGN, 8, "PROCESSADDTIMESTAMP");
        set(NQ_ITF_SIGN, 9, "SIGN");
        set(NQ_ITF_SIGN, 10, "RAWSIGN");
        set(NQ_ITF_SIGN, 11, "ADDTIMESTAMP");
        set(NQ_ITF_SIGN, 12, "APPLYSIGN");
        set(NQ_ITF_SIGN, 13, "REMOVESIGNATURES");
        set(NQ_ITF_SIGN, 14, "REMOVESIGNATUREBYID");
        set(NQ_ITF_SIGN, 15, "CANEDIT");
        set(NQ_ITF_SIGN, 16, "CANSIGN");
        set(NQ_ITF_INVOICE, 1, "ISINVOICE");
        set(NQ_ITF_INVOICE, 2, "INVOICEDATA");
        set(NQ_ITF_INVOICE, 4, "INVOICEDATATOXML");
        set(NQ_ITF_OFFICIAL, 1, "OFFICIALDATATOJSON");
        set(NQ_ITF_OES, 1, "GETOESPLUGINS");
        set(NQ_ITF_OES, 2, "GETOESPLUGIN");
        set(NQ_ITF_OES, 3, "OPENOESSESSION");
        set(NQ_ITF_OES, 4, "CLOSEOESSESSION");
        set(NQ_ITF_OES, 5, "GETSEALLIST");
        set(NQ_ITF_OES, 6, "GETUSERSEALLIST");
        set(NQ_ITF_OES, 7, "GETSEAL");
        set(NQ_ITF_OES, 8, "GETSEALIMAGE");
        set(NQ_ITF_OES, 9, "GETSEALINFO");
        set(NQ_ITF_OES, 10, "SIGN");
        set(NQ_ITF_OES, 11, "VERIFY");
        set(NQ_ITF_OES, 12, "VERIFYSIGNATUREINFILE");
        set(NQ_ITF_OES, 13, "GETSIGNDATETIME");
        set(NQ_ITF_OES, 14, "GETSIGNMETHOD");
        set(NQ_ITF_OES, 15, "GETDIGESTMETHOD");
        set(NQ_ITF_OES, 16, "DIGEST");
        set(NQ_ITF_OES, 17, "PRINTCHECK");
        set(NQ_ITF_OES, 18, "REGISTERDOC");
        set(NQ_ITF_OES, 19, "OES_SETOESENV");
        set(NQ_ITF_OES, 20, "OES_CANCELSEAL");
        set(NQ_ITF_OES, 21, "OES_PROTECTSIGN");
        set(NQ_ITF_OES, 22, "ISEXISTOES_PROTECTSIGN");
        set(NQ_ITF_OES, 23, "GETSIGNINFO");
        set(NQ_ITF_OES, 24, "GETPROTOCOLVERSION");
        set(NQ_ITF_OES, 25, "GETCERTLIST");
        set(NQ_ITF_OES, 26, "GETCERT");
        set(NQ_ITF_OES, 27, "GETRAWSIGNINFO");
        set(NQ_ITF_OES, 28, "RAWSIGN");
        set(NQ_ITF_OES, 29, "GETTIMESTAMP");
        set(NQ_ITF_OES, 30, "GETTIMESTAMPINFO");
        set(NQ_ITF_OES, 31, "VERIFYTIMESTAMP");
        set(NQ_ITF_OES, 32, "GETESLSEALIMAGE");
        set(NQ_ITF_OES, 33, "ISNEEDLOGOUT");
        set(NQ_ITF_OES, 34, "GETOESTYPE");
        set(NQ_ITF_OES, 35, "SETHANDLER");
        set(NQ_ITF_OES, 36, "GETVERSION");
        set(NQ_ITF_OES, 37, "GETNAME");
        set(NQ_ITF_OES, 38, "GETCOMPANY");
        set(NQ_ITF_OES, 39, "GETDESCRIPTION");
        set(NQ_ITF_OES, 40, "GETWEBSITE");
        set(NQ_ITF_OES, 41, "GETDLLPATH");
        set(NQ_ITF_OES, 42, "GETEXTEND");
        set(NQ_ITF_OES, 43, "GETSEALIMAGE2");
        set(NQ_ITF_OES, 44, "GETSIGNIMAGE");
        set(NQ_ITF_OES, 45, "SETOESCALLBACK");
    }
};

// With byExt, the map is built from kExtensions; otherwise from kDocTypeNames, where the name at
// index t maps to type t. emplace keeps the first entry for a repeated key.
template <typename Map>
Map BuildMap(bool byExt) {
    Map m;
    if (byExt) {
        for (const auto& e : kExtensions) m.emplace(e.ext, e.type);
    } else {
        for (int t = 0; t < NQDOC_COUNT; ++t) m.emplace(kDocTypeNames[t], static_cast<NQDocType>(t));
    }
    return m;
}

// std::less<> lets find take a string_view without building a std::string. The match is
// case-sensitive, so "pdf" is not found among the type names.
const std::map<std::string, NQDocType, std::less<>>& NameMap() {
    static const auto m = BuildMap<std::map<std::string, NQDocType, std::less<>>>(false);
    return m;
}

// The keys are the literal extension forms, so ".Pdf" or "pdf" without the dot resolves to
// NQDOC_UNKNOWN.
const std::map<std::string, NQDocType, std::less<>>& ExtMap() {
    static const auto m = BuildMap<std::map<std::string, NQDocType, std::less<>>>(true);
    return m;
}

// A null or empty key returns NQDOC_UNKNOWN without searching; so does any key not present
// verbatim.
NQDocType Lookup(const std::map<std::string, NQDocType, std::less<>>& m, const char* key) {
    if (key == nullptr || *key == '\0') return NQDOC_UNKNOWN;
    auto it = m.find(std::string_view(key));
    return it == m.end() ? NQDOC_UNKNOWN : it->second;
}

}  // namespace

// An invalid interface type gives ""; any method value is in range because it is an unsigned char.
const char* GetMethodName(unsigned char interfaceType, unsigned char method) {
    if (!NQIsValidInterfaceType(interfaceType)) return "";
    return Methods().names[interfaceType][method];
}

// An invalid interface type reads row 0 instead of returning "". The returned pointer comes from a
// static table, so it stays valid between calls.
const char* NQMethodFullName(unsigned char interfaceType, unsigned char method) {
    static const FullMethodNames table;
    return table.names[NQIsValidInterfaceType(interfaceType) ? interfaceType : 0][method].c_str();
}

// Splits the code as CheckSupportMethod does: the high byte is the interface type and the low byte
// the method. For example, 0x0106 names interface 1, method 6.
const char* GetMethodName(unsigned int code) {
    return GetMethodName(static_cast<unsigned char>((code >> 8) & 0xFF),
                         static_cast<unsigned char>(code & 0xFF));
}

namespace zod::api {

// An out-of-range type yields "Unknown", the same text as index 0.
const char* NQDocTypeName(int32_t type) { return NQIsValidDocType(type) ? kDocTypeNames[type] : "Unknown"; }
// Exact, case-sensitive match against kDocTypeNames; null, empty or unknown names give
// NQDOC_UNKNOWN.
NQDocType NQDocTypeByName(const char* name) { return Lookup(NameMap(), name); }
NQDocType NQDocTypeByExt(const char* ext) { return Lookup(ExtMap(), ext); }
const char* NQInterfaceTypeName(int interfaceType) {
    return NQIsValidInterfaceType(interfaceType) ? kInterfaceTypeNames[interfaceType] : "Unknown";
}

}  // namespace zod::api
