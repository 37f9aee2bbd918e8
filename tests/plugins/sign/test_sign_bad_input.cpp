// Hostile and broken signature material: every case gives a report that says what is wrong, never a
// crash or a hang. The signed package is made here; each case damages one part of it.
#include <gtest/gtest.h>

#include <string>

#include "seal/crypto.h"
#include "seal/seal_picture.h"
#include "seal/ses.h"
#include "seal/signed_data.h"
#include "sign_host.h"

namespace {

using signtest::Obj;
using signtest::SignHost;
using zod::seal::Bytes;

// The fixture makes keys, signs a blank package with a seal, and saves and reopens it. It then
// locates the signature list, the description and the signed value by suffix and keeps the
// undamaged value bytes. Each test damages one of these in the open package and verifies.
class SignBadInput : public SignHost {
protected:
    void SetUp() override {
        SignHost::SetUp();
        MakeKeys();
        BlankPackage();
        SignAndReopen("Seal");
        // saves is the counter SignAndReopen used for its file name, so this names the signed
        // package just written; cases reopen it to start undamaged.
        signedPath = (dir / ("signed" + std::to_string(saves) + ".ofd")).string();
        listEntry = Entry("Signatures.xml");
        descEntry = Entry("Signature.xml");
        valueEntry = Entry("SignedValue.dat");
        // All three entries must be found; otherwise Text and Put would act on an empty name.
        ASSERT_FALSE(listEntry.empty() || descEntry.empty() || valueEntry.empty());
        ASSERT_TRUE(Parts()->Read(valueEntry, goodValue, &error));
    }
    // Returns the first name, in Names() order, that ends with suffix, or an empty string.
    // "Signatures.xml" does not end with "Signature.xml", so the list and the description are told
    // apart.
    std::string Entry(const std::string& suffix) {
        for (const std::string& n : Parts()->Names())
            if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                return n;
        return {};
    }
    // A failed read is recorded as a test failure and yields an empty string.
    std::string Text(const std::string& entry) {
        Bytes b;
        EXPECT_TRUE(Parts()->Read(entry, b, &error)) << entry;
        return std::string(b.begin(), b.end());
    }
    // Both Put overloads replace an entry in the open package's parts; nothing is saved to a file.
    void Put(const std::string& entry, const std::string& text) {
        ASSERT_TRUE(Parts()->Write(entry, Bytes(text.begin(), text.end()), &error)) << error;
    }
    void Put(const std::string& entry, const Bytes& data) {
        ASSERT_TRUE(Parts()->Write(entry, data, &error));
    }
    // The only signature's report, which must fail with a reason.
    NQSharedPtr<NQJson> Failing(const std::string& what) {
        // Returns the first signature's report. If the report or its list is missing, it returns
        // whatever it has (possibly null) after recording the failure.
        NQSharedPtr<NQJson> report = Verify();
        EXPECT_TRUE(report) << what;
        if (!report) return report;
        // The default of true makes a report without a Valid member count as valid, so the
        // expectation fails.
        EXPECT_FALSE(report->GetBool("Valid", true)) << what;
        NQSharedPtr<NQJson> sigs = report->GetMember("Signatures");
        EXPECT_TRUE(sigs && sigs->Size() >= 1) << what;
        if (!sigs || sigs->Size() < 1) return report;
        NQSharedPtr<NQJson> one = sigs->At(0);
        EXPECT_FALSE(one->GetBool("Valid")) << what;
        EXPECT_FALSE(std::string(one->GetString("Reason").c_str()).empty()) << what;
        return one;
    }
    // Gives "Result: Detail" of a named check, for example "failed: signer certificate does not
    // parse", or an empty string when the report has no such check.
    std::string CheckDetail(NQSharedPtr<NQJson> sig, const char* check) {
        NQSharedPtr<NQJson> c = sig->GetMember("Checks")->GetMember(check);
        return c ? std::string(c->GetString("Result").c_str()) + ": " + c->GetString("Detail").c_str() : "";
    }

