// Content detection and detection with options, as a table of byte fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/doctype_detect.h"
#include "api_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters of s byte for byte with no terminating zero, so Text("GIF89a") gives
// exactly six bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives n copies of c; the default 'a' is neutral padding around the signatures placed by At.
Bytes Filler(size_t n, uint8_t c = 'a') { return Bytes(n, c); }

// Builds total filler bytes and copies sig in at offset; memcpy is unchecked, so callers keep
// offset + sig.size() within total. For example, At(100, "%PDF", 400) sets bytes 100 to 103 and
// leaves the other 396 as 'a'.
Bytes At(size_t offset, const std::string& sig, size_t total) {
    Bytes b = Filler(total);
    memcpy(b.data() + offset, sig.data(), sig.size());
    return b;
}

// Writes a real ZIP archive in memory with one entry per name, each holding payload bytes of 'x'.
// Every AddEntry and the Close are checked before the writer's buffer is copied out into the
// returned vector.
Bytes Zip(const std::vector<std::string>& names, size_t payload = 16) {
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter());
    std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(out.get()));
    Bytes data(payload, 'x');
    for (const auto& n : names)
        EXPECT_EQ(zip->AddEntry(n.c_str(), data.data(), data.size(), false), CA_ZIP_OK);
    EXPECT_EQ(zip->Close(), CA_ZIP_OK);
    const uint8_t* p = out->GetBuffer();
    return Bytes(p, p + out->GetLength());
}

// A reader over memory that counts the bytes handed out, to check what detection reads.
class CountingReader : public ICA_StreamReader {
public:
    // Keeps a reference, not a copy, so the vector must outlive the reader.
    explicit CountingReader(const Bytes& b) : bytes_(b) {}
    int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t GetPosition() override { return pos_; }
    bool SetPosition(int64_t p) override {
        // Positions are held within [0, size], which keeps the subtraction in ReadBlock from
        // wrapping.
        if (p < 0 || p > GetSize()) return false;
        pos_ = p;
        return true;
    }
    size_t ReadBlock(void* buffer, size_t size) override {
        // Hands out at most what remains after pos_; at the end it returns 0 and counts nothing.
        size_t n = std::min(size, bytes_.size() - static_cast<size_t>(pos_));
        if (n == 0) return 0;
        memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += static_cast<int64_t>(n);
        // read_ sums every byte returned, including bytes read again after a seek, so it measures
        // total traffic rather than distinct bytes.
        read_ += n;
        return n;
    }
    size_t read() const { return read_; }

private:
    const Bytes& bytes_;
    int64_t pos_ = 0;
    size_t read_ = 0;
};

// One fixture: a label for SCOPED_TRACE, the input bytes, and the type that both detection
// overloads must report.
struct Case {
    const char* name;
    Bytes bytes;
    NQDocType expected;
};

std::vector<Case> Cases() {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The PNG signature, padded with zeros to 64 bytes.
    png.resize(64, 0);
    Bytes gif = Text("GIF89a");
    // Only ten bytes long yet expected to be an image, so the 23-byte minimum that the PDF rows
    // show does not hold for this signature.
    gif.resize(10, 0);
    Bytes zipOfd = Zip({"OFD.xml", "Doc_0/Document.xml"});
    // word/document.xml and OFD.xml are both present; the table expects DOC.
    Bytes zipDoc = Zip({"word/document.xml", "OFD.xml"});
    Bytes zipOther = Zip({"readme.txt"});
    Bytes truncatedZip = zipOfd;
    // Halving cuts off the end of the archive, where the ZIP central directory lies, so the table
    // expects UNKNOWN.
    truncatedZip.resize(truncatedZip.size() / 2);
    Bytes pk34Garbage = Text("PK\x03\x04");
    // The local-header signature at offset 0 followed by 'z' bytes and no directory is expected to
    // be UNKNOWN, unlike the ZIP signatures placed at offset 100 below.
    pk34Garbage.resize(200, 'z');
    // The signature occupies bytes 1048574 to 1048577, so its last two bytes lie past byte 1048576
    // and the table expects UNKNOWN.
    Bytes beyondLimit = At(1024 * 1024 - 2, "%PDF", 1024 * 1024 + 100);  // straddles the 1 MiB scan window
    // Starting at 1048572, the four bytes end exactly at the 1 MiB boundary, so the table expects
    // PDF.
    Bytes lastFit = At(1024 * 1024 - 4, "%PDF", 1024 * 1024 + 100);
    Bytes both = At(300, "%PDF", 400);
    // PK\x03\x04 at offset 100 comes before %PDF at offset 300, and the table expects OFD.
    memcpy(both.data() + 100, "PK\x03\x04", 4);
    return {
        {"empty", {}, NQDOC_UNKNOWN},
        {"png", png, NQDOC_IMAGE},
        {"short gif", gif, NQDOC_IMAGE},
        {"22 bytes of pdf", At(0, "%PDF-1.7", 22), NQDOC_UNKNOWN},
        {"23 bytes of pdf", At(0, "%PDF-1.7", 23), NQDOC_PDF},
        {"22 bytes of text", Filler(22), NQDOC_UNKNOWN},
        {"zip with OFD.xml", zipOfd, NQDOC_OFD},
        {"zip with word and OFD", zipDoc, NQDOC_DOC},
        {"zip without either", zipOther, NQDOC_UNKNOWN},
        {"truncated zip", truncatedZip, NQDOC_UNKNOWN},
        {"PK34 then garbage", pk34Garbage, NQDOC_UNKNOWN},
        {"pdf at 100", At(100, "%PDF", 400), NQDOC_PDF},
        {"PK56 at 100", At(100, std::string("PK\x05\x06", 4), 400), NQDOC_OFD},
        {"PK78 at 100", At(100, std::string("PK\x07\x08", 4), 400), NQDOC_OFD},
        {"PK12 at 100 is nothing", At(100, std::string("PK\x01\x02", 4), 400), NQDOC_UNKNOWN},
        {"first signature wins", both, NQDOC_OFD},
        {"percent and P everywhere", Filler(5000, '%'), NQDOC_UNKNOWN},
        {"signature at the end", At(396, "%PDF", 400), NQDOC_PDF},
        {"signature cut by the end", At(397, "%PD", 400), NQDOC_UNKNOWN},
        {"signature straddling 1 MiB", beyondLimit, NQDOC_UNKNOWN},
        {"signature ending at 1 MiB", lastFit, NQDOC_PDF},
        {"1 MiB of nothing", Filler(1024 * 1024, 'P'), NQDOC_UNKNOWN},
    };
}

}  // namespace

