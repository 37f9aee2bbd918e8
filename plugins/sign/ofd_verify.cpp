/*
 * Verifies signatures read by ReadSignatures and reports each as a list of named checks.
 * VerifySignature hashes every reference, then picks between CheckSes and CheckSignedData by
 * signature type and value shape, and finally lists package entries no reference covers. Each
 * check goes through a Builder into the report; Finish then marks the report invalid at the first
 * "failed" or "unknown" check and uses its detail as the reason. VerifyIntegrity runs the
 * signed-data check on OFDEntries.xml and flags entries that neither it nor any signature covers.
 * DescribeSignature only reads signer, time and seal name, checking nothing.
 */
#include "ofd_verify.h"

#include <algorithm>
#include <ctime>
#include <set>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include "seal/crypto.h"
#include "seal/seal_maker.h"
#include "seal/ses.h"
#include "seal/signed_data.h"

namespace zod::sign {
namespace {

using namespace zod::seal;

// Appends checks to one report in call order; that order decides which failure Finish reports.
struct Builder {
    SignatureReport& r;
    void Add(const std::string& name, const std::string& result, const std::string& detail = "") {
        r.checks.push_back({name, result, detail});
    }
    void Ok(const std::string& name) { Add(name, "ok"); }
    void Failed(const std::string& name, const std::string& detail) { Add(name, "failed", detail); }
};

bool ReadEntry(INQPackageParts& parts, const std::string& entry, Bytes& out) {
    std::string e;
    return !entry.empty() && parts.Read(entry, out, &e);
}

// The digest of an entry by a check method, through the run's cache when there is one.
bool EntryDigest(INQPackageParts& parts, const std::string& method, const std::string& entry,
                 const VerifyOptions& options, Bytes& digest, std::string& result) {
    // The key joins method and entry with a newline so each pair gets its own slot; only
    // successful digests are cached, so failures are recomputed each time.
    std::string key = method + '\n' + entry;
    if (options.digests) {
        auto hit = options.digests->find(key);
        if (hit != options.digests->end()) {
            digest = hit->second;
            return true;
        }
    }
    Bytes data;
    std::string error;
    // "unreadable" and "unknown method" reach the caller through `result` and become the
    // reference's result.
    if (!ReadEntry(parts, entry, data)) {
        result = "unreadable";
        return false;
    }
    if (!DigestBy(method, data.data(), data.size(), digest, &error)) {
        result = "unknown method";
        return false;
    }
    if (options.digests) (*options.digests)[key] = digest;
    return true;
}

void CheckReferences(INQPackageParts& parts, const SignatureEntry& s, const VerifyOptions& options,
                     Builder& b) {
    // A signature with no references proves nothing about the document and fails.
    if (s.references.empty()) {
        b.Failed("References", "the signature lists no references");
        return;
    }
    std::string failed;
    for (const Reference& ref : s.references) {
        // Each reference gets its own result in the report; the check's detail keeps only the
        // first failure.
        std::string result = "ok";
        Bytes expected, actual;
        if (ref.entry.empty() || !parts.Has(ref.entry)) {
            result = "missing";
        } else if (!EntryDigest(parts, s.checkMethod, ref.entry, options, actual, result)) {
            // result says why
        } else if (!Base64Decode(ref.checkValue, expected) || expected != actual) {
            result = "digest mismatch";
        }
        b.r.references.push_back({ref.fileRef, result});
        if (result != "ok" && failed.empty()) failed = "reference " + ref.fileRef + ": " + result;
    }
    // The check is "unknown" rather than "failed" only when the first failure was an unknown
    // digest method; Finish treats both as invalid.
    if (failed.empty()) {
        b.Ok("References");
    } else if (failed.find("unknown method") != std::string::npos) {
        b.Add("References", "unknown", "unknown digest method " + s.checkMethod);
    } else {
        b.Failed("References", failed);
    }
}

bool TimeWithin(const std::string& when, time_t from, time_t to) {
    time_t t;
    return ParseTimeText(when, t) && t >= from && t <= to;
}

void CheckChain(X509* cert, const std::vector<Bytes>& extra, const VerifyOptions& options, Builder& b) {
    // Without trust anchors the chain is reported "not checked", which does not make the signature
    // invalid.
    if (options.trustAnchors.empty()) {
        b.Add("Chain", "not checked", "chain not checked");
        return;
    }
    X509_STORE* store = X509_STORE_new();
    X509_LOOKUP* lookup = nullptr;
    bool loaded = false;
    // trustAnchors is tried as a PEM file first and, if nothing loads, as a hashed certificate
    // directory.
    if ((lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file())))
        loaded = X509_LOOKUP_load_file(lookup, options.trustAnchors.c_str(), X509_FILETYPE_PEM) > 0;
    if (!loaded && (lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())))
        loaded = X509_LOOKUP_add_dir(lookup, options.trustAnchors.c_str(), X509_FILETYPE_PEM) > 0;
    STACK_OF(X509)* chain = sk_X509_new_null();
    // The stack does not own the parsed certificates; `held` keeps them alive until verification
    // is done.
    std::vector<CertPtr> held;
    for (const Bytes& e : extra)
        if (CertPtr c = ParseCert(e)) {
            sk_X509_push(chain, c.get());
            held.push_back(std::move(c));
        }
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    bool ok = false;
    // Stays the reason when the anchors or the context could not be set up.
    std::string why = "trust anchors could not be read";
    if (loaded && ctx && X509_STORE_CTX_init(ctx, store, cert, chain) == 1) {
        // Signing may lie in the past: the certificate's validity is reported by its own check.
        X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_NO_CHECK_TIME);
        ok = X509_verify_cert(ctx) == 1;
        why = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_free(chain);
    X509_STORE_free(store);
    // Clears OpenSSL's error queue so failures here do not surface in later OpenSSL calls.
    ERR_clear_error();
    if (ok) {
        b.Ok("Chain");
    } else {
        b.Failed("Chain", "certificate chain: " + why);
    }
}

