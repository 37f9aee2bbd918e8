/*
 * Builds the inputs of the OFD core tests: it reads the sample manifest and sample files from the
 * samples folder, and it assembles small OFD packages as ordered lists of part name and XML text.
 * Tests edit those lists with SetPart and DropPart before MakeZip turns them into a ZIP image. The
 * XML builders nest: OfdXml points at a document part, DocumentXml lists pages and PageXml wraps
 * one layer's body, while SmallPackageParts, AnnotatedPages and LinkAnnotParts combine them into
 * whole packages. Open and Reopen hand package images to ofd::Package, Reopen after a save to
 * memory. Several helpers report failure as a non-fatal expectation and return an empty or null
 * result, so callers keep running.
 */
#include "ofd_test_util.h"

#include <unistd.h>

#include <cstdlib>

namespace ofdtest {

std::vector<Sample> Samples() {
    std::vector<Sample> out;
    ofd::Bytes manifest;
    std::string error;
    // The manifest is read with a 16 MiB cap (1 << 24). If it cannot be read, the list comes back
    // empty, which SKIP_WITHOUT_SAMPLES turns into a skipped test rather than a failure.
    if (!ofd::ReadFile(SamplesDir() + "/manifest.json", 1 << 24, manifest, &error)) return out;
    NQSharedPtr<NQJson> list =
        NQJsonFactory::ParseJsonString(reinterpret_cast<const char*>(manifest.data()), manifest.size());
    // Text that does not parse, or that parses to any other JSON type than the one checked, also
    // gives an empty list.
    if (!list || list->GetJsonType() != 7) return out;
    for (int i = 0; i < list->Size(); ++i) {
        NQSharedPtr<NQJson> e = list->At(i);
        // Each entry keeps its whole manifest object as facts for later checks; an entry without
        // "file" gets an empty name.
        out.push_back({e->GetString("file", "").str(), e});
    }
    return out;
}

ofd::Bytes ReadSample(const std::string& file) {
    ofd::Bytes data;
    std::string error;
    // Samples may be up to 2 GiB (1ull << 31). A read failure is a non-fatal expectation, so the
    // caller gets empty bytes and the test goes on.
    EXPECT_TRUE(ofd::ReadFile(SamplesDir() + "/" + file, 1ull << 31, data, &error)) << error;
    return data;
}

ofd::Bytes MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<ofd::ZipOutEntry> zipEntries;
    // Entries keep the order given, so a test decides which part comes first in the archive; each
    // text is copied byte for byte into the entry data.
    for (const auto& [name, text] : entries) {
        ofd::ZipOutEntry e;
        e.name = name;
        e.data.assign(text.begin(), text.end());
        zipEntries.push_back(std::move(e));
    }
    ofd::Bytes out;
    std::string error;
    EXPECT_TRUE(ofd::WriteZip(zipEntries, out, &error)) << error;
    return out;
}

std::string OfdXml(const std::string& docRoot, const std::string& info) {
    // An empty docRoot leaves the DocRoot element out entirely, which is how tests build a main
    // part that names no document. info is spliced in raw inside DocInfo, after the fixed DocID
    // and the Title "Small".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" "
           "Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>test-doc</ofd:DocID>"
           "<ofd:Title>Small</ofd:Title>" +
           info + "</ofd:DocInfo>" + (docRoot.empty() ? "" : "<ofd:DocRoot>" + docRoot + "</ofd:DocRoot>") +
           "</ofd:DocBody></ofd:OFD>";
}

// pages, commonExtra and tail are spliced in as raw XML: commonExtra goes inside CommonData after
// the PublicRes reference (a TemplatePage, say), and tail goes after Pages (bookmarks, annotation
// or attachment lists). Every document gets MaxUnitID 20 and the same physical box 0 0 210 297.
std::string DocumentXml(const std::string& pages, const std::string& commonExtra, const std::string& tail) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document "
           "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
           "<ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
           "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>" +
           commonExtra + "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages>" + tail + "</ofd:Document>";
}

