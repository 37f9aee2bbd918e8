// The signatures of an OFD document as its package stores them: the signature list, each signature's
// description, references and value, read through the document's raw package parts.
#pragma once

#include <string>
#include <vector>

#include <zodedado/nq_package_parts.h>

#include "seal/der.h"

namespace zod::sign {

using seal::Bytes;

struct StampPlace {
    uint32_t id = 0;
    uint32_t pageRef = 0;
    double x = 0, y = 0, w = 0, h = 0;  // boundary in millimetres
};

struct Reference {
    std::string fileRef;     // as written
    std::string entry;       // resolved entry name ("" when it cannot be resolved)
    std::string checkValue;  // base64 as written
};

struct SignatureEntry {
    std::string id;
    std::string type = "Seal";     // Seal or Sign
    std::string descriptionEntry;  // Signature.xml
    std::string problem;           // why the description could not be read ("" when it could)
    std::string provider, company, version, method, dateTime, checkMethod;
    std::vector<Reference> references;
    std::vector<StampPlace> stamps;
    std::string sealEntry;   // Seal.esl ("" when none)
    std::string valueEntry;  // signed value
};

struct SignatureList {
    std::string listEntry;  // Signatures.xml ("" when the document has none)
    std::string problem;
    std::vector<SignatureEntry> signatures;
    // Integrity-protection record at the package root, when present.
    std::string integrityEntry, integrityValueEntry;
    std::vector<std::string> integrityFiles;
};

// Resolves a location against the folder of `base` (an entry name); absolute locations start at the root.
// "" when it would leave the package.
std::string ResolveLocation(const std::string& baseEntry, const std::string& loc);
// Reads the document's signatures (and the integrity record). Never fails: problems are recorded.
SignatureList ReadSignatures(INQPackageParts& parts);
// The entry names a signature owns (description, value, seal file).
std::vector<std::string> OwnedEntries(const SignatureEntry& s);

bool Base64Decode(const std::string& text, Bytes& out);
std::string Base64Encode(const Bytes& data);

}  // namespace zod::sign
