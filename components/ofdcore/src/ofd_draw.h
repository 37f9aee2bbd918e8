// Running OFD pages into a content device: the page walk (templates and layers in Z order, units,
// clips, draw parameters), the annotations' appearances and the signatures' stamps.
#pragma once

#include <zodedado/nq_device.h>
#include <zodedado/nq_types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ofd/model.h"

namespace ofdcore {

class OfdPage;

// What one document keeps between runs: the resource elements by ID (the package model reads only some of
// their attributes) and the bytes of embedded fonts and pictures, so that every run of every page shares
// one copy. Used under the package's lock.
class DrawResources {
public:
    explicit DrawResources(ofd::Document& doc) : doc_(doc) {}
    // The resource element with this ID (DrawParam, ColorSpace, Font, MultiMedia ...), or a null node.
    pugi::xml_node Element(uint32_t id);
    // Bytes of a package entry, read once; null (with *error) when the entry is missing or unreadable.
    std::shared_ptr<const std::vector<uint8_t>> Bytes(const std::string& entry, std::string* error);
    ofd::Document& Doc() { return doc_; }
    // ID of the document's default colour space (0: RGB).
    uint32_t DefaultColorSpace();

private:
    void Index();
    ofd::Document& doc_;
    size_t indexedParts_ = 0;
    std::map<uint32_t, pugi::xml_node> elements_;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> bytes_;
    std::set<std::string> failed_;
    uint64_t cachedBytes_ = 0;
    uint32_t defaultCs_ = 0;
};

// Runs page content, annotation appearances and seals into the device as `flags` (NQ_RUN_*) ask.
NQErrorCode RunPage(OfdPage& page, INQContentDevice* device, uint32_t flags);

// Runs page `index` of a package model into the device, mapped by `base` (page space to the device's page
// space); content only, no annotations or seals. Needs no document-model objects (the fuzz target uses it).
// False with *error when the page cannot be parsed.
bool RunModelPage(ofd::Document& doc, size_t index, const NQMatrix& base, INQContentDevice* device, int depth,
                  std::string* error);

// Runs the first page of a whole package (a seal's own OFD picture) into the device, its physical box mapped
// onto `target` through `toPage`. False with *error when the package cannot be read.
bool RunSealPackage(const std::vector<uint8_t>& bytes, const ofd::Box& target, const NQMatrix& toPage,
                    INQContentDevice* device, int depth, std::string* error);

}  // namespace ofdcore
