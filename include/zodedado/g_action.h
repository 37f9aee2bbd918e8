// Actions (what happens when a navigation item is chosen or a trigger fires) and destinations (a page
// and a view of it). Field access and JSON conventions: see <zodedado/g_object.h>.
#pragma once

#include <zodedado/g_object.h>

// A place in the document: a page and how it is fitted into view.
class ZODEDADO_API G_Dest : public G_Object {
public:
    enum DestType : int { XYZ = 0, Fit = 1, FitH = 2, FitV = 3, FitR = 4 };

    G_Dest() = default;
    G_Dest(const G_Dest&) = default;
    G_Dest& operator=(const G_Dest&) = default;
    ~G_Dest() override;

    // JSON: "DestType" (word), "PageID", "PageIndex" (read default 0, not -1), "Left", "Right", "Top",
    // "Bottom", "Zoom".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    // False when the destination names no page (page ID 0 and page index -1) or when every coordinate
    // and the zoom are below 0.0001 in magnitude.
    bool IsValid();

    DestType type = XYZ;
    uint32_t pageID = 0;
    int32_t pageIndex = -1;  // -1: none
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    float zoom = 0;
};

// Base of the five action kinds. The kind is fixed by the concrete class.
class ZODEDADO_API G_Action : public G_Object {
public:
    enum ActionType : int { Goto = 1, URI = 2, Sound = 3, Movie = 4, GotoA = 5 };
    enum EventType : int { DO = 1, PO = 2, CLICK = 3 };

    explicit G_Action(ActionType type);
    G_Action(const G_Action&) = default;
    G_Action& operator=(const G_Action&) = default;
    ~G_Action() override;

    EventType eventType = DO;
    ActionType actionType;
    CCA_Path region;  // area that triggers the action; copied with the action, never carried in JSON
};

// "Goto", "URI", "Sound", "Movie", "GotoA"; a value outside the table gives "Goto".
ZODEDADO_API CCA_String ActionTypeToString(const G_Action::ActionType& type);
// Exact, case-sensitive match; an unrecognised word gives G_Action::Goto.
ZODEDADO_API G_Action::ActionType ActionTypeFromString(const CCA_String& text);

// Go to a destination in the document. JSON writes "Dest" and "BookmarkName" but reads the name from
// "Bookmark": a go-to action written and read back loses its bookmark name.
class ZODEDADO_API G_ActionGoto : public G_Action {
public:
    G_ActionGoto();
    G_ActionGoto(const G_ActionGoto& other);
    G_ActionGoto& operator=(const G_ActionGoto& other);
    ~G_ActionGoto() override;

    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    G_Dest* const dest;  // owned; exists for the action's whole life
    CCA_String bookmarkName;
};

// Go to an attachment.
class ZODEDADO_API G_ActionGotoA : public G_Action {
public:
    G_ActionGotoA();
    G_ActionGotoA(const G_ActionGotoA&) = default;
    G_ActionGotoA& operator=(const G_ActionGotoA&) = default;
    ~G_ActionGotoA() override;

    // JSON: "AttachID", "NewWindow".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    uint32_t attachID = 0;
    bool newWindow = false;
};

// Open a URI.
class ZODEDADO_API G_ActionURI : public G_Action {
public:
    G_ActionURI();
    G_ActionURI(const G_ActionURI&) = default;
    G_ActionURI& operator=(const G_ActionURI&) = default;
    ~G_ActionURI() override;

    // JSON: "URI", "Base".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_String uri;
    CCA_String base;
};

// Play a sound resource.
class ZODEDADO_API G_ActionSound : public G_Action {
public:
    G_ActionSound();
    G_ActionSound(const G_ActionSound&) = default;
    G_ActionSound& operator=(const G_ActionSound&) = default;
    ~G_ActionSound() override;

    // JSON: "ResourceID", "Volume" (read default 0, constructor default 100), "Repeat", "Synchronous".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    uint32_t resourceID = 0;
    int32_t volume = 100;
    bool repeat = false;
    bool synchronous = false;
};

// Operate a movie resource.
class ZODEDADO_API G_ActionMovie : public G_Action {
public:
    enum Operator : int { Play = 0, Stop = 1, Pause = 2, Resume = 3 };

    G_ActionMovie();
    G_ActionMovie(const G_ActionMovie&) = default;
    G_ActionMovie& operator=(const G_ActionMovie&) = default;
    ~G_ActionMovie() override;

    // JSON: "ResourceID", "Operator" (word).
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    uint32_t resourceID = 0;
    Operator op = Play;  // "operator" is a keyword
};
