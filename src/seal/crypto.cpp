/*
 * Wraps OpenSSL 3 for seal work: digests chosen by name or OID, SM2 and RSA signing and
 * verification, conversion of SM2 signatures between DER and raw r||s, and reading certificates,
 * keys and times. The SM2 paths share one setup, in InitSm2 and DataSigner: a key context carrying
 * the default signer ID is attached to a digest context before the SM3 sign or verify init.
 * Failures go through Fail, which sets the caller's optional error text and clears the OpenSSL
 * error queue; the parsers clear the queue as well. Verification first brings an SM2 signature to
 * DER with NormalizeSm2Signature, and Sm2SignatureToRaw goes the other way for producers that
 * store r||s.
 */
#include "seal/crypto.h"

#include <cctype>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace zod::seal {
namespace {

// Always returns false, so callers can write `return Fail(...)`. Clearing the queue keeps this
// failure's OpenSSL errors out of later calls.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    ERR_clear_error();
    return false;
}

// Holds a digest context and an optional key context for one sign or verify operation; the
// destructor frees both.
struct MdCtx {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pkey = nullptr;
    ~MdCtx() {
        EVP_MD_CTX_free(md);
        EVP_PKEY_CTX_free(pkey);
    }
};

// Lowercases first so that "SHA-256" and "sha-256" match alike. Empty input and SM3 map to "SM3",
// and an empty result means the method is unknown.
std::string DigestNameFor(const std::string& method) {
    std::string m;
    for (char c : method) m.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (m.empty() || m == kOidSm3 || m == "sm3") return "SM3";
    if (m == "1.3.14.3.2.26" || m == "sha1" || m == "sha-1") return "SHA1";
    if (m == "2.16.840.1.101.3.4.2.1" || m == "sha256" || m == "sha-256") return "SHA256";
    if (m == "1.2.840.113549.2.5" || m == "md5") return "MD5";
    return {};
}

// Digest an RSA signature algorithm OID implies ("" when it names none).
std::string RsaDigestOf(const std::string& algorithm) {
    if (algorithm == "1.2.840.113549.1.1.5") return "SHA1";
    if (algorithm == "1.2.840.113549.1.1.11") return "SHA256";
    if (algorithm == "1.2.840.113549.1.1.12") return "SHA384";
    if (algorithm == "1.2.840.113549.1.1.13") return "SHA512";
    if (algorithm == "1.2.840.113549.1.1.4") return "MD5";
    return {};
}

bool IsSm2Key(EVP_PKEY* key) { return key && EVP_PKEY_is_a(key, "SM2"); }

// Attaches a key context carrying kSm2DefaultId before the SM3 init, so the signer ID enters the
// digest. Returns false if either context is missing or any step fails.
bool InitSm2(MdCtx& c, EVP_PKEY* key, bool sign) {
    c.pkey = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    if (!c.md || !c.pkey) return false;
    if (EVP_PKEY_CTX_set1_id(c.pkey, kSm2DefaultId, std::strlen(kSm2DefaultId)) <= 0) return false;
    EVP_MD_CTX_set_pkey_ctx(c.md, c.pkey);
    return sign ? EVP_DigestSignInit(c.md, nullptr, EVP_sm3(), nullptr, key) > 0
                : EVP_DigestVerifyInit(c.md, nullptr, EVP_sm3(), nullptr, key) > 0;
}

time_t TmToTime(struct tm& tm) { return timegm(&tm); }

// Prefers the first common-name entry, converted to UTF-8. Without one, or when the conversion
// fails, it returns empty for cnOnly and otherwise the whole name as one line.
std::string NameText(X509_NAME* name, bool cnOnly) {
    if (!name) return {};
    int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (idx >= 0) {
        ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
        unsigned char* utf8 = nullptr;
        int n = ASN1_STRING_to_UTF8(&utf8, s);
        if (n >= 0) {
            std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
            OPENSSL_free(utf8);
            return out;
        }
    }
    if (cnOnly) return {};
    char* line = X509_NAME_oneline(name, nullptr, 0);
    std::string out = line ? line : "";
    OPENSSL_free(line);
    return out;
}

}  // namespace