void CheckSes(const Bytes& value, const Bytes& description, INQPackageParts& parts, const SignatureEntry& s,
              const VerifyOptions& options, Builder& b) {
    SesSignature ses;
    std::string error;
    if (!ParseSesSignature(value.data(), value.size(), ses, &error)) {
        b.Failed("SignatureValue", "signature value: " + error);
        return;
    }
    // Version 1 is reported as "2012", any other value as "2020".
    b.r.version = ses.version == 1 ? "2012" : "2020";
    b.r.sealName = ses.seal.name;
    b.r.signTime = ses.timeInfo;
    b.r.repairs.insert(b.r.repairs.end(), ses.repairs.begin(), ses.repairs.end());
    b.Ok("SignatureValue");
    // dataHash: the digest of the signed description.
    Bytes digest = Sm3(description);
    // Compared against the description bytes as stored, so any rewrite of Signature.xml fails this
    // check.
    if (ses.dataHash == digest) {
        b.Ok("DataHash");
    } else {
        b.Failed("DataHash", "data hash does not match the signature description");
    }
    CertPtr signer = ParseCert(ses.signerCert);
    if (!signer) {
        b.Failed("SignerSignature", "signer certificate does not parse");
    } else {
        b.r.signer = CertSubjectName(signer.get());
        bool repaired = false;
        // The signer signature covers the SES to-sign bytes and the seal maker signature covers
        // the seal's signed bytes, each under its own certificate; repaired encodings are noted in
        // the report.
        if (VerifyWithCert(signer.get(), ses.signatureAlgorithm, "", ses.toSign.data(), ses.toSign.size(),
                           ses.signature, &error, &repaired)) {
            b.Ok("SignerSignature");
        } else {
            b.Failed("SignerSignature", "signer signature: " + error);
        }
        if (repaired) b.r.repairs.push_back("signer signature encoding repaired");
    }
    CertPtr maker = ParseCert(ses.seal.makerCert);
    if (!maker) {
        b.Failed("SealSignature", "seal maker certificate does not parse");
    } else {
        bool repaired = false;
        if (VerifyWithCert(maker.get(), ses.seal.makerAlgorithm, "", ses.seal.makerSignedBytes.data(),
                           ses.seal.makerSignedBytes.size(), ses.seal.makerSignature, &error, &repaired)) {
            b.Ok("SealSignature");
        } else {
            b.Failed("SealSignature", "seal maker signature: " + error);
        }
        if (repaired) b.r.repairs.push_back("seal maker signature encoding repaired");
    }
    if (!ses.timeStamp.empty()) {
        std::string genTime;
        // Only the imprint is checked against the signature bytes; the authority's own signature
        // is not, as the detail says.
        if (CheckTimeStampImprint(ses.timeStamp, ses.signature, genTime, &error)) {
            b.Add("TimeStamp", "ok", "stamped at " + genTime + "; authority signature not checked");
        } else {
            b.Failed("TimeStamp", error);
        }
    }
    // Checked only when the description names a seal file, which must equal the seal embedded in
    // the value byte for byte.
    if (!s.sealEntry.empty()) {
        Bytes esl;
        if (!ReadEntry(parts, s.sealEntry, esl)) {
            b.Failed("SealFile", "seal file " + s.sealEntry + " is missing");
        } else if (esl != ses.seal.encoded) {
            b.Failed("SealFile", "seal file differs from the seal in the signature");
        } else {
            b.Ok("SealFile");
        }
    }
    time_t from, to;
    // Skipped when the signer certificate is missing or its validity cannot be read; a signing
    // time that does not parse fails.
    if (signer && CertValidity(signer.get(), from, to)) {
        if (TimeWithin(ses.timeInfo, from, to)) {
            b.Ok("SignerCertificateTime");
        } else {
            b.Failed("SignerCertificateTime", "signing time is outside the signer certificate's validity");
        }
    }
    // Skipped when either seal validity time cannot be parsed.
    if (ParseTimeText(ses.seal.validStart, from) && ParseTimeText(ses.seal.validEnd, to)) {
        if (TimeWithin(ses.timeInfo, from, to)) {
            b.Ok("SealValidity");
        } else {
            b.Failed("SealValidity", "signing time is outside the seal's validity");
        }
    }
    if (signer) {
        Bytes der = CertDer(signer.get());
        bool listed = false;
        for (const Bytes& c : ses.seal.certList) {
            Bytes digest;
            // An entry matches either the signer certificate's full DER or its 32-byte SM3 digest.
            if (c == der || (c.size() == 32 && Sm3(der) == c)) listed = true;
        }
        if (ses.seal.certList.empty()) {
            b.Add("SignerInSeal", "not checked", "the seal lists no signer certificates");
        } else if (listed) {
            b.Ok("SignerInSeal");
        } else {
            b.Failed("SignerInSeal", "signer certificate is not listed in the seal");
        }
        // Seal signatures carry no intermediates, so the chain must close from the anchors alone.
        CheckChain(signer.get(), {}, options, b);
    }
}

