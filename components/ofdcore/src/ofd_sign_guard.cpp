// Saves never break signatures silently: before a save, every signature of the document whose covered
// entries the save would change, add back or drop is named. By the save's "Signatures" member: "warn"
// (default) records a warning per signature and saves, "refuse" fails the save, "remove" drops those
// signatures (their list entries and files) as part of the save.
#include <zodedado/nq_context.h>

#include <algorithm>
#include <set>

#include "ofd/xml.h"
#include "ofd_dom.h"
#include "ofd_sign_guard.h"

namespace ofdcore {
namespace {

constexpr NQErrorCode kBrokenSignatureWarning = NQ_WARNING_BIT | 0x12;

struct Broken {
    ofd::Signature sig;
    std::string entry;  // the first covered entry the save changes
};

std::string SignatureListEntry(OfdDocument* doc) {
    ofd::Package& pkg = doc->Pkg()->Model();
    ofd::XmlPart* ofdPart = pkg.OfdPart();
    if (!ofdPart) return {};
    for (pugi::xml_node b = ofdPart->Root().first_child(); b; b = b.next_sibling()) {
        if (!ofd::Is(b, "DocBody")) continue;
        auto root = doc->Model().Resolve(pkg.OfdDir(), ofd::ChildText(b, "DocRoot"));
        if (!root || *root != doc->Model().RootPath()) continue;
        auto list = doc->Model().Resolve(pkg.OfdDir(), ofd::ChildText(b, "Signatures"));
        return list ? *list : std::string();
    }
    return {};
}

std::vector<Broken> FindBroken(OfdDocument* doc) {
    ofd::Package& pkg = doc->Pkg()->Model();
    for (int i = 0; i < pkg.DocumentCount(); ++i)  // the save adjusts these first: count them as changed
        if (pkg.Doc(i)->Changed()) pkg.Doc(i)->FixMaxUnitId();
    std::vector<std::string> changedList = pkg.ChangedNames();
    std::set<std::string> changed(changedList.begin(), changedList.end());
    std::vector<Broken> out;
    if (changed.empty()) return out;
    for (ofd::Signature& s : doc->Model().Signatures()) {
        ofd::Bytes original;
        std::string e;
        // A signature made in this session covers the entries as they are now.
        if (s.path.empty() || !pkg.ReadOriginal(s.path, original, &e)) continue;
        std::string dir = s.path.substr(0, s.path.rfind('/') == std::string::npos ? 0 : s.path.rfind('/'));
        for (const std::string& ref : s.references) {
            auto entry = doc->Model().Resolve(dir, ref);
            if (entry && !pkg.Has(*entry)) {
                auto fromRoot = doc->Model().Resolve("", ref);
                if (fromRoot && pkg.Has(*fromRoot)) entry = fromRoot;
            }
            if (entry && changed.count(*entry)) {
                out.push_back({s, *entry});
                break;
            }
        }
    }
    return out;
}

void RemoveSignatures(OfdDocument* doc, const std::vector<Broken>& broken) {
    ofd::Package& pkg = doc->Pkg()->Model();
    std::string listEntry = SignatureListEntry(doc);
    std::string e;
    ofd::XmlPart* list = listEntry.empty() ? nullptr : pkg.Xml(listEntry, &e);
    for (const Broken& b : broken) {
        for (const std::string* n : {&b.sig.path, &b.sig.signedValueFile, &b.sig.sealFile})
            if (!n->empty() && pkg.Has(*n)) pkg.Remove(*n);
        if (!list) continue;
        for (pugi::xml_node s = list->Root().first_child(); s;) {
            pugi::xml_node next = s.next_sibling();
            if (ofd::Is(s, "Signature")) {
                auto d = doc->Model().Resolve(list->Dir(), ofd::AttrText(s, "BaseLoc"));
                if (d && *d == b.sig.path) {
                    list->Root().remove_child(s);
                    list->dirty = true;
                }
            }
            s = next;
        }
    }
}

std::string Describe(const Broken& b) {
    return "signature " + std::to_string(b.sig.id) + " (" + b.sig.path + ") covers " + b.entry;
}

}  // namespace

bool GuardSignatures(INQApiContext* ctx, OfdDocument* doc, NQSharedPtr<NQJson> param) {
    std::lock_guard<std::recursive_mutex> lock(doc->Pkg()->Model().Mutex());
    std::string policy = "warn";
    if (param && param->IsObject() && param->HasMember("Signatures"))
        policy = param->GetString("Signatures", "warn").c_str();
    if (policy != "warn" && policy != "refuse" && policy != "remove") {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Invalid Signatures(%s), expect warn, refuse or remove",
                            policy.c_str());
        return false;
    }
    std::vector<Broken> broken = FindBroken(doc);
    if (broken.empty()) return true;
    if (policy == "refuse") {
        std::string names;
        for (const Broken& b : broken) names += (names.empty() ? "" : "; ") + Describe(b);
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Save would break signatures: %s", names.c_str());
        return false;
    }
    if (policy == "remove") {
        // Removing a signature rewrites the signature list, which other signatures may cover: repeat until
        // nothing more breaks (each round removes at least one signature).
        for (size_t round = 0; !broken.empty() && round < 1000; ++round) {
            RemoveSignatures(doc, broken);
            broken = FindBroken(doc);
        }
        return true;
    }
    for (const Broken& b : broken) {
        std::string text = "Save breaks " + Describe(b) + ", which changed";
        ctx->SetError(kBrokenSignatureWarning, text.c_str());
    }
    return true;
}

}  // namespace ofdcore