bool DigestBy(const std::string& method, const uint8_t* data, size_t size, Bytes& out, std::string* error) {
    std::string name = DigestNameFor(method);
    if (name.empty()) return Fail(error, "unknown digest method " + method);
    EVP_MD* md = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
    if (!md) return Fail(error, "digest " + name + " is not available");
    // The buffer starts at the largest digest size and is cut to the length written, for example
    // 32 bytes for SM3 or 20 for SHA-1.
    out.assign(EVP_MAX_MD_SIZE, 0);
    unsigned int n = 0;
    bool ok = EVP_Digest(data, size, out.data(), &n, md, nullptr) > 0;
    EVP_MD_free(md);
    if (!ok) return Fail(error, "digest failed");
    out.resize(n);
    return true;
}

Bytes Sm3(const uint8_t* data, size_t size) {
    Bytes out;
    DigestBy("SM3", data, size, out, nullptr);
    return out;
}

bool NormalizeSm2Signature(const Bytes& in, Bytes& der, bool* repaired, std::string* error) {
    if (repaired) *repaired = false;
    BIGNUM* r = nullptr;
    BIGNUM* s = nullptr;
    DerValue v;
    std::vector<DerValue> c;
    // DER shape means one SEQUENCE spanning the whole input and holding exactly two INTEGERs of 1
    // to 33 bytes each; 33 leaves room for the leading zero byte of a 32-byte value.
    bool derShape = ReadDer(in.data(), in.size(), v) && v.wholeSize == in.size() && v.Is(kDerSequence) &&
                    DerChildren(v, c) && c.size() == 2 && c[0].Is(kDerInteger) && c[1].Is(kDerInteger) &&
                    c[0].size >= 1 && c[0].size <= 33 && c[1].size >= 1 && c[1].size <= 33;
    // A 64-byte value that also parses as DER is refused, because it fits both readings: a header
    // of 2+2+2 bytes with r and s totalling 58 bytes, or two raw 32-byte halves.
    if (derShape && in.size() == 64) return Fail(error, "signature is ambiguous: both DER and raw r||s");
    if (derShape) {
        // Read the integers as magnitudes: a producer that dropped the leading zero byte wrote a value that
        // would otherwise read as negative.
        r = BN_bin2bn(c[0].content, static_cast<int>(c[0].size), nullptr);
        s = BN_bin2bn(c[1].content, static_cast<int>(c[1].size), nullptr);
    } else if (in.size() == 64) {
        r = BN_bin2bn(in.data(), 32, nullptr);
        s = BN_bin2bn(in.data() + 32, 32, nullptr);
    } else {
        return Fail(error, "signature is neither DER nor raw r||s");
    }
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // On success ECDSA_SIG_set0 takes over r and s, so they are freed here only on this failure
    // path.
    if (!sig || !r || !s || !ECDSA_SIG_set0(sig, r, s)) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(sig);
        return Fail(error, "signature could not be read");
    }
    unsigned char* p = nullptr;
    int n = i2d_ECDSA_SIG(sig, &p);
    ECDSA_SIG_free(sig);
    if (n <= 0) return Fail(error, "signature could not be encoded");
    der.assign(p, p + n);
    OPENSSL_free(p);
    // Example: a DER value whose 32-byte r has its high bit set and no leading zero re-encodes
    // with that zero added. It then differs from the input, so *repaired becomes true.
    if (repaired) *repaired = der != in;
    return true;
}

CertPtr ParseCert(const Bytes& der) {
    const unsigned char* p = der.data();
    // Failure shows only as a null pointer, and the error queue is cleared either way.
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ERR_clear_error();
    return CertPtr(x);
}

CertPtr ParseCertAny(const Bytes& data) {
    if (CertPtr c = ParseCert(data)) return c;
    BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    X509* x = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    ERR_clear_error();
    return CertPtr(x);
}