// For each fixture, checks that the buffer overload and the stream overload give the same expected
// type.
TEST(Detect, ContentTable) {
    ApiHolder api;
    for (auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        // An empty vector passes nullptr with length 0, so the empty row also exercises the
        // null-buffer path.
        EXPECT_EQ(api->GetDocType(c.bytes.empty() ? nullptr : c.bytes.data(),
                                  static_cast<unsigned>(c.bytes.size())),
                  c.expected);
        // Detection leaves the stream where it found it.
        CountingReader reader(c.bytes);
        // Starting at 7 rather than 0 shows that detection restores a non-zero position instead of
        // just rewinding; inputs of 10 bytes or fewer start at 0.
        if (c.bytes.size() > 10) reader.SetPosition(7);
        int64_t before = reader.GetPosition();
        EXPECT_EQ(api->GetDocType(static_cast<ICA_StreamReader*>(&reader)), c.expected);
        EXPECT_EQ(reader.GetPosition(), before);
    }
}

// A null reader, a null buffer with a non-zero length, and the free function given null must all
// give UNKNOWN.
TEST(Detect, NullInputs) {
    ApiHolder api;
    EXPECT_EQ(api->GetDocType(static_cast<ICA_StreamReader*>(nullptr)), NQDOC_UNKNOWN);
    EXPECT_EQ(api->GetDocType(static_cast<unsigned char*>(nullptr), 100), NQDOC_UNKNOWN);
    EXPECT_EQ(zod::api::NQDetectStreamDocType(nullptr), NQDOC_UNKNOWN);
}

// Each entry holds 4 MiB, so the archive is over 8 MiB; staying under 80 KiB read shows that
// detection seeks to the directory instead of scanning entry data.
TEST(Detect, ZipReadsOnlyTheDirectory) {
    ApiHolder api;
    Bytes zip = Zip({"OFD.xml", "Doc_0/Res/big.bin"}, 4 * 1024 * 1024);
    CountingReader reader(zip);
    EXPECT_EQ(api->GetDocType(static_cast<ICA_StreamReader*>(&reader)), NQDOC_OFD);
    // The end-of-directory search window (64 KiB and the record) plus the directory itself.
    EXPECT_LT(reader.read(), 80u * 1024) << "read " << reader.read() << " of " << zip.size();
}

