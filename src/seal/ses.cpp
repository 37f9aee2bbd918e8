/*
 * Decodes seal and seal-signature values in two layouts: two elements (version 1), or four or five
 * elements (version 4 or 5). It also encodes the four- and five-element layout. Parsing descends
 * from the signature value through its to-be-signed part into ParseSealValue, ParseSealInfo and
 * the property and picture readers. Deviations it tolerates are appended to a repairs list instead
 * of failing. The parsers keep the exact bytes each signature covers (sealInfo, makerSignedBytes,
 * toSign), so verification never depends on re-encoding.
 */
#include "seal/ses.h"

#include <algorithm>
#include <cctype>

#include <iconv.h>

namespace zod::seal {
namespace {

bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

// Only universal SEQUENCE values count, so a SET or a context-tagged wrapper fails here.
bool Children(const DerValue& v, std::vector<DerValue>& out) {
    return v.Is(kDerSequence) && DerChildren(v, out);
}

// PrintableString and IA5String are accepted as times too, and the text is kept as stored either
// way.
bool IsTime(const DerValue& v) {
    return v.Is(kDerUtcTime) || v.Is(kDerGeneralizedTime) || v.Is(kDerPrintableString) || v.Is(kDerIa5String);
}

std::string LowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decodes UTF-8 into code points; false when it is not UTF-8.
bool CodePoints(const std::string& s, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte announces: 110xxxxx gives 1,
        // 1110xxxx gives 2 and 11110xxx gives 3. A stray continuation byte or 11111xxx gives -1.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For n > 0, all n continuation bytes must lie inside s. For example, E4 B8 at the end
        // gives i + 2 equal to the size and fails.
        if (n < 0 || i + static_cast<size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) return false;
        // 0x3f >> n keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07.
        uint32_t cp = n == 0 ? c : (c & (0x3f >> n));
        for (int k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        out.push_back(cp);
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

bool ParsePicture(const DerValue& v, SealPicture& pic) {
    std::vector<DerValue> c;
    if (!Children(v, c) || c.size() < 2 || !c[1].Is(kDerOctetString)) return false;
    // Type names are lower-cased and jpeg is folded to jpg, so callers compare against one
    // spelling.
    pic.type = LowerAscii(DerText(c[0]));
    if (pic.type == "jpeg") pic.type = "jpg";
    pic.data = c[1].ContentBytes();
    if (c.size() >= 4) {
        long w = DerSmallInt(c[2]), h = DerSmallInt(c[3]);
        // Sizes are read only when four values are present. Zero, negative or unreadable sizes
        // become 0, which means unspecified.
        pic.widthMm = w > 0 ? static_cast<double>(w) : 0;
        pic.heightMm = h > 0 ? static_cast<double>(h) : 0;
    }
    return true;
}

bool ParseCertList(const DerValue& v, long listType, Seal& seal) {
    std::vector<DerValue> c;
    if (!v.constructed || !DerChildren(v, c)) return false;
    for (const DerValue& item : c) {
        if (item.Is(kDerOctetString)) {
            seal.certList.push_back(item.ContentBytes());
        } else if (item.Is(kDerSequence)) {
            // Either a certificate written in place, or a (type, value) pair of the digest form.
            std::vector<DerValue> pair;
            // A two-value sequence whose second value is an OCTET STRING and whose first is not a
            // SEQUENCE is read as a pair. Any other sequence is kept whole as a certificate.
            if (DerChildren(item, pair) && pair.size() == 2 && pair[1].Is(kDerOctetString) &&
                !pair[0].Is(kDerSequence)) {
                seal.certList.push_back(pair[1].ContentBytes());
            } else {
                seal.certList.push_back(item.WholeBytes());
            }
        }
        // Anything else (a text placeholder some producers write) names no certificate.
    }
    (void)listType;
    return true;
}

bool ParseProperty(const DerValue& v, Seal& seal) {
    std::vector<DerValue> c;
    if (!Children(v, c) || c.size() < 2) return false;
    size_t i = 0;
    // The type, certificate-list type and certificate list are each optional and read only when
    // the next value has the right shape. The check c.size() >= 2 keeps the name index in range.
    if (c[i].Is(kDerInteger)) seal.type = DerSmallInt(c[i++]);
    seal.name = CleanSealName(DerText(c[i++]));
    if (i < c.size() && c[i].Is(kDerInteger)) seal.certListType = DerSmallInt(c[i++]);
    if (i < c.size() && c[i].constructed) {
        if (!ParseCertList(c[i], seal.certListType, seal)) return false;
        ++i;
    }
    std::string* dates[] = {&seal.createDate, &seal.validStart, &seal.validEnd};
    // Dates fill in the order creation, valid-from, valid-to. The first value that is not a time
    // stops all further assignment, and leftover values are ignored.
    for (std::string* d : dates) {
        if (i < c.size() && IsTime(c[i])) *d = DerText(c[i++]);
    }
    return true;
}

bool ParseSealInfo(const DerValue& v, Seal& seal, std::string* error) {
    std::vector<DerValue> c;
    if (!Children(v, c) || c.size() < 4)
        return Fail(error, "seal information is not a sequence of 4 or 5 values");
    std::vector<DerValue> header;
    if (!Children(c[0], header) || header.size() < 2) return Fail(error, "seal header is broken");
    // A wrong header ID is recorded as a repair, not a failure.
    if (DerText(header[0]) != "ES") seal.repairs.push_back("seal header ID is not \"ES\"");
    seal.headerVersion = DerSmallInt(header[1]);
    if (header.size() >= 3) seal.vendorId = DerText(header[2]);
    seal.esId = DerText(c[1]);
    if (!ParseProperty(c[2], seal)) return Fail(error, "seal property information is broken");
    if (!ParsePicture(c[3], seal.picture)) return Fail(error, "seal picture is broken");
    // The exact seal-information bytes are kept because the maker signature covers them in both
    // layouts.
    seal.sealInfo = v.WholeBytes();
    return true;
}

bool ReadBits(const DerValue& v, Bytes& out, std::vector<std::string>& repairs, const char* what) {
    bool repaired = false;
    if (!DerBits(v, out, &repaired)) return false;
    if (repaired) repairs.push_back(std::string(what) + " stored as OCTET STRING instead of BIT STRING");
    return true;
}

bool ParseSealValue(const DerValue& v, Seal& seal, std::string* error) {
    std::vector<DerValue> c;
    if (!Children(v, c)) return Fail(error, "seal is not a DER sequence");
    seal.encoded = v.WholeBytes();
    if (c.size() == 2) {  // 2012-era: seal information and the maker's sign information
        seal.version = 1;
        if (!ParseSealInfo(c[0], seal, error)) return false;
        std::vector<DerValue> si;
        if (!Children(c[1], si) || si.size() < 3 || !si[0].Is(kDerOctetString))
            return Fail(error, "seal sign information is broken");
        seal.makerCert = si[0].ContentBytes();
        seal.makerAlgorithm = DerOidText(si[1]);
        if (!ReadBits(si[2], seal.makerSignature, seal.repairs, "seal maker signature"))
            return Fail(error, "seal maker signature is not a bit string");
        // The maker signed the seal information followed by the certificate and the algorithm.
        Bytes content = seal.sealInfo;
        // The certificate and algorithm TLVs are copied byte for byte from the input rather than
        // re-encoded, so the rebuilt content matches what was signed.
        content.insert(content.end(), si[0].whole, si[0].whole + si[0].wholeSize);
        content.insert(content.end(), si[1].whole, si[1].whole + si[1].wholeSize);
        seal.makerSignedBytes = DerEncode(kDerSequence, content, 0, true);
        return true;
    }
    if (c.size() == 4 || c.size() == 5) {  // 2020-era
        if (!ParseSealInfo(c[0], seal, error)) return false;
        seal.version = seal.headerVersion == 5 || c.size() == 5 ? 5 : 4;
        if (!c[1].Is(kDerOctetString)) return Fail(error, "seal maker certificate is not an octet string");
        seal.makerCert = c[1].ContentBytes();
        seal.makerAlgorithm = DerOidText(c[2]);
        if (!ReadBits(c[3], seal.makerSignature, seal.repairs, "seal maker signature"))
            return Fail(error, "seal maker signature is not a bit string");
        seal.makerSignedBytes = seal.sealInfo;
        return true;
    }
    return Fail(error, "seal has an unknown number of elements");
}

// Bytes of `s` in GBK, or "" when a character has no GBK form.
std::string ToGbk(const std::string& s) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // The output has room for twice the input plus slack. GBK needs at most two bytes per
    // character, and UTF-8 uses at least one.
    std::string in = s, out(s.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // An unconvertible character or unconsumed input gives empty text, which the caller's length
    // check then rejects.
    if (r == static_cast<size_t>(-1) || il != 0) return {};
    out.resize(out.size() - ol);
    return out;
}

}  // namespace

std::string CleanSealName(const std::string& raw) {
    std::string s = raw;
    while (!s.empty() && s.back() == '\0') s.pop_back();
    std::vector<uint32_t> cps;
    // Text that is not UTF-8 is returned as it is, without either repair.
    if (!CodePoints(s, cps)) return s;
    bool narrow = std::all_of(cps.begin(), cps.end(), [](uint32_t c) { return c < 0x100; });
    bool wide = std::any_of(cps.begin(), cps.end(), [](uint32_t c) { return c >= 0x80; });
    // Handles UTF-8 that was read as Latin-1 and encoded again. C3 A4 re-encoded becomes C3 83 C2
    // A4, and writing its code points C3 and A4 back as single bytes restores it. The result is
    // kept only if it is itself UTF-8.
    if (narrow && wide) {
        std::string once;
        for (uint32_t c : cps) once.push_back(static_cast<char>(c));
        std::vector<uint32_t> check;
        if (CodePoints(once, check)) s = once;
    }
    while (!s.empty() && s.back() == '\0') s.pop_back();
    // UTF-8 read as GBK and written out again as UTF-8: every character is a double-byte GBK one and the
    // GBK bytes are themselves UTF-8 with characters beyond ASCII.
    if (CodePoints(s, cps) && !cps.empty() &&
        std::all_of(cps.begin(), cps.end(), [](uint32_t c) { return c >= 0x2000; })) {
        std::string gbk = ToGbk(s);
        std::vector<uint32_t> inner;
        // Each character must become exactly two GBK bytes, and those bytes must decode as UTF-8
        // with no ASCII character.
        if (gbk.size() == 2 * cps.size() && CodePoints(gbk, inner) &&
            std::all_of(inner.begin(), inner.end(), [](uint32_t c) { return c >= 0x80; }))
            s = gbk;
    }
    return s;
}

bool ParseSeal(const uint8_t* data, size_t size, Seal& out, std::string* error) {
    out = Seal{};
    DerValue v;
    if (!ReadDer(data, size, v)) return Fail(error, "seal is not DER (broken or truncated)");
    if (v.wholeSize != size) out.repairs.push_back("bytes after the seal value ignored");
    return ParseSealValue(v, out, error);
}

bool ParseSesSignature(const uint8_t* data, size_t size, SesSignature& out, std::string* error) {
    out = SesSignature{};
    DerValue v;
    if (!ReadDer(data, size, v)) return Fail(error, "signature value is not DER (broken or truncated)");
    if (v.wholeSize != size) out.repairs.push_back("bytes after the signature value ignored");
    std::vector<DerValue> c;
    if (!Children(v, c)) return Fail(error, "signature value is not a DER sequence");
    std::vector<DerValue> tbs;
    // The first element must be a SEQUENCE in both layouts, and its whole bytes are what the
    // signer signed.
    if (c.empty() || !Children(c[0], tbs)) return Fail(error, "signature value has no to-be-signed part");
    out.toSign = c[0].WholeBytes();
    if (c.size() == 2) {
        out.version = 1;
        // Seven values are needed here because the certificate and algorithm sit at tbs[5] and
        // tbs[6].
        if (tbs.size() < 7) return Fail(error, "to-be-signed part has too few elements");
        if (!tbs[5].Is(kDerOctetString)) return Fail(error, "signer certificate is not an octet string");
        out.signerCert = tbs[5].ContentBytes();
        out.signatureAlgorithm = DerOidText(tbs[6]);
        if (!ReadBits(c[1], out.signature, out.repairs, "signature"))
            return Fail(error, "signature is not a bit string");
    } else if (c.size() == 4 || c.size() == 5) {
        out.version = 4;
        // Both branches guarantee at least five values, so tbs[1] to tbs[4] are safe to index
        // below.
        if (tbs.size() < 5) return Fail(error, "to-be-signed part has too few elements");
        if (!c[1].Is(kDerOctetString)) return Fail(error, "signer certificate is not an octet string");
        out.signerCert = c[1].ContentBytes();
        out.signatureAlgorithm = DerOidText(c[2]);
        if (!ReadBits(c[3], out.signature, out.repairs, "signature"))
            return Fail(error, "signature is not a bit string");
        if (c.size() == 5 && c[4].IsContext(0)) {
            DerValue ts;
            // The [0] wrapper's content is a BIT STRING holding the token, as EncodeSesSignature
            // writes it. An unreadable time stamp is skipped without failing the value.
            if (ReadDer(c[4].content, c[4].size, ts)) {
                Bytes bits;
                if (ReadBits(ts, bits, out.repairs, "time stamp")) out.timeStamp = bits;
            }
        }
    } else {
        return Fail(error, "signature value has an unknown number of elements");
    }
    std::string sealError;
    if (!ParseSealValue(tbs[1], out.seal, &sealError)) {
        if (error) *error = "seal inside the signature: " + sealError;
        return false;
    }
    // The signature takes version 5 from an embedded version-5 seal.
    if (out.version == 4 && out.seal.version == 5) out.version = 5;
    // Signing time: a time value, or (2012-era) a bit string holding time text.
    if (IsTime(tbs[2])) {
        out.timeInfo = DerText(tbs[2]);
    } else {
        Bytes t;
        if (ReadBits(tbs[2], t, out.repairs, "signing time")) out.timeInfo.assign(t.begin(), t.end());
    }
    if (!ReadBits(tbs[3], out.dataHash, out.repairs, "data hash"))
        return Fail(error, "data hash is not a bit string");
    out.propertyInfo = DerText(tbs[4]);
    // Seal repairs are merged with a prefix, so the caller sees one list.
    for (const std::string& r : out.seal.repairs) out.repairs.push_back("seal: " + r);
    return true;
}

Bytes EncodeSealInfo(const Seal& seal) {
    Bytes header =
        DerSequence({DerString(kDerIa5String, "ES"), DerInteger(4), DerString(kDerIa5String, seal.vendorId)});
    std::vector<Bytes> certs;
    for (const Bytes& c : seal.certList) certs.push_back(DerEncode(kDerOctetString, c));
    Bytes property = DerSequence({DerInteger(seal.type), DerString(kDerUtf8String, seal.name), DerInteger(1),
                                  DerSequence(certs), DerString(kDerGeneralizedTime, seal.createDate),
                                  DerString(kDerGeneralizedTime, seal.validStart),
                                  DerString(kDerGeneralizedTime, seal.validEnd)});
    std::string type = seal.picture.type;
    // The picture type is written in upper case, and ParsePicture lower-cases it again on reading.
    for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Bytes picture =
        DerSequence({DerString(kDerIa5String, type), DerEncode(kDerOctetString, seal.picture.data),
                     DerInteger(static_cast<long>(seal.picture.widthMm + 0.5)),
                     DerInteger(static_cast<long>(seal.picture.heightMm + 0.5))});
    return DerSequence({header, DerString(kDerIa5String, seal.esId), property, picture});
}

Bytes EncodeSeal(const Bytes& sealInfo, const Bytes& makerCert, const std::string& algorithm,
                 const Bytes& makerSignature) {
    // This is the four-element layout, for which ParseSealValue takes makerSignedBytes to be
    // exactly the sealInfo bytes.
    return DerSequence(
        {sealInfo, DerEncode(kDerOctetString, makerCert), DerOid(algorithm), DerBitString(makerSignature)});
}

Bytes EncodeToSign(const Bytes& seal, const std::string& timeGeneralized, const Bytes& dataHash,
                   const std::string& propertyInfo) {
    // The element order matches ParseSesSignature: tbs[1] is the seal, tbs[2] the time, tbs[3] the
    // hash and tbs[4] the property text.
    return DerSequence({DerInteger(4), seal, DerString(kDerGeneralizedTime, timeGeneralized),
                        DerBitString(dataHash), DerString(kDerIa5String, propertyInfo)});
}

Bytes EncodeSesSignature(const Bytes& toSign, const Bytes& signerCert, const std::string& algorithm,
                         const Bytes& signature, const Bytes& timeStamp) {
    std::vector<Bytes> items{toSign, DerEncode(kDerOctetString, signerCert), DerOid(algorithm),
                             DerBitString(signature)};
    // The token goes in a constructed context [0] around a BIT STRING, the shape ParseSesSignature
    // unwraps. An empty token leaves four elements.
    if (!timeStamp.empty()) items.push_back(DerEncode(0, DerBitString(timeStamp), 0x80, true));
    return DerSequence(items);
}

}  // namespace zod::seal
