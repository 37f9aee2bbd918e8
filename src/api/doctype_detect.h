// Document type detection with options, used by contexts ("DocType") and the conversion proxy
// ("XDocType", "YDocType"): a type named in the options wins over the extension, which wins over content.
#pragma once

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>
#include <zodedado/nq_types.h>
#include <zodedado/zodedado_export.h>

class INQApi;

namespace zod::api {

// param[key] as a document-type name (exact), else the path's extension, else (detectContent) the file's
// content. 0 when nothing decides, the path is null or invalid, or the file cannot be opened.
NQDocType DetectDocType(INQApi* api, const NQWChar* path, NQSharedPtr<const NQJson> param, const char* key,
                        bool detectContent);
// param[key] as a document-type name, else the stream's content. 0 for a null stream.
NQDocType DetectDocType(INQApi* api, ICA_StreamReader* stream, NQSharedPtr<const NQJson> param,
                        const char* key);

// Content detection without an API object (what INQApi::GetDocType(stream) does): image, %PDF, ZIP
// entries ("word/document.xml" then "OFD.xml"), else a scan of the first MiB. The stream's position is
// restored. 0 for a null stream or unknown content.
NQDocType NQDetectStreamDocType(ICA_StreamReader* stream);

// Vocabulary lookups that need no API object (the tables are constant).
const char* NQDocTypeName(int32_t type);  // "Unknown" outside 1..15
NQDocType NQDocTypeByName(const char* name);
NQDocType NQDocTypeByExt(const char* ext);
const char* NQInterfaceTypeName(int interfaceType);  // "Unknown" outside 1..10

}  // namespace zod::api