void CheckSignedData(const Bytes& value, const Bytes& description, const VerifyOptions& options, Builder& b) {
    SignedData sd;
    std::string error;
    if (!ParseSignedData(value.data(), value.size(), sd, &error)) {
        b.Failed("SignatureValue", "signature value: " + error);
        return;
    }
    b.Ok("SignatureValue");
    b.r.version = sd.hasSignedAttributes ? "signed data with attributes" : "signed data";
    if (!sd.signingTime.empty()) b.r.signTime = sd.signingTime;
    if (sd.certificates.empty()) {
        b.Failed("SignerSignature", "signed data carries no signer certificate");
        return;
    }
    // The first carried certificate is taken as the signer.
    CertPtr signer = ParseCert(sd.certificates[0]);
    if (!signer) {
        b.Failed("SignerSignature", "signer certificate does not parse");
        return;
    }
    b.r.signer = CertSubjectName(signer.get());
    Bytes digest;
    // A failing digest leaves `digest` empty, so the comparisons below fail instead of matching.
    DigestBy(sd.digestAlgorithm, description.data(), description.size(), digest, nullptr);
    const Bytes* signedBytes = &description;
    // With signed attributes, messageDigest must equal the description's digest and the signature
    // covers the attributes. With embedded content, that content may be the digest or the
    // description itself, and the signature covers it. Otherwise the signature covers the
    // description directly and no DataHash check is added.
    if (sd.hasSignedAttributes) {
        if (sd.messageDigest == digest) {
            b.Ok("DataHash");
        } else {
            b.Failed("DataHash", "message digest does not match the signed part");
        }
        signedBytes = &sd.signedAttributesForSigning;
    } else if (sd.hasContent && !sd.eContent.empty()) {
        if (sd.eContent == digest) {
            b.Ok("DataHash");
        } else if (sd.eContent == description) {
            b.Ok("DataHash");
        } else {
            b.Failed("DataHash", "signed content does not match the signed part");
        }
        signedBytes = &sd.eContent;
    }
    bool repaired = false;
    if (VerifyWithCert(signer.get(), sd.signatureAlgorithm, sd.digestAlgorithm, signedBytes->data(),
                       signedBytes->size(), sd.signature, &error, &repaired)) {
        b.Ok("SignerSignature");
    } else {
        b.Failed("SignerSignature", "signer signature: " + error);
    }
    if (repaired) b.r.repairs.push_back("signer signature encoding repaired");
    time_t from, to;
    // A signing time from the signed data has replaced the description's; with no time at all the
    // check is skipped.
    if (!b.r.signTime.empty() && CertValidity(signer.get(), from, to)) {
        if (TimeWithin(b.r.signTime, from, to)) {
            b.Ok("SignerCertificateTime");
        } else {
            b.Failed("SignerCertificateTime", "signing time is outside the signer certificate's validity");
        }
    }
    // Every carried certificate is offered as an untrusted intermediate.
    CheckChain(signer.get(), sd.certificates, options, b);
}

