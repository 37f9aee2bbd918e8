// IG_Layer, IG_Appearance (page-object container with its JSON array form), page objects and the
// text page.

#include <zodedado/ig_page.h>

#include "errorpath/guard.h"

using zod::errorpath::GuardHook;

// ---- IG_Layer ----

IG_Layer::IG_Layer(IG_Appearance* appearance) : m_appearance(appearance) {}
IG_Layer::~IG_Layer() = default;

// A layer forwards to its appearance. With no appearance, Page gives null, the count is 0, inserts
// give null and removals give false.
const IG_Page* IG_Layer::Page() const { return m_appearance ? m_appearance->Page() : nullptr; }
IG_Page* IG_Layer::Page() { return m_appearance ? m_appearance->Page() : nullptr; }
const IG_Appearance* IG_Layer::Appearance() const { return m_appearance; }
IG_Appearance* IG_Layer::Appearance() { return m_appearance; }

// Text insertion and paragraph editing are refused at this level, returning false without touching
// the output arguments.
bool IG_Layer::AddText(const CCA_GRect&, const CCA_ObjArrayTemplate<G_TextUnit>&, CC_TextParagraphData&,
                       CCA_ArrayTemplate<IG_PageObject*>&, NQSharedPtr<const NQJson>) {
    return false;
}
bool IG_Layer::EditParagraphText(const CCA_GRect&, CC_TextParagraphData&, CCA_ArrayTemplate<IG_PageObject*>&,
                                 NQSharedPtr<const NQJson>) {
    return false;
}

int IG_Layer::PageObjectCount() const { return m_appearance ? m_appearance->PageObjectCount() : 0; }
IG_PageObject* IG_Layer::PageObject(int index) const {
    return m_appearance ? m_appearance->PageObject(index) : nullptr;
}
IG_PageObject* IG_Layer::PageObject(unsigned int id) const {
    return m_appearance ? m_appearance->PageObject(id) : nullptr;
}
IG_PageObject* IG_Layer::InsertPageObject(G_PageObjType type, int index, bool runTime) {
    return m_appearance ? m_appearance->InsertPageObject(type, index, runTime) : nullptr;
}
bool IG_Layer::RemovePageObject(int index) { return m_appearance && m_appearance->RemovePageObject(index); }
bool IG_Layer::RemovePageObject(unsigned int id) {
    return m_appearance && m_appearance->RemovePageObject(id);
}

// ---- IG_Appearance ----

struct IG_Appearance::Impl {
    // Held by each public object operation except PageObjectCount, so the protected underscore
    // hooks run under it.
    CCA_MutexObject mutex;
};

IG_Appearance::IG_Appearance() : m_impl(new Impl) {}

IG_Appearance::~IG_Appearance() {
    NQLogDebug("IG_Appearance::~IG_Appearance");
    delete m_impl;
}

int IG_Appearance::PageObjectCount() {
    // The count is guarded but not locked. A throwing override counts as zero objects.
    return GuardHook("IG_Appearance::_PageObjectCount", 0, [this] { return _PageObjectCount(); });
}

IG_PageObject* IG_Appearance::PageObject(int index) {
    NQLogDebug("%s, index(%d)", "IG_Appearance::PageObject", index);
    CCA_MutexLock hold(m_impl->mutex);
    return GuardHook("IG_Appearance::_PageObject", static_cast<IG_PageObject*>(nullptr),
                       [&]() -> IG_PageObject* {
                           // The range is checked before the hook, so _PageObject only sees 0 to
                           // count-1. For example, with 3 objects, index 3 gives null without
                           // calling it.
                           return (index >= 0 && index < _PageObjectCount()) ? _PageObject(index) : nullptr;
                       });
}

namespace {
// Index of the first object of appearance whose ID() is id; -1 when none.
template <typename Count, typename Get>
int FindObjectIndex(unsigned int id, Count&& count, Get&& get) {
    // A linear scan where null entries are skipped. The first object with a matching ID wins, so a
    // later object with the same ID is never found.
    int n = count();
    for (int i = 0; i < n; ++i) {
        IG_PageObject* object = get(i);
        if (object && object->ID() == id) return i;
    }
    return -1;
}
}  // namespace

