// Raw entries of an OFD package for plugins (signatures digest and add entries, invoices read attached
// XML), over the package model. Every call holds the model's lock.
#include <mutex>

#include <zodedado/nq_package_parts.h>

#include "ofd_dom.h"

namespace ofdcore {
namespace {

// Refuses names that are empty, start or end with '/', or have an empty, "." or ".." segment or
// any backslash. "Doc_0/../x" and "a//b" are refused; "Doc_0/Res/a.xml" passes.
bool UnsafeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.back() == '/') return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string seg = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string::npos) return true;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

// Matches only an all-lower or all-upper extension; "a.Xml" is not treated as XML.
bool EndsWithXml(const std::string& name) {
    return name.size() >= 4 &&
           (name.compare(name.size() - 4, 4, ".xml") == 0 || name.compare(name.size() - 4, 4, ".XML") == 0);
}

// Adapter from the plugin interface to the package model. Every call except Write's name check
// runs under the model's recursive mutex. docIndex_ is used only to name this document's root.
class OfdPackageParts : public INQPackageParts {
public:
    OfdPackageParts(OfdPackage* pkg, int docIndex) : pkg_(pkg), docIndex_(docIndex) {}

    std::vector<std::string> Names() override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        return Model().Names();
    }
    bool Has(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        return Model().Has(name);
    }
    bool Read(const std::string& name, std::vector<uint8_t>& out, std::string* error) override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        // Settles before reading so the bytes match what a save writes; ReadOriginal skips this
        // because it returns the stored bytes.
        SettleForSave();
        std::string e;
        bool ok = Model().Read(name, out, &e);
        if (!ok && error) *error = e;
        return ok;
    }
    bool ReadOriginal(const std::string& name, std::vector<uint8_t>& out, std::string* error) override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        std::string e;
        bool ok = Model().ReadOriginal(name, out, &e);
        if (!ok && error) *error = e;
        return ok;
    }
    bool Write(const std::string& name, const std::vector<uint8_t>& data, std::string* error) override {
        // The name is checked before locking, so a refused name never touches the model.
        if (UnsafeName(name)) {
            if (error) *error = "Unsafe entry name(" + name + ")";
            return false;
        }
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        std::string e;
        // A false result with an empty message means the model holds no parsed part of that name,
        // so the data is stored raw below; a message means the model refused the data.
        if (Model().ReplaceXml(name, data, &e)) return true;  // a part the model holds: it sees the change
        if (!e.empty()) {
            if (error) *error = e;
            return false;
        }
        // Raw entries with an XML extension must parse as well-formed; other entries are stored
        // unchecked.
        if (EndsWithXml(name)) {
            pugi::xml_document check;
            if (!check.load_buffer(data.data(), data.size())) {
                if (error) *error = "Part(" + name + ") is not well-formed XML";
                return false;
            }
        }
        Model().Put(name, data);
        return true;
    }
    bool Remove(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        // Removing an absent entry reports false and changes nothing.
        if (!Model().Has(name)) return false;
        Model().Remove(name);
        return true;
    }
    std::vector<std::string> ChangedNames() override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        // Settles first, as Read does, so the documents whose MaxUnitID is fixed count as changed
        // before the list is taken.
        SettleForSave();
        return Model().ChangedNames();
    }
    std::string PackageRoot() override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        ofd::XmlPart* part = Model().OfdPart();
        // Falls back to "OFD.xml" when the model has no OFD part.
        return part ? part->name : std::string("OFD.xml");
    }
    std::string DocumentRoot() override {
        std::lock_guard<std::recursive_mutex> lock(Model().Mutex());
        return Model().DocumentRootName(docIndex_);
    }

private:
    ofd::Package& Model() { return pkg_->Model(); }
    // What a save adjusts in changed documents (MaxUnitID) is done now, so the bytes read are the bytes
    // saved: a signature computed over them stays valid.
    void SettleForSave() {
        // Only changed documents are adjusted; unchanged ones keep their stored bytes.
        for (int i = 0; i < Model().DocumentCount(); ++i)
            if (Model().Doc(i)->Changed()) Model().Doc(i)->FixMaxUnitId();
    }
    OfdPackage* pkg_;
    int docIndex_;
};

}  // namespace

INQPackageParts* OfdDocument::PackageParts() {
    // Created on first use and cached, so every later call returns the same object, owned by this
    // document.
    if (!parts_) parts_ = std::make_unique<OfdPackageParts>(package_, DocumentIndex());
    return parts_.get();
}

}  // namespace ofdcore