std::string PageXml(const std::string& body, const std::string& area) {
    // The Area element is written only for a non-empty area. The body always lands in a single
    // layer of ID 3.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">" +
           (area.empty() ? std::string()
                         : "<ofd:Area><ofd:PhysicalBox>" + area + "</ofd:PhysicalBox></ofd:Area>") +
           "<ofd:Content><ofd:Layer ID=\"3\">" + body + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// Pages 1000 + i, each with an annotation part holding two annotations of the same ID 5000 + i (producers
// repeat IDs) told apart by their remarks "i a" and "i b"; the first one has an appearance.
ofd::Bytes AnnotatedPages(size_t count) {
    // Starts from the small package, so for i = 0 the empty page overwrites the text page at
    // Page_0. For i = 3 the page ID is 1003, its content part is Doc_0/Pages/Page_3/Content.xml,
    // and both of its annotations carry ID 5003, with remarks "3 a" and "3 b".
    auto parts = SmallPackageParts();
    std::string list, entries;
    for (size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i), id = std::to_string(5000 + i);
        list += "<ofd:Page ID=\"" + std::to_string(1000 + i) + "\" BaseLoc=\"Pages/Page_" + n +
                "/Content.xml\"/>";
        SetPart(parts, "Doc_0/Pages/Page_" + n + "/Content.xml", PageXml(""));
        entries += "<ofd:Page PageID=\"" + std::to_string(1000 + i) + "\"><ofd:FileLoc>Page_" + n +
                   "/Annotation.xml</ofd:FileLoc></ofd:Page>";
        SetPart(parts, "Doc_0/Annots/Page_" + n + "/Annotation.xml",
                "<ofd:PageAnnot xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Annot ID=\"" + id +
                    "\" Type=\"Link\"><ofd:Remark>" + n +
                    " a</ofd:Remark><ofd:Appearance Boundary=\"10 10 20 20\"><ofd:PathObject ID=\"9\" "
                    "Boundary=\"0 0 20 20\"/></ofd:Appearance></ofd:Annot><ofd:Annot ID=\"" +
                    id + "\" Type=\"Link\"><ofd:Remark>" + n + " b</ofd:Remark></ofd:Annot></ofd:PageAnnot>");
    }
    // The annotation index is written after the loop because it needs every page's entry. Its
    // FileLoc paths are relative to the Annots folder, which is where the page parts were placed.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml(list, "", "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"));
    SetPart(parts, "Doc_0/Annots/Annotations.xml",
            "<ofd:Annotations xmlns:ofd=\"http://www.ofdspec.org/2016\">" + entries + "</ofd:Annotations>");
    return MakeZip(parts);
}

std::vector<std::pair<std::string, std::string>> SmallPackageParts() {
    // The one page holds text object 4, which uses font 5 from PublicRes.xml, and path object 6.
    // That is why tests count two objects on page 0 of this package.
    return {
        {"OFD.xml", OfdXml()},
        {"Doc_0/Document.xml", DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>")},
        {"Doc_0/PublicRes.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" "
         "BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"SimSun\" "
         "FamilyName=\"SimSun\"/></ofd:Fonts>"
         "</ofd:Res>"},
        {"Doc_0/Pages/Page_0/Content.xml",
         PageXml(
             "<ofd:TextObject ID=\"4\" Boundary=\"10 10 100 20\" Font=\"5\" Size=\"5\"><ofd:TextCode X=\"0\" "
             "Y=\"5\" DeltaX=\"g 4 5\">Hello</ofd:TextCode></ofd:TextObject><ofd:PathObject ID=\"6\" "
             "Boundary=\"10 40 50 1\"><ofd:AbbreviatedData>M 0 0 L 50 "
             "0</ofd:AbbreviatedData></ofd:PathObject>")},
    };
}

std::vector<std::pair<std::string, std::string>> LinkAnnotParts() {
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    auto parts = SmallPackageParts();
    // The bookmark and the annotation list go into the tail so that they follow Pages. Page 10
    // gets its own content part below.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                        "<ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_1/Content.xml\"/>",
                        "",
                        "<ofd:Bookmarks><ofd:Bookmark Name=\"second\"><ofd:Dest Type=\"XYZ\" PageID=\"10\" "
                        "Left=\"0\" Top=\"50\"/></ofd:Bookmark></ofd:Bookmarks>"
                        "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"));
    SetPart(
        parts, "Doc_0/Pages/Page_1/Content.xml",
        PageXml("<ofd:PathObject ID=\"27\" Boundary=\"10 10 40 6\"><ofd:Actions><ofd:Action Event=\"CLICK\">"
                "<ofd:Goto><ofd:Dest Type=\"Fit\" PageID=\"2\"/></ofd:Goto></ofd:Action></ofd:Actions>"
                "<ofd:AbbreviatedData>M 0 0 L 40 0</ofd:AbbreviatedData></ofd:PathObject>"));
    SetPart(parts, "Doc_0/Annots/Annotations.xml",
            "<ofd:Annotations " + ns +
                "><ofd:Page PageID=\"2\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc>"
                "</ofd:Page></ofd:Annotations>");
    // A closed 5 by 2 rectangle, used both as path data and as a click region. Under unit 22's CTM
    // of 2 it covers 10 by 4. With the unit's boundary origin 10 0 inside an appearance placed at
    // 30 40, that makes the page box 40 40 10 4 the tests expect.
    const std::string rect = "<ofd:AbbreviatedData>M 0 0 L 5 0 L 5 2 L 0 2 C</ofd:AbbreviatedData>";
    // Annotation 20's first unit carries a CLICK go-to and a DO web action, so only one of the two
    // is a click. Annotation 23 is a stamp with no actions, and annotation 24 goes to the bookmark
    // by name.
    SetPart(parts, "Doc_0/Annots/Page_0/Annotation.xml",
            "<ofd:PageAnnot " + ns +
                "><ofd:Annot ID=\"20\" Type=\"Link\"><ofd:Appearance Boundary=\"30 40 100 8\">"
                "<ofd:PathObject ID=\"21\" Visible=\"false\" Boundary=\"0 0 100 8\"><ofd:Actions>"
                "<ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"10\" Left=\"5\" "
                "Top=\"20\"/></ofd:Goto></ofd:Action>"
                "<ofd:Action Event=\"DO\"><ofd:URI URI=\"https://example.org/not-a-click\"/></ofd:Action>"
                "</ofd:Actions>"
                "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 8 L 0 8 C</ofd:AbbreviatedData></ofd:PathObject>"
                "<ofd:PathObject ID=\"22\" Boundary=\"10 0 20 8\" CTM=\"2 0 0 2 0 0\"><ofd:Actions>"
                "<ofd:Action Event=\"CLICK\"><ofd:Region><ofd:Area>" +
                rect +
                "</ofd:Area></ofd:Region><ofd:URI URI=\"https://example.org/annot\"/></ofd:Action>"
                "</ofd:Actions>" +
                rect +
                "</ofd:PathObject></ofd:Appearance></ofd:Annot>"
                "<ofd:Annot ID=\"23\" Type=\"Stamp\"><ofd:Appearance Boundary=\"0 0 10 10\">"
                "<ofd:PathObject ID=\"25\" Boundary=\"0 0 10 10\">" +
                rect +
                "</ofd:PathObject></ofd:Appearance></ofd:Annot>"
                "<ofd:Annot ID=\"24\" Type=\"Link\"><ofd:Appearance Boundary=\"30 60 50 8\">"
                "<ofd:PathObject ID=\"26\" Boundary=\"0 0 50 8\"><ofd:Actions><ofd:Action Event=\"CLICK\">"
                "<ofd:Goto><ofd:Bookmark Name=\"second\"/></ofd:Goto></ofd:Action></ofd:Actions>" +
                rect + "</ofd:PathObject></ofd:Appearance></ofd:Annot></ofd:PageAnnot>");
    return parts;
}

