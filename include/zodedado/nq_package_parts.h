// Raw parts of a document's container, for plugins that need a format's internals beyond the document
// model: signatures digest and add entries, invoices read attached XML, tags point at page objects.
// Reached through IG_Document::PackageParts(); the document keeps the object, valid while it is open.
//
// Names are entry names inside the package ("Doc_0/Document.xml"), without a leading slash. Every
// operation may be called from any thread; calls are serialised with the document's other edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zodedado/zodedado_export.h>

class ZODEDADO_API INQPackageParts {
public:
    virtual ~INQPackageParts();

    // Entry names as the next save would write them: kept entries in their stored order, then new ones.
    virtual std::vector<std::string> Names() = 0;
    // True when the entry exists now (stored or added, not removed).
    virtual bool Has(const std::string& name) = 0;
    // Current bytes of an entry (an edited XML part as it would be saved). False with *error when the entry
    // is missing or over the size limit.
    virtual bool Read(const std::string& name, std::vector<uint8_t>& out, std::string* error) = 0;
    // Bytes of an entry as stored in the opened file, whatever edits happened since. False with *error for
    // an entry the file did not have.
    virtual bool ReadOriginal(const std::string& name, std::vector<uint8_t>& out, std::string* error) = 0;
    // Adds or replaces an entry, written by the next save; an XML part the model holds is re-read from the
    // new bytes. False with *error for an unsafe name ("..", absolute, empty) or XML that does not parse.
    virtual bool Write(const std::string& name, const std::vector<uint8_t>& data, std::string* error) = 0;
    // Removes an entry from what the next save writes; false when there is none.
    virtual bool Remove(const std::string& name) = 0;
    // Entries whose bytes the next save would change, add or drop, compared with the opened file.
    virtual std::vector<std::string> ChangedNames() = 0;
    // Entry name of the package's entry part ("OFD.xml") and of this document's root part.
    virtual std::string PackageRoot() = 0;
    virtual std::string DocumentRoot() = 0;
};
