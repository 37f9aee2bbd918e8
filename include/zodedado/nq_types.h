// Vocabularies every routing decision is keyed by: document types, interface types, method codes and the
// error codes the library produces.
#pragma once

#include <cstdint>

#include <zodedado/zodedado_export.h>

// Document type. Valid types are 1..15; 0 means unknown or none.
enum NQDocType : int32_t {
    NQDOC_UNKNOWN = 0,
    NQDOC_ANY = 1,
    NQDOC_OFD = 2,
    NQDOC_PDF = 3,
    NQDOC_CEB = 4,
    NQDOC_CEBX = 5,
    NQDOC_HTML = 6,
    NQDOC_SEP = 7,
    NQDOC_DOC = 8,
    NQDOC_PPT = 9,
    NQDOC_XLS = 10,
    NQDOC_S2 = 11,
    NQDOC_PS = 12,
    NQDOC_IMAGE = 13,
    NQDOC_AFT = 14,
    NQDOC_OPG = 15,
};
constexpr int NQDOC_COUNT = 16;  // table width: 0..15
constexpr bool NQIsValidDocType(int32_t t) { return t >= 1 && t <= 15; }

// Interface types (one byte). Valid types are 1..10; 0 means unknown.
constexpr unsigned char NQ_ITF_UNKNOWN = 0;
constexpr unsigned char NQ_ITF_DOM = 1;
constexpr unsigned char NQ_ITF_RENDER = 2;
constexpr unsigned char NQ_ITF_ANNOT = 3;
constexpr unsigned char NQ_ITF_SIGN = 4;
constexpr unsigned char NQ_ITF_CONVERT = 5;
constexpr unsigned char NQ_ITF_INVOICE = 6;
constexpr unsigned char NQ_ITF_FORM = 7;
constexpr unsigned char NQ_ITF_OCR = 8;
constexpr unsigned char NQ_ITF_OES = 9;
constexpr unsigned char NQ_ITF_OFFICIAL = 10;
constexpr int NQ_ITF_COUNT = 11;  // table height: 0..10
constexpr bool NQIsValidInterfaceType(int t) { return t >= 1 && t <= 10; }

// A method code qualified by its interface type: (interface type << 8) | method.
constexpr unsigned int NQMethodCode(unsigned char interfaceType, unsigned char method) {
    return (static_cast<unsigned int>(interfaceType) << 8) | method;
}

// Method codes that have names (GetMethodName). Codes are local to their interface type.
constexpr unsigned char NQ_DOM_OPENFROMFILE = 1;
constexpr unsigned char NQ_DOM_OPENFROMSTREAM = 2;
constexpr unsigned char NQ_DOM_CREATEDOCUMENT_FILE = 3;
constexpr unsigned char NQ_DOM_CREATEDOCUMENT_STREAM = 4;
constexpr unsigned char NQ_DOM_CLOSE = 5;
constexpr unsigned char NQ_DOM_SAVE = 6;
constexpr unsigned char NQ_DOM_SAVETOFILE = 8;
constexpr unsigned char NQ_DOM_SAVETOSTREAM = 9;
constexpr unsigned char NQ_DOM_GETMETADATA = 20;
constexpr unsigned char NQ_DOM_GETPAGEINFO = 21;

constexpr unsigned char NQ_RENDER_TO_DIB = 1;
constexpr unsigned char NQ_RENDER_TO_DEVICE = 2;

constexpr unsigned char NQ_ANNOT_UPDATEAPPEARANCE = 1;
constexpr unsigned char NQ_ANNOT_QUERYANNOTS = 2;
constexpr unsigned char NQ_ANNOT_REMOVEANNOTS = 3;
constexpr unsigned char NQ_ANNOT_ADDTEXTWATERMARK = 4;
constexpr unsigned char NQ_ANNOT_ADDPATHWATERMARK = 5;
constexpr unsigned char NQ_ANNOT_ADDIMAGEWATERMARK = 6;
constexpr unsigned char NQ_ANNOT_REMOVEWATERMARK = 7;

constexpr unsigned char NQ_SIGN_GETSIGNCOUNT = 1;
constexpr unsigned char NQ_SIGN_VERIFY = 2;
constexpr unsigned char NQ_SIGN_DECRYPTSEAL = 3;
constexpr unsigned char NQ_SIGN_GETSIGNINFO = 4;

