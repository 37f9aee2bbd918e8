/*
 * Collects the parts of one OFD package in memory and serialises them in Write. BeginPage adds a
 * page that AppendContent and AddLink fill. FontId and ImageId turn fonts and pictures into
 * resources, reusing the ID for a repeated key, and SetOutlines and SetDocInfo store the rest.
 * Every page, layer and resource ID comes from one counter, NewId, whose final value is written as
 * MaxUnitID. Write then builds OFD.xml, Document.xml, the two resource lists and each page's
 * Content.xml from that state, and appends the embedded font and picture bytes to the ZIP.
 */
#include "ofdwriter/ofd_package_builder.h"

#include <cstring>
#include <ctime>

#include <zaz20/ca_stream.h>
#include <zaz20/ca_zip.h>

#include "ofdwriter/xml_text.h"

namespace zod::ofdwriter {

namespace {

// XML declaration put in front of every part; kNs is the namespace declaration placed on each root
// element.
constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// The file extension a font program gets from its first bytes.
const char* FontExtension(const std::vector<uint8_t>& p) {
    auto starts = [&p](const char* magic, size_t n) {
        return p.size() >= n && std::memcmp(p.data(), magic, n) == 0;
    };
    if (starts("OTTO", 4)) return ".otf";
    if (starts("\x00\x01\x00\x00", 4) || starts("true", 4) || starts("ttcf", 4)) return ".ttf";
    if (p.size() >= 4 && p[0] == 1 && p[1] == 0) return ".cff";
    if (starts("%!", 2) || (p.size() >= 2 && p[0] == 0x80 && p[1] == 1)) return ".pfb";
    return ".font";
}

struct ImageKind {
    const char* device;
    const char* format;
    const char* extension;
};
// Maps a device format name to the OFD Format attribute and a file extension. For example, "JBIG2"
// is written as Format "JB2" in a .jb2 file.
const ImageKind kImageKinds[] = {
    {"PNG", "PNG", ".png"},   {"JPEG", "JPEG", ".jpg"}, {"BMP", "BMP", ".bmp"},      {"GIF", "GIF", ".gif"},
    {"TIFF", "TIFF", ".tif"}, {"JBIG2", "JB2", ".jb2"}, {"JP2", "JPEG2000", ".jp2"},
};

// Today's UTC date as YYYY-MM-DD, which is 10 characters and fits the 16-byte buffer. Write uses
// it as the default CreationDate.
std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string Element(const char* name, const std::string& text) {
    // An empty value gives no element at all, which is how Write leaves out unset DocInfo members.
    if (text.empty()) return "";
    return std::string("<ofd:") + name + ">" + XmlEscape(text) + "</ofd:" + name + ">";
}

}  // namespace

OfdPackageBuilder::OfdPackageBuilder() = default;
OfdPackageBuilder::~OfdPackageBuilder() = default;

// The page and its content layer each take an ID from the shared counter. With nothing allocated
// before, the first page gets 1 and its layer 2.
void OfdPackageBuilder::BeginPage(double width, double height) {
    Page page;
    page.id = NewId();
    page.layerId = NewId();
    page.width = width;
    page.height = height;
    pages_.push_back(std::move(page));
}

void OfdPackageBuilder::AppendContent(const std::string& xml) {
    // Content given before the first BeginPage is dropped.
    if (!pages_.empty()) pages_.back().content += xml;
}

uint32_t OfdPackageBuilder::FontId(const NQFontRef& font) {
    // A key seen before returns the first ID without checking that the other members of the font
    // match.
    auto found = fontByKey_.find(font.key);
    if (found != fontByKey_.end()) return found->second;
    Resource res;
    res.id = NewId();
    // A font without a name is declared as SimSun.
    std::string name = font.fontName.empty() ? "SimSun" : font.fontName;
    std::string xml = "<ofd:Font ID=\"" + std::to_string(res.id) + "\" FontName=\"" + XmlEscape(name) + "\"";
    if (!font.familyName.empty()) xml += " FamilyName=\"" + XmlEscape(font.familyName) + "\"";
    if (!font.charset.empty()) xml += " Charset=\"" + XmlEscape(font.charset) + "\"";
    if (font.italic) xml += " Italic=\"true\"";
    if (font.bold) xml += " Bold=\"true\"";
    if (font.serif) xml += " Serif=\"true\"";
    if (font.fixedWidth) xml += " FixedWidth=\"true\"";
    // Only a non-empty program is embedded. The resource keeps the shared bytes and a file name
    // font_<id><extension>, which the FontFile element refers to; Write stores the bytes under
    // Res.
    if (font.program && !font.program->empty()) {
        res.file = "font_" + std::to_string(res.id) + FontExtension(*font.program);
        res.data = font.program;
        xml += "><ofd:FontFile>" + res.file + "</ofd:FontFile></ofd:Font>";
    } else {
        xml += "/>";
    }
    res.xml = std::move(xml);
    fonts_.push_back(std::move(res));
    fontByKey_[font.key] = fonts_.back().id;
    return fonts_.back().id;
}

uint32_t OfdPackageBuilder::ImageId(uint64_t key, const std::shared_ptr<const std::vector<uint8_t>>& data,
                                    const std::string& format) {
    // Key 0 turns off reuse: each such call makes a new resource and is not remembered.
    if (key != 0) {
        auto found = imageByKey_.find(key);
        if (found != imageByKey_.end()) return found->second;
    }
    // An unknown format name falls back to the first entry, PNG.
    const ImageKind* kind = &kImageKinds[0];
    for (const ImageKind& k : kImageKinds)
        if (format == k.device) kind = &k;
    Resource res;
    res.id = NewId();
    res.file = "image_" + std::to_string(res.id) + kind->extension;
    res.data = data;
    res.xml = "<ofd:MultiMedia ID=\"" + std::to_string(res.id) + "\" Type=\"Image\" Format=\"" +
              kind->format + "\"><ofd:MediaFile>" + res.file + "</ofd:MediaFile></ofd:MultiMedia>";
    images_.push_back(std::move(res));
    if (key != 0) imageByKey_[key] = images_.back().id;
    return images_.back().id;
}

void OfdPackageBuilder::AddLink(int pageIndex, const Link& link) {
    // Links for pages that do not exist are dropped.
    if (pageIndex >= 0 && pageIndex < PageCount()) pages_[pageIndex].links.push_back(link);
}

namespace {

std::string GotoXml(const std::vector<uint32_t>& pageIds, const Destination& d) {
    // A destination outside the built pages gives an empty string, which callers take as meaning
    // no action.
    if (d.pageIndex < 0 || d.pageIndex >= static_cast<int>(pageIds.size())) return "";
    return "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"" + std::to_string(pageIds[d.pageIndex]) +
           "\" Left=\"" + Num(d.left) + "\" Top=\"" + Num(d.top) + "\"/></ofd:Goto>";
}

// Writes the outline tree depth first, with each element's children nested inside it; Count is the
// number of direct children. An entry whose destination is missing or invalid is still written,
// only without Actions.
void OutlineXml(const std::vector<OutlineItem>& items, const std::vector<uint32_t>& pageIds,
                std::string& out) {
    for (const OutlineItem& item : items) {
        out += "<ofd:OutlineElem Title=\"" + XmlEscape(item.title) + "\"";
        if (!item.children.empty()) out += " Count=\"" + std::to_string(item.children.size()) + "\"";
        out += ">";
        std::string go = item.hasDest ? GotoXml(pageIds, item.dest) : "";
        if (!go.empty())
            out += "<ofd:Actions><ofd:Action Event=\"CLICK\">" + go + "</ofd:Action></ofd:Actions>";
        OutlineXml(item.children, pageIds, out);
        out += "</ofd:OutlineElem>";
    }
}

}  // namespace

// Requires at least one page, because the first page's size becomes the document's default
// PhysicalBox. Page i is listed at Pages/Page_i/Content.xml, the name Write stores it under.
// MaxUnitID is the counter's value at the moment this runs.
std::string OfdPackageBuilder::DocumentXml() const {
    std::string x = std::string(kHead) + "<ofd:Document " + kNs + "><ofd:CommonData><ofd:MaxUnitID>" +
                    std::to_string(maxId_) + "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 " +
                    Num(pages_.front().width) + " " + Num(pages_.front().height) +
                    "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                    "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages>";
    for (size_t i = 0; i < pages_.size(); ++i)
        x += "<ofd:Page ID=\"" + std::to_string(pages_[i].id) + "\" BaseLoc=\"Pages/Page_" +
             std::to_string(i) + "/Content.xml\"/>";
    x += "</ofd:Pages>";
    if (!outlines_.empty()) {
        std::vector<uint32_t> ids;
        for (const Page& p : pages_) ids.push_back(p.id);
        x += "<ofd:Outlines>";
        OutlineXml(outlines_, ids, x);
        x += "</ofd:Outlines>";
    }
    return x + "</ofd:Document>";
}

// Each link becomes a CLICK action whose region is the link rectangle traced as a closed outline.
// For example, x 10, y 20, w 30, h 5 gives Start 10 20 and lines to 40 20, 40 25 and 10 25. A
// non-empty uri wins over the destination.
std::string OfdPackageBuilder::PageXml(const Page& page) const {
    std::string x = std::string(kHead) + "<ofd:Page " + kNs + "><ofd:Area><ofd:PhysicalBox>0 0 " +
                    Num(page.width) + " " + Num(page.height) +
                    "</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID=\"" +
                    std::to_string(page.layerId) + "\">" + page.content + "</ofd:Layer></ofd:Content>";
    std::vector<uint32_t> ids;
    for (const Page& p : pages_) ids.push_back(p.id);
    std::string actions;
    for (const Link& link : page.links) {
        std::string target =
            link.uri.empty() ? GotoXml(ids, link.dest) : "<ofd:URI URI=\"" + XmlEscape(link.uri) + "\"/>";
        // Internal links whose destination page does not exist are skipped.
        if (target.empty()) continue;
        const NQDeviceRect& r = link.area;
        actions += "<ofd:Action Event=\"CLICK\"><ofd:Region><ofd:Area Start=\"" + Num(r.x) + " " + Num(r.y) +
                   "\"><ofd:Line Point1=\"" + Num(r.x + r.w) + " " + Num(r.y) + "\"/><ofd:Line Point1=\"" +
                   Num(r.x + r.w) + " " + Num(r.y + r.h) + "\"/><ofd:Line Point1=\"" + Num(r.x) + " " +
                   Num(r.y + r.h) + "\"/><ofd:Close/></ofd:Area></ofd:Region>" + target + "</ofd:Action>";
    }
    if (!actions.empty()) x += "<ofd:Actions>" + actions + "</ofd:Actions>";
    return x + "</ofd:Page>";
}

bool OfdPackageBuilder::Write(ICA_StreamWriter* out, std::string* error) {
    // The empty check comes first because DocumentXml reads the first page.
    if (pages_.empty()) {
        *error = "the document has no page";
        return false;
    }
    std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(out));
    if (!zip) {
        *error = "no output stream";
        return false;
    }
    bool ok = true;
    // Once an entry fails, ok stays false and later add calls write nothing.
    auto add = [&](const std::string& name, const std::string& text) {
        ok = ok && zip->AddEntry(name.c_str(), text.data(), text.size(), true) == 0;
    };
    // DocID joins the current time in seconds with the last ID given out. For example, time 5000
    // and maxId_ 42 give 500042.
    std::string docInfo = "<ofd:DocInfo><ofd:DocID>" + std::to_string(std::time(nullptr)) +
                          std::to_string(maxId_) + "</ofd:DocID>" + Element("Title", info_.title) +
                          Element("Author", info_.author) + Element("Subject", info_.subject) +
                          Element("CreationDate", info_.creationDate.empty() ? Today() : info_.creationDate) +
                          Element("ModDate", info_.modDate);
    // The whole keywords string goes out as a single Keyword element.
    if (!info_.keywords.empty())
        docInfo += "<ofd:Keywords>" + Element("Keyword", info_.keywords) + "</ofd:Keywords>";
    // A fixed creator name is written when none is set.
    docInfo += Element("Creator", info_.creator.empty() ? "zodedado" : info_.creator) + "</ofd:DocInfo>";
    add("OFD.xml", std::string(kHead) + "<ofd:OFD " + kNs + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>" +
                       docInfo + "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    add("Doc_0/Document.xml", DocumentXml());
    std::string fonts, media;
    for (const Resource& r : fonts_) fonts += r.xml;
    for (const Resource& r : images_) media += r.xml;
    add("Doc_0/PublicRes.xml", std::string(kHead) + "<ofd:Res " + kNs + " BaseLoc=\"Res\">" +
                                   (fonts.empty() ? "" : "<ofd:Fonts>" + fonts + "</ofd:Fonts>") +
                                   "</ofd:Res>");
    add("Doc_0/DocumentRes.xml",
        std::string(kHead) + "<ofd:Res " + kNs + " BaseLoc=\"Res\">" +
            (media.empty() ? "" : "<ofd:MultiMedias>" + media + "</ofd:MultiMedias>") + "</ofd:Res>");
    for (size_t i = 0; i < pages_.size(); ++i)
        add("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", PageXml(pages_[i]));
    // Resource bytes follow all the XML parts, and resources without data are skipped. The last
    // AddEntry argument is true for fonts, as for the XML parts, and false for pictures.
    for (const auto* list : {&fonts_, &images_})
        for (const Resource& r : *list)
            if (r.data && ok)
                ok = zip->AddEntry(("Doc_0/Res/" + r.file).c_str(), r.data->data(), r.data->size(),
                                   list == &fonts_) == 0;
    // Close runs only when every entry succeeded; both kinds of failure give the same message.
    if (!ok || zip->Close() != 0) {
        *error = "cannot write the OFD package";
        return false;
    }
    return true;
}

}  // namespace zod::ofdwriter
