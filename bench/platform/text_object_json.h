// The JSON form the core component gives a small text object (the members of its ToJson: type, ids, two
// rectangles, style, font and one text code), built through the library's NQJson as the core builds it.
#pragma once

#include <ravuzudez/nq_json.h>

namespace zod_bench {

inline NQSharedPtr<NQJson> TextObjectJson(unsigned id) {
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    j->SetString("Type", "Text");
    j->SetUInt("ID", id);
    j->SetMember("Boundary", NQJsonHelper::FromRectF(CCA_GRect(10, 20, 110, 30)));
    j->SetMember("Bounds", NQJsonHelper::FromRectF(CCA_GRect(10, 20, 110, 30)));
    j->SetDouble("LineWidth", 0.353);
    j->SetInt("Alpha", 255);
    j->SetBool("Visible", true);
    j->SetBool("Fill", true);
    j->SetBool("Stroke", false);
    j->SetUInt("Font", 5);
    j->SetString("FontName", "SimSun");
    j->SetDouble("Size", 3.175);
    j->SetInt("Weight", 400);
    j->SetBool("Italic", false);
    NQSharedPtr<NQJson> codes = j->AddArray("TextCodes");
    NQSharedPtr<NQJson> c = codes->AppendObject();
    c->SetDouble("X", 0);
    c->SetDouble("Y", 2.5);
    c->SetString("Text", "Hi");
    c->AddArray("DeltaX");
    c->AddArray("DeltaY");
    j->SetString("Text", "Hi");
    return j;
}

// A page's object list of `objects` such objects.
inline NQSharedPtr<NQJson> PageObjectsJson(int objects) {
    NQSharedPtr<NQJson> page = NQJsonFactory::CreateArray();
    for (int i = 0; i < objects; ++i) page->AppendValue(TextObjectJson(static_cast<unsigned>(i)));
    return page;
}

}  // namespace zod_bench
