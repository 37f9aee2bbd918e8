// IG_Annot's library half (position, JSON form, permission queries) and the annotation proxies.

#include <zodedado/ig_annot.h>

#include "errorpath/guard.h"

using zod::errorpath::GuardHook;

IG_Annot::~IG_Annot() = default;

CCA_ArrayTemplate<G_Action*> IG_Annot::Actions() { return CCA_ArrayTemplate<G_Action*>(); }

int IG_Annot::AnnotIndex() const {
    IG_Annot* self = const_cast<IG_Annot*>(this);
    // Finds the annotation's position by comparing IDs with each annotation of its page. The
    // result is -1 when there is no page, when no ID matches, or when a hook throws inside the
    // guard.
    return GuardHook("IG_Annot::AnnotIndex", -1, [self] {
        IG_Page* page = self->Page();
        if (!page) return -1;
        unsigned int id = self->ID();
        int count = page->AnnotCount();
        for (int i = 0; i < count; ++i) {
            IG_Annot* annot = page->Annot(i);
            if (annot && annot->ID() == id) return i;
        }
        return -1;
    });
}

// ---- JSON form ----

namespace {

NQSharedPtr<NQJson> BuildJson(IG_Annot& a, bool withAppearance) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetUInt("ID", a.ID());
    bool signature = a.IsSignature();
    json->SetBool("IsSignature", signature);
    // SignRef is written only for signatures, so a reader must check IsSignature before looking
    // for it.
    if (signature) json->SetUInt("SignRef", a.SignRef());
    json->SetString("Type", AnnotTypeToString(a.Type()).c_str());
    json->SetString("SubType", a.SubType().c_str());
    json->SetString("Creator", a.Creator().c_str());
    json->SetString("ModDate", a.ModDate().c_str());
    json->SetString("Remark", a.Remark().c_str());
    json->SetBool("RunTime", a.RunTime());
    // Visible is read here, and set in ApplyJson, with the same false argument.
    json->SetBool("Visible", a.Visible(false));
    json->SetBool("Print", a.Print());
    json->SetBool("NoZoom", a.NoZoom());
    json->SetBool("NoRotate", a.NoRotate());
    json->SetBool("ReadOnly", a.ReadOnly());
    json->SetMember("Boundary", NQJsonHelper::FromRectF(a.Boundary()));
    // Each parameter pair of the map becomes a string member of the nested "Parameters" object.
    NQSharedPtr<NQJson> parameters = json->AddObject("Parameters");
    CCA_MapStringToString map = a.Parameters();
    CCA_String name, value;
    for (CA_POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, name, value);
        parameters->SetString(name.c_str(), value.c_str());
    }
    // The "Appearance" key is omitted when it was not asked for or when the annotation has no
    // appearance.
    if (withAppearance) {
        if (IG_Appearance* appearance = a.Appearance()) json->SetMember("Appearance", appearance->ToJson());
    }
    return json;
}

// ID, Type, IsSignature, SignRef and RunTime are written by BuildJson but never read back here.
void ApplyJson(IG_Annot& a, const NQSharedPtr<const NQJson>& json) {
    a.SetSubType(json->GetString("SubType"));
    a.SetCreator(json->GetString("Creator"));
    a.SetModDate(json->GetString("ModDate"));
    a.SetRemark(json->GetString("Remark"));
    // Missing booleans become false. For example, an object without "Print" clears the print flag
    // instead of keeping it.
    a.SetVisible(json->GetBool("Visible", false), false);
    a.SetPrint(json->GetBool("Print", false));
    a.SetNoZoom(json->GetBool("NoZoom", false));
    a.SetNoRotate(json->GetBool("NoRotate", false));
    a.SetReadOnly(json->GetBool("ReadOnly", false));
    // A missing or malformed "Boundary" leaves the rectangle as it is.
    CCA_GRect boundary = a.Boundary();
    NQJsonHelper::ToRectF(json->GetMember("Boundary"), boundary);
    a.SetBoundary(boundary);
    // Parameters are merged. Keys named in the JSON are set, and parameters the JSON does not name
    // keep their values.
    if (NQSharedPtr<const NQJson> parameters = json->GetMember("Parameters")) {
        for (const CCA_String& key : parameters->MemberNames())
            a.SetParameter(key, parameters->GetString(key));
    }
    // IG_Appearance::FromJson itself ignores a value that is not an array.
    if (json->HasMember("Appearance")) {
        if (IG_Appearance* appearance = a.Appearance()) appearance->FromJson(json->GetMember("Appearance"));
    }
}

}  // namespace

// An annotation whose plugin throws while it is read gives no JSON (an empty pointer).
NQSharedPtr<NQJson> IG_Annot::ToJson(bool withAppearance) {
    // BuildJson runs under a single guard, so a throw partway through discards the partly built
    // object.
    return GuardHook("IG_Annot::ToJson", NQSharedPtr<NQJson>(),
                       [&] { return BuildJson(*this, withAppearance); });
}

void IG_Annot::FromJson(NQSharedPtr<const NQJson> json) {
    // A throw inside ApplyJson stops it partway, and the setters that already ran stay in effect.
    if (!json || !json->IsObject()) return;
    zod::errorpath::GuardHook("IG_Annot::FromJson", [&] { ApplyJson(*this, json); });
}

