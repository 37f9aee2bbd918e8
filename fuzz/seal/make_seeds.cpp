// Writes the seed corpus of fuzz_seal: a seal, a seal signature and a signed-data value made with fresh keys.
#include <cstdio>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "seal/crypto.h"
#include "seal/seal_maker.h"

using namespace zod::seal;

namespace {

// Makes a version-3 certificate (field value 2) that is valid for one hour from now, with serial 7
// and CN "seed" as both subject and issuer. It is signed with SM3 by the same key and owned by the
// returned CertPtr.
CertPtr SelfSigned(EVP_PKEY* key) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("seed"), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sm3());
    return CertPtr(x);
}

// A path that cannot be opened is skipped; main still goes on and returns 0.
void Write(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

}  // namespace

// argv[1] is the output folder. The exit code is 2 without it and 1 when the seal cannot be made;
// results of the signature and signed-data steps are not checked before writing.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string dir = argv[1];
    // A fresh SM2 key is made on every run, so the seed bytes differ from run to run.
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    CertPtr cert = SelfSigned(key.get());
    SealRequest req;
    req.esId = "seed";
    req.name = "seed seal";
    req.pictureType = "png";
    // Only the four leading bytes of a PNG header are given, not a whole image.
    req.picture = {0x89, 'P', 'N', 'G'};
    req.signerCerts.push_back(CertDer(cert.get()));
    Bytes seal, sig, sd;
    std::string error;
    if (!MakeSeal(req, key.get(), cert.get(), seal, &error)) return 1;
    Bytes part = {'<', 'a', '/', '>'};
    // The signature covers part and names the place in an OFD package where a signature file sits.
    MakeSesSignature(seal, part, "/Doc_0/Signs/Sign_0/Signature.xml", key.get(), cert.get(), {}, sig, &error);
    MakeSignedData(part, key.get(), cert.get(), sd, &error);
    Write(dir + "/seal.esl", seal);
    Write(dir + "/ses.dat", sig);
    Write(dir + "/signed_data.dat", sd);
    return 0;
}
