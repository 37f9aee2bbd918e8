// A bounded reader of DER values (tag, length, content) over OpenSSL's TLV decoder. Seal and signature
// values come from outside, so every step checks its bounds and reports instead of trusting lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zod::seal {

using Bytes = std::vector<uint8_t>;

// One encoded value: `whole` spans tag, length and content; `content` the content only.
struct DerValue {
    int tag = -1;  // tag number
    int cls = 0;   // 0 universal, 0x40 application, 0x80 context, 0xC0 private (OpenSSL's V_ASN1_*)
    bool constructed = false;
    const uint8_t* whole = nullptr;
    size_t wholeSize = 0;
    const uint8_t* content = nullptr;
    size_t size = 0;

    bool Valid() const { return whole != nullptr; }
    bool Is(int universalTag) const { return cls == 0 && tag == universalTag; }
    bool IsContext(int number) const { return cls == 0x80 && tag == number; }
    Bytes WholeBytes() const { return Bytes(whole, whole + wholeSize); }
    Bytes ContentBytes() const { return Bytes(content, content + size); }
};

// Reads the value at the start of [data, data+size); false when the header is broken or the content runs
// past the end (indefinite lengths are refused: DER has none).
bool ReadDer(const uint8_t* data, size_t size, DerValue& out);
// The values inside a constructed value, in order; false when one of them is broken or bytes are left over.
bool DerChildren(const DerValue& parent, std::vector<DerValue>& out);

// Universal tag numbers used by the seal structures.
enum DerTag : int {
    kDerBoolean = 1,
    kDerInteger = 2,
    kDerBitString = 3,
    kDerOctetString = 4,
    kDerNull = 5,
    kDerOid = 6,
    kDerUtf8String = 12,
    kDerSequence = 16,
    kDerSet = 17,
    kDerPrintableString = 19,
    kDerIa5String = 22,
    kDerUtcTime = 23,
    kDerGeneralizedTime = 24,
    kDerBmpString = 30,
};

// Dotted text of an OBJECT IDENTIFIER value ("" when it is not one).
std::string DerOidText(const DerValue& v);
// Small non-negative INTEGER; -1 when the value is not one or does not fit.
long DerSmallInt(const DerValue& v);
// Text of a string or time value as stored (UTF-8 for UTF8String, Latin-1 bytes as they are otherwise).
std::string DerText(const DerValue& v);

// Payload bits of a BIT STRING without its unused-bits byte. A value stored as an OCTET STRING where a BIT
// STRING belongs is accepted (it has one meaning) and `*repaired` says so. False for anything else or a
// BIT STRING whose unused-bits count is not 0.
bool DerBits(const DerValue& v, Bytes& out, bool* repaired);

// DER encoding helpers for writing seals and signatures.
Bytes DerEncode(int tag, const Bytes& content, int cls = 0, bool constructed = false);
Bytes DerSequence(const std::vector<Bytes>& items);
Bytes DerOid(const std::string& dotted);
Bytes DerInteger(long value);
Bytes DerString(int tag, const std::string& text);
Bytes DerBitString(const Bytes& bits);

}  // namespace zod::seal
