/*
 * Exercises the platform utility layer through GoogleTest: file-extension extraction, temporary
 * files, readable-path checks, shared-library loading and symbol lookup, module-directory lookup,
 * text conversions, the recursive mutex, the process-wide context, the reversible byte-to-UTF-16
 * path mapping and the UTF-8 decoder. The tests share one process and touch shared state, the
 * TMPDIR variable and the global context, so a test that changes either puts it back or only tears
 * down what it created itself. TempFile's generated path both names and creates a file, which is
 * removed when a new path is generated or the object is destroyed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <ravuzudez/nq_library.h>
#include <ravuzudez/nq_mutex.h>
#include <ravuzudez/nq_tempfile.h>
#include <ravuzudez/nq_util.h>
#include <zaz20/ca_context.h>
#include <zaz20/ca_stream.h>
#include <zaz20/ca_xml.h>
#include <zaz20/ca_zip.h>

namespace {

// Reports whether stat succeeds for the path; used to check that TempFile creates and removes its
// files on disk.
bool Exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

// Each row pairs a path with its expected extension: the text from the last dot after the last '/'
// or '\\', case kept, or empty when there is no such dot, when the dot starts the file name, or
// when it is the final character.
TEST(GetFileExt, Table) {
    struct Row {
        const char* path;
        const char* ext;
    } rows[] = {
        {"a.ofd", ".ofd"},
        {"/x/y/b.OFD", ".OFD"},
        {"c.tar.gz", ".gz"},
        {"noext", ""},
        {"dir.d/noext", ""},
        {"dir.d\\noext", ""},
        {".hidden", ""},
        {"/x/.hidden", ""},
        {"trailing.", ""},
        {"", ""},
        {"C:\\docs\\file.Ofd", ".Ofd"},
        {"\xE6\x96\x87.ofd", ".ofd"},
        {"a/b.c/d.e", ".e"},
        {"/", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(GetFileExt(r.path, -1), r.ext) << r.path;
    // The second argument bounds how much of the path is examined: with 8 only "file.ofd" is seen,
    // so the result is ".ofd" rather than ".bak". A null path gives an empty result.
    EXPECT_EQ(GetFileExt("file.ofd.bak", 8), ".ofd");
    EXPECT_EQ(GetFileExt(nullptr, -1), "");
}

TEST(TempFile, FreshPathsAreCreatedAndRemoved) {
    std::string kept;
    std::set<std::string> seen;
    {
        // filePath stays empty until generateFilePath runs; setFileExt takes the extension with or
        // without a leading dot, and "OFD" and ".pdf" both come back with one dot and their case
        // intact.
        TempFile t;
        EXPECT_TRUE(t.filePath().IsEmpty());
        t.setFileExt("OFD");
        CCA_String p = t.generateFilePath();
        ASSERT_FALSE(p.IsEmpty());
        EXPECT_EQ(GetFileExt(p, -1), ".OFD");
        EXPECT_TRUE(Exists(p));
        EXPECT_EQ(t.filePath(), p);
        seen.insert(p.c_str());
        // A second path replaces (and removes) the first.
        t.setFileExt(".pdf");
        CCA_String q = t.generateFilePath();
        EXPECT_FALSE(Exists(p));
        EXPECT_TRUE(Exists(q));
        EXPECT_EQ(GetFileExt(q, -1), ".pdf");
        kept = q.c_str();
    }
    // Leaving the block destroyed t, which also removed the second file.
    EXPECT_FALSE(Exists(kept.c_str()));
    // Fifty more paths, each checked to carry nothing of the hostile extension's "/evil" and to
    // differ from every path recorded so far, including the first one.
    for (int i = 0; i < 50; ++i) {
        TempFile t;
        t.setFileExt("../../evil/x");  // only letters and digits survive
        CCA_String p = t.generateFilePath();
        EXPECT_EQ(p.Find("/evil"), -1);
        EXPECT_TRUE(seen.insert(p.c_str()).second);
    }
    // A null extension yields a path with no extension at all.
    TempFile none;
    none.setFileExt(nullptr);
    CCA_String bare = none.generateFilePath();
    EXPECT_EQ(GetFileExt(bare, -1), "");
}

TEST(TempFile, HonoursTmpdirAndFailsCleanly) {
    // setenv may invalidate the pointer getenv returned, so the value is copied into saved before
    // TMPDIR is overwritten, and later TempFile tests get the real directory back.
    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent-dir-for-test", 1);
    TempFile t;
    // With TMPDIR naming a missing directory no file can be created, and generateFilePath returns
    // an empty path.
    EXPECT_TRUE(t.generateFilePath().IsEmpty());
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// CheckFilePath returns the mode asked for when the path satisfies it and 0 otherwise: mode 3
// fails on the /tmp directory while modes 0 and 1 succeed on it. Both the narrow and the wide
// overloads are covered, with null, empty and unconvertible input.
TEST(CheckFilePath, ReadableFilesOnly) {
    TempFile t;
    CCA_String p = t.generateFilePath();
    EXPECT_EQ(CheckFilePath(p.c_str(), 3), 3);
    EXPECT_EQ(CheckFilePath(CCA_StringConverter::utf8_to_unicode(p).c_str(), 3), 3);
    EXPECT_EQ(CheckFilePath("/nonexistent/file", 3), 0);
    EXPECT_EQ(CheckFilePath("/tmp", 3), 0);  // a directory cannot be read as a file
    EXPECT_EQ(CheckFilePath("/tmp", 0), 0);  // exists: returns the mode asked, here 0
    EXPECT_EQ(CheckFilePath("/tmp", 1), 1);
    EXPECT_EQ(CheckFilePath(static_cast<const char*>(nullptr), 3), 0);
    EXPECT_EQ(CheckFilePath("", 3), 0);
    EXPECT_EQ(CheckFilePath(static_cast<const NQWChar*>(nullptr), 3), 0);
    // A wide path holding a lone low-surrogate code unit that cannot become a native path is
    // refused with 0.
    NQWChar broken[] = {u'/', 0xDC00, 0};
    EXPECT_EQ(CheckFilePath(broken, 3), 0);
    // Root ignores permission bits, so the unreadable-file case is checked only for other users.
    if (geteuid() != 0) {
        ::chmod(p, 0);
        EXPECT_EQ(CheckFilePath(p.c_str(), 3), 0);
    }
}

TEST(NQLibrary, LoadResolveAndFailureText) {
    // A failed Load leaves ErrorMessage naming the file, Resolve returning null and IsLoaded
    // false.
    NQLibrary missing("/nonexistent", "nothere");
    EXPECT_EQ(missing.GetFilePath(), "/nonexistent/nothere.so");
    EXPECT_FALSE(missing.Load());
    EXPECT_NE(missing.ErrorMessage().Find("nothere.so"), -1) << missing.ErrorMessage().c_str();
    EXPECT_EQ(missing.Resolve("x"), nullptr);
    EXPECT_FALSE(missing.IsLoaded());

    // GetFilePath joins directory and name with a single '/' and appends ".so" unless the name
    // already holds it: "/d/" with "x.so.1" gives "/d/x.so.1", an empty directory gives the bare
    // "x.so", and the dot in "/a.b" does not count as an extension.
    EXPECT_EQ(NQLibrary("/d/", "x.so.1").GetFilePath(), "/d/x.so.1");
    EXPECT_EQ(NQLibrary("", "x").GetFilePath(), "x.so");
    EXPECT_EQ(NQLibrary("/a.b", "x").GetFilePath(), "/a.b/x.so");

    // A second Load on a loaded library still succeeds; a failed Resolve records the missing
    // symbol's name in ErrorMessage, and Unload clears IsLoaded.
    NQLibrary lib(ZOD_LIB_DIR, "libzaz20");
    ASSERT_TRUE(lib.Load()) << lib.ErrorMessage().c_str();
    EXPECT_TRUE(lib.Load());
    EXPECT_NE(lib.Resolve("CA_AllocMemory"), nullptr);
    EXPECT_EQ(lib.Resolve("NoSuchExport"), nullptr);
    EXPECT_NE(lib.ErrorMessage().Find("NoSuchExport"), -1) << lib.ErrorMessage().c_str();
    EXPECT_EQ(lib.Resolve(nullptr), nullptr);
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());

    // A file that is not a library.
    TempFile t;
    t.setFileExt("so");
    CCA_String junk = t.generateFilePath();
    // The temporary path is split at its last '/'; the name already ends in ".so", so GetFilePath
    // adds nothing and Load tries exactly this non-library file.
    std::string dir(junk.c_str(), static_cast<size_t>(junk.ReverseFind('/')));
    std::string name(junk.c_str() + junk.ReverseFind('/') + 1);
    NQLibrary bad(dir.c_str(), name.c_str());
    EXPECT_FALSE(bad.Load());
    EXPECT_FALSE(bad.ErrorMessage().IsEmpty());
}

TEST(GetDllPath, FindsLoadedModules) {
    // GetDllPath returns a directory: for null or an empty name it is the real path of the
    // directory holding this module, the test expects each listed module name to resolve there
    // too, and a name not loaded gives an empty string.
    CCA_String own = GetDllPath(nullptr);
    ASSERT_FALSE(own.IsEmpty());
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(ZOD_LIB_DIR, real));
    EXPECT_EQ(own, real);
    EXPECT_EQ(GetDllPath(""), own);
    EXPECT_EQ(GetDllPath("ravuzudez.dll"), own);
    EXPECT_EQ(GetDllPath("libzaz20.so"), own);
    EXPECT_EQ(GetDllPath("zaz20"), own);
    EXPECT_EQ(GetDllPath("not-loaded.dll"), "");
}

TEST(TextHelpers, ConversionsAndVersion) {
    // Utf82Unicode refuses an overlong two-byte form by returning an empty string rather than a
    // partial one; Utf82Local's second argument limits the input bytes converted, so "abc" with 2
    // gives "ab".
    EXPECT_EQ(Utf82Unicode("\xE4\xB8\xAD").str(), u"\u4E2D");
    EXPECT_TRUE(Utf82Unicode("\xC0\xAF").IsEmpty());
    EXPECT_EQ(Unicode2Utf8(u"\u4E2D"), "\xE4\xB8\xAD");
    EXPECT_EQ(Local2Utf8("abc"), "abc");
    EXPECT_EQ(Utf82Local("abc", 2), "ab");
    EXPECT_EQ(Local2Utf8(nullptr), "");
    std::string version = GetUtilityVersion();
    EXPECT_FALSE(version.empty());
    EXPECT_NE(version.find('.'), std::string::npos);
}

// Two lockers in one thread plus a TryLock all succeed because the mutex is recursive; the
// explicit Unlock balances the TryLock, and the lockers release at scope end. A locker given null
// does nothing.
TEST(NQMutex, RecursiveLocker) {
    NQMutex m;
    NQMutexLocker a(m);
    NQMutexLocker b(&m);
    EXPECT_TRUE(m.TryLock());
    m.Unlock();
    NQMutexLocker none(nullptr);
}

TEST(CCAContext, CreateGetDestroy) {
    // Create hands back the existing context when there is one. Destroy runs only if no context
    // existed before, so a context set up elsewhere in the process survives this test.
    CCA_Context* before = CCA_Context::Get();
    CCA_Context* ctx = CCA_Context::Create();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(CCA_Context::Create(), ctx);
    EXPECT_EQ(CCA_Context::Get(), ctx);
    EXPECT_TRUE(ctx->GetZipFactory());
    EXPECT_TRUE(ctx->GetXMLFactory());
    if (!before) {
        CCA_Context::Destroy();
        EXPECT_EQ(CCA_Context::Get(), nullptr);
        CCA_Context::Destroy();  // a second destroy is harmless
    }
}

}  // namespace

TEST(NativePaths, AnyFileNameSurvivesTheTripThroughUtf16) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case is raw bytes that need not be UTF-8; NQPathFromNative must give a non-empty wide
    // string and NQPathToNative must restore the same bytes. The lambda builds the 128 bytes 0x80
    // through 0xFF in order.
    const Case cases[] = {
        {"plain UTF-8", "caf\xC3\xA9.ofd"},
        {"Latin-1 byte", "caf\xE9.ofd"},
        {"lone continuation", "a\x80z"},
        {"truncated sequence", "x\xE6\x96"},
        {"every high byte", [] {
             std::string s;
             for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
             return s;
         }()},
    };
    for (const Case& c : cases) {
        CCA_WString wide = NQPathFromNative(c.bytes.c_str());
        EXPECT_FALSE(wide.IsEmpty()) << c.name;
        EXPECT_EQ(NQPathToNative(wide.c_str()).str(), c.bytes) << c.name;
    }
    // Valid UTF-8 converts as UTF-8; an undecodable byte b becomes U+DC00 + b.
    EXPECT_EQ(NQPathFromNative("\xC3\xA9").GetAt(0), 0xE9);
    // The lone byte 0xE9 is not valid UTF-8, so it maps to 0xDC00 + 0xE9 = 0xDCE9, while the
    // two-byte sequence decodes to 0xE9 itself.
    EXPECT_EQ(NQPathFromNative("\xE9").GetAt(0), 0xDCE9);
    EXPECT_TRUE(NQPathFromNative(nullptr).IsEmpty());
    EXPECT_TRUE(NQPathToNative(nullptr).IsEmpty());
}

TEST(NativePaths, AFileWithANonUtf8NameOpensThroughTheWidePath) {
    // mkdtemp replaces the six X characters and creates the directory, so the file name cannot
    // collide with other runs.
    char dir[] = "/tmp/zod_native_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The name holds raw 0xE9 bytes that are not UTF-8, so only the U+DC00 mapping can carry it
    // through a wide path.
    std::string path = std::string(dir) + "/r\xE9sum\xE9.txt";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("data", f);
        std::fclose(f);
    }
    // The wide form must reach the same file: CheckFilePath grants mode 3 and the stream reader
    // sees the four bytes of "data".
    CCA_WString wide = NQPathFromNative(path.c_str());
    EXPECT_EQ(CheckFilePath(wide.c_str(), 3), 3);
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateFileStreamReader(wide.c_str()));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetSize(), 4);
    // The file goes first because rmdir only deletes an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

// The system's one UTF-8 decoder: every ill-formed form of Unicode's table of well-formed sequences.
TEST(Utf8Decoder, DecodesWellFormedAndRefusesIllFormedSequences) {
    // Each row gives the bytes, how many NQDecodeUtf8 must consume from offset 0 and, when
    // accepted, the code point, which NQAppendUtf8 must turn back into exactly the same bytes.
    struct Row {
        const char* what;
        std::string bytes;
        size_t length;  // 0: refused
        uint32_t cp;
    };
    const Row rows[] = {
        {"ASCII", "A", 1, 0x41},
        {"two bytes", "\xC3\xA9", 2, 0xE9},
        {"three bytes", "\xE6\xA0\xA1", 3, 0x6821},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"largest scalar", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"overlong NUL", std::string("\xC0\x80", 2), 0, 0},
        {"overlong slash", "\xE0\x80\xAF", 0, 0},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"stray continuation", "\x80", 0, 0},
        {"cut short", "\xE6\xA0", 0, 0},
        {"bad continuation", "\xE6\x41\xA1", 0, 0},
        {"lead byte F5", "\xF5\x80\x80\x80", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t cp = 0;
        EXPECT_EQ(NQDecodeUtf8(r.bytes.data(), r.bytes.size(), 0, &cp), r.length);
        EXPECT_EQ(NQIsValidUtf8(r.bytes.data(), r.bytes.size()), r.length != 0);
        if (r.length) {
            EXPECT_EQ(cp, r.cp);
            std::string back;
            NQAppendUtf8(cp, back);
            EXPECT_EQ(back, r.bytes);
        }
    }
    // Null data and an offset equal to the size both give 0, an empty buffer counts as valid, and
    // 0x110000, one past the largest scalar, is written as a three-byte replacement sequence
    // rather than dropped.
    uint32_t cp = 0;
    EXPECT_EQ(NQDecodeUtf8(nullptr, 3, 0, &cp), 0u);
    EXPECT_EQ(NQDecodeUtf8("abc", 3, 3, &cp), 0u);  // past the end
    EXPECT_TRUE(NQIsValidUtf8("", 0));
    std::string replaced;
    NQAppendUtf8(0x110000, replaced);
    EXPECT_EQ(replaced, "\xEF\xBF\xBD");
}
