/*
 * Tests the ZIP layer end to end: archives written by ICA_ZipWriter into a memory stream are
 * reopened with ICA_ZipParser over a reader, listed, looked up by exact name and read back whole
 * or through entry readers under a caller-given size limit. Craft builds archives by hand so
 * header and end-record fields can carry hostile values, and FaultyReader and FaultyWriter inject
 * stream failures. Failures are expected to come back as error codes with empty output and, for
 * Open, a parser that is not left open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zaz20/ca_context.h>
#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>
#include <zaz20/ca_zip.h>

#include "platform/fault_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform_test::FaultyReader;
using platform_test::FaultyWriter;
using platform_test::ReaderOver;

// Passed as the size limit when a test does not mean to limit reading.
constexpr uint64_t kNoLimit = UINT64_MAX;

struct Entry {
    std::string name;
    std::string data;
    bool compress;
};

// out is declared before zip, so zip is destroyed first while its stream still exists; every
// AddEntry and Close is expected to succeed.
Bytes WriteArchive(const std::vector<Entry>& entries) {
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(out.get()));
    for (const Entry& e : entries)
        EXPECT_EQ(zip->AddEntry(e.name.c_str(), e.data.data(), e.data.size(), e.compress), CA_ZIP_OK)
            << e.name;
    EXPECT_EQ(zip->Close(), CA_ZIP_OK);
    // The bytes are taken after Close; the abandoned-writer test expects a writer dropped before
    // Close to leave its stream empty.
    const uint8_t* p = out->GetBuffer();
    return Bytes(p, p + out->GetLength());
}

// Parser opened over a copy of bytes; the reader lives as long as the parser.
struct Opened {
    // Declared before parser so that, with members destroyed in reverse order, the parser goes
    // first.
    std::unique_ptr<ICA_StreamReader> reader;
    std::unique_ptr<ICA_ZipParser> parser;
    // The code Open returned, kept so tests can check a failure and still query the parser.
    int result;
};

// Returns an Opened even when Open fails, so callers check result and can still query the unopened
// parser.
Opened Open(const Bytes& bytes) {
    Opened o;
    o.reader.reset(ReaderOver(bytes.data(), bytes.size()));
    o.parser.reset(CCA_ZipFactory::CreateZipParser());
    o.result = o.parser->Open(o.reader.get());
    return o;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Hand-made archives (stored entries only), so that every header field can be set to a hostile value.
uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for odd values, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// ZIP fields are little-endian: Put32(b, 0x04034b50) appends 50 4B 03 04, the 'P','K',3,4 that
// WithDeclaredSize scans for.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Overwrites four bytes at an existing offset, little-endian, without growing the buffer.
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Defaults describe an honest entry; the -1 sentinels and flags let a test write a false size, a
// false CRC or flag bits into both headers.
struct CraftEntry {
    std::string name;
    std::string data;
    int64_t declaredSize = -1;  // -1 = the real size
    int64_t crc = -1;           // -1 = the real CRC
    uint16_t flags = 0;
};

// The deltas are added to the true values in the end record, so a test can point the directory
// past the file's end or before its real start.
struct CraftOptions {
    int64_t entryCount = -1;    // -1 = the real count
    int64_t cdOffsetDelta = 0;  // added to the real central directory offset
    int64_t cdSizeDelta = 0;
};

// Writes each stored entry as a 30-byte local header, the name and the raw data, while building
// its central record in cd with that header's offset; cd follows the last entry and a 22-byte end
// record closes the archive. The compressed-size field always holds the real length, the
// uncompressed field holds declaredSize.
Bytes Craft(const std::vector<CraftEntry>& entries, const CraftOptions& opt = {}) {
    Bytes out, cd;
    for (const CraftEntry& e : entries) {
        uint32_t crc = e.crc >= 0 ? static_cast<uint32_t>(e.crc) : Crc32(e.data);
        uint32_t declared = e.declaredSize >= 0 ? static_cast<uint32_t>(e.declaredSize)
                                                : static_cast<uint32_t>(e.data.size());
        // Captured before the header is written, so the central record points at the header's
        // first byte.
        uint32_t offset = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, e.flags);
        Put16(out, 0);  // stored
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put32(out, declared);
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.data.begin(), e.data.end());

        Put32(cd, 0x02014b50);
        Put16(cd, 20);
        Put16(cd, 20);
        Put16(cd, e.flags);
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0x21);
        Put32(cd, crc);
        Put32(cd, static_cast<uint32_t>(e.data.size()));
        Put32(cd, declared);
        Put16(cd, static_cast<uint32_t>(e.name.size()));
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, 0);
        Put32(cd, offset);
        cd.insert(cd.end(), e.name.begin(), e.name.end());
    }
    // Entries end where the directory begins, so this is the true offset that cdOffsetDelta
    // shifts.
    uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), cd.begin(), cd.end());
    uint32_t count =
        opt.entryCount >= 0 ? static_cast<uint32_t>(opt.entryCount) : static_cast<uint32_t>(entries.size());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The same count goes into both the this-disk and total entry fields.
    Put16(out, count);
    Put16(out, count);
    // Size and offset are summed in 64 bits and then cut to 32, so a negative delta wraps rather
    // than failing.
    Put32(out, static_cast<uint32_t>(static_cast<int64_t>(cd.size()) + opt.cdSizeDelta));
    Put32(out, static_cast<uint32_t>(cdOffset + opt.cdOffsetDelta));
    Put16(out, 0);
    return out;
}

// The same seed always yields the same bytes, so runs are repeatable; the random bytes barely
// compress.
std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Built once on first use; covers a compressible entry, incompressible stored data, an empty entry
// and a non-ASCII directory name, and the round-trip test expects index i to be the ith entry
// here.
const std::vector<Entry>& SampleEntries() {
    static const std::vector<Entry> entries = {
        {"OFD.xml", "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"/>", true},
        {"Doc_0/Document.xml", std::string(5000, 'x'), true},
        {"Doc_0/Res/image.bin", RandomText(3000, 1), false},
        {"empty.txt", "", true},
        {"\xE4\xB8\xAD\xE6\x96\x87/name.txt", "utf-8 name", false},
    };
    return entries;
}

TEST(ZipRoundTrip, WriterOutputListsFindsAndReads) {
    Bytes archive = WriteArchive(SampleEntries());
    Opened z = Open(archive);
    ASSERT_EQ(z.result, CA_ZIP_OK);
    EXPECT_TRUE(z.parser->IsOpen());
    ASSERT_EQ(z.parser->GetEntryCount(), 5);
    // Each entry is read by index with no limit and must equal its source bytes; entry 1, 5000
    // repeated 'x', must also have shrunk when deflated.
    for (size_t i = 0; i < SampleEntries().size(); ++i) {
        const Entry& e = SampleEntries()[i];
        int index = static_cast<int>(i);
        EXPECT_EQ(z.parser->GetEntryName(index), e.name.c_str());
        EXPECT_EQ(z.parser->FindEntry(e.name.c_str()), index);
        EXPECT_EQ(z.parser->GetEntrySize(index), static_cast<int64_t>(e.data.size()));
        Bytes out;
        EXPECT_EQ(z.parser->ReadEntry(index, kNoLimit, out), CA_ZIP_OK) << e.name;
        EXPECT_EQ(AsString(out), e.data);
    }
    EXPECT_LT(z.parser->GetEntryCompressedSize(1), 5000);  // deflated
    EXPECT_EQ(z.parser->FindEntry("missing.xml"), -1);
    // Lookup is exact and case-sensitive; out-of-range indices give "" or -1.
    EXPECT_EQ(z.parser->FindEntry("ofd.xml"), -1);  // names are exact
    EXPECT_EQ(z.parser->FindEntry(nullptr), -1);
    EXPECT_EQ(z.parser->GetEntryName(5), "");
    EXPECT_EQ(z.parser->GetEntrySize(-1), -1);

    Bytes byName;
    EXPECT_EQ(z.parser->ReadEntry("OFD.xml", kNoLimit, byName), CA_ZIP_OK);
    EXPECT_EQ(AsString(byName), SampleEntries()[0].data);
    // A missing name is an argument error and leaves the buffer empty, even though it still held
    // the previous entry's data.
    EXPECT_EQ(z.parser->ReadEntry("nope", kNoLimit, byName), CA_ZIP_ERR_ARGUMENT);
    EXPECT_TRUE(byName.empty());

    uint8_t* data = nullptr;
    size_t size = 0;
    // This overload allocates the buffer itself, which the caller frees with CA_FreeMemory; a null
    // data pointer is refused.
    ASSERT_EQ(z.parser->ReadEntry(1, kNoLimit, &data, &size), CA_ZIP_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), SampleEntries()[1].data);
    CA_FreeMemory(data);
    EXPECT_EQ(z.parser->ReadEntry(1, kNoLimit, nullptr, &size), CA_ZIP_ERR_ARGUMENT);

    // Entry 2 is the 3000-byte stored entry, so its reader reports that size; index 99 gives no
    // reader.
    std::unique_ptr<ICA_StreamReader> entry(z.parser->CreateEntryReader(2, kNoLimit));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetSize(), 3000);
    EXPECT_FALSE(z.parser->CreateEntryReader(99, kNoLimit));

    // After Close the parser reports zero entries and refuses reads with CA_ZIP_ERR_NOT_OPEN.
    z.parser->Close();
    EXPECT_FALSE(z.parser->IsOpen());
    EXPECT_EQ(z.parser->GetEntryCount(), 0);
    Bytes out;
    EXPECT_EQ(z.parser->ReadEntry(0, kNoLimit, out), CA_ZIP_ERR_NOT_OPEN);
}

TEST(ZipRoundTrip, ParserFromContextAndReopen) {
    // A context is created only if none exists, and destroyed at the end only in that case.
    CCA_Context* created = CCA_Context::Get() ? nullptr : CCA_Context::Create();
    ASSERT_TRUE(CCA_Context::Get());
    std::unique_ptr<ICA_ZipParser> parser(CCA_Context::Get()->GetZipFactory()->CreateZipParser());
    Bytes first = WriteArchive({{"a", "1", true}});
    Bytes second = WriteArchive({{"b", "2", false}, {"c", "3", false}});
    std::unique_ptr<ICA_StreamReader> r1(ReaderOver(first.data(), first.size()));
    std::unique_ptr<ICA_StreamReader> r2(ReaderOver(second.data(), second.size()));
    ASSERT_EQ(parser->Open(r1.get()), CA_ZIP_OK);
    EXPECT_EQ(parser->GetEntryCount(), 1);
    // Opening a second archive replaces the first listing, so "a" is gone; the failed Open on null
    // also leaves the parser closed.
    ASSERT_EQ(parser->Open(r2.get()), CA_ZIP_OK);
    EXPECT_EQ(parser->GetEntryCount(), 2);
    EXPECT_EQ(parser->FindEntry("a"), -1);
    EXPECT_EQ(parser->Open(nullptr), CA_ZIP_ERR_ARGUMENT);
    EXPECT_FALSE(parser->IsOpen());
    if (created) CCA_Context::Destroy();
}

TEST(ZipRoundTrip, EmptyArchive) {
    Bytes archive = WriteArchive({});
    // An archive with no entries is just the 22-byte end record.
    EXPECT_EQ(archive.size(), 22u);
    Opened z = Open(archive);
    ASSERT_EQ(z.result, CA_ZIP_OK);
    EXPECT_EQ(z.parser->GetEntryCount(), 0);
}

TEST(ZipWriter, RejectsBadEntriesAndLateCalls) {
    EXPECT_FALSE(CCA_ZipFactory::CreateZipWriter(nullptr));
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(out.get()));
    // Duplicate, empty or null names and null data with nonzero size are refused, null data with
    // size 0 is accepted, and after Close neither AddEntry nor another Close succeeds.
    EXPECT_EQ(zip->AddEntry("a", "x", 1, true), CA_ZIP_OK);
    EXPECT_NE(zip->AddEntry("a", "y", 1, true), CA_ZIP_OK);  // duplicate
    EXPECT_NE(zip->AddEntry("", "y", 1, true), CA_ZIP_OK);
    EXPECT_NE(zip->AddEntry(nullptr, "y", 1, true), CA_ZIP_OK);
    EXPECT_NE(zip->AddEntry("b", nullptr, 1, true), CA_ZIP_OK);
    EXPECT_EQ(zip->AddEntry("c", nullptr, 0, false), CA_ZIP_OK);
    EXPECT_EQ(zip->Close(), CA_ZIP_OK);
    EXPECT_NE(zip->AddEntry("d", "z", 1, true), CA_ZIP_OK);
    EXPECT_NE(zip->Close(), CA_ZIP_OK);
    // A writer destroyed without Close writes nothing and leaks nothing.
    std::unique_ptr<ICA_StreamWriter> out2(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    std::unique_ptr<ICA_ZipWriter> abandoned(CCA_ZipFactory::CreateZipWriter(out2.get()));
    abandoned->AddEntry("x", "1", 1, true);
    abandoned.reset();
    EXPECT_EQ(out2->GetLength(), 0);
}

TEST(ZipWriter, FailingStreamIsReported) {
    // AddEntry succeeds at every failure point; the failure shows up only when Close writes the
    // archive, as CA_ZIP_ERR_WRITE.
    std::string big = RandomText(300000, 7);  // five write chunks of 64 KiB
    for (int failAt = 1; failAt <= 5; ++failAt) {
        FaultyWriter out(failAt);
        std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(&out));
        ASSERT_EQ(zip->AddEntry("big", big.data(), big.size(), false), CA_ZIP_OK);
        EXPECT_EQ(zip->Close(), CA_ZIP_ERR_WRITE) << failAt;
    }
}

TEST(ZipLimits, SizeLimitAndZipBomb) {
    // Eight MiB of zeros deflate to under 100000 bytes. A 1 MiB limit must stop the read with
    // CA_ZIP_ERR_TOO_LARGE and empty output, while a limit equal to the size suffices: "abc" reads
    // with 3 but not 2, and the zeros read with exactly zeros.size().
    std::string zeros(8 << 20, '\0');
    Bytes archive = WriteArchive({{"bomb", zeros, true}, {"small", "abc", true}});
    EXPECT_LT(archive.size(), 100000u);
    Opened z = Open(archive);
    ASSERT_EQ(z.result, CA_ZIP_OK);
    Bytes out;
    EXPECT_EQ(z.parser->ReadEntry(0, 1 << 20, out), CA_ZIP_ERR_TOO_LARGE);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(z.parser->ReadEntry(1, 3, out), CA_ZIP_OK);
    EXPECT_EQ(z.parser->ReadEntry(1, 2, out), CA_ZIP_ERR_TOO_LARGE);
    EXPECT_EQ(z.parser->ReadEntry(0, zeros.size(), out), CA_ZIP_OK);
    EXPECT_EQ(out.size(), zeros.size());
}

// Patches the declared uncompressed size of the only entry in both its headers.
Bytes WithDeclaredSize(Bytes archive, uint32_t size) {
    for (size_t i = 0; i + 4 <= archive.size(); ++i) {
        if (archive[i] != 'P' || archive[i + 1] != 'K') continue;
        if (archive[i + 2] == 3 && archive[i + 3] == 4) Set32(archive, i + 22, size);
        if (archive[i + 2] == 1 && archive[i + 3] == 2) Set32(archive, i + 24, size);
    }
    return archive;
}

TEST(ZipLimits, LyingSizesFail) {
    std::string text(100000, 'a');
    for (bool compress : {true, false}) {
        Bytes honest = WriteArchive({{"e", text, compress}});
        // The true size is 100000; the lies cover zero, one, off by one either way and far too
        // large. Each must fail at Open or at ReadEntry, and a failed read leaves the output
        // empty.
        for (uint32_t lie : {0u, 1u, 99999u, 100001u, 50000000u}) {
            Opened z = Open(WithDeclaredSize(honest, lie));
            if (z.result != CA_ZIP_OK) continue;  // rejected up front is fine too
            Bytes out;
            int r = z.parser->ReadEntry(0, kNoLimit, out);
            EXPECT_NE(r, CA_ZIP_OK) << "declared " << lie << " compress " << compress;
            EXPECT_TRUE(out.empty());
        }
    }
    // A size lie below the caller's limit must not let more than the limit through.
    Bytes small = WithDeclaredSize(WriteArchive({{"e", text, true}}), 10);
    Opened z = Open(small);
    if (z.result == CA_ZIP_OK) {
        Bytes out;
        EXPECT_NE(z.parser->ReadEntry(0, 10, out), CA_ZIP_OK);
        EXPECT_TRUE(out.empty());
    }
}

TEST(ZipLimits, CorruptDataFailsCrcCheck) {
    Bytes archive = Craft({{"a.txt", "hello world"}});
    // 30 header bytes plus the 5-byte name reach the data, and +2 is its third byte, 'l'; XOR 0x20
    // flips its case so the CRC no longer matches. This and a wrong stored CRC are both reported
    // as CA_ZIP_ERR_SIZE_MISMATCH.
    archive[30 + 5 + 2] ^= 0x20;  // a byte of the stored data
    Opened z = Open(archive);
    ASSERT_EQ(z.result, CA_ZIP_OK);
    Bytes out;
    EXPECT_EQ(z.parser->ReadEntry(0, kNoLimit, out), CA_ZIP_ERR_SIZE_MISMATCH);
    Bytes wrongCrc = Craft({{"a.txt", "hello world", -1, 12345}});
    Opened w = Open(wrongCrc);
    ASSERT_EQ(w.result, CA_ZIP_OK);
    EXPECT_EQ(w.parser->ReadEntry(0, kNoLimit, out), CA_ZIP_ERR_SIZE_MISMATCH);
}

TEST(ZipHostile, HandMadeArchivesAreReadExactly) {
    // Names are listed exactly as stored, including ".." and absolute paths, and with duplicate
    // names FindEntry and ReadEntry by name take the first.
    Bytes archive =
        Craft({{"../../etc/passwd", "x"}, {"/abs/name", "y"}, {"dup", "first"}, {"dup", "second"}});
    Opened z = Open(archive);
    ASSERT_EQ(z.result, CA_ZIP_OK);
    EXPECT_EQ(z.parser->GetEntryCount(), 4);
    EXPECT_EQ(z.parser->GetEntryName(0), "../../etc/passwd");
    EXPECT_EQ(z.parser->GetEntryName(1), "/abs/name");
    EXPECT_EQ(z.parser->FindEntry("../../etc/passwd"), 0);
    EXPECT_EQ(z.parser->FindEntry("dup"), 2);
    Bytes out;
    EXPECT_EQ(z.parser->ReadEntry("dup", kNoLimit, out), CA_ZIP_OK);
    EXPECT_EQ(AsString(out), "first");
}

TEST(ZipHostile, BrokenDirectoriesFailToOpen) {
    // Each row breaks one end-record field or the whole file, with options given as entry count,
    // offset delta and size delta; Open must fail, leave the parser closed and report zero
    // entries.
    std::vector<CraftEntry> one = {{"a", "abc"}};
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"directory past the end", Craft(one, {-1, 1000000, 0})},
        {"directory offset before its place", Craft(one, {-1, -5, 0})},
        {"huge entry count", Craft(one, {65535, 0, 0})},
        {"count without directory", Craft({}, {1000, 0, 0})},
        {"directory size past the end", Craft(one, {-1, 0, 100000})},
        {"not a zip", Bytes(100, 'z')},
        {"empty", Bytes()},
        {"signature only", Bytes{'P', 'K', 3, 4}},
    };
    for (const Row& r : rows) {
        Opened z = Open(r.bytes);
        EXPECT_NE(z.result, CA_ZIP_OK) << r.name;
        EXPECT_FALSE(z.parser->IsOpen()) << r.name;
        EXPECT_EQ(z.parser->GetEntryCount(), 0) << r.name;
    }
}

TEST(ZipHostile, Zip64HugeCountDoesNotAllocate) {
    // A zip64 end record claiming 2^60 entries in a tiny file.
    Bytes b;
    // The zip64 end record sits at offset 0, and the locator below points back to it.
    size_t zip64At = b.size();
    Put32(b, 0x06064b50);
    Put32(b, 44);
    Put32(b, 0);  // size high part
    Put16(b, 45);
    Put16(b, 45);
    Put32(b, 0);
    Put32(b, 0);
    for (int i = 0; i < 2; ++i) {  // entries on disk, total entries
        // Each 64-bit count is written as low 0 and high 1 << 28, giving 2^28 × 2^32 = 2^60.
        Put32(b, 0);
        Put32(b, 1u << 28);
    }
    Put32(b, 1000);  // directory size
    Put32(b, 0);
    Put32(b, 0);  // directory offset
    Put32(b, 0);
    Put32(b, 0x07064b50);  // zip64 locator
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(zip64At));
    Put32(b, 0);
    Put32(b, 1);
    // The classic end record sets every count, size and offset to its all-ones marker, so those
    // values must come from the zip64 record.
    Put32(b, 0x06054b50);
    Put16(b, 0xFFFF);
    Put16(b, 0xFFFF);
    Put16(b, 0xFFFF);
    Put16(b, 0xFFFF);
    Put32(b, 0xFFFFFFFF);
    Put32(b, 0xFFFFFFFF);
    Put16(b, 0);
    Opened z = Open(b);
    EXPECT_NE(z.result, CA_ZIP_OK);
}

TEST(ZipHostile, EncryptedEntryIsUnsupported) {
    // Flag bit 0 marks the entry as encrypted, so reading it must give CA_ZIP_ERR_UNSUPPORTED.
    Bytes archive = Craft({{"secret", "xxxxxxxxxxxxxxxx", -1, -1, 1}});
    Opened z = Open(archive);
    ASSERT_EQ(z.result, CA_ZIP_OK);
    Bytes out;
    EXPECT_EQ(z.parser->ReadEntry(0, kNoLimit, out), CA_ZIP_ERR_UNSUPPORTED);
}

TEST(ZipHostile, EveryTruncatedPrefixFailsCleanly) {
    Bytes archive = WriteArchive({{"OFD.xml", "<a/>", true},
                                  {"b.bin", RandomText(600, 3), false},
                                  {"c.txt", std::string(2000, 'c'), true}});
    // Each strict prefix loses at least the end record's last byte and must not open; if one does,
    // its entries are still read before the failure is recorded.
    for (size_t len = 0; len < archive.size(); ++len) {
        Bytes cut(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(len));
        Opened z = Open(cut);
        if (z.result != CA_ZIP_OK) continue;
        // A prefix that still opens (none should) must at least read safely.
        for (int i = 0; i < z.parser->GetEntryCount(); ++i) {
            Bytes out;
            z.parser->ReadEntry(i, kNoLimit, out);
        }
        ADD_FAILURE() << "prefix of " << len << " bytes opened";
    }
    // Damaging the start while keeping the directory: entries fail, the directory still lists them.
    Bytes damaged = archive;
    // Zeroing 40 bytes wipes the first local header, 30 bytes plus "OFD.xml", and three data
    // bytes, while the central directory at the end stays intact.
    std::memset(damaged.data(), 0, 40);
    Opened z = Open(damaged);
    if (z.result == CA_ZIP_OK) {
        Bytes out;
        EXPECT_NE(z.parser->ReadEntry(0, kNoLimit, out), CA_ZIP_OK);
    }
}

TEST(ZipFaults, ReaderFailingOnNthCall) {
    Bytes archive = WriteArchive(SampleEntries());
    int successes = 0;
    // Across failure points 1 to 60, whenever Open succeeds each entry must read exactly right or
    // leave the output empty, and at least one point must leave every entry readable.
    for (int failAt = 1; failAt <= 60; ++failAt) {
        auto* reader = new FaultyReader(ReaderOver(archive.data(), archive.size()), failAt);
        std::unique_ptr<ICA_StreamReader> owner(reader);
        std::unique_ptr<ICA_ZipParser> parser(CCA_ZipFactory::CreateZipParser());
        if (parser->Open(reader) != CA_ZIP_OK) continue;
        bool all = true;
        for (int i = 0; i < parser->GetEntryCount(); ++i) {
            Bytes out;
            int r = parser->ReadEntry(i, kNoLimit, out);
            if (r != CA_ZIP_OK) {
                all = false;
                EXPECT_TRUE(out.empty());
            } else {
                EXPECT_EQ(AsString(out), SampleEntries()[static_cast<size_t>(i)].data);
            }
        }
        successes += all;
    }
    EXPECT_GT(successes, 0);  // late failure points leave everything readable
}

TEST(ZipFaults, OpenReadsOnlyTheDirectory) {
    std::vector<Entry> entries;
    // Eight stored 512 KiB entries of random data make an archive over 4 MiB.
    for (int i = 0; i < 8; ++i)
        entries.push_back({"part" + std::to_string(i), RandomText(512 * 1024, i), false});
    Bytes archive = WriteArchive(entries);
    ASSERT_GT(archive.size(), 4u << 20);
    // Here the FaultyReader serves to count the bytes read through bytesRead.
    auto* reader = new FaultyReader(ReaderOver(archive.data(), archive.size()), 0);
    std::unique_ptr<ICA_StreamReader> owner(reader);
    std::unique_ptr<ICA_ZipParser> parser(CCA_ZipFactory::CreateZipParser());
    ASSERT_EQ(parser->Open(reader), CA_ZIP_OK);
    EXPECT_EQ(parser->GetEntryCount(), 8);
    // Open must read under 128 KiB, far less than one entry, so it reads only the end record and
    // directory; reading entry 3 then adds one 512 KiB entry and the total stays under 800 KiB.
    EXPECT_LT(reader->bytesRead(), 128u * 1024);
    Bytes out;
    ASSERT_EQ(parser->ReadEntry(3, kNoLimit, out), CA_ZIP_OK);
    EXPECT_LT(reader->bytesRead(), 800u * 1024);
}

}  // namespace
