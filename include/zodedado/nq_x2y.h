// Conversion family (interface type 5, "CONVERT"): converts between document types along the cheapest
// chain of registered converters (plugin side: INQApiX2Y_Dev in nq_devinterface.h).
#pragma once

#include <cstdint>

#include <zodedado/nq_interface.h>

class INQApiContext;
class IG_Document;

// Caller-facing conversion family (INQApi::GetX2Y). Every Convert takes the context first and the
// options last, clears the calling thread's error record, returns false on failure with the record set
// (or left to the converter that failed). The caller's inputs and outputs are borrowed: never closed or
// deleted. Intermediate results between converters live in temporary files and memory streams that are
// released before Convert returns; the context's task monitor brackets the run and can cancel it.
//
// How the two types are found:
//  - a document: its own type;
//  - an input stream: the "XDocType" member of param, else the stream's content;
//  - an input file: the "XDocType" member, else the extension, else the content;
//  - an output stream: the "YDocType" member only;
//  - an output file: the "YDocType" member, else the extension (the file need not exist).
// "XDocType"/"YDocType" are document type names such as "OFD" or "PDF".
class ZODEDADO_API INQApiX2Y : public INQApi_X2YInterface {
public:
    virtual bool Convert(INQApiContext* ctx, IG_Document* x, IG_Document* y, NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, IG_Document* x, ICA_StreamWriter* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* x, IG_Document* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, IG_Document* x, const char* y, NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, IG_Document* x, const NQWChar* y, NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const char* x, IG_Document* y, NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const NQWChar* x, IG_Document* y, NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* x, ICA_StreamWriter* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* x, const char* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, ICA_StreamReader* x, const NQWChar* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const char* x, ICA_StreamWriter* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const NQWChar* x, ICA_StreamWriter* y,
                         NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const char* x, const char* y, NQSharedPtr<NQJson> param) = 0;
    virtual bool Convert(INQApiContext* ctx, const NQWChar* x, const NQWChar* y,
                         NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiX2Y() = default;
};
