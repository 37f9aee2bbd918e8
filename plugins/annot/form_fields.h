// Form fields of OFD documents. OFD has no form dictionary; the fields this plugin reads and fills are:
//  - tagged fields: a custom-tag element that marks page objects (ObjectRef) is a field named by the path
//    of element names below the tag file's root ("InvoiceNo", "Buyer/BuyerName"; a name met again gets
//    "[2]", "[3]" ...). Its page, boundary (union of the marked objects) and current text (the marked text
//    objects' text) come from the objects; the first marked text object receives a filled value.
//  - placeholders: a text object whose whole text is "{{name}}" or "${name}" is the field "name", filled
//    in place. A template is an ordinary OFD file made with such placeholders; once filled, the text is
//    ordinary text (fill a copy of the template, as FillForm with paths does).
// A field is a checkbox when its current text is a box or tick sign (☐ ☑ ☒ □ ■ ✓ ✔ √): true fills ☑,
// false ☐. Filling keeps the object's font, baseline and alignment (left, right or centred, judged from
// where the old text sat in the object's box); text too wide for the box is set smaller, down to half its
// size, and reported as overflowing when it still does not fit.
#pragma once

#include <zodedado/ig_package.h>
#include <zodedado/nq_context.h>

#include <string>
#include <vector>

namespace zod::annotplugin {

struct FieldObject {
    int pageIndex = -1;
    unsigned id = 0;
};

struct FormField {
    std::string name;
    std::string kind = "Text";  // or "Checkbox"
    std::string source;         // "Tag" or "Placeholder"
    int pageIndex = -1;
    CCA_GRect boundary;
    std::string text;
    std::vector<FieldObject> objects;  // text objects, in tag order
    std::string broken;                // why the field cannot be used (a tag pointing at nothing), else ""
};

// Every field of the document, tagged fields first.
std::vector<FormField> CollectFields(IG_Document* doc);
// The JSON array of GetFields: {"Name", "Kind", "Source", "PageIndex", "Page" (1-based), "Boundary"
// ([x, y, w, h], mm), "Text"}; broken fields are left out and reported as warnings on ctx.
NQSharedPtr<NQJson> FieldsJson(INQApiContext* ctx, const std::vector<FormField>& fields);

// Fills the fields named by param "Values" ({name: string | number | boolean}); every name and value
// is checked before anything changes (unknown field, wrong type, broken field: Fail). Overflowing fields
// are reported as warnings on ctx. Returns the number of fields filled.
int FillFields(INQApiContext* ctx, IG_Document* doc, const NQJson& param);

}  // namespace zod::annotplugin
