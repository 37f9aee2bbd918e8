// The DOM family implementation the core component registers for OFD.
#pragma once

#include <zodedado/nq_dom.h>

namespace ofdcore {

class OfdDomDev : public INQApiDom_Dev {
 public:
  OfdDomDev();
  const char* GetImplName() const override { return "ofdcore"; }

  IG_Package* OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
  IG_Package* OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader, NQSharedPtr<NQJson> param) override;
  IG_Package* CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) override;
  IG_Package* CreateDocument(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
  // "PageIndexes" (array of page indices, default every page) selects the pages copied.
  IG_Document* ExtractDocument(INQApiContext* ctx, IG_Document* source, NQSharedPtr<NQJson> param) override;
  bool Close(INQApiContext* ctx) override;
  bool Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
  bool SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
  bool SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
  bool SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) override;
  NQSharedPtr<NQJson> GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
};

}  // namespace ofdcore
