/*
 * Reads a package's signature structures into plain structs without verifying anything.
 * ReadSignatures loads OFD.xml, picks the DocBody for the current document and follows its
 * Signatures location to the list. For each listed Signature it loads the description through
 * ReadDescription, while ReadIntegrity separately picks up OFDEntries.xml. Every location becomes
 * a package entry name through ResolveLocation; when the relative result is not an entry, the same
 * text is tried from the package root. Failures never abort but land in the problem fields, so
 * callers can still report on the rest, and the base64 helpers wrap OpenSSL's block codec.
 */
#include "ofd_signatures.h"

#include <cmath>
#include <cstring>
#include <set>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include "plugin_util.h"

namespace zod::sign {
namespace {

// Cap on the signatures read from one list; past it the loop stops and records a problem, so a
// huge list cannot make reading unbounded.
constexpr size_t kMaxSignatures = 1000;
// Largest boundary coordinate kept, in millimetres; larger or non-finite values are set to 0.
constexpr double kMaxMillimetres = 100000;

// Element text trimmed of spaces, tabs and line breaks at both ends; "" for a missing node or for
// text that is only whitespace.
std::string Text(pugi::xml_node n) {
    std::string s = n.text().get();
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// An attribute or, as some producers write it, a child element of the same name.
std::string AttrOrChild(pugi::xml_node n, const char* name) {
    // Attribute names are compared through Local, so a prefixed attribute matches too; the first
    // matching attribute wins over any child element.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(Local(a.name()), name) == 0) return a.value();
    return Text(Child(n, name));
}

// False with `problem` set when the entry name is empty, the entry cannot be read, it does not
// parse, or it parses to no root element; an empty name is reported as "(none)".
bool LoadXml(INQPackageParts& parts, const std::string& entry, pugi::xml_document& doc,
             std::string& problem) {
    Bytes data;
    std::string error;
    if (entry.empty() || !parts.Read(entry, data, &error)) {
        problem = "entry " + (entry.empty() ? std::string("(none)") : entry) + " is missing";
        return false;
    }
    if (!doc.load_buffer(data.data(), data.size()) || !doc.document_element()) {
        problem = "entry " + entry + " is not well-formed XML";
        return false;
    }
    return true;
}

// Folder part of an entry name with its trailing slash: "Doc_0/Signs/Sign_1/Signature.xml" gives
// "Doc_0/Signs/Sign_1/"; "" for an entry at the root.
std::string DirOf(const std::string& entry) {
    size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

// Fills the description fields of `s`; when the load fails only s.problem is set and every other
// field stays empty.
void ReadDescription(INQPackageParts& parts, SignatureEntry& s) {
    pugi::xml_document doc;
    if (!LoadXml(parts, s.descriptionEntry, doc, s.problem)) return;
    pugi::xml_node info = Child(doc.document_element(), "SignedInfo");
    pugi::xml_node prov = Child(info, "Provider");
    s.provider = AttrOrChild(prov, "ProviderName");
    s.company = AttrOrChild(prov, "Company");
    s.version = AttrOrChild(prov, "Version");
    s.method = Text(Child(info, "SignatureMethod"));
    s.dateTime = Text(Child(info, "SignatureDateTime"));
    pugi::xml_node refs = Child(info, "References");
    s.checkMethod = AttrOrChild(refs, "CheckMethod");
    for (pugi::xml_node r = refs.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || std::strcmp(Local(r.name()), "Reference") != 0) continue;
        Reference ref;
        ref.fileRef = AttrOrChild(r, "FileRef");
        // Resolved against the description's folder first; the root-based reading replaces it only
        // when that entry exists.
        ref.entry = ResolveLocation(s.descriptionEntry, ref.fileRef);
        if (!ref.entry.empty() && !parts.Has(ref.entry)) {
            std::string fromRoot = ResolveLocation("", ref.fileRef);
            if (parts.Has(fromRoot)) ref.entry = fromRoot;
        }
        ref.checkValue = Text(Child(r, "CheckValue"));
        s.references.push_back(ref);
    }
    for (pugi::xml_node a = info.first_child(); a; a = a.next_sibling()) {
        if (a.type() != pugi::node_element || std::strcmp(Local(a.name()), "StampAnnot") != 0) continue;
        StampPlace p;
        p.id = static_cast<uint32_t>(a.attribute("ID").as_uint());
        p.pageRef = static_cast<uint32_t>(a.attribute("PageRef").as_uint());
        // Missing or short Boundary values keep StampPlace's zero defaults, since sscanf assigns
        // only what it parses.
        std::sscanf(a.attribute("Boundary").value(), "%lf %lf %lf %lf", &p.x, &p.y, &p.w, &p.h);
        // A hostile boundary (inf, nan, 1e300) must not reach integer conversions downstream.
        for (double* v : {&p.x, &p.y, &p.w, &p.h})
            if (!std::isfinite(*v) || std::fabs(*v) > kMaxMillimetres) *v = 0;
        s.stamps.push_back(p);
    }
    std::string sealLoc = Text(Child(Child(info, "Seal"), "BaseLoc"));
    if (!sealLoc.empty()) s.sealEntry = ResolveLocation(s.descriptionEntry, sealLoc);
    std::string valueLoc = Text(Child(doc.document_element(), "SignedValue"));
    s.valueEntry = ResolveLocation(s.descriptionEntry, valueLoc);
    // A description that loaded still gets a problem when it names no SignedValue; valueEntry is
    // then "".
    if (valueLoc.empty()) s.problem = "signature has no SignedValue";
}

void ReadIntegrity(INQPackageParts& parts, SignatureList& list) {
    // Nothing is recorded without OFDEntries.xml; if it exists but does not parse, integrityEntry
    // is set while the value and file list stay empty.
    if (!parts.Has("OFDEntries.xml")) return;
    list.integrityEntry = "OFDEntries.xml";
    pugi::xml_document doc;
    std::string problem;
    if (!LoadXml(parts, list.integrityEntry, doc, problem)) return;
    pugi::xml_node root = doc.document_element();
    list.integrityValueEntry = ResolveLocation(list.integrityEntry, Text(Child(root, "SignedValueLoc")));
    // File locations resolve against OFDEntries.xml's folder; non-element children such as
    // comments are skipped.
    for (pugi::xml_node f = Child(root, "FileList").first_child(); f; f = f.next_sibling())
        if (f.type() == pugi::node_element)
            list.integrityFiles.push_back(ResolveLocation(list.integrityEntry, AttrOrChild(f, "FileLoc")));
}

}  // namespace

// Example: base "Doc_0/Signs/Signatures.xml" with "Sign_1/./Signature.xml" gives
// "Doc_0/Signs/Sign_1/Signature.xml"; "/Doc_0/a//b" gives "Doc_0/a/b"; "../../x" gives "x", and
// one more ".." returns "" because it would climb above the root.
std::string ResolveLocation(const std::string& baseEntry, const std::string& loc) {
    if (loc.empty()) return {};
    std::string path = loc[0] == '/' ? loc.substr(1) : DirOf(baseEntry) + loc;
    std::vector<std::string> segs;
    size_t start = 0;
    // The `<=` lets the segment after the last slash be read; empty segments from doubled or
    // trailing slashes are dropped.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg == "..") {
            if (segs.empty()) return {};
            segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string& s : segs) out += (out.empty() ? "" : "/") + s;
    return out;
}

SignatureList ReadSignatures(INQPackageParts& parts) {
    SignatureList list;
    // Read before OFD.xml is loaded, so callers see the integrity record even when OFD.xml fails.
    ReadIntegrity(parts, list);
    std::string ofdEntry = parts.PackageRoot(), docRoot = parts.DocumentRoot();
    pugi::xml_document ofd;
    std::string problem;
    if (!LoadXml(parts, ofdEntry, ofd, problem)) {
        list.problem = problem;
        return list;
    }
    pugi::xml_node body;
    // Takes the DocBody whose DocRoot resolves to the document root, else the first DocBody; with
    // none, body stays null, its Signatures text is "", and the list returns empty with no
    // problem.
    for (pugi::xml_node b = ofd.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || std::strcmp(Local(b.name()), "DocBody") != 0) continue;
        if (!body || ResolveLocation(ofdEntry, Text(Child(b, "DocRoot"))) == docRoot) body = b;
        if (ResolveLocation(ofdEntry, Text(Child(b, "DocRoot"))) == docRoot) break;
    }
    std::string loc = Text(Child(body, "Signatures"));
    if (loc.empty()) return list;
    list.listEntry = ResolveLocation(ofdEntry, loc);
    pugi::xml_document sigs;
    if (!LoadXml(parts, list.listEntry, sigs, list.problem)) return list;
    // Seeded with the list itself so a signature pointing back at the list is flagged instead of
    // read; a description named twice is flagged on its second appearance.
    std::set<std::string> seen{list.listEntry};
    for (pugi::xml_node s = sigs.document_element().first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || std::strcmp(Local(s.name()), "Signature") != 0) continue;
        if (list.signatures.size() >= kMaxSignatures) {
            list.problem = "too many signatures; the rest are not read";
            break;
        }
        SignatureEntry e;
        e.id = s.attribute("ID").value();
        std::string type = s.attribute("Type").value();
        // An empty Type attribute keeps the struct's default "Seal".
        if (!type.empty()) e.type = type;
        e.descriptionEntry = ResolveLocation(list.listEntry, s.attribute("BaseLoc").value());
        if (!e.descriptionEntry.empty() && !parts.Has(e.descriptionEntry)) {
            std::string fromRoot = ResolveLocation("", s.attribute("BaseLoc").value());
            if (parts.Has(fromRoot)) e.descriptionEntry = fromRoot;
        }
        if (!seen.insert(e.descriptionEntry).second) {
            e.problem = "signature description " + e.descriptionEntry + " is listed twice or loops";
        } else {
            ReadDescription(parts, e);
        }
        // Entries with problems are still appended, keeping indices in step with the list's
        // Signature elements.
        list.signatures.push_back(std::move(e));
    }
    return list;
}

std::vector<std::string> OwnedEntries(const SignatureEntry& s) {
    std::vector<std::string> out;
    for (const std::string* n : {&s.descriptionEntry, &s.valueEntry, &s.sealEntry})
        if (!n->empty()) out.push_back(*n);
    return out;
}

// Whitespace is stripped first, and the length must then be a multiple of four. EVP_DecodeBlock
// counts padding as output bytes, so one byte is dropped per trailing '=': "QUI=" decodes to 3
// bytes, trimmed to 2.
bool Base64Decode(const std::string& text, Bytes& in) {
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean.push_back(c);
    if (clean.size() % 4 != 0) return false;
    in.assign(clean.size() / 4 * 3 + 3, 0);
    int n = EVP_DecodeBlock(in.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0) return false;
    size_t pad = 0;
    if (!clean.empty() && clean.back() == '=') ++pad;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
    in.resize(static_cast<size_t>(n) - pad);
    return true;
}

std::string Base64Encode(const Bytes& data) {
    // Four characters per started group of three bytes plus one for the NUL that EVP_EncodeBlock
    // writes: 5 bytes need 8 + 1. The resize then drops the NUL.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                            static_cast<int>(data.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace zod::sign
