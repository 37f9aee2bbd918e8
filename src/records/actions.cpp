// Destinations and the five action kinds, with their JSON forms.
#include <zodedado/g_action.h>

#include "records/record_util.h"
#include "records/type_names.h"

#include <cmath>

// ---- G_Dest ----

G_Dest::~G_Dest() = default;

// Keys absent from the JSON fall back to 0, so even a partial object resets every page and
// coordinate field. A null pointer returns at once and leaves the whole destination as it was.
void G_Dest::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    type = DestTypeFromString(json->GetString("DestType"));
    pageID = json->GetUInt("PageID", 0);
    pageIndex = json->GetInt("PageIndex", 0);
    left = json->GetFloat("Left", 0);
    right = json->GetFloat("Right", 0);
    top = json->GetFloat("Top", 0);
    bottom = json->GetFloat("Bottom", 0);
    zoom = json->GetFloat("Zoom", 0);
}

// Every field is written, zeros included, under the same keys FromJson reads. The destination kind
// goes through DestTypeToString, the counterpart of the reader's DestTypeFromString.
NQSharedPtr<NQJson> G_Dest::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("DestType", DestTypeToString(type));
    json->SetUInt("PageID", pageID);
    json->SetInt("PageIndex", pageIndex);
    json->SetFloat("Left", left);
    json->SetFloat("Right", right);
    json->SetFloat("Top", top);
    json->SetFloat("Bottom", bottom);
    json->SetFloat("Zoom", zoom);
    return json;
}

// The sentinel pageID 0 with pageIndex -1 is rejected whatever the coordinates. Otherwise the
// destination is valid only if at least one of left, top, right, bottom or zoom is 0.0001 or more
// in magnitude. Worked: pageID 5 with all five at 0 is invalid, and the same page with zoom 1.5 is
// valid.
bool G_Dest::IsValid() {
    if (pageID == 0 && pageIndex == -1) return false;
    const float epsilon = 0.0001f;
    for (float value : {left, top, right, bottom, zoom})
        if (std::fabs(value) >= epsilon) return true;
    return false;
}

// ---- G_Action ----

G_Action::G_Action(ActionType type) : actionType(type) {}

G_Action::~G_Action() = default;

namespace {

// Builds the head shared by every action's JSON: the event and the kind come first, then each
// subclass adds its own keys. ActionType is taken from the actionType field, not from the object's
// class.
NQSharedPtr<NQJson> NewActionJson(const G_Action& action) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("EventType", EventTypeToString(action.eventType));
    json->SetString("ActionType", ActionTypeToString(action.actionType));
    return json;
}

// The kind is fixed by the class, so "ActionType" is not read.
void ReadEventType(G_Action& action, const NQJson& json) {
    action.eventType = EventTypeFromString(json.GetString("EventType"));
}

}  // namespace

// ---- G_ActionGoto ----

G_ActionGoto::G_ActionGoto() : G_Action(Goto), dest(new G_Dest()) {}

// Makes a deep copy. dest is owned and deleted in the destructor, so copying the pointer alone
// would free it twice.
G_ActionGoto::G_ActionGoto(const G_ActionGoto& other)
    : G_Action(other), dest(new G_Dest(*other.dest)), bookmarkName(other.bookmarkName) {}

// Assigns into the existing dest instead of swapping pointers, so nothing is allocated and
// self-assignment copies a G_Dest onto itself.
G_ActionGoto& G_ActionGoto::operator=(const G_ActionGoto& other) {
    G_Action::operator=(other);
    *dest = *other.dest;
    bookmarkName = other.bookmarkName;
    return *this;
}

G_ActionGoto::~G_ActionGoto() { delete dest; }

// A missing "Dest" member yields a null pointer, which G_Dest::FromJson ignores, so the previous
// destination stays in place.
void G_ActionGoto::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadEventType(*this, *json);
    bookmarkName = json->GetString("Bookmark");
    dest->FromJson(json->GetMember("Dest"));
}

// The destination is nested as its own object under "Dest", in the form G_Dest::ToJson builds.
NQSharedPtr<NQJson> G_ActionGoto::ToJson() {
    NQSharedPtr<NQJson> json = NewActionJson(*this);
    json->SetMember("Dest", dest->ToJson());
    json->SetString("BookmarkName", bookmarkName);
    return json;
}