void Finish(SignatureReport& r) {
    // Valid unless a check failed or was unknown; "warning" and "not checked" leave it valid, so a
    // document changed after signing can still verify.
    r.valid = true;
    for (const Check& c : r.checks) {
        if (c.result == "failed" || c.result == "unknown") {
            r.valid = false;
            r.reason = c.detail.empty() ? c.name + " failed" : c.detail;
            break;
        }
    }
}

}  // namespace

void DescribeSignature(INQPackageParts& parts, const SignatureEntry& s, std::string& signer,
                       std::string& time, std::string& sealName) {
    // The description's date is preferred and the value's time fills in only when it is empty;
    // nothing else is set when the value cannot be read.
    time = s.dateTime;
    Bytes value;
    if (!ReadEntry(parts, s.valueEntry, value)) return;
    SesSignature ses;
    SignedData sd;
    std::string error;
    // SES is tried first, then signed data; a value that is neither leaves signer and sealName as
    // the caller passed them.
    if (ParseSesSignature(value.data(), value.size(), ses, &error)) {
        if (CertPtr c = ParseCert(ses.signerCert)) signer = CertSubjectName(c.get());
        if (time.empty()) time = ses.timeInfo;
        sealName = ses.seal.name;
    } else if (ParseSignedData(value.data(), value.size(), sd, &error) && !sd.certificates.empty()) {
        if (CertPtr c = ParseCert(sd.certificates[0])) signer = CertSubjectName(c.get());
        if (time.empty()) time = sd.signingTime;
    }
}

