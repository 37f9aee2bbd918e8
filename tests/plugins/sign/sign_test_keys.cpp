/*
 * Builds the keys, certificates, files and encodings that the signature tests need. MakeIdentity
 * creates an SM2 key and an X.509 v3 certificate for it, signed by itself or by a given issuer
 * identity; passing one identity as the issuer of another gives a two-level chain. WritePem and
 * WriteEncryptedKey then put such an identity on disk. MakeTimeStampToken acts as a throwaway
 * time-stamp authority, and Base64/Unbase64 round-trip bytes through OpenSSL's block coder. The
 * functions share no state, and each OpenSSL object is either freed within its call or handed to
 * the Identity holders.
 */
#include "sign_test_keys.h"

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <functional>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace signtest {

Identity MakeIdentity(const char* cn, const Identity* issuer) {
    Identity id;
    // Each call generates a new SM2 key pair, so two identities never share a key.
    id.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    X509* x = X509_new();
    // The value 2 selects X.509 v3, which the basic-constraints extension below needs.
    X509_set_version(x, 2);
    // The serial is the hash of the CN masked to 31 bits so it stays a positive long; within one
    // process, equal CNs give equal serials.
    ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::hash<std::string>()(cn) & 0x7fffffff));
    // notBefore is one hour in the past so a certificate made just now is already valid despite
    // small clock differences; notAfter is one year ahead.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    // With an issuer the certificate names the issuer's subject, which requires issuer->cert to be
    // set; without one it names itself.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->cert.get()) : name);
    X509_set_pubkey(x, id.key.get());
    // Only self-signed identities get CA:TRUE; issued certificates carry no basic constraints and
    // so act as end entities in a chain.
    if (!issuer) {  // self-signed ones may issue others (a test CA)
        X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
        X509_add_ext(x, bc, -1);
        X509_EXTENSION_free(bc);
    }
    // The certificate is signed with SM3 under the issuer's key, or under its own key when
    // self-signed.
    X509_sign(x, issuer ? issuer->key.get() : id.key.get(), EVP_sm3());
    // id.cert takes ownership of x from here, so x is not freed in this function.
    id.cert.reset(x);
    return id;
}

void WritePem(const std::string& dir, const std::string& stem, const Identity& id) {
    FILE* f = std::fopen((dir + "/" + stem + ".key").c_str(), "w");
    // The two null cipher arguments write the private key unencrypted; mode "w" overwrites any
    // earlier file of the same stem.
    PEM_write_PrivateKey(f, id.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen((dir + "/" + stem + ".pem").c_str(), "w");
    PEM_write_X509(f, id.cert.get());
    std::fclose(f);
}

void WriteEncryptedKey(const std::string& dir, const std::string& stem, const Identity& id,
                       const std::string& password) {
    FILE* f = std::fopen((dir + "/" + stem + ".enc.key").c_str(), "w");
    // PKCS#8 is encrypted with AES-256-CBC; the password length is passed explicitly, so the bytes
    // of password.size() are used as the passphrase.
    PEM_write_PKCS8PrivateKey(f, id.key.get(), EVP_aes_256_cbc(), password.c_str(),
                              static_cast<int>(password.size()), nullptr, nullptr);
    std::fclose(f);
}

void WriteAll(const std::string& path, const zod::seal::Bytes& b) {
    // Binary mode keeps bytes such as '\r' and '\n' unchanged; the file is closed when f leaves
    // scope.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace signtest

#include <openssl/ts.h>
#include <openssl/x509v3.h>

namespace signtest {

zod::seal::Bytes MakeTimeStampToken(const zod::seal::Bytes& data, bool response) {
    // The authority is a fresh EC P-256 key with a self-signed certificate valid for one hour
    // either side of now.
    zod::seal::KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 99);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("TSA"), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_set_pubkey(x, key.get());
    // OpenSSL's time-stamp responder only accepts a signer certificate whose extended key usage is
    // critical and limited to timeStamping.
    X509_EXTENSION* eku = X509V3_EXT_conf_nid(nullptr, nullptr, NID_ext_key_usage, "critical,timeStamping");
    X509_add_ext(x, eku, -1);
    X509_EXTENSION_free(eku);
    X509_sign(x, key.get(), EVP_sha256());

    unsigned char digest[32];
    unsigned int n = 0;
    // The imprint is the SHA-256 of data, 32 bytes, matching the algorithm named in the request.
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
    TS_REQ* req = TS_REQ_new();
    TS_REQ_set_version(req, 1);
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* alg = X509_ALGOR_new();
    X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
    // The TS set calls store copies, so imprint and alg are still freed separately at the end.
    TS_MSG_IMPRINT_set_algo(imprint, alg);
    TS_MSG_IMPRINT_set_msg(imprint, digest, static_cast<int>(n));
    TS_REQ_set_msg_imprint(req, imprint);
    BIO* reqBio = BIO_new(BIO_s_mem());
    // TS_RESP_create_response reads the request from a BIO, so the request is DER-encoded into a
    // memory BIO first.
    i2d_TS_REQ_bio(reqBio, req);

    TS_RESP_CTX* ctx = TS_RESP_CTX_new();
    TS_RESP_CTX_set_signer_cert(ctx, x);
    TS_RESP_CTX_set_signer_key(ctx, key.get());
    // The request names no policy, so the responder is given a default policy to put in the token.
    ASN1_OBJECT* policy = OBJ_txt2obj("1.2.3.4", 1);
    TS_RESP_CTX_set_def_policy(ctx, policy);
    TS_RESP_CTX_add_md(ctx, EVP_sha256());
    TS_RESP* resp = TS_RESP_create_response(ctx, reqBio);
    zod::seal::Bytes out;
    PKCS7* token = resp ? TS_RESP_get_token(resp) : nullptr;
    unsigned char* p = nullptr;
    // When response is set and a response exists, the whole TimeStampResp is encoded; otherwise
    // only its token (a PKCS#7 SignedData). If neither exists, len is 0 and out stays empty.
    int len = response && resp ? i2d_TS_RESP(resp, &p) : token ? i2d_PKCS7(token, &p) : 0;
    if (len > 0) out.assign(p, p + len);
    // p is allocated by the i2d call only when it succeeded; freeing a null p is allowed.
    OPENSSL_free(p);
    TS_RESP_free(resp);
    TS_RESP_CTX_free(ctx);
    ASN1_OBJECT_free(policy);
    BIO_free(reqBio);
    TS_MSG_IMPRINT_free(imprint);
    X509_ALGOR_free(alg);
    TS_REQ_free(req);
    X509_free(x);
    return out;
}

}  // namespace signtest

namespace signtest {

std::string Base64(const zod::seal::Bytes& data) {
    // Four characters are needed per three input bytes, rounded up, plus one for the NUL that
    // EVP_EncodeBlock writes. For example, 5 bytes need 8 characters and a 9-byte buffer; the
    // resize then drops the NUL.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                                   static_cast<int>(data.size()))));
    return out;
}

zod::seal::Bytes Unbase64(const std::string& text) {
    // EVP_DecodeBlock writes three bytes per four characters, with padding decoded as zero bytes,
    // so up to text.size()/4*3 bytes are produced.
    zod::seal::Bytes out(text.size() / 4 * 3 + 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    // A negative n marks invalid input, which gives an empty result.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Each trailing '=' stands for one zero byte that EVP_DecodeBlock emitted. For example, "AAE="
    // decodes to 3 bytes, one '=' is counted, and 2 bytes are kept.
    size_t pad = text.size() >= 2 ? (text.back() == '=') + (text[text.size() - 2] == '=') : 0;
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

}  // namespace signtest
