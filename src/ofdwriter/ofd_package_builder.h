// A new OFD package assembled in memory: pages of content XML, fonts, pictures, outlines, links and
// document information, written in one go by Write. One builder makes one package; not shared between
// threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zodedado/nq_device.h>

class ICA_StreamWriter;

namespace zod::ofdwriter {

// A destination inside the package being built: a page (0-based) and a point on it in millimetres.
struct Destination {
    int pageIndex = 0;
    double left = 0, top = 0;
};

// An outline entry and its children.
struct OutlineItem {
    std::string title;
    bool hasDest = false;
    Destination dest;
    std::vector<OutlineItem> children;
};

// A clickable area of a page: either a web address or a destination in the document.
struct Link {
    NQDeviceRect area;  // page space, millimetres
    std::string uri;    // empty for an internal destination
    Destination dest;
};

// Document information written to OFD.xml (empty members are left out).
struct DocInfo {
    std::string title, author, subject, keywords, creator, creationDate, modDate;
};

class OfdPackageBuilder {
public:
    OfdPackageBuilder();
    ~OfdPackageBuilder();

    // A new object ID, unique within the document.
    uint32_t NewId() { return ++maxId_; }

    // Starts a page of width x height millimetres; its index is PageCount() - 1.
    void BeginPage(double width, double height);
    // Appends the XML of one graphic unit to the current page's body layer.
    void AppendContent(const std::string& xml);
    int PageCount() const { return static_cast<int>(pages_.size()); }

    // The resource ID of a font (the same key gives the same ID). Fonts without a program are named
    // only, for the reader to substitute.
    uint32_t FontId(const NQFontRef& font);
    // The resource ID of a picture (the same key gives the same ID when key is not 0). format is a
    // device format name ("PNG", "JPEG", "JBIG2", "JP2", ...).
    uint32_t ImageId(uint64_t key, const std::shared_ptr<const std::vector<uint8_t>>& data,
                     const std::string& format);

    void AddLink(int pageIndex, const Link& link);
    void SetOutlines(std::vector<OutlineItem> outlines) { outlines_ = std::move(outlines); }
    void SetDocInfo(const DocInfo& info) { info_ = info; }

    // Writes the package as a ZIP archive to out (borrowed). False with *error when the stream fails or
    // there is no page.
    bool Write(ICA_StreamWriter* out, std::string* error);

private:
    struct Page {
        uint32_t id = 0;
        uint32_t layerId = 0;
        double width = 0, height = 0;
        std::string content;
        std::vector<Link> links;
    };
    struct Resource {
        uint32_t id = 0;
        std::string file;  // name inside Doc_0/Res
        std::shared_ptr<const std::vector<uint8_t>> data;
        std::string xml;  // the resource element
    };

    std::string DocumentXml() const;
    std::string PageXml(const Page& page) const;

    uint32_t maxId_ = 0;
    std::vector<Page> pages_;
    std::map<uint64_t, uint32_t> fontByKey_, imageByKey_;
    std::vector<Resource> fonts_, images_;
    std::vector<OutlineItem> outlines_;
    DocInfo info_;
};

}  // namespace zod::ofdwriter