constexpr unsigned char NQ_CONVERT_FILE_TO_FILE = 1;
constexpr unsigned char NQ_CONVERT_FILE_TO_STREAM = 2;
constexpr unsigned char NQ_CONVERT_STREAM_TO_FILE = 3;
constexpr unsigned char NQ_CONVERT_STREAM_TO_STREAM = 4;
constexpr unsigned char NQ_CONVERT_FILE_TO_DOC = 5;
constexpr unsigned char NQ_CONVERT_DOC_TO_FILE = 6;
constexpr unsigned char NQ_CONVERT_STREAM_TO_DOC = 7;
constexpr unsigned char NQ_CONVERT_DOC_TO_STREAM = 8;
constexpr unsigned char NQ_CONVERT_DOC_TO_DOC = 9;

constexpr unsigned char NQ_FORM_FILLFORM = 1;
constexpr unsigned char NQ_FORM_GETFIELDS = 2;

// Result code: 0 success; bit 24 marks a warning, bit 25 an error. A result fails exactly when bit 25
// is set. Plugins may return codes of their own; the library only tests bit 25 and passes them on.
typedef int32_t NQErrorCode;

constexpr NQErrorCode NQ_OK = 0;
constexpr NQErrorCode NQ_WARNING_BIT = 0x1000000;
constexpr NQErrorCode NQ_ERROR_BIT = 0x2000000;
constexpr NQErrorCode NQ_WARN_ALREADY_INIT = 0x1000001;    // Init called again
constexpr NQErrorCode NQ_WARN_NOT_REGISTERED = 0x1000006;  // UnregisterInterface: absent or another object
constexpr NQErrorCode NQ_WARN_ALREADY_EXISTS = 0x1000007;  // RegisterInterface: slot already taken
constexpr NQErrorCode NQ_WARN_DOC_NOT_OPEN = 0x100000a;    // document not open, caller may go on
constexpr NQErrorCode NQ_WARN_REFUSED = 0x1000010;         // a context save or create refused
constexpr NQErrorCode NQ_ERR_INVALID_PARAM =
    0x2000002;  // null/out-of-range argument, bad path, bad JSON type
constexpr NQErrorCode NQ_ERR_NOT_IMPLEMENTED = 0x2000004;  // "%s isn't implemented"
constexpr NQErrorCode NQ_ERR_NOT_SUPPORTED = 0x2000005;    // no interface, method off, no path, unknown type
constexpr NQErrorCode NQ_ERR_DOC_ALREADY_OPEN = 0x2000007;
constexpr NQErrorCode NQ_ERR_CORE_FAILED = 0x2000008;  // loading or initialising ofdcore failed
constexpr NQErrorCode NQ_ERR_DOC_NOT_OPEN = 0x200000a;
constexpr NQErrorCode NQ_ERR_LOAD_PAGE = 0x200000b;
constexpr NQErrorCode NQ_ERR_PARSE_PAGE = 0x200000c;
constexpr NQErrorCode NQ_ERR_LOAD_SIGN_OR_ANNOT = 0x200000d;
constexpr NQErrorCode NQ_ERR_PARSE_DOCUMENT = 0x200000e;

constexpr bool NQFailed(NQErrorCode code) { return (code & NQ_ERROR_BIT) != 0; }
constexpr bool NQIsWarning(NQErrorCode code) { return (code & NQ_WARNING_BIT) != 0; }

// Name of a method code: "" when interfaceType is not 1..10 or the method has no name. Never null;
// the text is static. Any thread.
ZODEDADO_API const char* GetMethodName(unsigned char interfaceType, unsigned char method);
// Same for a qualified code (interface type << 8) | method; bits above 15 are ignored.
ZODEDADO_API const char* GetMethodName(unsigned int code);
// Name of a method for people reading lists of methods: GetMethodName's name when it has one, else the
// name of the operation that uses the code ("SAVEAS", "PROCESSSIGN"), else "METHOD_<n>". Never null or
// empty; the text is static. Any thread.
ZODEDADO_API const char* NQMethodFullName(unsigned char interfaceType, unsigned char method);
