// XML elements. CCA_XMLFactory creates and parses elements; ICA_XMLNode is one element of a tree. A node the
// factory returns is owned by the caller (delete it, which deletes its whole subtree); the children reached
// through a node are borrowed from it. One thread at a time per tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zaz20/ca_string.h>
#include <zaz20/zaz20_export.h>

class ICA_StreamReader;

class ZAZ20_API ICA_XMLNode {
public:
    virtual ~ICA_XMLNode();

    // Qualified name as written ("ofd:Page") and the part after any prefix ("Page").
    virtual CCA_String GetName() const = 0;
    virtual CCA_String GetLocalName() const = 0;
    // Prefix before ':' ("ofd"), empty when none.
    virtual CCA_String GetPrefix() const = 0;
    virtual void SetName(const char* name) = 0;

    // Text content (UTF-8): the element's character data; empty when none.
    virtual CCA_String GetContent() const = 0;
    // Replaces the element's character data (child elements stay).
    virtual void SetContent(const char* text) = 0;

    // Attribute value; def (null = "") when absent.
    virtual CCA_String GetAttribute(const char* name, const char* def = nullptr) const = 0;
    virtual bool HasAttribute(const char* name) const = 0;
    // Sets or adds an attribute; false for a null or empty name.
    virtual bool SetAttribute(const char* name, const char* value) = 0;
    virtual bool RemoveAttribute(const char* name) = 0;
    virtual int GetAttributeCount() const = 0;
    // Name/value of the attribute at index; empty when out of range.
    virtual CCA_String GetAttributeName(int index) const = 0;
    virtual CCA_String GetAttributeValue(int index) const = 0;

    // Appends child as the last child element and takes ownership of it (child must be a node the caller
    // owns: one from the factory, not already in a tree). The child pointer stays valid and now belongs to
    // this tree. Returns child, or null (nothing taken) for null, this node or an ancestor of it.
    virtual ICA_XMLNode* AppendChild(ICA_XMLNode* child) = 0;
    // Creates, appends and returns a new child element named name (borrowed); null for an empty name.
    virtual ICA_XMLNode* AddChild(const char* name) = 0;
    // Number of child elements (text and comments are not counted).
    virtual int CountChildren() const = 0;
    // Child element at index (borrowed); null when out of range.
    virtual ICA_XMLNode* GetChild(int index) const = 0;
    // The index-th child element whose LOCAL name equals the local part of name (so "InvoiceCode" and
    // "fp:InvoiceCode" both find <fp:InvoiceCode>); null when absent.
    virtual ICA_XMLNode* GetChildByName(const char* name, int index = 0) const = 0;
    // Removes and deletes the child element at index (invalidating pointers into it); false when out of
    // range.
    virtual bool RemoveChild(int index) = 0;
    // Parent element (borrowed); null for a root.
    virtual ICA_XMLNode* GetParent() const = 0;

    // The element and its subtree as UTF-8 text, preceded by <?xml version="1.0" encoding="UTF-8"?> when
    // withDeclaration is true; indented with spaces when indent is true.
    virtual CCA_String ToXMLString(bool withDeclaration = true, bool indent = false) const = 0;
};

class ZAZ20_API CCA_XMLFactory {
public:
    // New element named name (UTF-8, may carry a prefix); the caller owns it. Null for a null or empty name.
    static ICA_XMLNode* CreateXMLNode(const char* name);
    // Parses a document (len -1 = to the terminator; a UTF-8 BOM is skipped) and returns its root element,
    // owned by the caller. Null for malformed XML or a document without an element.
    static ICA_XMLNode* ParseXML(const char* text, int64_t len = -1);
    // Parses the whole content of a stream from offset 0; null as ParseXML or when the stream cannot be read.
    static ICA_XMLNode* ParseXMLStream(ICA_StreamReader* reader);
};
