#include "sign_test_keys.h"

#include <cstdio>
#include <fstream>
#include <functional>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace signtest {

Identity MakeIdentity(const char* cn, const Identity* issuer) {
    Identity id;
    id.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::hash<std::string>()(cn) & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->cert.get()) : name);
    X509_set_pubkey(x, id.key.get());
    X509_sign(x, issuer ? issuer->key.get() : id.key.get(), EVP_sm3());
    id.cert.reset(x);
    return id;
}

void WritePem(const std::string& dir, const std::string& stem, const Identity& id) {
    FILE* f = std::fopen((dir + "/" + stem + ".key").c_str(), "w");
    PEM_write_PrivateKey(f, id.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen((dir + "/" + stem + ".pem").c_str(), "w");
    PEM_write_X509(f, id.cert.get());
    std::fclose(f);
}

void WriteAll(const std::string& path, const zod::seal::Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace signtest