// ---- permission queries ----

// Every registered proxy must let the annotation through and allow the action; a proxy that throws
// allows nothing.
static bool AskProxies(const IG_Annot* annot, const char* where,
                       bool (*ask)(const IG_AnnotProxy*, const IG_Annot*)) {
    // The const_cast is there because Page() is called on a non-const annotation.
    IG_Annot* self = const_cast<IG_Annot*>(annot);
    return GuardHook(where, false, [&] {
        IG_Page* page = self->Page();
        IG_Document* doc = page ? page->Document() : nullptr;
        // An annotation with no page or no document has no proxies to ask, so every permission
        // query returns true for it.
        if (!doc) return true;
        CCA_ArrayTemplate<IG_AnnotProxy*> proxies = doc->AllAnnotProxies();
        for (IG_AnnotProxy* proxy : proxies) {
            // Null entries are skipped, and the first refusal ends the loop.
            if (proxy && !ask(proxy, annot)) return false;
        }
        return true;
    });
}

// Name is used both as the IG_Annot member being defined and as the proxy rule it calls, so each
// permission needs a same-named IG_AnnotProxy method.
#define ZOD_ANNOT_PERMISSION(Name)                                                                  \
    bool IG_Annot::Name() const {                                                                   \
        return AskProxies(this, "IG_Annot::" #Name, [](const IG_AnnotProxy* p, const IG_Annot* a) { \
            return !p->Filter(a) && p->Name(a);                                                     \
        });                                                                                         \
    }

ZOD_ANNOT_PERMISSION(CanAnswer)
ZOD_ANNOT_PERMISSION(CanEdit)
ZOD_ANNOT_PERMISSION(CanMove)
ZOD_ANNOT_PERMISSION(CanResize)

#undef ZOD_ANNOT_PERMISSION

// ---- proxies ----

IG_AnnotProxy::IG_AnnotProxy(const char* name) : m_name(name) {}
IG_AnnotProxy::IG_AnnotProxy(const IG_AnnotProxy& other) = default;
IG_AnnotProxy& IG_AnnotProxy::operator=(const IG_AnnotProxy& other) = default;
IG_AnnotProxy::~IG_AnnotProxy() = default;
const char* IG_AnnotProxy::Name() const { return m_name.c_str(); }

G_AnnotProxy::G_AnnotProxy(const char* name) : IG_AnnotProxy(name) {}
G_AnnotProxy::G_AnnotProxy(const G_AnnotProxy& other) = default;
G_AnnotProxy& G_AnnotProxy::operator=(const G_AnnotProxy& other) = default;
G_AnnotProxy::~G_AnnotProxy() = default;

namespace {
// The annotation operations are not const; the rules only read.
IG_Annot* Mutable(const IG_Annot* annot) { return const_cast<IG_Annot*>(annot); }

bool IsKind(IG_Annot* a, G_AnnotType type, const char* subType = nullptr) {
    return a->Type() == type && (!subType || a->SubType().Compare(subType) == 0);
}
}  // namespace

// Watermarks are filtered out. Through AskProxies, any document holding a G_AnnotProxy therefore
// denies every permission to watermark annotations.
bool G_AnnotProxy::Filter(const IG_Annot* annot) const { return Mutable(annot)->Type() == G_AnnotWatermark; }

bool G_AnnotProxy::CanAnswer(const IG_Annot* annot) const {
    IG_Annot* a = Mutable(annot);
    // A hidden annotation can still be answered when it is a path whose subtype is "RectMask".
    return a->Visible(false) || IsKind(a, G_AnnotPath, "RectMask");
}

bool G_AnnotProxy::CanEdit(const IG_Annot* annot) const {
    IG_Annot* a = Mutable(annot);
    // CanEdit builds on CanAnswer and also refuses read-only annotations and links.
    return CanAnswer(annot) && !a->ReadOnly() && !IsKind(a, G_AnnotLink);
}

bool G_AnnotProxy::CanMove(const IG_Annot* annot) const {
    IG_Annot* a = Mutable(annot);
    // Beyond CanEdit's rules, highlights and stamps of subtype "Tablet" cannot move. Stamps of any
    // other subtype can.
    return CanAnswer(annot) && !a->ReadOnly() && !IsKind(a, G_AnnotLink) && !IsKind(a, G_AnnotHighlight) &&
           !IsKind(a, G_AnnotStamp, "Tablet");
}

bool G_AnnotProxy::CanResize(const IG_Annot* annot) const {
    IG_Annot* a = Mutable(annot);
    // Resizing also refuses annotations marked NoZoom and paths of subtype "Pencil", on top of
    // CanMove's rules.
    return CanAnswer(annot) && !a->ReadOnly() && !a->NoZoom() && !IsKind(a, G_AnnotLink) &&
           !IsKind(a, G_AnnotHighlight) && !IsKind(a, G_AnnotPath, "Pencil") &&
           !IsKind(a, G_AnnotStamp, "Tablet");
}

// Every point counts as a hit.
bool G_AnnotProxy::HitTest(const IG_Annot*, float, float) const { return true; }
