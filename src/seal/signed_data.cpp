/*
 * Reads and writes a one-signer signed-data ContentInfo by walking the DER with the der.h helpers.
 * ParseSignedData goes down through the ContentInfo, its explicit [0] body and then the body's
 * fields in order: version, digest algorithms, encapsulated content, optional [0] certificates,
 * optional [1] revocation lists and signer infos. It fills SignedData from the first signer only.
 * LooksLikeSignedData checks only the outer content type. For writing, Sm2SignedAttributes builds
 * the SET the caller signs, and EncodeSm2SignedData retags that SET as [0] and wraps it with the
 * certificate and signature in an envelope that carries no content.
 */
#include "seal/signed_data.h"

#include "seal/crypto.h"

namespace zod::seal {
namespace {

constexpr char kOidSm2SignedData[] = "1.2.156.10197.6.1.4.2.2";
constexpr char kOidSm2Data[] = "1.2.156.10197.6.1.4.2.1";
constexpr char kOidPkcs7SignedData[] = "1.2.840.113549.1.7.2";
constexpr char kOidContentType[] = "1.2.840.113549.1.9.3";
constexpr char kOidMessageDigest[] = "1.2.840.113549.1.9.4";
constexpr char kOidSigningTime[] = "1.2.840.113549.1.9.5";

// Sets *error only when the caller gave a place for it, and returns false so that each check can
// end in `return Fail(...)`.
bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

// The algorithm OID is the first child of an AlgorithmIdentifier sequence, and any parameters are
// ignored. Input that is not a sequence, or an empty one, gives an empty string rather than
// failing the parse.
std::string FirstOid(const DerValue& algId) {
    std::vector<DerValue> c;
    if (!algId.Is(kDerSequence) || !DerChildren(algId, c) || c.empty()) return {};
    return DerOidText(c[0]);
}

// Each attribute is SEQUENCE { OID, SET of values }, and only the first value is read. A malformed
// attribute, or a digest that is not an OCTET STRING, is skipped silently, so it shows up only as
// an empty messageDigest. If an OID repeats, the later attribute overwrites the earlier one.
void ReadAttributes(const DerValue& attrs, SignedData& out) {
    std::vector<DerValue> list;
    if (!DerChildren(attrs, list)) return;
    for (const DerValue& a : list) {
        std::vector<DerValue> c, values;
        if (!a.Is(kDerSequence) || !DerChildren(a, c) || c.size() < 2 || !DerChildren(c[1], values) ||
            values.empty())
            continue;
        std::string oid = DerOidText(c[0]);
        if (oid == kOidMessageDigest && values[0].Is(kDerOctetString))
            out.messageDigest = values[0].ContentBytes();
        if (oid == kOidSigningTime) out.signingTime = DerText(values[0]);
    }
}

}  // namespace

// Looks only at the outer shape and the content type, not the body, so true here does not mean
// ParseSignedData will succeed.
bool LooksLikeSignedData(const uint8_t* data, size_t size) {
    DerValue v;
    std::vector<DerValue> c;
    if (!ReadDer(data, size, v) || !v.Is(kDerSequence) || !DerChildren(v, c) || c.size() < 2) return false;
    std::string oid = DerOidText(c[0]);
    return oid == kOidSm2SignedData || oid == kOidPkcs7SignedData;
}

bool ParseSignedData(const uint8_t* data, size_t size, SignedData& out, std::string* error) {
    // The output is reset first. On a failure, the fields filled before the failing step keep
    // their values and the rest keep their defaults.
    out = SignedData{};
    DerValue v;
    std::vector<DerValue> c;
    if (!ReadDer(data, size, v) || !v.Is(kDerSequence) || !DerChildren(v, c) || c.size() < 2)
        return Fail(error, "signed data is not a DER content-info sequence");
    out.contentType = DerOidText(c[0]);
    if (out.contentType != kOidSm2SignedData && out.contentType != kOidPkcs7SignedData)
        return Fail(error, "content is not signed data");
    DerValue sd;
    std::vector<DerValue> f;
    // The [0] wrapper must hold one SEQUENCE with at least four fields: version, digest
    // algorithms, encapsulated content and signer infos. Certificates and revocation lists are
    // optional.
    if (!c[1].IsContext(0) || !ReadDer(c[1].content, c[1].size, sd) || !sd.Is(kDerSequence) ||
        !DerChildren(sd, f) || f.size() < 4)
        return Fail(error, "signed data body is broken");
    // f[0], the version, is not read. The index i then steps through the fields one at a time,
    // because the optional fields shift the position of the signer infos.
    size_t i = 1;  // version
    std::vector<DerValue> digests;
    // This value is provisional: the first signer's own digest algorithm overwrites it below. An
    // empty or unreadable set leaves it empty and does not fail.
    if (DerChildren(f[i], digests) && !digests.empty()) out.digestAlgorithm = FirstOid(digests[0]);
    ++i;
    std::vector<DerValue> enc;
    if (!f[i].Is(kDerSequence) || !DerChildren(f[i], enc) || enc.empty())
        return Fail(error, "signed data has no content information");
    out.eContentType = DerOidText(enc[0]);
    // Content counts as present only inside an explicit [0]; otherwise hasContent stays false
    // (detached). For an OCTET STRING only its content bytes are kept; any other type is kept
    // whole, with its tag and length.
    if (enc.size() >= 2 && enc[1].IsContext(0)) {
        DerValue content;
        if (ReadDer(enc[1].content, enc[1].size, content)) {
            out.hasContent = true;
            out.eContent = content.Is(kDerOctetString) ? content.ContentBytes() : content.WholeBytes();
        }
    }
    ++i;
    // Each certificate is kept as whole DER. If the children cannot be read, the field is still
    // consumed.
    if (i < f.size() && f[i].IsContext(0)) {
        std::vector<DerValue> certs;
        if (DerChildren(f[i], certs))
            for (const DerValue& cert : certs) out.certificates.push_back(cert.WholeBytes());
        ++i;
    }
    if (i < f.size() && f[i].IsContext(1)) ++i;  // revocation lists
    std::vector<DerValue> signers, s;
    // The signer needs at least five fields: version, identifier, digest algorithm, signature
    // algorithm and signature. Signed attributes may sit between the two algorithms.
    if (i >= f.size() || !DerChildren(f[i], signers) || signers.empty() || !signers[0].Is(kDerSequence) ||
        !DerChildren(signers[0], s) || s.size() < 5)
        return Fail(error, "signed data has no signer");
    // Starts at 1 to skip the signer version.
    size_t k = 1;
    out.issuerAndSerial = s[k++].WholeBytes();
    out.digestAlgorithm = FirstOid(s[k++]);
    if (s[k].IsContext(0)) {
        out.hasSignedAttributes = true;
        // The signer signed the attributes with their universal SET tag, not the implicit [0] they carry.
        out.signedAttributesForSigning = s[k].WholeBytes();
        out.signedAttributesForSigning[0] = 0x31;
        // ReadAttributes reads the children of the [0] value directly, whatever its tag.
        ReadAttributes(s[k], out);
        ++k;
    }
    // Signed attributes take up one slot. With exactly five fields and attributes present, k
    // reaches 5 after the signature algorithm, and the second check reports that the signature is
    // missing.
    if (k >= s.size()) return Fail(error, "signer information is truncated");
    out.signatureAlgorithm = FirstOid(s[k++]);
    if (k >= s.size()) return Fail(error, "signer information has no signature");
    // An OCTET STRING gives its content bytes, and a BIT STRING is accepted through DerBits. Any
    // other type fails.
    if (s[k].Is(kDerOctetString)) {
        out.signature = s[k].ContentBytes();
    } else if (!DerBits(s[k], out.signature, nullptr)) {
        return Fail(error, "signer signature is not an octet string");
    }
    return true;
}

// Returns the attributes under the universal SET tag, which are the exact bytes the caller must
// sign. They are written in this fixed order: content type (SM2 data), signing time as the given
// UTCTime text, and message digest.
Bytes Sm2SignedAttributes(const Bytes& messageDigest, const std::string& utcTime) {
    auto attr = [](const char* oid, const Bytes& value) {
        // Each attribute is SEQUENCE { OID, SET holding the one value }.
        return DerSequence({DerOid(oid), DerEncode(kDerSet, value, 0, true)});
    };
    Bytes content;
    for (const Bytes& a :
         {attr(kOidContentType, DerOid(kOidSm2Data)), attr(kOidSigningTime, DerString(kDerUtcTime, utcTime)),
          attr(kOidMessageDigest, DerEncode(kDerOctetString, messageDigest))})
        content.insert(content.end(), a.begin(), a.end());
    return DerEncode(kDerSet, content, 0, true);
}

Bytes EncodeSm2SignedData(const Bytes& signerCert, const Bytes& signedAttributes, const Bytes& signature) {
    // The signer identifier comes from the parsed certificate. If the certificate does not parse,
    // issuerAndSerial stays empty.
    CertPtr cert = ParseCert(signerCert);
    Bytes issuerAndSerial;
    if (cert) {
        unsigned char* p = nullptr;
        // When i2d_* is given a null output pointer, OpenSSL allocates the buffer itself, so it
        // must be released with OPENSSL_free. A non-positive length gives empty bytes.
        int n = i2d_X509_NAME(X509_get_issuer_name(cert.get()), &p);
        Bytes issuer(p, p + (n > 0 ? n : 0));
        OPENSSL_free(p);
        p = nullptr;
        n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert.get()), &p);
        Bytes serial(p, p + (n > 0 ? n : 0));
        OPENSSL_free(p);
        // The issuer Name DER is followed by the serial INTEGER DER, as an IssuerAndSerialNumber
        // sequence.
        issuerAndSerial = DerSequence({issuer, serial});
    }
    Bytes sm3Alg = DerSequence({DerOid(kOidSm3)});
    Bytes sm2Alg = DerSequence({DerOid(kOidSm2Sign)});
    // A copy is changed, so the caller keeps the SET-tagged bytes it signed. Only the first byte
    // changes, so the length bytes stay valid.
    Bytes attrs = signedAttributes;
    if (!attrs.empty()) attrs[0] = 0xA0;  // implicit [0] in the signer information
    // The field order here is the order ParseSignedData walks: version, identifier, digest
    // algorithm, [0] attributes, signature algorithm and OCTET STRING signature.
    Bytes signer = DerSequence(
        {DerInteger(1), issuerAndSerial, sm3Alg, attrs, sm2Alg, DerEncode(kDerOctetString, signature)});
    // The encapsulated content info holds only its content type, so no content is embedded. The
    // signer certificate sits under context tag 0, where the parser looks for certificates.
    Bytes body =
        DerSequence({DerInteger(1), DerEncode(kDerSet, sm3Alg, 0, true), DerSequence({DerOid(kOidSm2Data)}),
                     DerEncode(0, signerCert, 0x80, true), DerEncode(kDerSet, signer, 0, true)});
    // The body goes under the context [0] wrapper that ParseSignedData checks for with
    // IsContext(0).
    return DerSequence({DerOid(kOidSm2SignedData), DerEncode(0, body, 0x80, true)});
}

}  // namespace zod::seal