SignatureReport VerifySignature(INQPackageParts& parts, const SignatureList& list, size_t index,
                                const VerifyOptions& options) {
    SignatureReport r;
    Builder b{r};
    if (index >= list.signatures.size()) {
        b.Failed("Signature", "no such signature");
        Finish(r);
        return r;
    }
    const SignatureEntry& s = list.signatures[index];
    r.index = static_cast<int>(index);
    r.id = s.id;
    r.type = s.type;
    r.provider = s.provider;
    r.method = s.method;
    r.signTime = s.dateTime;
    // A description that could not be read ends verification with that single check.
    if (!s.problem.empty()) {
        b.Failed("Description", s.problem);
        Finish(r);
        return r;
    }
    // References are checked before the value, so their results come first even when the value
    // later fails.
    CheckReferences(parts, s, options, b);
    Bytes description, value;
    // A "Sign" signature is checked as signed data when it looks like it, as SES when it parses as
    // one, and otherwise fails because a bare value names no certificate.
    if (!ReadEntry(parts, s.descriptionEntry, description)) {
        b.Failed("Description", "signature description is missing");
    } else if (!ReadEntry(parts, s.valueEntry, value)) {
        b.Failed("SignatureValue", "signature value " + s.valueEntry + " is missing");
    } else if (value.empty()) {
        b.Failed("SignatureValue", "signature value is empty");
    } else if (s.type == "Sign" && LooksLikeSignedData(value.data(), value.size())) {
        CheckSignedData(value, description, options, b);
    } else if (s.type == "Sign") {
        // A bare signature value names no certificate to check it with.
        SesSignature ses;
        std::string error;
        if (ParseSesSignature(value.data(), value.size(), ses, &error)) {
            CheckSes(value, description, parts, s, options, b);
        } else {
            b.Failed("SignerSignature",
                     "bare signature value without a signer certificate: cannot be verified");
        }
    } else if (LooksLikeSignedData(value.data(), value.size())) {
        CheckSignedData(value, description, options, b);
    } else {
        // A seal signature that does not look like signed data is taken as SES; CheckSes reports a
        // parse failure itself.
        CheckSes(value, description, parts, s, options, b);
    }
    // Entries outside this signature's references, other than signature files of any signature.
    std::set<std::string> covered, exempt;
    // Signature files of every signature, the list and the integrity record are exempt, since
    // adding signatures changes them without changing the document.
    for (const Reference& ref : s.references) covered.insert(ref.entry);
    exempt.insert(list.listEntry);
    for (const SignatureEntry& other : list.signatures)
        for (const std::string& n : OwnedEntries(other)) exempt.insert(n);
    for (const std::string& n : {list.integrityEntry, list.integrityValueEntry}) exempt.insert(n);
    for (const std::string& n : parts.Names())
        if (!covered.count(n) && !exempt.count(n)) r.changedAfterSigning.push_back(n);
    if (r.changedAfterSigning.empty()) {
        b.Ok("DocumentUnchanged");
    } else {
        // Reported as a warning, which Finish does not count; with three uncovered entries the
        // detail reads "3 entries are not covered (first, ...)".
        b.Add("DocumentUnchanged", "warning",
              "document changed after signing: " + std::to_string(r.changedAfterSigning.size()) +
                  " entries are not covered (" + r.changedAfterSigning.front() +
                  (r.changedAfterSigning.size() > 1 ? ", ..." : "") + ")");
    }
    Finish(r);
    return r;
}

SignatureReport VerifyIntegrity(INQPackageParts& parts, const SignatureList& list) {
    SignatureReport r;
    Builder b{r};
    r.id = "OFDEntries";
    r.type = "Integrity";
    Bytes record, value;
    if (!ReadEntry(parts, list.integrityEntry, record)) {
        b.Failed("Description", "integrity record is missing");
    } else if (!ReadEntry(parts, list.integrityValueEntry, value)) {
        b.Failed("SignatureValue", "integrity signature value is missing");
    } else {
        // Default options: no trust anchors, so the chain is "not checked", and no digest cache.
        CheckSignedData(value, record, VerifyOptions{}, b);
        std::set<std::string> listed(list.integrityFiles.begin(), list.integrityFiles.end());
        listed.insert(list.integrityEntry);
        listed.insert(list.integrityValueEntry);
        std::set<std::string> signatureFiles;
        // Entries that any signature references count as protected too.
        for (const SignatureEntry& s : list.signatures)
            for (const Reference& ref : s.references) signatureFiles.insert(ref.entry);
        std::vector<std::string> smuggled;
        for (const std::string& n : parts.Names())
            if (!listed.count(n) && !signatureFiles.count(n)) smuggled.push_back(n);
        if (smuggled.empty()) {
            b.Ok("EntriesListed");
        } else {
            r.changedAfterSigning = smuggled;
            // Unlike DocumentUnchanged this is a failure, so one unprotected entry makes the
            // integrity report invalid.
            b.Failed("EntriesListed",
                     "entry " + smuggled.front() + " is protected by no signature or integrity record");
        }
    }
    Finish(r);
    return r;
}

}  // namespace zod::sign