    std::string signedPath, listEntry, descEntry, valueEntry, error;
    Bytes goodValue;
};

// Every cut-short prefix of a valid value: the decoders refuse it, and verification says so.
TEST_F(SignBadInput, TruncatedValues) {
    // Every length from 0 to one short of the full value goes straight to both decoders, and
    // neither may accept any of them.
    for (size_t n = 0; n < goodValue.size(); ++n) {
        zod::seal::SesSignature ses;
        zod::seal::SealPicture pic;
        EXPECT_FALSE(zod::seal::ParseSesSignature(goodValue.data(), n, ses, &error)) << n;
        EXPECT_FALSE(zod::seal::ExtractSealPicture(goodValue.data(), n, pic, &error)) << n;
    }
    // A full verification per prefix would be slow, so only every 97th length is tried. For a
    // 1000-byte value that is n = 0, 97, …, 970: 11 runs.
    for (size_t n = 0; n < goodValue.size(); n += 97) {
        Put(valueEntry, Bytes(goodValue.begin(), goodValue.begin() + static_cast<long>(n)));
        NQSharedPtr<NQJson> one = Failing("prefix " + std::to_string(n));
        EXPECT_NE(CheckDetail(one, "SignatureValue").find("failed"), std::string::npos) << n;
    }
}

// Certificates inside the value that do not parse: the check that needs each one says so.
TEST_F(SignBadInput, CertificatesThatDoNotParse) {
    zod::seal::SesSignature ses;
    ASSERT_TRUE(zod::seal::ParseSesSignature(goodValue.data(), goodValue.size(), ses, &error)) << error;
    // These are short bytes that are not a certificate.
    Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x05};
    // Everything in the value is kept except the signer certificate slot, so only that
    // certificate's parse can fail.
    Put(valueEntry,
        zod::seal::EncodeSesSignature(ses.toSign, garbage, ses.signatureAlgorithm, ses.signature, {}));
    EXPECT_EQ(CheckDetail(Failing("signer certificate"), "SignerSignature"),
              "failed: signer certificate does not parse");

    // The maker certificate inside the seal is replaced, then the to-sign structure is rebuilt
    // around the new seal. Only the SealSignature check's detail is asserted.
    Bytes seal =
        zod::seal::EncodeSeal(ses.seal.sealInfo, garbage, ses.seal.makerAlgorithm, ses.seal.makerSignature);
    Bytes toSign = zod::seal::EncodeToSign(seal, ses.timeInfo, ses.dataHash, ses.propertyInfo);
    Put(valueEntry,
        zod::seal::EncodeSesSignature(toSign, ses.signerCert, ses.signatureAlgorithm, ses.signature, {}));
    EXPECT_EQ(CheckDetail(Failing("maker certificate"), "SealSignature"),
              "failed: seal maker certificate does not parse");
}

// The content entry is removed while the description still references it, so the reason must
// mention "missing".
TEST_F(SignBadInput, ReferenceToAMissingEntry) {
    std::string content = Entry("Content.xml");
    ASSERT_FALSE(content.empty());
    ASSERT_TRUE(Parts()->Remove(content));
    NQSharedPtr<NQJson> one = Failing("missing entry");
    EXPECT_NE(std::string(one->GetString("Reason").c_str()).find("missing"), std::string::npos)
        << one->GetString("Reason").c_str();
}

