#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include <zodedado/nq_version.h>

#include "ofd/model.h"
#include "ofd/xml.h"

namespace ofd {

std::string XmlPart::Dir() const {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

Package::~Package() {
    alive_.reset();  // holds still out release nothing from here on
    // Documents hold nodes of the parts: drop them first.
    docs_.clear();
    xml_.clear();
}

std::unique_ptr<Package> Package::Open(Bytes data, const Limits& limits, std::string* error) {
    std::unique_ptr<Package> p(new Package);
    p->limits_ = limits;
    p->zip_ = ZipReader::Open(std::move(data), limits, error);
    if (!p->zip_) return nullptr;
    for (const std::string& n : p->zip_->Names()) p->AddEntry(n, Entry{});
    std::optional<std::string> ofdName = p->Find("OFD.xml");
    if (!ofdName) {
        *error = "Part(OFD.xml) is missing";
        return nullptr;
    }
    p->ofdXml_ = p->Xml(*ofdName, error);
    if (!p->ofdXml_) return nullptr;
    pugi::xml_node root = p->ofdXml_->Root();
    if (!Is(root, "OFD")) {
        *error = "Part(OFD.xml) has no OFD element";
        return nullptr;
    }
    int index = 0;
    for (pugi::xml_node body = root.first_child(); body; body = body.next_sibling()) {
        if (!Is(body, "DocBody")) continue;
        auto doc = std::make_unique<Document>(*p, index, body);
        std::string docError;
        if (!doc->Load(&docError)) {
            // The first document is what a host opens: without it the package is unusable. Later ones are
            // skipped.
            if (p->docs_.empty()) {
                *error = docError;
                return nullptr;
            }
            p->Warn(docError);
            continue;
        }
        p->docs_.push_back(std::move(doc));
        ++index;
    }
    if (p->docs_.empty()) {
        *error = "Part(OFD.xml) has no DocBody";
        return nullptr;
    }
    return p;
}

namespace {
std::string NewDocId() {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(time(nullptr)));
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s.push_back(hex[gen() & 15]);
    return s;
}

std::string Today() {
    time_t t = time(nullptr);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &tmv);
    return buf;
}
}  // namespace

std::unique_ptr<Package> Package::Create(const Limits& limits) {
    std::unique_ptr<Package> p(new Package);
    p->limits_ = limits;
    std::string ofd = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + "<ofd:OFD xmlns:ofd=\"" +
                      kOfdNamespace +
                      "\" Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>" +
                      NewDocId() + "</ofd:DocID><ofd:CreationDate>" + Today() +
                      "</ofd:CreationDate><ofd:Creator>zodedado</ofd:Creator><ofd:CreatorVersion>" NQ_VERSION_SHORT
                      "</ofd:CreatorVersion></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                      "</ofd:DocBody></ofd:OFD>";
    std::string doc =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + "<ofd:Document xmlns:ofd=\"" +
        kOfdNamespace +
        "\"><ofd:CommonData><ofd:MaxUnitID>0</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
        "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages/></ofd:Document>";
    p->ofdXml_ = p->NewXml("OFD.xml", ofd);
    p->NewXml("Doc_0/Document.xml", doc);
    auto d = std::make_unique<Document>(*p, 0, Child(p->ofdXml_->Root(), "DocBody"));
    std::string error;
    if (!d->Load(&error)) return nullptr;
    p->docs_.push_back(std::move(d));
    return p;
}

bool Package::Has(const std::string& name) const {
    auto it = entries_.find(name);
    return it != entries_.end() && it->second.state != State::Removed;
}

std::optional<std::string> Package::Find(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    if (Has(name)) return name;
    // Producers are careless with letter case; Windows readers forgive it, so do we.
    if (!lowerBuilt_) {  // built on the first miss: most packages never need it
        for (const auto& [n, e] : entries_) lowerNames_[ToLowerAscii(n)].insert(n);
        lowerBuilt_ = true;
    }
    auto it = lowerNames_.find(ToLowerAscii(name));
    if (it == lowerNames_.end()) return std::nullopt;
    for (const std::string& n : it->second)
        if (Has(n)) return n;
    return std::nullopt;
}

bool Package::Read(const std::string& name, Bytes& out, std::string* error) {
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.state == State::Removed) {
        *error = "Part(" + name + ") is missing";
        return false;
    }
    if (it->second.state == State::New) {
        auto x = xml_.find(name);
        if (x != xml_.end()) {
            std::string s = XmlToString(x->second->doc);
            out.assign(s.begin(), s.end());
        } else {
            out = it->second.data;
        }
        return true;
    }
    auto x = xml_.find(name);
    if (x != xml_.end() && x->second->dirty) {
        std::string s = XmlToString(x->second->doc);
        out.assign(s.begin(), s.end());
        return true;
    }
    return zip_->Read(name, out, error);
}

