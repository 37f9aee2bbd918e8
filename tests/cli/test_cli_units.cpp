// The host's helpers on their own: argument languages, safe attachment names, JSON output, the job
// runner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "args.h"
#include "cli_test_util.h"
#include "errors.h"
#include "jobs.h"
#include "json_out.h"
#include "safe_name.h"

using namespace zcli;

// Page lists are 1-based in the text and come back 0-based, in the order written and not sorted:
// "4,1,2-3" on 5 pages gives 3,0,1,2. An open end runs to the last page ("3-" gives 2,3,4), an
// open start runs from the first page ("-2" gives 0,1), and spaces around items are ignored.
TEST(CliArgs, PageListsExpandInTheOrderWritten) {
    struct Case {
        const char* text;
        int pageCount;
        std::vector<int> expected;
    } cases[] = {
        {"1", 5, {0}},          {"5", 5, {4}},     {"2-4", 5, {1, 2, 3}},
        {"3-", 5, {2, 3, 4}},   {"-2", 5, {0, 1}}, {"4,1,2-3", 5, {3, 0, 1, 2}},
        {" 1 , 3 ", 5, {0, 2}}, {"2-2", 5, {1}},
    };
    // The page text is streamed into the failure message, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(ParsePageList(c.text, c.pageCount), c.expected) << c.text;
}

// CheckPageListSyntax needs no page count, so it can only check form; ParsePageList also checks
// the pages against the document, and both report problems as UsageError.
TEST(CliArgs, BadPageListsAreUsageErrors) {
    // Syntax alone refuses these: empty text, zero, a reversed range ("5-3"), signs, decimals,
    // stray or doubled commas, a number too long to fit, inner spaces and a control byte.
    const char* syntax[] = {"",    " ", "0",     "-0",  "a",  "1,",          ",1",  "1,,2",
                            "5-3", "-", "1-2-3", "1.5", "+1", "99999999999", "1 2", "\x01"};
    for (const char* text : syntax) {
        EXPECT_THROW(CheckPageListSyntax(text), UsageError) << text;
        EXPECT_THROW(ParsePageList(text, 10), UsageError) << text;
    }
    // Well-formed but past the document's end.
    for (const char* text : {"6", "5-6", "6-", "1,7"}) {
        EXPECT_NO_THROW(CheckPageListSyntax(text)) << text;
        EXPECT_THROW(ParsePageList(text, 5), UsageError) << text;
    }
    // The message names the 1-based page, quotes the whole text and gives the page count.
    try {
        ParsePageList("9", 5);
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "page 9 is out of range in \"9\" (the document has 5 pages)");
    }
}

// A page pair uses ':' and needs both sides, each 1-based: "1:3" on 3 pages gives (0,2). A '-'
// separator, a missing side or a page past the end is refused.
TEST(CliArgs, PairsSizesInsertsAndAssignments) {
    EXPECT_EQ(ParsePagePair("1:3", 3), std::make_pair(0, 2));
    EXPECT_THROW(ParsePagePair("1-3", 3), UsageError);
    EXPECT_THROW(ParsePagePair("1:4", 3), UsageError);
    EXPECT_THROW(ParsePagePair(":2", 3), UsageError);

    // Sizes are WIDTHxHEIGHT with either 'x' or 'X', and decimals are allowed. A missing side,
    // zero, a negative value, NaN, infinity, a third dimension and a too-large side ("10x99999")
    // are refused.
    PageSize s = ParsePageSize("210x297");
    EXPECT_FLOAT_EQ(s.width, 210);
    EXPECT_FLOAT_EQ(s.height, 297);
    s = ParsePageSize("100.5X50");
    EXPECT_FLOAT_EQ(s.width, 100.5f);
    for (const char* bad :
         {"", "210", "x297", "210x", "0x10", "-1x10", "10x99999", "nanx10", "infx10", "10x10x10"})
        EXPECT_THROW(ParsePageSize(bad), UsageError) << bad;

    // An insert position is 1-based and may be one past the last page, so "5" on 4 pages gives
    // index 4, which is the end. Without ":WxH" the default size passed in is used, so "3" gives
    // index 2 with width 100.
    auto [index, size] = ParseInsertSpec("3", 4, PageSize{100, 200});
    EXPECT_EQ(index, 2);
    EXPECT_FLOAT_EQ(size.width, 100);
    std::tie(index, size) = ParseInsertSpec("5:50x60", 4, PageSize{});
    EXPECT_EQ(index, 4);
    EXPECT_FLOAT_EQ(size.height, 60);
    // "0" and "6" fall outside 1..5 for 4 pages, "1:" has an empty size and "1:10" has a size with
    // no height.
    for (const char* bad : {"0", "6", "x", "1:", "1:10"})
        EXPECT_THROW(ParseInsertSpec(bad, 4, PageSize{}), UsageError) << bad;

    // Only the first '=' splits, so "Title=A=B" keeps "A=B" as the value. An empty value is
    // allowed, but an empty key or a missing '=' is refused.
    EXPECT_EQ(ParseKeyValue("Title=A=B"), std::make_pair(std::string("Title"), std::string("A=B")));
    EXPECT_EQ(ParseKeyValue("Author="), std::make_pair(std::string("Author"), std::string()));
    EXPECT_THROW(ParseKeyValue("=x"), UsageError);
    EXPECT_THROW(ParseKeyValue("Title"), UsageError);
}