KeyPtr ParsePrivateKey(const Bytes& pem, const std::string& password, std::string* error) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    // Tries PEM first, with password as the passphrase. If that yields nothing, the bytes are
    // tried as an unencrypted DER key of any type.
    EVP_PKEY* k =
        bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(password.c_str())) : nullptr;
    BIO_free(bio);
    if (!k) {
        const unsigned char* p = pem.data();
        k = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(pem.size()));
    }
    if (!k) Fail(error, "private key could not be read (wrong password or format)");
    ERR_clear_error();
    return KeyPtr(k);
}

bool ParsePkcs12(const Bytes& data, const std::string& password, KeyPtr& key, CertPtr& cert,
                 std::string* error) {
    const unsigned char* p = data.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(data.size()));
    if (!p12) return Fail(error, "PKCS#12 file could not be read");
    EVP_PKEY* k = nullptr;
    X509* x = nullptr;
    // The CA chain is not requested. key and cert are set only when both came out, so on failure
    // the caller's pointers keep their earlier contents.
    bool ok = PKCS12_parse(p12, password.c_str(), &k, &x, nullptr) == 1;
    PKCS12_free(p12);
    if (!ok || !k || !x) {
        EVP_PKEY_free(k);
        X509_free(x);
        return Fail(error, "PKCS#12 file could not be opened (wrong password?)");
    }
    key.reset(k);
    cert.reset(x);
    return true;
}

bool VerifyWithCert(X509* cert, const std::string& algorithm, const std::string& digestAlgorithm,
                    const uint8_t* data, size_t size, const Bytes& signature, std::string* error,
                    bool* repaired) {
    if (repaired) *repaired = false;
    if (!cert) return Fail(error, "no certificate");
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (!key) return Fail(error, "certificate has no usable public key");
    MdCtx c;
    // For SM2 keys the algorithm arguments are not consulted: the signature is normalised to DER
    // and checked with SM3 and the default ID.
    if (IsSm2Key(key)) {
        Bytes der;
        if (!NormalizeSm2Signature(signature, der, repaired, error)) return false;
        if (!InitSm2(c, key, false)) return Fail(error, "SM2 verification could not start");
        if (EVP_DigestVerify(c.md, der.data(), der.size(), data, size) != 1)
            return Fail(error, "SM2 signature does not match");
        ERR_clear_error();
        return true;
    }
    if (EVP_PKEY_is_a(key, "RSA")) {
        // The signature algorithm OID takes precedence. Otherwise digestAlgorithm is read through
        // DigestNameFor, where an empty value gives "SM3".
        std::string digest = RsaDigestOf(algorithm);
        if (digest.empty()) digest = DigestNameFor(digestAlgorithm);
        if (digest.empty()) return Fail(error, "unknown digest for RSA signature: " + algorithm);
        EVP_MD* md = EVP_MD_fetch(nullptr, digest.c_str(), nullptr);
        bool ok = md && EVP_DigestVerifyInit(c.md, nullptr, md, nullptr, key) > 0 &&
                  EVP_DigestVerify(c.md, signature.data(), signature.size(), data, size) == 1;
        EVP_MD_free(md);
        if (!ok) return Fail(error, "RSA signature does not match");
        return true;
    }
    return Fail(error, "unsupported key type in certificate");
}

bool SignData(EVP_PKEY* key, const uint8_t* data, size_t size, Bytes& signature, std::string* error) {
    MdCtx c;
    bool ok;
    if (IsSm2Key(key)) {
        ok = InitSm2(c, key, true);
    } else {
        ok = EVP_DigestSignInit(c.md, nullptr, EVP_sha256(), nullptr, key) > 0;
    }
    size_t n = 0;
    // The first call, with a null buffer, reports the largest size. The second writes the
    // signature, and n shrinks to its real length, which varies for DER SM2.
    if (!ok || EVP_DigestSign(c.md, nullptr, &n, data, size) <= 0)
        return Fail(error, "signing could not start");
    signature.assign(n, 0);
    if (EVP_DigestSign(c.md, signature.data(), &n, data, size) <= 0) return Fail(error, "signing failed");
    signature.resize(n);
    return true;
}

