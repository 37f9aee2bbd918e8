// A new user's round trip on the real samples, signed ones included: delete, move, extract, merge and
// meta each lose nothing the command did not say it would drop, and every result opens again.
#include <gtest/gtest.h>

#include <ctime>

#include "cli_test_util.h"
#include "json_out.h"

using clitest::RunCli;
using clitest::RunResult;
using clitest::ScratchDir;
using zcli::JsonDoc;

namespace {

struct Facts {
    int pages = -1;
    size_t attachments = 0;
    int outlines = 0, bookmarks = 0, annotations = 0;
    std::vector<std::string> texts;  // per page
    std::string title, modDate;
};

std::vector<std::string> SplitPages(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\f')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// What the command line says of a file; pages -1 when it does not open.
Facts FactsOf(const std::string& file) {
    Facts f;
    RunResult info = RunCli({"--json", "-q", "info", file});
    if (info.status != 0) return f;
    JsonDoc doc = zcli::ParseJson(info.out);
    if (!doc.IsObject()) return f;
    f.pages = doc["PageCount"].GetInt();
    f.attachments = doc["Attachments"].Size();
    f.outlines = doc["Outlines"].GetInt();
    f.bookmarks = doc["Bookmarks"].GetInt();
    f.annotations = doc["Annotations"].GetInt();
    f.title = zcli::MemberText(doc["Metadata"], "Title");
    f.modDate = zcli::MemberText(doc["Metadata"], "ModDate");
    RunResult text = RunCli({"-q", "text", file});
    if (text.status == 0) f.texts = SplitPages(text.out);
    return f;
}

std::string Today() {
    time_t t = time(nullptr);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &tmv);
    return buf;
}

template <class T>
std::vector<T> Concat(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(CliRoundTrip, EditsOfTheSamplesLoseNothingUnsaid) {
    if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet";
    std::vector<std::string> files = clitest::SampleFiles();
    if (files.empty()) GTEST_SKIP() << "no samples";
    ScratchDir dir;
    std::string out = dir / "out.ofd";
    int tried = 0;
    for (const std::string& file : files) {
        Facts before = FactsOf(file);
        if (before.pages < 1 || before.texts.size() != static_cast<size_t>(before.pages)) continue;
        ++tried;
        SCOPED_TRACE(file.substr(file.rfind('/') + 1));

        // extract of every page: the same document, attachments and navigation included.
        ASSERT_EQ(RunCli({"-q", "extract", file, "--pages", "1-", "-o", out}).status, 0);
        Facts all = FactsOf(out);
        EXPECT_EQ(all.pages, before.pages);
        EXPECT_EQ(all.texts, before.texts);
        EXPECT_EQ(all.attachments, before.attachments);
        EXPECT_EQ(all.outlines, before.outlines);
        EXPECT_EQ(all.bookmarks, before.bookmarks);
        EXPECT_EQ(all.annotations, before.annotations);
        EXPECT_EQ(all.modDate, Today());

        // The edits below change signed parts of the signed samples; they are asked to go ahead (the
        // refusal itself is the signature tests' concern) so that everything else can be compared.
        // merge with itself: everything twice.
        ASSERT_EQ(RunCli({"-q", "merge", file, file, "--break-signatures", "-o", out}).status, 0);
        Facts twice = FactsOf(out);
        EXPECT_EQ(twice.pages, 2 * before.pages);
        EXPECT_EQ(twice.texts, Concat(before.texts, before.texts));
        EXPECT_EQ(twice.attachments, 2 * before.attachments);
        EXPECT_EQ(twice.outlines, 2 * before.outlines);
        EXPECT_EQ(twice.annotations, 2 * before.annotations);

        // meta: only the title and the modification date change.
        ASSERT_EQ(RunCli({"-q", "meta", file, "--set", "Title=Round trip", "--break-signatures", "-o", out}).status, 0);
        Facts meta = FactsOf(out);
        EXPECT_EQ(meta.title, "Round trip");
        EXPECT_EQ(meta.modDate, Today());
        EXPECT_EQ(meta.texts, before.texts);
        EXPECT_EQ(meta.attachments, before.attachments);
        EXPECT_EQ(meta.outlines, before.outlines);

        if (before.pages < 2) continue;
        // move the first page to the end, delete the first page.
        std::string last = std::to_string(before.pages);
        ASSERT_EQ(RunCli({"-q", "pages", file, "--move", "1:" + last, "--break-signatures", "-o", out}).status, 0);
        Facts moved = FactsOf(out);
        std::vector<std::string> rotated(before.texts.begin() + 1, before.texts.end());
        rotated.push_back(before.texts[0]);
        EXPECT_EQ(moved.texts, rotated);
        EXPECT_EQ(moved.outlines, before.outlines);
        EXPECT_EQ(moved.attachments, before.attachments);
        ASSERT_EQ(RunCli({"-q", "pages", file, "--delete", "1", "--break-signatures", "-o", out}).status, 0);
        Facts deleted = FactsOf(out);
        EXPECT_EQ(deleted.texts, std::vector<std::string>(before.texts.begin() + 1, before.texts.end()));
        EXPECT_EQ(deleted.attachments, before.attachments);
        EXPECT_LE(deleted.outlines, before.outlines);
    }
    EXPECT_GT(tried, 0);
}