IG_PageObject* IG_Appearance::PageObject(unsigned int id) {
    NQLogDebug("%s, id(%d)", "IG_Appearance::PageObject", static_cast<int>(id));
    CCA_MutexLock hold(m_impl->mutex);
    return GuardHook("IG_Appearance::_PageObject", static_cast<IG_PageObject*>(nullptr),
                       [&]() -> IG_PageObject* {
                           // The matching object is fetched twice, once to compare its ID and once
                           // to return it.
                           int index = FindObjectIndex(
                               id, [&] { return _PageObjectCount(); }, [&](int i) { return _PageObject(i); });
                           return index < 0 ? nullptr : _PageObject(index);
                       });
}

IG_PageObject* IG_Appearance::InsertPageObject(G_PageObjType type, int index, bool runTime) {
    NQLogDebug("%s, index(%d)", "IG_Appearance::InsertPageObject", index);
    CCA_MutexLock hold(m_impl->mutex);
    return GuardHook("IG_Appearance::_InsertPageObject", static_cast<IG_PageObject*>(nullptr), [&] {
        int count = _PageObjectCount();
        // Any index outside 0 to count-1 is passed on as -1, the same value FromJson uses for each
        // new object. For example, with count 3, index 5 becomes -1.
        return _InsertPageObject(type, (index < -1 || index >= count) ? -1 : index, runTime);
    });
}

bool IG_Appearance::RemovePageObject(int index) {
    NQLogDebug("%s, index(%d)", "IG_Appearance::RemovePageObject", index);
    CCA_MutexLock hold(m_impl->mutex);
    return GuardHook("IG_Appearance::_RemovePageObject", false, [&] {
        // An out-of-range index is refused before the hook, so false means nothing was removed.
        // For example, with 2 objects, index 2 returns false.
        if (index < 0 || index >= _PageObjectCount()) return false;
        _RemovePageObject(index);
        return true;
    });
}

bool IG_Appearance::RemovePageObject(unsigned int id) {
    NQLogDebug("%s, id(%d)", "IG_Appearance::RemovePageObject", static_cast<int>(id));
    CCA_MutexLock hold(m_impl->mutex);
    return GuardHook("IG_Appearance::_RemovePageObject", false, [&] {
        int index = FindObjectIndex(
            id, [&] { return _PageObjectCount(); }, [&](int i) { return _PageObject(i); });
        if (index < 0) return false;
        // Only the first object with the ID is removed.
        _RemovePageObject(index);
        return true;
    });
}

NQSharedPtr<NQJson> IG_Appearance::ToJson() {
    // The whole list is built under one guard: running out of memory on a huge page gives an empty
    // result with the reason noted, never an exception in the caller.
    return GuardHook("IG_Appearance::ToJson", NQSharedPtr<NQJson>(), [this] {
        CCA_MutexLock hold(m_impl->mutex);
        NQSharedPtr<NQJson> array = NQJsonFactory::CreateArray();
        // The public PageObjectCount and PageObject are used, so each count and fetch has its own
        // guard too.
        int count = PageObjectCount();
        for (int i = 0; i < count; ++i) {
            IG_PageObject* object = PageObject(i);
            if (!object) continue;
            // Each object has its own guard, so a throwing object hands an empty value to
            // AppendValue instead of ending the whole list.
            array->AppendValue(GuardHook("IG_PageObject::ToJson", NQSharedPtr<NQJson>(),
                                           [object] { return object->ToJson(); }));
        }
        return array;
    });
}

void IG_Appearance::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json || !json->IsArray()) return;
    CCA_MutexLock hold(m_impl->mutex);
    // Removes from last to first so the indices still to be removed stay valid. The list is
    // cleared only after the input was found to be an array.
    for (int i = PageObjectCount() - 1; i >= 0; --i) RemovePageObject(i);
    int count = json->Size();
    for (int i = 0; i < count; ++i) {
        NQSharedPtr<const NQJson> element = json->At(i);
        // Only objects describe page objects; anything else in the array is skipped.
        if (!element || !element->IsObject()) continue;
        // The "Type" string is mapped through PageObjTypeFromString, and "RunTime" defaults to
        // false.
        G_PageObjType type = PageObjTypeFromString(element->GetString("Type"));
        bool runTime = element->GetBool("RunTime", false);
        // An insertion that gives null skips the element, so the appearance can end with fewer
        // objects than the array had object elements.
        IG_PageObject* object = InsertPageObject(type, -1, runTime);
        // Each object's FromJson is guarded separately, so one failing element does not stop the
        // ones after it.
        if (object) GuardHook("IG_PageObject::FromJson", [&] { object->FromJson(element); });
    }
}