// Sets up the same contexts as SignData, once. A null key or any failed step leaves ok_ false, and
// then Update and Finish both fail.
DataSigner::DataSigner(EVP_PKEY* key) : md_(EVP_MD_CTX_new()) {
    if (!md_ || !key) return;
    if (IsSm2Key(key)) {
        pkey_ = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
        if (!pkey_ || EVP_PKEY_CTX_set1_id(pkey_, kSm2DefaultId, std::strlen(kSm2DefaultId)) <= 0) return;
        EVP_MD_CTX_set_pkey_ctx(md_, pkey_);
        ok_ = EVP_DigestSignInit(md_, nullptr, EVP_sm3(), nullptr, key) > 0;
    } else {
        ok_ = EVP_DigestSignInit(md_, nullptr, EVP_sha256(), nullptr, key) > 0;
    }
    ERR_clear_error();
}

DataSigner::~DataSigner() {
    EVP_MD_CTX_free(md_);
    EVP_PKEY_CTX_free(pkey_);
}

bool DataSigner::Update(const uint8_t* data, size_t size) {
    ok_ = ok_ && EVP_DigestSignUpdate(md_, data, size) > 0;
    return ok_;
}

bool DataSigner::Finish(Bytes& signature, std::string* error) {
    size_t n = 0;
    // Uses the same two-call sizing as SignData, but over all the pieces fed to Update.
    if (!ok_ || EVP_DigestSignFinal(md_, nullptr, &n) <= 0) return Fail(error, "signing could not start");
    signature.assign(n, 0);
    ok_ = EVP_DigestSignFinal(md_, signature.data(), &n) > 0;
    if (!ok_) return Fail(error, "signing failed");
    signature.resize(n);
    return true;
}

bool SignDigest(EVP_PKEY* key, const Bytes& digest, Bytes& signature, std::string* error) {
    if (!key) return Fail(error, "no key");
    const EVP_MD* md = nullptr;
    if (IsSm2Key(key)) {
        // The 32 bytes must already be SM3 over Z and the message, since this signs them exactly
        // as given.
        if (digest.size() != 32) return Fail(error, "an SM2 digest is 32 bytes");
        md = EVP_sm3();
    } else if (EVP_PKEY_is_a(key, "RSA")) {
        // Example: a 48-byte digest is taken as SHA-384 and signed with that digest named in the
        // PKCS#1 encoding.
        switch (digest.size()) {
            case 20:
                md = EVP_sha1();
                break;
            case 32:
                md = EVP_sha256();
                break;
            case 48:
                md = EVP_sha384();
                break;
            case 64:
                md = EVP_sha512();
                break;
            default:
                return Fail(error, "digest length fits no known digest");
        }
    } else {
        return Fail(error, "unsupported key type");
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    size_t n = 0;
    bool ok = ctx && EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_CTX_set_signature_md(ctx, md) > 0 &&
              EVP_PKEY_sign(ctx, nullptr, &n, digest.data(), digest.size()) > 0;
    if (ok) {
        signature.assign(n, 0);
        ok = EVP_PKEY_sign(ctx, signature.data(), &n, digest.data(), digest.size()) > 0;
        signature.resize(ok ? n : 0);
    }
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return Fail(error, "signing the digest failed");
    ERR_clear_error();
    return true;
}

bool Sm2SignatureToRaw(const Bytes& der, Bytes& raw, std::string* error) {
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    // Trailing bytes after the SEQUENCE are refused, because p must stop exactly at the end of
    // der.
    if (!sig || p != der.data() + der.size()) {
        ECDSA_SIG_free(sig);
        return Fail(error, "not a DER SM2 signature");
    }
    raw.assign(64, 0);
    // Each integer is left-padded to 32 bytes, so an r with 31 significant bytes gets one leading
    // zero. A value longer than 32 bytes fails.
    bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32) == 32 &&
              BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32) == 32;
    ECDSA_SIG_free(sig);
    if (!ok) return Fail(error, "signature integers do not fit 32 bytes");
    return true;
}

