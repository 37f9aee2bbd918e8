/*
 * Reads and writes single DER values on top of OpenSSL's ASN.1 primitives. ReadDer turns the first
 * TLV of a buffer into a DerValue of pointers into that buffer, so a DerValue and any child list
 * stay valid only while the caller's bytes live. DerChildren walks a constructed value by calling
 * ReadDer on the bytes that are left. The accessors interpret one DerValue, and the encoders build
 * complete TLVs that the builders nest by concatenating them.
 */
#include "seal/der.h"

#include <climits>

#include <openssl/asn1.h>
#include <openssl/objects.h>

namespace zod::seal {

bool ReadDer(const uint8_t* data, size_t size, DerValue& out) {
    out = DerValue{};
    // Under two bytes no header fits, and the LONG_MAX cap keeps the cast to OpenSSL's long length
    // exact.
    if (!data || size < 2 || size > static_cast<size_t>(LONG_MAX)) return false;
    const unsigned char* p = data;
    long length = 0;
    int tag = 0, cls = 0;
    int flags = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(size));
    if (flags & 0x80) return false;  // broken header or content past the end
    if (flags & 0x01) return false;  // indefinite length
    size_t header = static_cast<size_t>(p - data);
    // Example: 30 03 02 01 05 gives header 2 and length 3, so wholeSize is 5. A length beyond size
    // - header is refused here as well.
    if (length < 0 || header > size || static_cast<size_t>(length) > size - header) return false;
    out.tag = tag;
    out.cls = cls;
    out.constructed = (flags & V_ASN1_CONSTRUCTED) != 0;
    out.whole = data;
    out.content = p;
    out.size = static_cast<size_t>(length);
    out.wholeSize = header + out.size;
    return true;
}

bool DerChildren(const DerValue& parent, std::vector<DerValue>& out) {
    out.clear();
    if (!parent.Valid() || !parent.constructed) return false;
    const uint8_t* p = parent.content;
    size_t left = parent.size;
    while (left > 0) {
        DerValue v;
        // Each child's wholeSize covers at least its header, so the walk always advances. A single
        // stray trailing byte fails ReadDer's two-byte minimum, and with it the whole parent.
        if (!ReadDer(p, left, v)) return false;
        out.push_back(v);
        p += v.wholeSize;
        left -= v.wholeSize;
    }
    return true;
}

std::string DerOidText(const DerValue& v) {
    if (!v.Is(kDerOid)) return {};
    const unsigned char* p = v.whole;
    ASN1_OBJECT* obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(v.wholeSize));
    if (!obj) return {};
    char buf[128];
    int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    ASN1_OBJECT_free(obj);
    // With no_name set to 1, OpenSSL writes the numeric dotted form. A result of 128 or more did
    // not fit the buffer and yields empty text.
    if (n <= 0 || n >= static_cast<int>(sizeof buf)) return {};
    return std::string(buf, static_cast<size_t>(n));
}

long DerSmallInt(const DerValue& v) {
    if (!v.Is(kDerInteger) || v.size == 0 || v.size > 4) return -1;
    // A set high bit marks a negative INTEGER. The four-byte cap keeps the value in range, for
    // example 01 00 gives 256.
    if (v.content[0] & 0x80) return -1;
    long n = 0;
    for (size_t i = 0; i < v.size; ++i) n = (n << 8) | v.content[i];
    return n;
}

std::string DerText(const DerValue& v) {
    if (!v.Valid() || v.constructed) return {};
    return std::string(reinterpret_cast<const char*>(v.content), v.size);
}

bool DerBits(const DerValue& v, Bytes& out, bool* repaired) {
    out.clear();
    if (v.Is(kDerOctetString)) {
        out = v.ContentBytes();
        if (repaired) *repaired = true;
        return true;
    }
    if (!v.Is(kDerBitString) || v.size < 1 || v.content[0] != 0) return false;
    out.assign(v.content + 1, v.content + v.size);
    return true;
}

Bytes DerEncode(int tag, const Bytes& content, int cls, bool constructed) {
    Bytes out;
    // Only the low five bits of the tag are kept, so tag numbers from 31 up cannot be written
    // here.
    out.push_back(static_cast<uint8_t>(cls | (constructed ? 0x20 : 0) | (tag & 0x1f)));
    size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        uint8_t len[8];
        int k = 0;
        while (n > 0) {
            len[k++] = static_cast<uint8_t>(n & 0xff);
            n >>= 8;
        }
        // Long form: 300 content bytes give 82 01 2C, which is the length-of-length 2 followed by
        // the length in big-endian order.
        out.push_back(static_cast<uint8_t>(0x80 | k));
        while (k > 0) out.push_back(len[--k]);
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes DerSequence(const std::vector<Bytes>& items) {
    Bytes content;
    for (const Bytes& b : items) content.insert(content.end(), b.begin(), b.end());
    return DerEncode(kDerSequence, content, 0, true);
}

Bytes DerOid(const std::string& dotted) {
    ASN1_OBJECT* obj = OBJ_txt2obj(dotted.c_str(), 1);
    if (!obj) return {};
    // The first i2d call measures and the second writes into the sized buffer. A dotted string
    // OpenSSL cannot parse gives empty bytes.
    int n = i2d_ASN1_OBJECT(obj, nullptr);
    Bytes out(n > 0 ? static_cast<size_t>(n) : 0);
    unsigned char* p = out.data();
    if (n > 0) i2d_ASN1_OBJECT(obj, &p);
    ASN1_OBJECT_free(obj);
    return out;
}

Bytes DerInteger(long value) {
    Bytes content;
    // Negative values are encoded as 0.
    unsigned long v = static_cast<unsigned long>(value < 0 ? 0 : value);
    do {
        content.insert(content.begin(), static_cast<uint8_t>(v & 0xff));
        v >>= 8;
    } while (v > 0);
    // A leading 00 keeps the value positive, so 128 becomes 02 02 00 80.
    if (content[0] & 0x80) content.insert(content.begin(), 0);
    return DerEncode(kDerInteger, content);
}

Bytes DerString(int tag, const std::string& text) { return DerEncode(tag, Bytes(text.begin(), text.end())); }

Bytes DerBitString(const Bytes& bits) {
    Bytes content;
    content.reserve(bits.size() + 1);
    // The leading 0 is the unused-bits count that DerBits requires when reading.
    content.push_back(0);
    content.insert(content.end(), bits.begin(), bits.end());
    return DerEncode(kDerBitString, content);
}

}  // namespace zod::seal
