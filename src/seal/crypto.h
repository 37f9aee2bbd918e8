// Digests, SM2 / RSA signatures and certificates for seal and signature values, over OpenSSL 3.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "seal/der.h"

namespace zod::seal {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CertPtr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The signer ID SM2 signatures use unless a structure names another.
inline constexpr char kSm2DefaultId[] = "1234567812345678";
inline constexpr char kOidSm3[] = "1.2.156.10197.1.401";
inline constexpr char kOidSm2WithSm3[] = "1.2.156.10197.1.501";
inline constexpr char kOidSm2Sign[] = "1.2.156.10197.1.301.1";

// Digest by a reference's check method (OID or name: SM3, SHA-1, SHA-256, MD5; empty = SM3, the OFD
// default in practice). False with *error for an unknown method.
bool DigestBy(const std::string& method, const uint8_t* data, size_t size, Bytes& out, std::string* error);
Bytes Sm3(const uint8_t* data, size_t size);
inline Bytes Sm3(const Bytes& b) { return Sm3(b.data(), b.size()); }

// Brings a stored SM2 signature to DER SEQ{r, s}: raw 64-byte r||s and integers missing their leading zero
// byte are converted (one meaning), `*repaired` says so. False with *error when the value is neither or
// both readings fit (ambiguous).
bool NormalizeSm2Signature(const Bytes& in, Bytes& der, bool* repaired, std::string* error);

CertPtr ParseCert(const Bytes& der);
CertPtr ParseCertAny(const Bytes& derOrPem);
KeyPtr ParsePrivateKey(const Bytes& pem, const std::string& password, std::string* error);
// Reads key and certificate from a PKCS#12 file.
bool ParsePkcs12(const Bytes& data, const std::string& password, KeyPtr& key, CertPtr& cert,
                 std::string* error);

// Verifies `signature` over `data` with the certificate's key. `algorithm` is the structure's signature
// algorithm OID (SM2 with SM3, SM2, or an RSA one; empty means by the key). `digestAlgorithm` picks the
// digest for RSA keys when the algorithm does not. False with *error saying why.
bool VerifyWithCert(X509* cert, const std::string& algorithm, const std::string& digestAlgorithm,
                    const uint8_t* data, size_t size, const Bytes& signature, std::string* error,
                    bool* repaired = nullptr);
// SM2 signature with SM3 and the default ID (DER), or an RSA/SHA-256 one for RSA keys.
bool SignData(EVP_PKEY* key, const uint8_t* data, size_t size, Bytes& signature, std::string* error);
// The same signature over data that arrives in pieces: Update as often as needed, then Finish once.
class DataSigner {
public:
    explicit DataSigner(EVP_PKEY* key);
    ~DataSigner();
    DataSigner(const DataSigner&) = delete;
    DataSigner& operator=(const DataSigner&) = delete;
    bool Update(const uint8_t* data, size_t size);
    bool Finish(Bytes& signature, std::string* error);

private:
    EVP_MD_CTX* md_ = nullptr;
    EVP_PKEY_CTX* pkey_ = nullptr;
    bool ok_ = false;
};
// Signs a digest the caller computed: for SM2 keys the 32-byte e = SM3(Z || M) (DER out), for RSA keys a
// SHA-1/SHA-256/SHA-384/SHA-512 digest, picked by its length (PKCS#1 v1.5). False with *error.
bool SignDigest(EVP_PKEY* key, const Bytes& digest, Bytes& signature, std::string* error);
// DER SEQ{r, s} to the raw 64-byte r || s some producers store. False with *error when it is not one.
bool Sm2SignatureToRaw(const Bytes& der, Bytes& raw, std::string* error);
// SM3 over data that arrives in pieces.
class Sm3Stream {
public:
    Sm3Stream();
    ~Sm3Stream();
    Sm3Stream(const Sm3Stream&) = delete;
    Sm3Stream& operator=(const Sm3Stream&) = delete;
    void Update(const uint8_t* data, size_t size);
    Bytes Finish();

private:
    EVP_MD_CTX* md_ = nullptr;
};

// Times: ASN.1 time text (UTCTime/GeneralizedTime) or free text such as "2020-04-22 16:22:44" to UTC
// seconds; false when it holds no date.
bool ParseTimeText(const std::string& text, time_t& out);
bool CertValidity(X509* cert, time_t& notBefore, time_t& notAfter);
std::string CertSubjectName(X509* cert);  // the subject's common name, else the whole subject
std::string CertIssuerName(X509* cert);
std::string CertSerialHex(X509* cert);
Bytes CertDer(X509* cert);

}  // namespace zod::seal