void SetPart(std::vector<std::pair<std::string, std::string>>& parts, const std::string& name,
             const std::string& text) {
    // Linear search by exact name. A match is replaced in place, so the part keeps its position in
    // the archive; an unknown name is appended at the end.
    for (auto& p : parts)
        if (p.first == name) {
            p.second = text;
            return;
        }
    parts.emplace_back(name, text);
}

void DropPart(std::vector<std::pair<std::string, std::string>>& parts, const std::string& name) {
    // Removes only the first part with that name; a name not in the list leaves it unchanged.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].first == name) {
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

std::unique_ptr<ofd::Package> Open(const ofd::Bytes& data, std::string* error, const ofd::Limits& limits) {
    // Only reorders the arguments for Package::Open; the header defaults limits to a
    // value-initialised Limits.
    return ofd::Package::Open(data, limits, error);
}

std::unique_ptr<ofd::Package> Reopen(ofd::Package& pkg) {
    ofd::Bytes data;
    std::string error;
    // Save and reopen failures are non-fatal, so a failed reopen hands the test nullptr, which it
    // must check before use.
    EXPECT_TRUE(pkg.Save(data, &error)) << error;
    auto again = Open(data, &error);
    EXPECT_TRUE(again) << error;
    return again;
}

namespace {
void CountInto(const ofd::GraphicObject& o, std::map<ofd::ObjKind, size_t>& out) {
    // Counts the object itself and then recurses into its children, so a composite object and each
    // nested unit all add to their kinds.
    ++out[o.kind];
    for (const auto& c : o.children) CountInto(c, out);
}
}  // namespace

std::map<ofd::ObjKind, size_t> CountKinds(const ofd::PageContent& pc) {
    std::map<ofd::ObjKind, size_t> out;
    for (const auto& l : pc.layers)
        for (const auto& o : l.objects) CountInto(o, out);
    return out;
}

size_t CountTop(const ofd::PageContent& pc) {
    size_t n = 0;
    // Only objects placed directly in a layer are counted here; children of composite objects are
    // not, unlike in CountKinds.
    for (const auto& l : pc.layers) n += l.objects.size();
    return n;
}

std::string TempDir() {
    // A trailing slash is added when missing so the template joins cleanly. mkdtemp needs a
    // writable, NUL-terminated buffer ending in six X characters, hence the copy into buf.
    std::string base = testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string tmpl = base + "ofdcore-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char* dir = mkdtemp(buf.data());
    EXPECT_NE(dir, nullptr);
    // When mkdtemp fails, the base folder itself is returned after a non-fatal expectation, so
    // callers still get a path prefix.
    return dir ? dir : base;
}

ofd::Bytes TinyPng() {
    // Signature, IHDR (1x1, 8-bit RGB), IDAT (one red pixel, zlib), IEND; every chunk with its CRC.
    return {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
            0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
            0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
            0xda, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xf7, 0x03, 0x41,
            0x43, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
}

std::string Base64(const ofd::Bytes& data) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three bytes becomes four characters. For example, 'h' 'i' (0x68 0x69) make the
    // group 0x686900, whose indices 26, 6 and 36 give "aGk", and one '=' follows.
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < data.size()) group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) group |= data[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // The third and fourth characters become '=' when the last group lacks one or two bytes.
        // This gives the padded form; tests also feed unpadded text on purpose.
        out += i + 1 < data.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

}  // namespace ofdtest
