#include "seal/seal_maker.h"

#include <ctime>

#include "seal/crypto.h"
#include "seal/ses.h"
#include "seal/signed_data.h"

namespace zod::seal {

std::string GeneralizedTimeNow(int years) {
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
    Bytes info = EncodeSealInfo(seal);
    Bytes signature;
    if (!SignData(makerKey, info.data(), info.size(), signature, error)) return false;
    out = EncodeSeal(info, CertDer(makerCert), kOidSm2WithSm3, signature);
    return true;
}

bool MakeSesSignature(const Bytes& seal, const Bytes& signedPart, const std::string& propertyInfo,
                      EVP_PKEY* signerKey, X509* signerCert, const Bytes& timeStamp, Bytes& value,
                      std::string* error) {
    Bytes toSign = EncodeToSign(seal, GeneralizedTimeNow(), Sm3(signedPart), propertyInfo);
    Bytes signature;
    if (!SignData(signerKey, toSign.data(), toSign.size(), signature, error)) return false;
    value = EncodeSesSignature(toSign, CertDer(signerCert), kOidSm2WithSm3, signature, timeStamp);
    return true;
}

bool MakeSignedData(const Bytes& signedPart, EVP_PKEY* signerKey, X509* signerCert, Bytes& value,
                    std::string* error) {
    std::string utc = GeneralizedTimeNow().substr(2);  // UTCTime: two-digit year
    Bytes attrs = Sm2SignedAttributes(Sm3(signedPart), utc);
    Bytes signature;
    if (!SignData(signerKey, attrs.data(), attrs.size(), signature, error)) return false;
    value = EncodeSm2SignedData(CertDer(signerCert), attrs, signature);
    return true;
}

}  // namespace zod::seal