// Locations that point back into the signature files themselves, or nowhere.
TEST_F(SignBadInput, SignatureFilesThatLoop) {
    // The originals are kept; each case reopens the signed file and edits a fresh copy, so damage
    // never accumulates across cases.
    const std::string list = Text(listEntry), desc = Text(descEntry);
    // In the list, BaseLoc points at the description.
    const std::string base = "BaseLoc=\"/" + descEntry + "\"";
    // The trailing '<' anchors the match to the end of the element text that names the value file
    // in the description.
    const std::string value = "/" + valueEntry + "<";
    ASSERT_NE(list.find(base), std::string::npos) << list;
    ASSERT_NE(desc.find(value), std::string::npos) << desc;
    struct Case {
        const char* what;
        bool inList;  // replace in the signature list, else in the description
        std::string to;
    };
    const Case cases[] = {
        {"description is the list itself", true, "BaseLoc=\"/" + listEntry + "\""},
        {"description is the package root", true, "BaseLoc=\"/OFD.xml\""},
        {"description leaves the package", true, "BaseLoc=\"../../../../etc/passwd\""},
        {"description is missing", true, "BaseLoc=\"/Doc_0/Signs/none.xml\""},
        {"value is the description", false, "/" + descEntry + "<"},
        {"value is the list", false, "/" + listEntry + "<"},
        {"value is empty", false, "<"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(signedPath));
        std::string text = c.inList ? list : desc;
        const std::string& from = c.inList ? base : value;
        // replace swaps only the matched location for the case's new one.
        text.replace(text.find(from), from.size(), c.to);
        Put(c.inList ? listEntry : descEntry, text);
        Failing(c.what);
        // Even with broken locations, the signature is still counted, and sign information and
        // seal pictures can still be asked for.
        EXPECT_EQ(sign->GetSignCount(ctx, Obj()), 1) << c.what;
        CCA_ObjArrayTemplate<NQSignInfo> infos;
        EXPECT_TRUE(sign->GetSignInfo(ctx, infos, Obj())) << c.what;
        NQSharedPtr<NQJson> seals = Obj();
        EXPECT_TRUE(sign->DecryptSeal(ctx, seals)) << c.what;
    }
}

// Stamp boundaries no page has: infinities, NaN, 1e300. Sign information and point queries stay sane.
TEST_F(SignBadInput, HostileStampBoundaries) {
    const std::string desc = Text(descEntry);
    // at + 10 skips the 10 characters of Boundary=", and end is the closing quote, so each replace
    // swaps only the box's numbers.
    size_t at = desc.find("Boundary=\"");
    ASSERT_NE(at, std::string::npos) << desc;
    size_t end = desc.find('"', at + 10);
    for (const char* box : {"inf -inf nan 1e300", "1e308 1e308 1e308 1e308", "-0 x y z", ""}) {
        std::string text = desc;
        text.replace(at + 10, end - at - 10, box);
        Put(descEntry, text);
        CCA_ObjArrayTemplate<NQSignInfo> infos;
        ASSERT_TRUE(sign->GetSignInfo(ctx, infos, Obj())) << box;
        ASSERT_EQ(infos.GetSize(), 1) << box;
        // Non-finite, overflowing, unparseable and empty boxes must all give a zero-width
        // location, and a point query at (1, 1) must then hit nothing.
        EXPECT_EQ(infos[0].locations[0].width, 0) << box;
        CCA_ObjArrayTemplate<NQSignInfo> hit;
        EXPECT_TRUE(sign->SignInfosByPoint(ctx, 0, CCA_GPoint(1, 1), hit, Obj())) << box;
        EXPECT_EQ(hit.GetSize(), 0) << box;
    }
}

// A refused signing request writes nothing: the next save would otherwise carry half a signature.
TEST_F(SignBadInput, RefusedSigningLeavesTheDocumentAsItWas) {
    // Each request overrides members of a valid seal request with one bad value, and every one of
    // them must be refused.
    const char* requests[] = {
        R"({"PageIndex": 99})", R"({"PageIndex": -1})", R"({"X": 1e300})",
        R"({"Width": -5})",     R"({"Height": 0})",     R"({"Key": "/nonexistent.key"})",
    };
    for (const char* r : requests) {
        ASSERT_TRUE(Open(signedPath));
        NQSharedPtr<NQJson> p = SignParam("Seal");
        NQSharedPtr<NQJson> change = Obj(r);
        for (const CCA_String& k : change->MemberNames())
            p->SetMember(k.c_str(), change->GetMember(k.c_str()));
        EXPECT_FALSE(sign->ApplySign(ctx, p)) << r;
        EXPECT_FALSE(std::string(ctx->GetErrorMessage()).empty()) << r;
        // An empty ChangedNames means no part was written. The message is only built when the
        // expectation fails, and then the list is non-empty, so front() has an element.
        EXPECT_TRUE(Parts()->ChangedNames().empty()) << r << ": " << Parts()->ChangedNames().front();
        EXPECT_EQ(sign->GetSignCount(ctx, Obj()), 1) << r;
    }
}

