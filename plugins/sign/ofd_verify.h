// Verification of OFD signatures: what each check found, never one bare boolean.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ofd_signatures.h"

namespace zod::sign {

// Outcome of one check: "ok", "failed", "not checked", "unknown", "warning".
struct Check {
    std::string name;
    std::string result;
    std::string detail;
};

struct SignatureReport {
    int index = 0;
    std::string id, type;
    bool valid = false;
    std::string reason;  // the first failed check's detail ("" when valid)
    std::string signer, signTime, sealName, provider, method, version;
    std::vector<Check> checks;
    std::vector<std::pair<std::string, std::string>> references;  // entry -> result
    std::vector<std::string> repairs;
    std::vector<std::string> changedAfterSigning;
};

struct VerifyOptions {
    std::string trustAnchors;  // a PEM file or a folder of them; empty: chains are not checked
    // Digests already computed in this run, by check method and entry: a package whose references name
    // one large entry over and over (or many signatures covering it) hashes it once.
    std::map<std::string, Bytes>* digests = nullptr;
};

// Verifies signature `index` of `list`.
SignatureReport VerifySignature(INQPackageParts& parts, const SignatureList& list, size_t index,
                                const VerifyOptions& options);
// The integrity-protection record (OFDEntries.xml) as a report of its own; `covered` lists what the
// signatures cover, to flag entries nothing protects.
SignatureReport VerifyIntegrity(INQPackageParts& parts, const SignatureList& list);

// Signer name, time and seal name without verifying (for listing).
void DescribeSignature(INQPackageParts& parts, const SignatureEntry& s, std::string& signer,
                       std::string& time, std::string& sealName);

}  // namespace zod::sign
