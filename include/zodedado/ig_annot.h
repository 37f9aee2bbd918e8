// Annotations and annotation proxies of the exported document model.
//
// A plugin implements IG_Annot for its document type; the library supplies the annotation's
// position query, its JSON form and four permission queries. Permissions are decided by the
// annotation proxies registered with the annotation's document (IG_Document::AddAnnotProxy): every
// proxy must let an annotation through (Filter false) and allow the action. G_AnnotProxy, named
// "Common", holds the rules for the standard annotation kinds.
//
// The annotation operations take no lock of the library; the permission queries walk a copy of
// the proxy list. Reserved slots (_ReservedN) are described in <zodedado/ig_package.h>.
#pragma once

#include <zodedado/ig_page.h>

// An annotation of a page. Created and owned by the plugin.
class ZODEDADO_API IG_Annot {
public:
    IG_Annot() = default;
    IG_Annot(const IG_Annot&) = default;
    IG_Annot& operator=(const IG_Annot&) = default;
    virtual ~IG_Annot();

    // The page holding the annotation.
    virtual IG_Page* Page() = 0;
    virtual void _Reserved1() = 0;
    // Identifier within the page.
    virtual unsigned int ID() = 0;
    // Position among the page's annotations (through IG_Page::Annot); -1 when not found.
    virtual int AnnotIndex() const;
    virtual bool IsSignature() = 0;
    virtual unsigned int SignRef() = 0;
    // A G_AnnotType value with one bit set.
    virtual G_AnnotType Type() = 0;
    virtual void SetSubType(const CCA_String& subType) = 0;
    // Free text refining the kind, for example "RectMask", "Pencil", "Tablet".
    virtual CCA_String SubType() = 0;
    // The annotation exists only at run time (it is not saved).
    virtual bool RunTime() = 0;
    virtual void SetCreator(const CCA_String& creator) = 0;
    virtual CCA_String Creator() = 0;
    virtual void SetModDate(const CCA_String& date) = 0;
    virtual CCA_String ModDate() = 0;
    // The library always passes false as the second argument.
    virtual void SetVisible(const bool& visible, bool flag) = 0;
    // The library asks with false and with true; an annotation is shown when both are true.
    virtual bool Visible(bool flag) = 0;
    virtual void SetPrint(const bool& print) = 0;
    virtual bool Print() = 0;
    virtual void SetNoZoom(const bool& noZoom) = 0;
    virtual bool NoZoom() = 0;
    virtual void SetNoRotate(const bool& noRotate) = 0;
    virtual bool NoRotate() = 0;
    virtual void SetReadOnly(const bool& readOnly) = 0;
    virtual bool ReadOnly() = 0;
    virtual void SetRemark(const CCA_String& remark) = 0;
    virtual CCA_String Remark() = 0;
    virtual void SetBoundary(const CCA_GRect& boundary) = 0;
    // The annotation's rectangle in page space.
    virtual CCA_GRect Boundary() = 0;
    virtual void _Reserved2() = 0;
    // The page objects that draw the annotation; null when it has none. Owned by the plugin.
    virtual IG_Appearance* Appearance() = 0;
    virtual void _Reserved3() = 0;
    virtual void SetParameter(const CCA_String& name, const CCA_String& value) = 0;
    virtual void _Reserved4() = 0;
    // The annotation's parameters: name -> value text.
    virtual CCA_MapStringToString Parameters() = 0;
    // Click actions of the graphic units in the appearance, each with `region` set to its trigger area in
    // page space; the annotation keeps ownership. The default has none.
    virtual CCA_ArrayTemplate<G_Action*> Actions();
    virtual void _Reserved6() = 0;
    virtual void _Reserved7() = 0;
    virtual void _Reserved8() = 0;
    virtual void _Reserved9() = 0;
    virtual bool HitTest(float x, float y) = 0;

    // A new JSON object: "ID", "IsSignature", "SignRef" (signatures only), "Type", "SubType",
    // "Creator", "ModDate", "Remark", "RunTime", "Visible", "Print", "NoZoom", "NoRotate", "ReadOnly",
    // "Boundary", "Parameters" and, when withAppearance is true and the annotation has one,
    // "Appearance" (the appearance's array form). An empty pointer when the plugin fails while it is read.
    NQSharedPtr<NQJson> ToJson(bool withAppearance);
    // Sets the annotation from the JSON object form: texts and flags missing from json are set empty
    // / false; "Parameters" and "Appearance" are applied when present. Kind and identity ("ID",
    // "IsSignature", "SignRef", "Type", "RunTime") are not read. An empty pointer or a value that is
    // not an object changes nothing.
    void FromJson(NQSharedPtr<const NQJson> json);

    // Permission queries: true when every proxy of the document lets the annotation through and
    // allows the action (true when no proxy is registered).
    bool CanAnswer() const;
    bool CanEdit() const;
    bool CanMove() const;
    bool CanResize() const;
};

// A named rule object deciding what may be done with annotations; owned by the document it is
// registered with (IG_Document::AddAnnotProxy).
class ZODEDADO_API IG_AnnotProxy {
    friend class IG_Annot;

public:
    explicit IG_AnnotProxy(const char* name);
    IG_AnnotProxy(const IG_AnnotProxy& other);
    IG_AnnotProxy& operator=(const IG_AnnotProxy& other);
    virtual ~IG_AnnotProxy();

    // The proxy's name (never null).
    virtual const char* Name() const;

protected:
    // True excludes the annotation from every kind of interaction.
    virtual bool Filter(const IG_Annot* annot) const = 0;
    virtual bool CanEdit(const IG_Annot* annot) const = 0;
    virtual bool CanAnswer(const IG_Annot* annot) const = 0;
    virtual bool CanMove(const IG_Annot* annot) const = 0;
    virtual bool CanResize(const IG_Annot* annot) const = 0;
    // Not consulted by the document model; available to a host's own proxies.
    virtual bool HitTest(const IG_Annot* annot, float x, float y) const = 0;

private:
    CCA_String m_name;
};

// The stock proxy: watermarks are filtered out; links can only be answered; a "Tablet" stamp can be
// edited but not moved or resized; a "Pencil" path cannot be resized; highlights cannot be moved
// or resized; read-only annotations cannot be edited, moved or resized; no-zoom ones cannot be
// resized; invisible annotations can be answered only when they are "RectMask" paths. Its
// CanEdit, CanMove and CanResize start from CanAnswer through the virtual slot, so a derived proxy
// that overrides CanAnswer changes all four.
class ZODEDADO_API G_AnnotProxy : public IG_AnnotProxy {
public:
    explicit G_AnnotProxy(const char* name = "Common");
    G_AnnotProxy(const G_AnnotProxy& other);
    G_AnnotProxy& operator=(const G_AnnotProxy& other);
    ~G_AnnotProxy() override;

protected:
    bool Filter(const IG_Annot* annot) const override;
    bool CanEdit(const IG_Annot* annot) const override;
    bool CanAnswer(const IG_Annot* annot) const override;
    bool CanMove(const IG_Annot* annot) const override;
    bool CanResize(const IG_Annot* annot) const override;
    // Always true.
    bool HitTest(const IG_Annot* annot, float x, float y) const override;
};

// Implements every reserved slot of a class derived from IG_Annot with an empty body.
#define IG_ANNOT_RESERVED_OVERRIDES \
    void _Reserved1() override {}   \
    void _Reserved2() override {}   \
    void _Reserved3() override {}   \
    void _Reserved4() override {}   \
    void _Reserved6() override {}   \
    void _Reserved7() override {}   \
    void _Reserved8() override {}   \
    void _Reserved9() override {}
