/*
 * Builds seals and four- or five-element seal signature values with the ses encoders and SignData,
 * and handles RFC 3161 time stamps for them. Each maker signs exactly the encoded bytes it then
 * wraps, so nothing may be re-encoded between signing and wrapping. TimeStampToken reduces a
 * response to its token. AttachTimeStamp re-wraps an existing value around that token, and
 * CheckTimeStampImprint confirms the token stamps the signature bytes.
 */
#include "seal/seal_maker.h"

#include <algorithm>
#include <ctime>

#include "seal/crypto.h"
#include "seal/ses.h"
#include "seal/signed_data.h"

namespace zod::seal {

std::string GeneralizedTimeNow(int years) {
    // Adding to tm_year changes only the year field, so with years 5 the text differs from the
    // current time only in its year.
    time_t t = time(nullptr);
    struct tm tm;
    gmtime_r(&t, &tm);
    tm.tm_year += years;
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

bool MakeSeal(const SealRequest& r, EVP_PKEY* makerKey, X509* makerCert, Bytes& out, std::string* error) {
    if (!makerKey || !makerCert) {
        if (error) *error = "seal maker key and certificate are required";
        return false;
    }
    if (r.picture.empty()) {
        if (error) *error = "seal picture is empty";
        return false;
    }
    Seal seal;
    seal.esId = r.esId;
    seal.vendorId = r.vendorId;
    seal.name = r.name;
    seal.type = r.type;
    seal.certList = r.signerCerts;
    seal.createDate = GeneralizedTimeNow();
    seal.validStart = r.validStart.empty() ? seal.createDate : r.validStart;
    seal.validEnd = r.validEnd.empty() ? GeneralizedTimeNow(5) : r.validEnd;
    seal.picture.type = r.pictureType;
    seal.picture.data = r.picture;
    seal.picture.widthMm = r.widthMm;
    seal.picture.heightMm = r.heightMm;
    // The maker signs the encoded seal information itself. EncodeSeal appends the certificate,
    // algorithm and signature without touching it, which is what the four-element parse takes as
    // makerSignedBytes.
    Bytes info = EncodeSealInfo(seal);
    Bytes signature;
    if (!SignData(makerKey, info.data(), info.size(), signature, error)) return false;
    out = EncodeSeal(info, CertDer(makerCert), kOidSm2WithSm3, signature);
    return true;
}

bool MakeSesSignature(const Bytes& seal, const Bytes& signedPart, const std::string& propertyInfo,
                      EVP_PKEY* signerKey, X509* signerCert, const Bytes& timeStamp, Bytes& value,
                      std::string* error) {
    // The data hash is the Sm3 of signedPart, and the to-be-signed sequence embeds the whole seal.
    // The signer signs exactly these bytes, and EncodeSesSignature places them unchanged.
    Bytes toSign = EncodeToSign(seal, GeneralizedTimeNow(), Sm3(signedPart), propertyInfo);
    Bytes signature;
    if (!SignData(signerKey, toSign.data(), toSign.size(), signature, error)) return false;
    value = EncodeSesSignature(toSign, CertDer(signerCert), kOidSm2WithSm3, signature, timeStamp);
    return true;
}

bool MakeSignedData(const Bytes& signedPart, EVP_PKEY* signerKey, X509* signerCert, Bytes& value,
                    std::string* error) {
    return MakeSignedDataFromDigest(Sm3(signedPart), signerKey, signerCert, value, error);
}

bool MakeSignedDataFromDigest(const Bytes& sm3Digest, EVP_PKEY* signerKey, X509* signerCert, Bytes& value,
                              std::string* error) {
    if (!signerKey || !signerCert) {
        if (error) *error = "signed data needs the signer's key and certificate";
        return false;
    }
    // Dropping the first two characters turns YYYYMMDDHHMMSSZ into YYMMDDHHMMSSZ.
    std::string utc = GeneralizedTimeNow().substr(2);  // UTCTime: two-digit year
    Bytes attrs = Sm2SignedAttributes(sm3Digest, utc);
    Bytes signature;
    // Only the signed-attribute bytes are signed, so the signature binds the digest through them.
    if (!SignData(signerKey, attrs.data(), attrs.size(), signature, error)) return false;
    value = EncodeSm2SignedData(CertDer(signerCert), attrs, signature);
    return true;
}

}  // namespace zod::seal

#include <openssl/pkcs7.h>
#include <openssl/err.h>
#include <openssl/ts.h>

namespace zod::seal {

bool AttachTimeStamp(const Bytes& value, const Bytes& token, Bytes& out, std::string* error) {
    SesSignature sig;
    if (!ParseSesSignature(value.data(), value.size(), sig, error)) return false;
    // Version 1 is the two-element form, which has no fifth element to hold a token.
    if (sig.version == 1) {
        if (error) *error = "the 2012-era signature form has no place for a time stamp";
        return false;
    }
    // The to-be-signed part, certificate, algorithm and signature are reused as parsed, so the
    // existing signature still verifies. Any earlier token is replaced.
    out = EncodeSesSignature(sig.toSign, sig.signerCert, sig.signatureAlgorithm, sig.signature, token);
    return true;
}

bool TimeStampToken(const Bytes& in, Bytes& token, std::string* error) {
    const unsigned char* p = in.data();
    // A bare token is tried first. The input is read as a full response only when it does not
    // decode as PKCS7.
    if (PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(in.size()))) {
        PKCS7_free(p7);
        token = in;
        return true;
    }
    p = in.data();
    TS_RESP* resp = d2i_TS_RESP(nullptr, &p, static_cast<long>(in.size()));
    // TS_RESP_get_token returns a pointer owned by resp, so the token is serialised before resp is
    // freed. When there is no token, n stays 0.
    PKCS7* t = resp ? TS_RESP_get_token(resp) : nullptr;
    unsigned char* out = nullptr;
    int n = t ? i2d_PKCS7(t, &out) : 0;
    if (n > 0) token.assign(out, out + n);
    OPENSSL_free(out);
    TS_RESP_free(resp);
    // Clears the decode errors left on OpenSSL's queue by the failed attempts.
    ERR_clear_error();
    if (n <= 0 && error) *error = "not an RFC 3161 time-stamp response or token (or the authority refused)";
    return n > 0;
}

bool CheckTimeStampImprint(const Bytes& token, const Bytes& signature, std::string& genTime,
                           std::string* error) {
    const unsigned char* p = token.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(token.size()));
    TS_TST_INFO* info = p7 ? PKCS7_to_TS_TST_INFO(p7) : nullptr;
    bool ok = false;
    if (!info) {
        if (error) *error = "time stamp is not an RFC 3161 token";
    } else {
        TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
        X509_ALGOR* alg = TS_MSG_IMPRINT_get_algo(imprint);
        ASN1_OCTET_STRING* digest = TS_MSG_IMPRINT_get_msg(imprint);
        const ASN1_OBJECT* oid = nullptr;
        X509_ALGOR_get0(&oid, nullptr, nullptr, alg);
        char name[80];
        // The imprint's algorithm OID is passed as dotted text to DigestBy, which hashes the
        // signature bytes for comparison with the stored digest.
        OBJ_obj2txt(name, sizeof name, oid, 1);
        Bytes expected;
        std::string e;
        if (!DigestBy(name, signature.data(), signature.size(), expected, &e)) {
            if (error) *error = "time stamp uses an unknown digest " + std::string(name);
        } else if (expected.size() != static_cast<size_t>(ASN1_STRING_length(digest)) ||
                   !std::equal(expected.begin(), expected.end(), ASN1_STRING_get0_data(digest))) {
            if (error) *error = "time stamp does not stamp this signature";
        } else {
            ok = true;
            const ASN1_GENERALIZEDTIME* t = TS_TST_INFO_get_time(info);
            genTime.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)),
                           static_cast<size_t>(ASN1_STRING_length(t)));
        }
        TS_TST_INFO_free(info);
    }
    PKCS7_free(p7);
    return ok;
}

}  // namespace zod::seal