// SafeFileName keeps the part after the last '/' or '\\'. It refuses a ".." component, an
// absolute, drive-letter or double-backslash path, an empty or "." result, a trailing separator,
// an embedded NUL, control bytes including DEL, invalid or overlong UTF-8, and names longer than
// 255 bytes.
TEST(CliSafeName, KeepsTheLastComponentOrRefuses) {
    struct Case {
        std::string name;
        const char* expected;  // null: refused
    } cases[] = {
        {"invoice.xml", "invoice.xml"},
        {"dir/sub/invoice.xml", "invoice.xml"},
        {"dir\\invoice.xml", "invoice.xml"},
        {"./a.txt", "a.txt"},
        {"\xE5\x8F\x91\xE7\xA5\xA8.xml", "\xE5\x8F\x91\xE7\xA5\xA8.xml"},
        {"..", nullptr},
        {"../evil.txt", nullptr},
        {"a/../../evil.txt", nullptr},
        {"..\\evil.txt", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"C:\\Windows\\x.dll", nullptr},
        {"c:x", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"dir/", nullptr},
        {std::string("a\0b", 3), nullptr},
        {"line\nbreak", nullptr},
        {"bell\x07", nullptr},
        {"del\x7f", nullptr},
        {"bad\xff.txt", nullptr},
        {"\xC0\xAF", nullptr},  // overlong '/'
        {std::string(256, 'a'), nullptr},
    };
    // A refusal must fill in the reason. On success the reason is printed only when a name that
    // should pass was refused.
    for (const Case& c : cases) {
        std::string why;
        auto got = SafeFileName(c.name, &why);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << why;
            EXPECT_EQ(*got, c.expected);
        } else {
            EXPECT_FALSE(got.has_value()) << c.name;
            EXPECT_FALSE(why.empty());
        }
    }
    // A null reason pointer is allowed. 255 bytes is accepted, one byte fewer than the 256-byte
    // case refused above.
    EXPECT_TRUE(SafeFileName(std::string(255, 'a'), nullptr).has_value());
}

// WriteFileInDir returns an empty string on success and a reason otherwise.
TEST(CliSafeName, WritesOnlyNewFilesAndNeverThroughLinks) {
    clitest::ScratchDir dir;
    const std::string d = dir.path().string();
    EXPECT_EQ(WriteFileInDir(d, "a.txt", "one", false), "");
    EXPECT_EQ(clitest::ReadFile(dir / "a.txt"), "one");
    // Without the overwrite flag an existing file is kept and the reason mentions "exists". With
    // the flag set, the content is replaced.
    std::string refused = WriteFileInDir(d, "a.txt", "two", false);
    EXPECT_NE(refused.find("exists"), std::string::npos) << refused;
    EXPECT_EQ(clitest::ReadFile(dir / "a.txt"), "one");
    EXPECT_EQ(WriteFileInDir(d, "a.txt", "two", true), "");
    EXPECT_EQ(clitest::ReadFile(dir / "a.txt"), "two");

    // A symlink of the same name is refused with and without overwrite, so the file it points to
    // still reads "keep".
    clitest::WriteFile(dir / "outside.txt", "keep");
    ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (dir / "link.txt").c_str()), 0);
    EXPECT_NE(WriteFileInDir(d, "link.txt", "evil", false), "");
    EXPECT_NE(WriteFileInDir(d, "link.txt", "evil", true), "");
    EXPECT_EQ(clitest::ReadFile(dir / "outside.txt"), "keep");
    // Writing into a directory that does not exist is refused with a reason.
    EXPECT_NE(WriteFileInDir(d + "/missing", "x", "y", false), "");
}