// ---- G_ActionGotoA ----

G_ActionGotoA::G_ActionGotoA() : G_Action(GotoA) {}

G_ActionGotoA::~G_ActionGotoA() = default;

// AttachID reads as 0 and NewWindow as false when the keys are absent.
void G_ActionGotoA::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadEventType(*this, *json);
    attachID = json->GetUInt("AttachID", 0);
    newWindow = json->GetBool("NewWindow", false);
}

NQSharedPtr<NQJson> G_ActionGotoA::ToJson() {
    NQSharedPtr<NQJson> json = NewActionJson(*this);
    json->SetUInt("AttachID", attachID);
    json->SetBool("NewWindow", newWindow);
    return json;
}

// ---- G_ActionURI ----

G_ActionURI::G_ActionURI() : G_Action(URI) {}

G_ActionURI::~G_ActionURI() = default;

void G_ActionURI::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadEventType(*this, *json);
    uri = json->GetString("URI");
    base = json->GetString("Base");
}

NQSharedPtr<NQJson> G_ActionURI::ToJson() {
    NQSharedPtr<NQJson> json = NewActionJson(*this);
    json->SetString("URI", uri);
    json->SetString("Base", base);
    return json;
}

// ---- G_ActionSound ----

G_ActionSound::G_ActionSound() : G_Action(Sound) {}

G_ActionSound::~G_ActionSound() = default;

// Absent numbers read as 0 and absent flags as false. Volume is read as a signed int, ResourceID
// as unsigned.
void G_ActionSound::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadEventType(*this, *json);
    resourceID = json->GetUInt("ResourceID", 0);
    volume = json->GetInt("Volume", 0);
    repeat = json->GetBool("Repeat", false);
    synchronous = json->GetBool("Synchronous", false);
}

NQSharedPtr<NQJson> G_ActionSound::ToJson() {
    NQSharedPtr<NQJson> json = NewActionJson(*this);
    json->SetUInt("ResourceID", resourceID);
    json->SetInt("Volume", volume);
    json->SetBool("Repeat", repeat);
    json->SetBool("Synchronous", synchronous);
    return json;
}

// ---- G_ActionMovie ----

G_ActionMovie::G_ActionMovie() : G_Action(Movie) {}

G_ActionMovie::~G_ActionMovie() = default;

// The operator text maps through MovieOperatorFromString, and ToJson writes it back through
// MovieOperatorToString.
void G_ActionMovie::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadEventType(*this, *json);
    resourceID = json->GetUInt("ResourceID", 0);
    op = MovieOperatorFromString(json->GetString("Operator"));
}

NQSharedPtr<NQJson> G_ActionMovie::ToJson() {
    NQSharedPtr<NQJson> json = NewActionJson(*this);
    json->SetUInt("ResourceID", resourceID);
    json->SetString("Operator", MovieOperatorToString(op));
    return json;
}

// ---- helpers ----

// By the object's class rather than its actionType field, which a host may have changed: a copy made
// by the field could treat a URI action as a go-to action.
G_Action* CloneAction(const G_Action* action) {
    // The casts are tried in this order. A null pointer, or an object of any other class, falls
    // through every test and gives nullptr. The returned object is newly allocated and owned by
    // the caller.
    if (auto* a = dynamic_cast<const G_ActionGoto*>(action)) return new G_ActionGoto(*a);
    if (auto* a = dynamic_cast<const G_ActionURI*>(action)) return new G_ActionURI(*a);
    if (auto* a = dynamic_cast<const G_ActionGotoA*>(action)) return new G_ActionGotoA(*a);
    if (auto* a = dynamic_cast<const G_ActionSound*>(action)) return new G_ActionSound(*a);
    if (auto* a = dynamic_cast<const G_ActionMovie*>(action)) return new G_ActionMovie(*a);
    return nullptr;
}

// Any value not listed here, Goto included, yields a G_ActionGoto, so even an unknown type gives a
// usable object. The caller owns the result.
G_Action* NewAction(G_Action::ActionType type) {
    switch (type) {
        case G_Action::URI:
            return new G_ActionURI();
        case G_Action::Sound:
            return new G_ActionSound();
        case G_Action::Movie:
            return new G_ActionMovie();
        case G_Action::GotoA:
            return new G_ActionGotoA();
        default:
            return new G_ActionGoto();
    }
}