Sm3Stream::Sm3Stream() : md_(EVP_MD_CTX_new()) {
    if (md_) EVP_DigestInit_ex(md_, EVP_sm3(), nullptr);
}

Sm3Stream::~Sm3Stream() { EVP_MD_CTX_free(md_); }

void Sm3Stream::Update(const uint8_t* data, size_t size) {
    if (md_) EVP_DigestUpdate(md_, data, size);
}

Bytes Sm3Stream::Finish() {
    Bytes out(EVP_MAX_MD_SIZE, 0);
    unsigned int n = 0;
    // Any failure gives n = 0, so Finish returns empty bytes instead of a padded buffer.
    if (!md_ || EVP_DigestFinal_ex(md_, out.data(), &n) <= 0) n = 0;
    out.resize(n);
    return out;
}

bool ParseTimeText(const std::string& text, time_t& out) {
    std::string digits;
    bool onlyDigits = true;
    // Collects only the digits. A '.' after 14 digits ends the scan, and any other non-digit
    // except a final 'Z' marks the text as not pure ASN.1 digits.
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            digits.push_back(ch);
        } else if (ch == '.' && digits.size() >= 14) {
            break;  // fractions of a second
        } else if (!(ch == 'Z' && i + 1 == text.size())) {
            onlyDigits = false;
        }
    }
    // Example: "200422162244Z" has 12 digits and year 20, which is below 50, so it becomes
    // "20200422162244". Years 50 to 99 become 1950 to 1999.
    if (onlyDigits && (digits.size() == 12 || digits.size() == 10)) {  // UTCTime: two-digit year
        int yy = std::stoi(digits.substr(0, 2));
        digits = (yy < 50 ? "20" : "19") + digits;
    }
    if (digits.size() < 8) return false;
    // Digits beyond 14 are dropped and shorter runs are padded with zeros, so "2020-04-22" reads
    // as midnight of that day.
    digits.resize(14, '0');
    struct tm tm {};
    tm.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(digits.substr(6, 2));
    tm.tm_hour = std::stoi(digits.substr(8, 2));
    tm.tm_min = std::stoi(digits.substr(10, 2));
    tm.tm_sec = std::stoi(digits.substr(12, 2));
    // Only month and day are range-checked; hours, minutes and seconds pass to timegm as read.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return false;
    out = TmToTime(tm);
    return true;
}

bool CertValidity(X509* cert, time_t& notBefore, time_t& notAfter) {
    struct tm a {
    }, b{};
    // ASN1_TIME_to_tm accepts both UTCTime and GeneralizedTime. If either conversion fails, the
    // function returns false and leaves both outputs unchanged.
    if (!cert || ASN1_TIME_to_tm(X509_get0_notBefore(cert), &a) != 1 ||
        ASN1_TIME_to_tm(X509_get0_notAfter(cert), &b) != 1)
        return false;
    notBefore = TmToTime(a);
    notAfter = TmToTime(b);
    return true;
}

std::string CertSubjectName(X509* cert) { return cert ? NameText(X509_get_subject_name(cert), false) : ""; }
std::string CertIssuerName(X509* cert) { return cert ? NameText(X509_get_issuer_name(cert), false) : ""; }

std::string CertSerialHex(X509* cert) {
    if (!cert) return {};
    // The serial can be longer than any machine integer, so it goes through a BIGNUM, and
    // BN_bn2hex renders it as uppercase hex.
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char* hex = bn ? BN_bn2hex(bn) : nullptr;
    std::string out = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
    return out;
}

Bytes CertDer(X509* cert) {
    unsigned char* p = nullptr;
    // With a null *p, i2d_X509 allocates the buffer, which is copied out and then freed. A null
    // cert or a failed encoding yields empty bytes.
    int n = cert ? i2d_X509(cert, &p) : 0;
    Bytes out;
    if (n > 0) out.assign(p, p + n);
    OPENSSL_free(p);
    return out;
}

}  // namespace zod::seal