std::optional<uint64_t> Package::EntrySize(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.state == State::Removed) return std::nullopt;
    auto x = xml_.find(name);
    // A part changed in memory (or made here) has the size it will be saved with.
    if (x != xml_.end() && (x->second->dirty || it->second.state == State::New))
        return XmlToString(x->second->doc).size();
    if (it->second.state == State::New) return it->second.data.size();
    return zip_->DeclaredSize(name);
}

void Package::AddEntry(const std::string& name, Entry entry) {
    if (!entries_.count(name)) {
        order_.push_back(name);
        if (lowerBuilt_) lowerNames_[ToLowerAscii(name)].insert(name);
    }
    entries_[name] = std::move(entry);
}

XmlPart* Package::LoadedXml(const std::string& name) const {
    auto x = xml_.find(name);
    return x == xml_.end() ? nullptr : x->second.get();
}

bool Package::ReadHead(const std::string& name, uint64_t most, Bytes& out, std::string* error) {
    auto it = entries_.find(name);
    if (it != entries_.end() && it->second.state == State::Original && !xml_.count(name))
        return zip_->ReadUpTo(name, most, out, error);
    return Read(name, out, error);
}

std::shared_ptr<void> Package::HoldXml(const std::string& name, XmlPart** partOut, std::string* error) {
    XmlPart* part = nullptr;
    auto x = xml_.find(name);
    if (x != xml_.end() && Has(name)) {
        part = x->second.get();
    } else {
        part = Xml(name, error);
        if (!part) return nullptr;
        part->pinned = false;  // loaded for the hold: it may go when the hold ends
    }
    ++part->holds;
    *partOut = part;
    std::weak_ptr<int> alive = alive_;
    return std::shared_ptr<void>(part, [this, alive](void* p) {
        if (auto keep = alive.lock()) ReleaseHold(static_cast<XmlPart*>(p));
    });
}

void Package::ReleaseHold(XmlPart* part) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto x = xml_.find(part->name);
    if (x == xml_.end() || x->second.get() != part) return;  // replaced meanwhile
    if (--part->holds > 0 || part->pinned || part->dirty) return;
    auto e = entries_.find(part->name);
    if (e != entries_.end() && e->second.state == State::New) return;  // its only copy
    xml_.erase(x);
}

XmlPart* Package::Xml(const std::string& name, std::string* error) {
    auto x = xml_.find(name);
    if (x != xml_.end()) {
        if (Has(name)) {
            // Asked for directly: the caller may keep nodes of it, so it stays.
            x->second->pinned = true;
            return x->second.get();
        }
        *error = "Part(" + name + ") is missing";
        return nullptr;
    }
    auto part = std::make_unique<XmlPart>();
    part->name = name;
    if (!Read(name, part->text, error)) return nullptr;
    ++xmlParses_;
    // Parsed in place: the tree's strings live in the buffer read from the package, no second copy.
    pugi::xml_parse_result r =
        part->text.empty()
            ? part->doc.load_string("", XmlParseFlags())
            : part->doc.load_buffer_inplace(part->text.data(), part->text.size(), XmlParseFlags());
    if (!r) {
        if (!part->doc.document_element()) {
            *error = "Part(" + name + ") is not well-formed XML: " + r.description();
            return nullptr;
        }
        // Keep what was read before the fault; the part is copied through unchanged unless edited.
        part->damaged = true;
        Warn("Part(" + name + ") is not well-formed XML: " + r.description() + " at offset " +
             std::to_string(r.offset));
    }
    XmlPart* raw = part.get();
    xml_[name] = std::move(part);
    return raw;
}

XmlPart* Package::NewXml(const std::string& name, const std::string& text) {
    auto part = std::make_unique<XmlPart>();
    part->name = name;
    part->doc.load_buffer(text.data(), text.size(), XmlParseFlags());
    part->dirty = true;
    XmlPart* raw = part.get();
    xml_[name] = std::move(part);
    AddEntry(name, Entry{State::New, {}});
    return raw;
}

void Package::Put(const std::string& name, Bytes data) {
    xml_.erase(name);
    AddEntry(name, Entry{State::New, std::move(data)});
}

