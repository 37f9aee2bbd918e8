// The DOM family implementation the core component registers for OFD.
#pragma once

#include <zodedado/nq_dom.h>

namespace ofdcore {

class OfdDomDev : public INQApiDom_Dev {
public:
    OfdDomDev();
    const char* GetImplName() const override { return "ofdcore"; }

    IG_Package* OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    IG_Package* OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader,
                               NQSharedPtr<NQJson> param) override;
    IG_Package* CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                               NQSharedPtr<NQJson> param) override;
    IG_Package* CreateDocument(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    // "PageIndexes" (array of page indices, default every page) selects the pages copied.
    IG_Document* ExtractDocument(INQApiContext* ctx, IG_Document* source, NQSharedPtr<NQJson> param) override;
    bool Close(INQApiContext* ctx) override;
    bool Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    bool SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    bool SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    bool SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) override;
    // The document information as a JSON object: the twelve DocInfo keys (DocID, Title, Author, Subject,
    // Abstract, CreationDate, ModDate, DocUsage, Cover, Keywords (";"-joined), Creator, CreatorVersion) as
    // strings, "" when absent; "CustomDatas" {name: value}; "Version" and "DocType" of OFD.xml;
    // "DocumentCount", "PageCount", "PageArea" {"X", "Y", "Width", "Height"}, "TemplateCount", "FontCount",
    // "SignatureCount", "Attachments" (array of G_AttachmentInfo JSON), "OutlineCount", "CustomTagCount".
    NQSharedPtr<NQJson> GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
};

}  // namespace ofdcore
