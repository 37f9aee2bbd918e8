/*
 * Writes new signatures, time stamps and removals straight into a package's raw parts.
 * ApplySignature loads the signer through LoadSigner and checks the request and stamp placement.
 * It then makes sure a signature list exists (EnsureSignatureList may edit OFD.xml) and writes the
 * seal file. It builds a description whose References hash every entry present at that point,
 * signs its exact serialized bytes, and appends the signature to the list last. AddTimeStamp and
 * RemoveSignatureSet find signatures by index through ReadSignatures, so indices follow the list's
 * order.
 */
#include "ofd_signer.h"
#include "plugin_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <openssl/crypto.h>
#include <pugixml.hpp>
#include <zodedado/ig_page.h>

#include "seal/crypto.h"
#include "seal/seal_maker.h"
#include "seal/ses.h"

namespace zod::sign {
namespace {

using namespace zod::seal;

// OFD namespace, bound to the "ofd" prefix on newly created parts.
constexpr char kNs[] = "http://www.ofdspec.org/2016";

// Stores the message only when the caller passed an error slot; always returns false so callers
// can return it directly.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool ReadFileBytes(const std::string& path, Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // Reads the whole file; an empty path fails to open and gives false.
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// The prefix the part's root uses ("ofd:" or "").
std::string PrefixOf(pugi::xml_node root) {
    // "ofd:Signatures" gives "ofd:" and an unprefixed root gives ""; new children reuse it so they
    // match the root's namespace form.
    std::string n = root.name();
    size_t colon = n.find(':');
    return colon == std::string::npos ? std::string() : n.substr(0, colon + 1);
}

Bytes ToBytes(const pugi::xml_document& doc) {
    std::ostringstream os;
    // Raw format without indentation; for the description these exact bytes are both signed and
    // written, so reformatting between the two steps would break DataHash.
    doc.save(os, "", pugi::format_raw, pugi::encoding_utf8);
    std::string s = os.str();
    return Bytes(s.begin(), s.end());
}

// Unlike the reader's version this gives no reason; any read or parse failure is just false.
bool LoadXml(INQPackageParts& parts, const std::string& entry, pugi::xml_document& doc) {
    Bytes data;
    std::string e;
    return parts.Read(entry, data, &e) && doc.load_buffer(data.data(), data.size()) && doc.document_element();
}

std::string DirOf(const std::string& entry) {
    size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

// Three decimals with trailing zeros and a bare point removed: 20 gives "20", 12.5 gives "12.5",
// 0.0004 gives "0".
std::string Fmt(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Makes sure the document has a signature list; returns its entry name.
bool EnsureSignatureList(INQPackageParts& parts, std::string& listEntry, std::string* error) {
    // An existing list is reused only when the entry it names is actually in the package.
    SignatureList list = ReadSignatures(parts);
    if (!list.listEntry.empty() && parts.Has(list.listEntry)) {
        listEntry = list.listEntry;
        return true;
    }
    std::string ofdEntry = parts.PackageRoot(), docRoot = parts.DocumentRoot();
    pugi::xml_document ofd;
    if (!LoadXml(parts, ofdEntry, ofd)) return Fail(error, "OFD.xml cannot be read");
    std::string prefix = PrefixOf(ofd.document_element());
    pugi::xml_node body;
    // Body ends up as the last DocBody whose DocRoot resolves to the document root, else the first
    // DocBody.
    for (pugi::xml_node b = ofd.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || std::strcmp(Local(b.name()), "DocBody") != 0) continue;
        if (!body || ResolveLocation(ofdEntry, Child(b, "DocRoot").text().get()) == docRoot) body = b;
    }
    if (!body) return Fail(error, "OFD.xml has no DocBody");
    // The list goes into a Signs folder beside the document root: "Doc_0/Document.xml" gives
    // "Doc_0/Signs/Signatures.xml".
    listEntry = DirOf(docRoot) + "Signs/Signatures.xml";
    // A file already there that OFD.xml does not point to is not overwritten.
    if (parts.Has(listEntry)) return Fail(error, "an unlisted " + listEntry + " is in the way");
    pugi::xml_document sigs;
    pugi::xml_node root = sigs.append_child("ofd:Signatures");
    root.append_attribute("xmlns:ofd") = kNs;
    root.append_child("ofd:MaxSignId").text() = "0";
    std::string e;
    // The new list is written before OFD.xml is made to point at it.
    if (!parts.Write(listEntry, ToBytes(sigs), &e)) return Fail(error, e);
    pugi::xml_node loc = Child(body, "Signatures");
    if (!loc) loc = body.append_child((prefix + "Signatures").c_str());
    std::string rel = listEntry;
    std::string ofdDir = DirOf(ofdEntry);
    // Stored relative to OFD.xml's folder when the list lies below it; with OFD.xml at the root
    // the path is kept whole.
    if (!ofdDir.empty() && rel.rfind(ofdDir, 0) == 0) rel = rel.substr(ofdDir.size());
    loc.text() = rel.c_str();
    if (!parts.Write(ofdEntry, ToBytes(ofd), &e)) return Fail(error, e);
    return true;
}

// The stamp's page and boundary ("x y w h" in millimetres) from param, the seal's size by default.
bool PlaceStamp(IG_Document* doc, NQSharedPtr<NQJson> param, const Seal& seal, unsigned int& pageId,
                std::string& box, std::string* error) {
    // The page is loaded only to learn its PageID and then closed; a null document or a missing
    // page fails.
    int pageIndex = param->GetInt("PageIndex", 0);
    IG_Page* page = doc ? doc->LoadPage(pageIndex) : nullptr;
    if (!page) return Fail(error, "page " + std::to_string(pageIndex) + " does not exist");
    pageId = page->PageID();
    doc->ClosePage(pageIndex);
    double x = param->GetDouble("X", 20), y = param->GetDouble("Y", 20);
    // Width and height default to the seal picture's size when positive, else 40 mm.
    double w = param->GetDouble("Width", seal.picture.widthMm > 0 ? seal.picture.widthMm : 40);
    double h = param->GetDouble("Height", seal.picture.heightMm > 0 ? seal.picture.heightMm : 40);
    constexpr double kLimit = 100000;  // millimetres: a hundred metres is no page
    // Non-finite or oversized values are refused here, before anything is written, instead of
    // being zeroed as on reading.
    for (double v : {x, y, w, h})
        if (!std::isfinite(v) || std::fabs(v) > kLimit)
            return Fail(error, "X, Y, Width and Height must be millimetres within a page");
    if (w <= 0 || h <= 0) return Fail(error, "Width and Height must be positive");
    box = Fmt(x) + " " + Fmt(y) + " " + Fmt(w) + " " + Fmt(h);
    return true;
}

}  // namespace

bool LoadSigner(NQSharedPtr<NQJson> param, KeyPtr& key, CertPtr& cert, bool certRequired,
                std::string* error) {
    // A direct "Password" wins; "PasswordEnv" is consulted only when it is empty, and an unset
    // variable leaves the password empty.
    std::string password = ParamString(param, "Password");
    std::string env = ParamString(param, "PasswordEnv");
    if (password.empty() && !env.empty()) {
        const char* v = std::getenv(env.c_str());
        if (v) password = v;
    }
    // The password lives no longer than this call needs it.
    struct Wipe {
        std::string& s;
        // Runs at every return below, failures included, zeroing the string's bytes in place.
        ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
    } wipe{password};
    Bytes data;
    std::string p12 = ParamString(param, "PKCS12");
    // A named PKCS#12 file supplies both key and certificate, and the Key and Cert parameters are
    // ignored.
    if (!p12.empty()) {
        if (!ReadFileBytes(p12, data)) return Fail(error, "PKCS#12 file cannot be read");
        return ParsePkcs12(data, password, key, cert, error);
    }
    if (!ReadFileBytes(ParamString(param, "Key"), data)) return Fail(error, "key file cannot be read");
    key = ParsePrivateKey(data, password, error);
    if (!key) return false;
    std::string certPath = ParamString(param, "Cert");
    // Without certRequired and without "Cert" the key alone is returned, unchecked against any
    // certificate; with certRequired an empty path fails at the read.
    if (certPath.empty() && !certRequired) return true;
    if (!ReadFileBytes(certPath, data)) return Fail(error, "certificate file cannot be read");
    cert = ParseCertAny(data);
    if (!cert) return Fail(error, "certificate cannot be read");
    // Refuses a certificate whose public key does not belong to the loaded private key.
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        return Fail(error, "key does not match the certificate");
    return true;
}

bool ApplySignature(INQPackageParts& parts, IG_Document* doc, NQSharedPtr<NQJson> param, std::string* error) {
    KeyPtr key;
    CertPtr cert;
    if (!LoadSigner(param, key, cert, true, error)) return false;
    std::string sealPath = ParamString(param, "Seal");
    std::string type = ParamString(param, "Type");
    // Type defaults from whether a seal file was given: "Seal" with one, "Sign" without.
    if (type.empty()) type = sealPath.empty() ? "Sign" : "Seal";
    if (type != "Seal" && type != "Sign") return Fail(error, "Type must be Seal or Sign");
    Bytes sealBytes;
    Seal seal;
    if (type == "Seal") {
        std::string e;
        if (!ReadFileBytes(sealPath, sealBytes)) return Fail(error, "seal file cannot be read");
        if (!ParseSeal(sealBytes.data(), sealBytes.size(), seal, &e)) return Fail(error, "seal: " + e);
    }

    // Everything a request can get wrong is checked before the first entry is written, so a refused
    // request leaves the document as it was.
    unsigned int stampPageId = 0;
    std::string stampBox;
    if (type == "Seal" && !PlaceStamp(doc, param, seal, stampPageId, stampBox, error)) return false;

    std::string listEntry;
    if (!EnsureSignatureList(parts, listEntry, error)) return false;
    pugi::xml_document sigs;
    if (!LoadXml(parts, listEntry, sigs)) return Fail(error, "signature list cannot be read");
    pugi::xml_node sroot = sigs.document_element();
    std::string prefix = PrefixOf(sroot);
    // The new ID is one above both MaxSignId and every Signature ID, non-numbers counting as 0:
    // with MaxSignId 3 and IDs 1, 2 and 5 it is 6.
    unsigned long maxId = std::strtoul(Child(sroot, "MaxSignId").text().get(), nullptr, 10);
    for (pugi::xml_node s = sroot.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && std::strcmp(Local(s.name()), "Signature") == 0)
            maxId = std::max(maxId, std::strtoul(s.attribute("ID").value(), nullptr, 10));
    unsigned long id = maxId + 1;
    std::string dir;
    // The folder number starts at the ID but skips folders that already hold a Signature.xml, so
    // it can end up above the ID.
    for (unsigned long n = id;; ++n) {
        dir = DirOf(listEntry) + "Sign_" + std::to_string(n) + "/";
        if (!parts.Has(dir + "Signature.xml")) break;
    }
    std::string descEntry = dir + "Signature.xml", valueEntry = dir + "SignedValue.dat",
                sealEntry = dir + "Seal.esl";
    std::string e;
    // Written before the references are gathered, so the seal file is itself covered by the new
    // signature.
    if (type == "Seal" && !parts.Write(sealEntry, sealBytes, &e)) return Fail(error, e);

    // The description: every entry present now, the signature list excepted so later signatures can be added.
    pugi::xml_document desc;
    pugi::xml_node root = desc.append_child("ofd:Signature");
    root.append_attribute("xmlns:ofd") = kNs;
    pugi::xml_node info = root.append_child("ofd:SignedInfo");
    pugi::xml_node prov = info.append_child("ofd:Provider");
    prov.append_attribute("ProviderName") = "zodedado";
    prov.append_attribute("Version") = "1.0";
    prov.append_attribute("Company") = "zodedado";
    info.append_child("ofd:SignatureMethod").text() = kOidSm2WithSm3;
    std::string now = GeneralizedTimeNow();
    info.append_child("ofd:SignatureDateTime").text() = now.c_str();
    pugi::xml_node refs = info.append_child("ofd:References");
    refs.append_attribute("CheckMethod") = kOidSm3;
    // The description and value are not written yet and so are not referenced; the list is left
    // out because every later signature rewrites it.
    for (const std::string& n : parts.Names()) {
        if (n == listEntry) continue;
        Bytes data;
        if (!parts.Read(n, data, &e)) return Fail(error, e);
        pugi::xml_node r = refs.append_child("ofd:Reference");
        r.append_attribute("FileRef") = ("/" + n).c_str();
        r.append_child("ofd:CheckValue").text() = Base64Encode(Sm3(data)).c_str();
    }
    if (type == "Seal") {
        pugi::xml_node stamp = info.append_child("ofd:StampAnnot");
        stamp.append_attribute("ID") = ("s" + std::to_string(id)).c_str();
        stamp.append_attribute("PageRef") = stampPageId;
        stamp.append_attribute("Boundary") = stampBox.c_str();
        info.append_child("ofd:Seal").append_child("ofd:BaseLoc").text() = ("/" + sealEntry).c_str();
    }
    root.append_child("ofd:SignedValue").text() = ("/" + valueEntry).c_str();
    Bytes descBytes = ToBytes(desc);
    Bytes value;
    // A seal signature is built from the seal, the description bytes and the description's
    // absolute location; a plain signature is signed data over the description bytes.
    bool ok = type == "Seal" ? MakeSesSignature(sealBytes, descBytes, "/" + descEntry, key.get(), cert.get(),
                                                {}, value, error)
                             : MakeSignedData(descBytes, key.get(), cert.get(), value, error);
    if (!ok) return false;
    // Description and value are written only once signing has succeeded.
    if (!parts.Write(descEntry, descBytes, &e) || !parts.Write(valueEntry, value, &e)) return Fail(error, e);

    pugi::xml_node sig = sroot.append_child((prefix + "Signature").c_str());
    sig.append_attribute("ID") = std::to_string(id).c_str();
    sig.append_attribute("Type") = type.c_str();
    sig.append_attribute("BaseLoc") = ("/" + descEntry).c_str();
    pugi::xml_node max = Child(sroot, "MaxSignId");
    // A missing MaxSignId is inserted as the list's first child.
    if (!max) max = sroot.prepend_child((prefix + "MaxSignId").c_str());
    max.text() = std::to_string(id).c_str();
    // The list is rewritten last, so the new signature becomes listed only after its files are in
    // place.
    if (!parts.Write(listEntry, ToBytes(sigs), &e)) return Fail(error, e);
    param->SetString("SignatureID", std::to_string(id).c_str());
    return true;
}

bool AddTimeStamp(INQPackageParts& parts, size_t index, NQSharedPtr<NQJson> param, std::string* error) {
    SignatureList list = ReadSignatures(parts);
    if (index >= list.signatures.size()) return Fail(error, "no such signature");
    Bytes value, sigBits;
    std::string e;
    // Only SES values can be stamped; a signed-data value fails to parse here.
    if (!parts.Read(list.signatures[index].valueEntry, value, &e)) return Fail(error, e);
    SesSignature ses;
    if (!ParseSesSignature(value.data(), value.size(), ses, &e)) return Fail(error, "signature value: " + e);
    std::string token = ParamString(param, "TimeStamp"), tokenFile = ParamString(param, "TimeStampFile");
    // Nothing is written in this step; the caller sends these bytes to a time-stamp authority and
    // calls again with its answer.
    if (token.empty() && tokenFile.empty()) {
        // First step: what the host has a time-stamp authority stamp.
        param->SetString("ToStamp", Base64Encode(ses.signature).c_str());
        return true;
    }
    Bytes tokenBytes, stamped;
    std::string genTime;
    // A file named in TimeStampFile takes precedence over TimeStamp text.
    if (!tokenFile.empty()) {
        if (!ReadFileBytes(tokenFile, stamped)) return Fail(error, "time-stamp file cannot be read");
    } else if (!Base64Decode(token, stamped)) {
        return Fail(error, "TimeStamp is not base64");
    }
    if (!TimeStampToken(stamped, tokenBytes, error)) return false;
    // The token must carry an imprint of this signature's bytes; genTime receives its stamped
    // time.
    if (!CheckTimeStampImprint(tokenBytes, ses.signature, genTime, error)) return false;
    if (!AttachTimeStamp(value, tokenBytes, stamped, error)) return false;
    // The value entry is replaced by the bytes AttachTimeStamp leaves in `stamped`.
    if (!parts.Write(list.signatures[index].valueEntry, stamped, &e)) return Fail(error, e);
    param->SetString("TimeStampTime", genTime.c_str());
    return true;
}

bool RemoveSignatureSet(INQPackageParts& parts, const std::set<size_t>& indices,
                        const std::set<std::string>& ids, std::string* error) {
    SignatureList list = ReadSignatures(parts);
    std::set<std::string> dropDesc;
    for (size_t i = 0; i < list.signatures.size(); ++i) {
        const SignatureEntry& s = list.signatures[i];
        // A signature is chosen when either its index or its ID matches.
        if (!indices.count(i) && !ids.count(s.id)) continue;
        dropDesc.insert(s.descriptionEntry);
        // Owned files are removed as matches are found, before the list is rewritten.
        for (const std::string& n : OwnedEntries(s)) parts.Remove(n);
    }
    // Fails when nothing matched, which includes an empty or unreadable list.
    if (dropDesc.empty()) return Fail(error, "no such signature");
    pugi::xml_document sigs;
    if (!LoadXml(parts, list.listEntry, sigs)) return Fail(error, "signature list cannot be read");
    pugi::xml_node root = sigs.document_element();
    for (pugi::xml_node s = root.first_child(); s;) {
        // The next sibling is taken before a possible removal so the walk can continue.
        pugi::xml_node next = s.next_sibling();
        if (s.type() == pugi::node_element && std::strcmp(Local(s.name()), "Signature") == 0) {
            std::string d = ResolveLocation(list.listEntry, s.attribute("BaseLoc").value());
            // Each BaseLoc is tried both relative to the list and from the root, the two readings
            // ReadSignatures accepts.
            std::string fromRoot = ResolveLocation("", s.attribute("BaseLoc").value());
            if (dropDesc.count(d) || dropDesc.count(fromRoot)) root.remove_child(s);
        }
        s = next;
    }
    std::string e;
    if (!parts.Write(list.listEntry, ToBytes(sigs), &e)) return Fail(error, e);
    return true;
}

}  // namespace zod::sign