void Package::Remove(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return;
    it->second.state = State::Removed;
    it->second.data.clear();
    auto x = xml_.find(name);
    if (x != xml_.end()) x->second->dirty = false;
}

std::string Package::UniqueName(const std::string& stem, const std::string& suffix) const {
    std::string name = stem + suffix;
    for (int i = 1; entries_.count(name) || Find(name); ++i) name = stem + "_" + std::to_string(i) + suffix;
    return name;
}

std::vector<std::string> Package::Names() const {
    std::vector<std::string> out;
    for (const std::string& n : order_)
        if (Has(n)) out.push_back(n);
    return out;
}

void Package::Warn(const std::string& text) {
    if (warnings_.size() < 1000) warnings_.push_back(text);
}

std::vector<std::string> Package::TakeWarnings() {
    std::vector<std::string> w;
    w.swap(warnings_);
    return w;
}

bool Package::Changed() const {
    for (const auto& [n, e] : entries_)
        if (e.state != State::Original) return true;
    for (const auto& [n, x] : xml_)
        if (x->dirty) return true;
    return false;
}

bool Package::Save(Bytes& out, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& d : docs_)
        if (d->Changed()) d->FixMaxUnitId();
    for (bool rawCopies : {true, false}) {
        std::vector<ZipOutEntry> entries;
        auto add = [&](const std::string& name) -> bool {
            auto it = entries_.find(name);
            if (it == entries_.end() || it->second.state == State::Removed) return true;
            ZipOutEntry e;
            e.name = name;
            auto x = xml_.find(name);
            if (x != xml_.end() && (x->second->dirty || it->second.state == State::New)) {
                std::string s = XmlToString(x->second->doc);
                e.data.assign(s.begin(), s.end());
            } else if (it->second.state == State::New) {
                e.data = it->second.data;
            } else if (rawCopies) {
                e.source = zip_.get();
                e.sourceName = name;
            } else {
                std::string readError;
                if (!zip_->Read(name, e.data, &readError)) {
                    Warn("Part(" + name + ") left out of the saved package: " + readError);
                    return true;
                }
            }
            entries.push_back(std::move(e));
            return true;
        };
        // OFD.xml first: readers that stream the package find the entry point at once.
        std::string ofdName = ofdXml_ ? ofdXml_->name : std::string("OFD.xml");
        add(ofdName);
        for (const std::string& n : order_)
            if (n != ofdName) add(n);
        std::string writeError;
        if (WriteZip(entries, out, &writeError)) return true;
        *error = writeError;
        if (!zip_) break;
    }
    return false;
}

bool Package::SaveToFile(const std::string& path, std::string* error) {
    Bytes data;
    if (!Save(data, error)) return false;
    return WriteFileAtomically(path, data, error);
}

bool ReadFile(const std::string& path, uint64_t limit, Bytes& out, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "Cannot open file(" + path + "): " + strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "File(" + path + ") is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        *error = "File(" + path + ") is larger than the package size limit";
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t got = read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    out.resize(done);
    return true;
}

namespace {

// Temporaries are named ".zodedado-<pid>-<random>.tmp" (the command line's ".zodedado-<pid>-<n>.tmp.ext"):
// short whatever the target's name (a name near
// the folder's limit still saves), and recognisably ours, so that those of a process that died before
// its rename can be removed at the next save into the same folder.
constexpr const char kTempPrefix[] = ".zodedado-";
constexpr const char kTempSuffix[] = ".tmp";

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a save to `path` must replace: through symbolic links (a dangling one included) to the
// file they name, so that the link stays a link and its target gets the edit.
std::string FinalTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(current.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) return current;
        std::string link(buf.data(), static_cast<size_t>(n));
        current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    return current;
}