// Huge lists: thousands of signatures, and one description naming the same large entry thousands of
// times. Both finish, with the list's problem reported.
TEST_F(SignBadInput, HugeListsAndReferences) {
    std::string list = Text(listEntry);
    size_t at = list.find("<ofd:Signature ");
    size_t end = list.find("/>", at) + 2;
    // The first Signature element of the list is repeated 3000 times in its place.
    std::string one = list.substr(at, end - at), many;
    for (int i = 0; i < 3000; ++i) many += one;
    std::string big = list;
    big.replace(at, end - at, many);
    Put(listEntry, big);
    NQSharedPtr<NQJson> report = Verify();
    EXPECT_FALSE(report->GetBool("Valid", true));
    EXPECT_FALSE(std::string(report->GetString("Problem").c_str()).empty());
    // Of the 3000 entries, 1000 signatures are reported, and Problem says what was wrong with the
    // list.
    EXPECT_EQ(report->GetMember("Signatures")->Size(), 1000);

    ASSERT_TRUE(Open(signedPath));
    std::string content = Entry("Content.xml");
    // 4 << 20 is 4194304 leading spaces, so every reference to this entry concerns a large entry.
    Put(content, std::string(4 << 20, ' ') + Text(content));
    std::string desc = Text(descEntry);
    size_t refAt = desc.find("<ofd:Reference ");
    // Each added reference carries a check value that cannot match the entry.
    std::string ref =
        "<ofd:Reference FileRef=\"/" + content + "\"><ofd:CheckValue>AAAA</ofd:CheckValue></ofd:Reference>";
    std::string refs;
    for (int i = 0; i < 20000; ++i) refs += ref;
    // The references are inserted before the first existing one, so they stay inside the same
    // enclosing element.
    desc.insert(refAt, refs);
    Put(descEntry, desc);
    NQSharedPtr<NQJson> sig = Failing("twenty thousand references");
    // At least 20000 are expected because the description's own references are reported too.
    EXPECT_GE(sig->GetMember("References")->Size(), 20000);
}

}  // namespace

