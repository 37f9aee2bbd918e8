/*
 * Tests the stream layer: memory and file readers and writers, plus the fault-injecting wrappers
 * from fault_stream.h. Readers and writers are created through static factories and owned by
 * unique_ptr, and a null return from a factory means failure. The tests check position bounds,
 * buffer handover from a writer to a reader, UTF-8 and UTF-16 path forms, and failure paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <ravuzudez/nq_tempfile.h>
#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>

#include "platform/fault_stream.h"

namespace {

// Sizes the string from GetSize() and fills it with one positioned read at offset 0, so the
// reader's current position neither matters nor changes the result; a failed read is reported by
// EXPECT but still returns the zero-filled string.
std::string ReadAll(ICA_StreamReader* r) {
    std::string out(static_cast<size_t>(r->GetSize()), '\0');
    EXPECT_TRUE(r->ReadBlockAt(0, out.data(), out.size()));
    return out;
}

TEST(MemoryStreamReader, ReadSeekAndBounds) {
    uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};
    std::unique_ptr<ICA_StreamReader> r(ICA_StreamReader::CreateMemoryStreamReader(bytes, sizeof bytes, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetSize(), 5);
    char buf[8] = {};
    EXPECT_EQ(r->ReadBlock(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(r->GetPosition(), 2);
    // Only 3 of the 5 bytes remain after position 2, so a request for 8 returns 3 and leaves the
    // reader at EOF.
    EXPECT_EQ(r->ReadBlock(buf, 8), 3u);
    EXPECT_TRUE(r->IsEOF());
    EXPECT_EQ(r->ReadBlock(buf, 8), 0u);
    EXPECT_TRUE(r->SetPosition(5));
    // Position 5, one past the last byte, is accepted, but 6 and -1 are rejected and leave the
    // position where it was.
    EXPECT_FALSE(r->SetPosition(6));
    EXPECT_FALSE(r->SetPosition(-1));
    EXPECT_EQ(r->GetPosition(), 5);
    // Relative to the end: 5 + (-2) = 3.
    EXPECT_TRUE(r->Seek(-2, CA_SEEK_END));
    EXPECT_EQ(r->GetPosition(), 3);
    EXPECT_TRUE(r->Seek(1, CA_SEEK_CUR));
    EXPECT_EQ(r->GetPosition(), 4);
    // INT64_MAX added to position 4 would overflow, and the seek must fail instead of wrapping.
    EXPECT_FALSE(r->Seek(INT64_MAX, CA_SEEK_CUR));
    // Offset 3 plus 3 bytes reaches 6, past size 5, and a short positioned read counts as a
    // failure.
    EXPECT_FALSE(r->ReadBlockAt(3, buf, 3));
    EXPECT_EQ(r->ReadBlock(nullptr, 1), 0u);
    // A null buffer with a nonzero size gives no reader, while a zero size with a real buffer
    // gives an empty one.
    EXPECT_FALSE(ICA_StreamReader::CreateMemoryStreamReader(nullptr, 4, 0));
    std::unique_ptr<ICA_StreamReader> empty(ICA_StreamReader::CreateMemoryStreamReader(bytes, 0, 0));
    EXPECT_EQ(empty->GetSize(), 0);
}

TEST(MemoryStreamReader, TakesOwnershipWhenAsked) {
    auto* owned = static_cast<uint8_t*>(CA_AllocMemory(4));
    std::memcpy(owned, "wxyz", 4);
    std::unique_ptr<ICA_StreamReader> r(ICA_StreamReader::CreateMemoryStreamReader(owned, 4, 1));
    EXPECT_EQ(ReadAll(r.get()), "wxyz");
    r.reset();  // frees owned; ASan reports a leak otherwise
}

TEST(MemoryStreamWriter, GrowsAndHandsItsBufferOver) {
    std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    EXPECT_EQ(w->GetLength(), 0);
    EXPECT_EQ(w->GetBuffer(), nullptr);
    std::string chunk(1000, 'q');
    // 100 chunks of 1000 bytes force the writer to grow its buffer repeatedly; 71 then checks the
    // total of 100000.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(w->WriteBlock(chunk.data(), chunk.size()));
    EXPECT_TRUE(w->WriteBlock(nullptr, 0));
    // A null source is accepted only when the length is zero.
    EXPECT_FALSE(w->WriteBlock(nullptr, 3));
    EXPECT_TRUE(w->Flush());
    EXPECT_EQ(w->GetLength(), 100000);
    EXPECT_EQ(w->GetBuffer()[99999], 'q');
    size_t size = 0;
    // Detaching gives the caller the buffer and its size, and resets the writer to length 0.
    uint8_t* data = w->DetachBuffer(&size);
    EXPECT_EQ(size, 100000u);
    EXPECT_EQ(w->GetLength(), 0);
    // The buffer becomes a reader's, as the conversion chain hands streams on.
    std::unique_ptr<ICA_StreamReader> r(ICA_StreamReader::CreateMemoryStreamReader(data, size, 1));
    EXPECT_EQ(r->GetSize(), 100000);
    // A second detach has nothing to give, so it returns null and zeroes the size.
    EXPECT_EQ(w->DetachBuffer(&size), nullptr);
    EXPECT_EQ(size, 0u);
    std::unique_ptr<ICA_StreamWriter> hinted(ICA_StreamWriter::CreateMemoryStreamWriter(1 << 20));
    EXPECT_TRUE(hinted->WriteBlock("x", 1));
}

TEST(FileStreams, WriteThenReadBothPathForms) {
    TempFile temp;
    temp.setFileExt("bin");
    CCA_String path = temp.generateFilePath();
    ASSERT_FALSE(path.IsEmpty());
    {
        std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateFileStreamWriter(path.c_str(), 0));
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->WriteBlock("hello ", 6));
        EXPECT_TRUE(w->WriteBlock("file", 4));
        EXPECT_EQ(w->GetLength(), 10);
        EXPECT_TRUE(w->Flush());
        // File writers keep no memory buffer, so both GetBuffer and DetachBuffer yield null, and
        // DetachBuffer also clears the size that was preset to 7.
        EXPECT_EQ(w->GetBuffer(), nullptr);
        size_t size = 7;
        EXPECT_EQ(w->DetachBuffer(&size), nullptr);
        EXPECT_EQ(size, 0u);
    }
    // The same path is reopened through its UTF-16 form to show that both overloads reach one
    // file.
    CCA_WString wide = CCA_StringConverter::utf8_to_unicode(path.c_str());
    std::unique_ptr<ICA_StreamReader> r(ICA_StreamReader::CreateFileStreamReader(wide.c_str(), 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(ReadAll(r.get()), "hello file");
    std::unique_ptr<ICA_StreamReader> r8(ICA_StreamReader::CreateFileStreamReader(path.c_str()));
    ASSERT_TRUE(r8);
    r8->SetPosition(6);
    char buf[16];
    EXPECT_EQ(r8->ReadBlock(buf, sizeof buf), 4u);

    // Opening a writer on an existing file truncates it, even when nothing is written before the
    // writer is destroyed.
    std::unique_ptr<ICA_StreamWriter> w16(ICA_StreamWriter::CreateFileStreamWriter(wide.c_str(), 0));
    ASSERT_TRUE(w16);
    w16.reset();
    std::unique_ptr<ICA_StreamReader> truncated(ICA_StreamReader::CreateFileStreamReader(path.c_str()));
    EXPECT_EQ(truncated->GetSize(), 0);
}

TEST(FileStreams, NonUtf8AndUnicodeNames) {
    TempFile dirHolder;
    CCA_String base = dirHolder.generateFilePath();
    ASSERT_FALSE(base.IsEmpty());
    // Appends non-ASCII UTF-8 bytes to the name; the file is written through the UTF-16 form and
    // read back through the UTF-8 form.
    std::string name = std::string(base.c_str()) + "-\xE6\x96\x87\xE4\xBB\xB6.txt";
    {
        std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateFileStreamWriter(
            CCA_StringConverter::utf8_to_unicode(name.c_str()).c_str()));
        ASSERT_TRUE(w);
        w->WriteBlock("z", 1);
    }
    std::unique_ptr<ICA_StreamReader> r(ICA_StreamReader::CreateFileStreamReader(name.c_str()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetSize(), 1);
    ::unlink(name.c_str());
    // A UTF-16 path with a lone surrogate names no file.
    NQWChar broken[] = {u'/', u't', 0xD800, 0};
    // Neither factory may fall back to a lossy conversion of an invalid path.
    EXPECT_FALSE(ICA_StreamReader::CreateFileStreamReader(broken));
    EXPECT_FALSE(ICA_StreamWriter::CreateFileStreamWriter(broken));
}

TEST(FileStreams, OpenFailuresGiveNull) {
    EXPECT_FALSE(ICA_StreamReader::CreateFileStreamReader("/nonexistent/dir/file.ofd"));
    // Opening a directory counts as an open failure, just as a missing path or an empty or null
    // name does.
    EXPECT_FALSE(ICA_StreamReader::CreateFileStreamReader("/tmp"));  // a directory
    EXPECT_FALSE(ICA_StreamReader::CreateFileStreamReader(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(ICA_StreamReader::CreateFileStreamReader(""));
    EXPECT_FALSE(ICA_StreamReader::CreateFileStreamReader(static_cast<const NQWChar*>(nullptr)));
    EXPECT_FALSE(ICA_StreamWriter::CreateFileStreamWriter("/nonexistent/dir/out.ofd"));
    EXPECT_FALSE(ICA_StreamWriter::CreateFileStreamWriter(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(ICA_StreamWriter::CreateFileStreamWriter(u""));
}

TEST(FaultInjection, WrapperFailsFromTheNthRead) {
    std::string text = "0123456789";
    // The failure index counts from one: reads 1 and 2 pass through, read 3 fails, and every later
    // read fails as well.
    platform_test::FaultyReader r(platform_test::ReaderOver(text.data(), text.size()), 3);
    char buf[4];
    EXPECT_EQ(r.ReadBlock(buf, 4), 4u);
    EXPECT_EQ(r.ReadBlock(buf, 4), 4u);
    EXPECT_EQ(r.ReadBlock(buf, 2), 0u);
    EXPECT_EQ(r.ReadBlock(buf, 2), 0u);
    // Failed reads are counted too, so the count is 4.
    EXPECT_EQ(r.reads(), 4);
    EXPECT_FALSE(r.ReadBlockAt(0, buf, 1));
    platform_test::FaultyWriter w(2);
    EXPECT_TRUE(w.WriteBlock("a", 1));
    EXPECT_FALSE(w.WriteBlock("b", 1));
    // The failed write adds nothing, so only the first byte counts.
    EXPECT_EQ(w.GetLength(), 1);
}

}  // namespace