// JsonString replaces the invalid byte with the UTF-8 replacement character, so the pretty text
// parses back and the member reads the same.
TEST(CliJson, OutputStaysValidUtf8AndNumbersReadWell) {
    JsonDoc doc(rapidjson::kObjectType);
    doc.AddMember("Bad",
                  JsonString("a\xff"
                             "b",
                             doc.GetAllocator()),
                  doc.GetAllocator());
    std::string text = PrettyJson(doc);
    EXPECT_NE(text.find("a\xEF\xBF\xBD"
                        "b"),
              std::string::npos)
        << text;
    JsonDoc back = ParseJson(text);
    ASSERT_TRUE(back.IsObject());
    EXPECT_EQ(MemberText(back, "Bad"),
              "a\xEF\xBF\xBD"
              "b");

    // Truncated or empty text gives a null document rather than throwing.
    EXPECT_TRUE(ParseJson("{").IsNull());
    EXPECT_TRUE(ParseJson("").IsNull());
    // Whole numbers print without a decimal point, 210.0157 prints as written, and a tiny negative
    // value prints as "0" with no minus sign.
    EXPECT_EQ(FormatNumber(210), "210");
    EXPECT_EQ(FormatNumber(210.0157), "210.0157");
    EXPECT_EQ(FormatNumber(0.5), "0.5");
    EXPECT_EQ(FormatNumber(-0.00001), "0");
    // The second argument indents every line by that many spaces, brackets included, and nested
    // items go two spaces deeper: "[1]" at 2 gives "  [\n    1\n  ]".
    EXPECT_EQ(PrettyJson(ParseJson("[1]"), 2), "  [\n    1\n  ]");
}

// Each worker builds its state once through the first callable and passes it by reference to every
// task it runs. With 1, 2 and 4 workers, each of the 100 indexes must run once and no more states
// may exist than workers.
TEST(CliJobs, EveryIndexRunsOnceWithOneStatePerWorker) {
    for (unsigned workers : {1u, 2u, 4u}) {
        std::vector<std::atomic<int>> seen(100);
        std::atomic<int> states{0};
        RunParallel(
            seen.size(), workers, [&] { return ++states; }, [&](int&, size_t i) { ++seen[i]; });
        for (auto& s : seen) EXPECT_EQ(s.load(), 1);
        EXPECT_LE(states.load(), static_cast<int>(workers));
    }
    // WorkerCount caps the request at the number of jobs. A request of 0 still picks at least 1,
    // and 0 jobs gives 1.
    EXPECT_EQ(WorkerCount(8, 3), 3u);
    EXPECT_EQ(WorkerCount(2, 100), 2u);
    EXPECT_GE(WorkerCount(0, 100), 1u);
    EXPECT_EQ(WorkerCount(4, 0), 1u);
}

// Task 3 throws and RunParallel rethrows on the calling thread. The 1 ms sleep keeps the other
// tasks slow, so far fewer than 1000 can have run before the stop.
TEST(CliJobs, AFailingTaskStopsTheRunAndIsRethrown) {
    std::atomic<int> ran{0};
    EXPECT_THROW(RunParallel(
                     1000, 2, [] { return 0; },
                     [&](int&, size_t i) {
                         ++ran;
                         if (i == 3) throw std::runtime_error("boom");
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     }),
                 std::runtime_error);
    // The other worker ends the task it holds and takes no more.
    EXPECT_LT(ran.load(), 100);
}

// Printable turns each control byte (ESC, BEL, newline) into '?' and leaves multi-byte UTF-8 as it
// is.
TEST(CliSafeName, PrintableHidesTerminalControls) {
    EXPECT_EQ(Printable("plain \xE5\x8F\x91 text"), "plain \xE5\x8F\x91 text");
    EXPECT_EQ(Printable("\x1b[31mred\x07\n"), "?[31mred??");
}