// Removes our temporaries in `dir` whose process is gone. A temporary of a live process (this one
// included) is left alone, and so is anything that is not a regular file.
void RemoveStaleTemporaries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name.size() <= prefix + suffix || name.substr(0, prefix) != kTempPrefix) continue;
        std::string_view rest = name.substr(prefix);
        size_t dash = rest.find('-');
        // The command line's own temporaries keep the target's extension after ours.
        if (dash == 0 || dash == std::string_view::npos || dash > 10 ||
            rest.find(kTempSuffix, dash) == std::string_view::npos)
            continue;
        long pid = 0;
        bool digits = true;
        for (char c : rest.substr(0, dash)) {
            if (c < '0' || c > '9') digits = false;
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid <= 0 || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// Creates a new temporary in `dir` with the mode a new file gets under the umask; -1 on failure.
int CreateTemporary(const std::string& dir, std::string& name) {
    // No thread-local state here: this module is unloaded while the process goes on, and thread-local
    // blocks of an unloaded module are left dangling in every thread that used them.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char buf[48];
        snprintf(buf, sizeof buf, "%s%ld-%08llx%s", kTempPrefix, static_cast<long>(getpid()),
                 static_cast<unsigned long long>(random() & 0xffffffffu), kTempSuffix);
        name = dir + "/" + buf;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAllTo(int fd, const Bytes& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t put = write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const Bytes& data, std::string* error) {
    if (path.empty() || path.back() == '/') {
        *error = "Invalid target path(" + path + ")";
        return false;
    }
    const std::string target = FinalTarget(path);
    const std::string dir = FolderOf(target);
    struct stat old;
    bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        *error = "Cannot write file(" + path + "): it is a directory";
        return false;
    }
    RemoveStaleTemporaries(dir);
    std::string tmp;
    int fd = CreateTemporary(dir, tmp);
    if (fd < 0) {
        *error = "Cannot write file(" + path + "): cannot create a file in its folder(" + dir +
                 "): " + strerror(errno);
        return false;
    }
    // A replaced file keeps its mode and, where the system lets us, its owner; a new one has what the
    // umask gives (the 0666 of the creation above).
    bool ok = true;
    if (replacing) {
        // Where giving the owner back is not permitted, keep at least the group; else the file is ours.
        if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (fchmod(fd, old.st_mode & 07777) != 0) ok = false;
    }
    ok = ok && WriteAllTo(fd, data) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        *error = "Cannot write file(" + path + "): " + strerror(savedErrno);
        unlink(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        *error = "Cannot replace file(" + path + "): " + strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    // The rename lives in the folder: sync it too, or a power loss can bring the old file back.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

namespace {

// Makes `to` hold what `from` holds, keeping each node of `to` whose element name and place match.
void SyncNode(pugi::xml_node to, pugi::xml_node from) {
    while (to.first_attribute()) to.remove_attribute(to.first_attribute());
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute())
        to.append_attribute(a.name()) = a.value();
    pugi::xml_node old = to.first_child();
    for (pugi::xml_node n = from.first_child(); n; n = n.next_sibling()) {
        if (old && old.type() == n.type() && std::strcmp(old.name(), n.name()) == 0) {
            if (n.type() == pugi::node_element) {
                SyncNode(old, n);
            } else {
                old.set_value(n.value());
            }
            old = old.next_sibling();
        } else if (old) {
            to.insert_copy_before(n, old);
        } else {
            to.append_copy(n);
        }
    }
    while (old) {
        pugi::xml_node next = old.next_sibling();
        to.remove_child(old);
        old = next;
    }
}

}  // namespace

bool Package::ReadOriginal(const std::string& name, Bytes& out, std::string* error) const {
    if (!zip_ || zip_->IndexOf(name) < 0) {
        *error = "Part(" + name + ") is not in the opened file";
        return false;
    }
    return zip_->Read(name, out, error);
}

bool Package::ReplaceXml(const std::string& name, const Bytes& data, std::string* error) {
    auto x = xml_.find(name);
    if (x == xml_.end()) return false;
    pugi::xml_document fresh;
    pugi::xml_parse_result r = fresh.load_buffer(data.data(), data.size(), XmlParseFlags());
    if (!r || !fresh.document_element()) {
        *error = "Part(" + name + ") is not well-formed XML: " + r.description();
        return false;
    }
    SyncNode(x->second->doc, fresh);
    x->second->dirty = true;
    x->second->damaged = false;
    return true;
}

std::vector<std::string> Package::ChangedNames() {
    std::vector<std::string> out;
    for (const std::string& n : order_) {
        auto it = entries_.find(n);
        if (it == entries_.end()) continue;
        auto x = xml_.find(n);
        bool changed = it->second.state != State::Original || (x != xml_.end() && x->second->dirty);
        if (changed && it->second.state != State::Removed && zip_ && zip_->IndexOf(n) >= 0) {
            // Rewritten with the same bytes (an edit undone, a part re-serialised unchanged) is no change.
            Bytes now, before;
            std::string e;
            if (Read(n, now, &e) && zip_->Read(n, before, &e) && now == before) changed = false;
        }
        if (changed) out.push_back(n);
    }
    return out;
}

std::string Package::DocumentRootName(int index) {
    Document* d = Doc(index);
    return d ? d->RootPath() : std::string();
}

}  // namespace ofd