// The base hooks describe an empty appearance. Subclasses override them to hold real objects.
int IG_Appearance::_PageObjectCount() const { return 0; }
IG_PageObject* IG_Appearance::_PageObject(int) { return nullptr; }
IG_PageObject* IG_Appearance::_InsertPageObject(G_PageObjType, int, bool) { return nullptr; }
void IG_Appearance::_RemovePageObject(int) {}

// ---- page objects ----

IG_PageObject::~IG_PageObject() = default;
IG_TextObject::~IG_TextObject() = default;
IG_PathObject::~IG_PathObject() = default;
IG_ImageObject::~IG_ImageObject() = default;

// Finds the object's position by matching IDs, giving unsigned -1 (the largest value) when there
// is no appearance or no match.
unsigned int IG_PageObject::PageObjectIndex() {
    IG_Appearance* appearance = Appearance();
    if (!appearance) return static_cast<unsigned int>(-1);
    unsigned int id = ID();
    int count = appearance->PageObjectCount();
    for (int i = 0; i < count; ++i) {
        IG_PageObject* object = appearance->PageObject(i);
        if (object && object->ID() == id) return static_cast<unsigned int>(i);
    }
    return static_cast<unsigned int>(-1);
}

// ---- text page ----

IG_TextPage::~IG_TextPage() = default;

IG_TextRun IG_TextPage::GetRun(int index) const {
    // An out-of-range index gives a default-constructed run without calling _Run.
    if (index < 0 || index >= GetRunCount()) return IG_TextRun();
    return _Run(index);
}

namespace {

// A newline goes between runs whose Line values differ. For example, runs (0,"a"), (0,"b"),
// (1,"c") give "ab\nc". The first run is never preceded by a newline, whatever its Line.
CCA_String JoinRuns(const IG_TextPage& page) {
    CCA_String text;
    int count = page.GetRunCount();
    int line = 0;
    for (int i = 0; i < count; ++i) {
        IG_TextRun run = page.GetRun(i);
        if (i > 0 && run.Line != line) text += "\n";
        line = run.Line;
        text += run.Text;
    }
    return text;
}

// The runs are read twice, once for the joined "Text" and again for the "Runs" array. Each array
// element carries text, bounds, origin, font size and line.
NQSharedPtr<NQJson> BuildJson(const IG_TextPage& page) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("Text", JoinRuns(page).c_str());
    NQSharedPtr<NQJson> runs = json->AddArray("Runs");
    int count = page.GetRunCount();
    for (int i = 0; i < count; ++i) {
        IG_TextRun run = page.GetRun(i);
        NQSharedPtr<NQJson> item = runs->AppendObject();
        item->SetString("Text", run.Text.c_str());
        item->SetMember("Bounds", NQJsonHelper::FromRectF(run.Bounds));
        NQSharedPtr<NQJson> origin = item->AddObject("Origin");
        origin->SetFloat("X", run.Origin.x);
        origin->SetFloat("Y", run.Origin.y);
        item->SetFloat("FontSize", run.FontSize);
        item->SetInt("Line", run.Line);
    }
    return json;
}

}  // namespace

// A text page whose plugin throws while it is read gives no text (empty string / empty pointer).
CCA_String IG_TextPage::GetText() const {
    // GetText and ToJson each have their own guard, so a failure in one does not affect the other.
    return GuardHook("IG_TextPage::GetText", CCA_String(), [this] { return JoinRuns(*this); });
}

NQSharedPtr<NQJson> IG_TextPage::ToJson() const {
    return GuardHook("IG_TextPage::ToJson", NQSharedPtr<NQJson>(), [this] { return BuildJson(*this); });
}