TEST(Detect, WithOptions) {
    ApiHolder api;
    std::string dir = MakeTempDir();
    std::string pdfNoExt = dir + "/document";
    // The file has no extension, so only content can classify it; the text is longer than the
    // 23-byte minimum.
    std::ofstream(pdfNoExt) << "%PDF-1.7 and enough bytes to pass the size check";
    // Widens each byte to one UTF-16 unit, which matches the path only while it is ASCII.
    std::u16string path16 = std::u16string(pdfNoExt.begin(), pdfNoExt.end());
    std::u16string ofdName = u"/nowhere/x.ofd";

    // Builds a JSON object with one string member and returns it as a const pointer, the form
    // DetectDocType takes.
    auto param = [](const char* key, const char* value) {
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetString(key, value);
        return NQSharedPtr<const NQJson>(p);
    };
    // The named type wins over extension and content; the name must match exactly.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), ofdName.c_str(), param("DocType", "PDF"), "DocType", true),
              NQDOC_PDF);
    // Lowercase "pdf" is not matched, so the .ofd extension decides.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), ofdName.c_str(), param("DocType", "pdf"), "DocType", true),
              NQDOC_OFD);
    // A member under a different key is ignored, so the extension decides.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), ofdName.c_str(), param("Other", "PDF"), "DocType", true),
              NQDOC_OFD);
    EXPECT_EQ(zod::api::DetectDocType(api.get(), ofdName.c_str(), nullptr, "DocType", true), NQDOC_OFD);
    // A non-object parameter counts as none.
    EXPECT_EQ(
        zod::api::DetectDocType(api.get(), ofdName.c_str(), NQJsonFactory::CreateArray(), "DocType", true),
        NQDOC_OFD);
    // Content only when asked for.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), path16.c_str(), nullptr, "DocType", true), NQDOC_PDF);
    // With no extension and the last argument false, content is not consulted and the answer is
    // UNKNOWN.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), path16.c_str(), nullptr, "DocType", false), NQDOC_UNKNOWN);
    // Missing file, null path, lone surrogate.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), u"/nowhere/file", nullptr, "DocType", true), NQDOC_UNKNOWN);
    EXPECT_EQ(
        zod::api::DetectDocType(api.get(), static_cast<const NQWChar*>(nullptr), nullptr, "DocType", true),
        NQDOC_UNKNOWN);
    // 0xD800 is an unpaired high surrogate, so the path gives UNKNOWN even though it ends in .ofd.
    const NQWChar lone[] = {u'a', 0xD800, u'.', u'o', u'f', u'd', 0};
    EXPECT_EQ(zod::api::DetectDocType(api.get(), lone, nullptr, "DocType", true), NQDOC_UNKNOWN);

    Bytes pdf = At(0, "%PDF-1.7", 64);
    CountingReader reader(pdf);
    // Stream overload: the named type under the matching key overrides the PDF content; on the
    // next line the key differs, so the same reader's content decides.
    EXPECT_EQ(zod::api::DetectDocType(api.get(), &reader, param("XDocType", "OFD"), "XDocType"), NQDOC_OFD);
    EXPECT_EQ(zod::api::DetectDocType(api.get(), &reader, param("YDocType", "OFD"), "XDocType"), NQDOC_PDF);
    EXPECT_EQ(
        zod::api::DetectDocType(api.get(), static_cast<ICA_StreamReader*>(nullptr), nullptr, "XDocType"),
        NQDOC_UNKNOWN);
    std::filesystem::remove_all(dir);
}

// Every cut-short prefix of a package gives a clean answer: OFD only for the whole archive (the
// directory sits at the end), nothing for a prefix that still starts with the ZIP signature.
TEST(Detect, TruncatedPackages) {
    ApiHolder api;
    Bytes zip = Zip({"OFD.xml", "Doc_0/Document.xml", "Doc_0/Pages/Page_0/Content.xml"}, 300);
    // Tries every prefix length from 0 up to the full size, with the empty prefix passed as
    // nullptr; only the full length may give OFD.
    for (size_t len = 0; len <= zip.size(); ++len) {
        Bytes prefix(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(len));
        NQDocType t = api->GetDocType(prefix.empty() ? nullptr : prefix.data(), static_cast<unsigned>(len));
        EXPECT_EQ(t, len == zip.size() ? NQDOC_OFD : NQDOC_UNKNOWN) << len;
    }
    // Damaged directories: a count pointing past the end, and an offset beyond the file.
    Bytes hostile = zip;
    // With no archive comment, the end-of-central-directory record is the last 22 bytes; the
    // assertion confirms its signature starts there before any patching.
    size_t eocd = hostile.size() - 22;
    ASSERT_EQ(hostile[eocd], 'P');
    // Bytes 10 and 11 of the record hold the total entry count, little-endian; 0xFFFF claims far
    // more entries than the directory holds.
    hostile[eocd + 10] = 0xFF;  // total entries
    hostile[eocd + 11] = 0xFF;
    EXPECT_EQ(api->GetDocType(hostile.data(), static_cast<unsigned>(hostile.size())), NQDOC_UNKNOWN);
    hostile = zip;
    // Bytes 16 to 19 hold the directory offset; setting the low byte to 0xF0 and the high byte to
    // 0x7F gives an offset of at least 0x7F0000F0, far beyond this small archive.
    hostile[eocd + 16] = 0xF0;  // central directory offset
    hostile[eocd + 19] = 0x7F;
    EXPECT_EQ(api->GetDocType(hostile.data(), static_cast<unsigned>(hostile.size())), NQDOC_UNKNOWN);
}
