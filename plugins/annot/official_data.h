// The data of an official document (issuing authority, number, title, recipients, signatory, date,
// classification and urgency, attachments, copy-to list, seal position).
//
// Sources, in order: the document's custom tags when they name official-document elements (Chinese
// element names such as 发文机关标志, 发文字号, 标题, 主送机关, 成文日期 ..., or English ones such as
// IssuingAuthority, DocumentNumber, Title ...); otherwise the page layout of the common official format:
// the red header text at the top of the first page (its trailing "文件" dropped), the number line with its
// bracketed year ("国发〔2024〕12号", with 〔〕, [], ［］, () or （）), the centred title in a larger size
// below it, the recipients line ending with a colon, "附件：" and numbered attachment lines, the date
// line ("2024年5月6日" or in Chinese numerals) with the signature line above it, "签发人：", the
// classification (绝密, 机密, 秘密) and urgency (特急, 加急 ...) marks, the "抄送：" list, and seal
// annotations. "Source" says which was used ("Tags" or "Layout").
#pragma once

#include <zodedado/ig_package.h>
#include <zodedado/nq_context.h>

namespace zod::annotplugin {

// {"Source", "IssuingAuthority", "DocumentNumber", "Year", "Title", "Recipients" [..], "Signatory",
// "Date", "Classification", "Urgency", "Attachments" [..], "CopyTo" [..], "SealPosition" ({"PageIndex",
// "Page", "Boundary": [x, y, w, h]} or null)}; texts missing from the document are "".
NQSharedPtr<NQJson> OfficialData(IG_Document* doc, const NQJson& param);

}  // namespace zod::annotplugin