namespace {

// Tag and length octets of a DER value whose content is `size` bytes long.
zod::seal::Bytes Header(uint8_t tag, size_t size) {
    // A length below 0x80 is one octet (short form). Otherwise the first octet is 0x80 plus the
    // count of length octets that follow, most significant first. For example, 300 gives 0x82 0x01
    // 0x2C.
    zod::seal::Bytes h{tag};
    if (size < 0x80) {
        h.push_back(static_cast<uint8_t>(size));
        return h;
    }
    zod::seal::Bytes digits;
    // Prepending each low byte while shifting right puts the length octets in big-endian order.
    for (; size; size >>= 8) digits.insert(digits.begin(), static_cast<uint8_t>(size));
    h.push_back(static_cast<uint8_t>(0x80 | digits.size()));
    h.insert(h.end(), digits.begin(), digits.end());
    return h;
}

// `depth` signed-data envelopes, each the content of the next (each with one signer of empty fields: only
// its shape counts). Built outside in from the lengths, in one pass: nesting by copying would be quadratic.
zod::seal::Bytes NestedEnvelopes(int depth) {
    using namespace zod::seal;
    // The innermost content is an empty OCTET STRING.
    const Bytes core = {0x04, 0x00};
    const Bytes version = DerInteger(1), digestSet = DerEncode(kDerSet, {}, 0, true);
    const Bytes dataOid = DerOid("1.2.156.10197.6.1.4.2.1"), signedOid = DerOid("1.2.156.10197.6.1.4.2.2");
    // The signer set is the same at every level and closes each level after its nested content.
    const Bytes signers = DerEncode(
        kDerSet,
        DerSequence({DerInteger(1), DerSequence({}), DerSequence({DerOid("1.2.156.10197.1.401")}),
                     DerSequence({DerOid("1.2.156.10197.1.301.1")}), DerEncode(kDerOctetString, {})}),
        0, true);
    // Each prefix holds every header of one level up to and including its OCTET STRING header,
    // which is everything that comes before that level's inner content.
    std::vector<Bytes> prefixes;  // innermost first
    size_t inner = core.size();
    // Sizes are worked out from the inside out. For the first level, inner is 2, so the OCTET
    // STRING header is 04 02, octetSize is 4, the [0] header is A0 04 and contentSize is 6; each
    // following header wraps what is inside it.
    for (int i = 0; i < depth; ++i) {
        Bytes octet = Header(0x04, inner);
        size_t octetSize = octet.size() + inner;
        Bytes content = Header(0xA0, octetSize);
        size_t contentSize = content.size() + octetSize;
        Bytes encap = Header(0x30, dataOid.size() + contentSize);
        size_t encapSize = encap.size() + dataOid.size() + contentSize;
        size_t bodyContent = version.size() + digestSet.size() + encapSize + signers.size();
        Bytes body = Header(0x30, bodyContent);
        size_t bodySize = body.size() + bodyContent;
        Bytes wrapped = Header(0xA0, bodySize);
        size_t topContent = signedOid.size() + wrapped.size() + bodySize;
        Bytes p = Header(0x30, topContent);
        // The order follows the nesting: ContentInfo header, content type, [0], SignedData header,
        // version, digest set, encapsulated-content header, its type, [0] and the OCTET STRING
        // header.
        for (const Bytes* part : std::initializer_list<const Bytes*>{
                 &signedOid, &wrapped, &body, &version, &digestSet, &encap, &dataOid, &content, &octet})
            p.insert(p.end(), part->begin(), part->end());
        // Header(0x30, topContent) is the same header p starts with, so inner becomes this level's
        // whole size, signers included.
        inner = Header(0x30, topContent).size() + topContent;
        prefixes.push_back(std::move(p));
    }
    Bytes out;
    // inner now holds the total size of the outermost level, so out is reserved exactly once.
    out.reserve(inner);
    // Prefixes go outermost first, then the core, then one signer set per level. All signer sets
    // are identical, so they close the levels in the right order.
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
        out.insert(out.end(), it->begin(), it->end());
    out.insert(out.end(), core.begin(), core.end());
    for (int i = 0; i < depth; ++i) out.insert(out.end(), signers.begin(), signers.end());
    return out;
}

// Envelopes nested thousands deep (enough to exhaust the stack if followed) are not followed down to the
// bottom.
TEST(SealPictures, DeeplyNestedEnvelopesEndCleanly) {
    // There are 5000 levels, each needing two signer sets' worth of closing bytes after the core.
    zod::seal::Bytes value = NestedEnvelopes(5000);
    zod::seal::DerValue outer;
    ASSERT_TRUE(zod::seal::ReadDer(value.data(), value.size(), outer));
    // The outer DER value must span exactly the buffer, which shows all the derived lengths agree.
    ASSERT_EQ(outer.wholeSize, value.size());
    zod::seal::SignedData sd;
    std::string error;
    // Parsing one level succeeds, and its content is itself a signed-data envelope.
    ASSERT_TRUE(zod::seal::ParseSignedData(value.data(), value.size(), sd, &error)) << error;
    ASSERT_TRUE(zod::seal::LooksLikeSignedData(sd.eContent.data(), sd.eContent.size()));
    zod::seal::SealPicture pic;
    // Extracting the picture would follow the nesting, so it must stop with an error instead of
    // descending all 5000 levels.
    EXPECT_FALSE(zod::seal::ExtractSealPicture(value.data(), value.size(), pic, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
