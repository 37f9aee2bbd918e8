// Helpers of the OFD core tests: the shared samples with their manifest, and small packages of our own.
#pragma once

#include <gtest/gtest.h>
#include <ravuzudez/nq_json.h>

#include <map>
#include <string>
#include <vector>

#include "ofd/model.h"

namespace ofdtest {

inline std::string SamplesDir() { return std::string(ZOD_SAMPLES_DIR) + "/ofd"; }

struct Sample {
    std::string file;
    NQSharedPtr<NQJson> facts;  // the manifest entry
};

// The samples the manifest lists; empty when the samples are not on this machine.
std::vector<Sample> Samples();
ofd::Bytes ReadSample(const std::string& file);

// A ZIP package holding these entries, in this order.
ofd::Bytes MakeZip(const std::vector<std::pair<std::string, std::string>>& entries);

// The parts of a small valid package with one page of text; tests replace parts to break it.
std::vector<std::pair<std::string, std::string>> SmallPackageParts();
std::string OfdXml(const std::string& docRoot = "Doc_0/Document.xml", const std::string& info = "");
std::string DocumentXml(const std::string& pages, const std::string& commonExtra = "",
                        const std::string& tail = "");
std::string PageXml(const std::string& body, const std::string& area = "");
// Pages with IDs 1000 + i, each with an annotation part holding two annotations of the same ID 5000 + i
// (producers repeat IDs) told apart by their remarks "i a" and "i b"; the first one has an appearance.
ofd::Bytes AnnotatedPages(size_t count);
// Two pages (IDs 2 and 10) with a bookmark "second" on page 10. The first page holds a link annotation
// (ID 20, boundary 30 40 100 8) whose invisible path unit goes to page 10 and whose scaled unit (CTM 2x)
// opens a web address from its own region (page box 40 40 10 4), plus a stamp with no action, and a link
// annotation (ID 24, boundary 30 60 50 8) going to the bookmark. On the second page a path unit (boundary
// 10 10 40 6) goes back to the first.
std::vector<std::pair<std::string, std::string>> LinkAnnotParts();
// Replaces (or adds) one part of a part list.
void SetPart(std::vector<std::pair<std::string, std::string>>& parts, const std::string& name,
             const std::string& text);
void DropPart(std::vector<std::pair<std::string, std::string>>& parts, const std::string& name);

// Opens a package image; nullptr with *error.
std::unique_ptr<ofd::Package> Open(const ofd::Bytes& data, std::string* error,
                                   const ofd::Limits& limits = {});
// Saves a package to memory and opens the result (test failures when either fails).
std::unique_ptr<ofd::Package> Reopen(ofd::Package& pkg);

// Objects of one page by kind, counted over layers (templates included) and composite content.
std::map<ofd::ObjKind, size_t> CountKinds(const ofd::PageContent& pc);
size_t CountTop(const ofd::PageContent& pc);

std::string TempDir();

// A valid 1x1 RGB PNG file.
ofd::Bytes TinyPng();
// Plain padded base64 of bytes, to feed the component's decoder.
std::string Base64(const ofd::Bytes& data);

}  // namespace ofdtest

#define SKIP_WITHOUT_SAMPLES(list)                                                     \
    do {                                                                               \
        if ((list).empty()) GTEST_SKIP() << "no samples in " << ofdtest::SamplesDir(); \
    } while (0)
