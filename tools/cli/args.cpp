/*
 * Parses the small argument languages of the commands: page lists, page pairs, page sizes, insert
 * positions and KEY=VALUE. Pieces are trimmed of spaces and tabs and read with std::from_chars,
 * which must consume all of the text. Any malformed value throws UsageError quoting the whole
 * argument. ParseRanges turns a list into 1-based ranges, with 0 marking an open end.
 * ParsePageList then resolves them against the page count and returns zero-based indices, while
 * CheckPageListSyntax runs the same ParseRanges only for its errors.
 */
#include "args.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "errors.h"

namespace zcli {
namespace {

// Only spaces and tabs are removed. A newline stays in the text and makes the number parsers
// reject it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "0", "00" ...: a number, but not a page number.
bool IsZero(std::string_view s) { return !s.empty() && s.find_first_not_of('0') == std::string_view::npos; }

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// "pages" is singular for a one-page document.
std::string OutOfRange(int n, int pageCount, std::string_view whole) {
    return "page " + std::to_string(n) + " is out of range in " + Quote(whole) + " (the document has " +
           std::to_string(pageCount) + (pageCount == 1 ? " page)" : " pages)");
}

// A page number of the document, 1-based on input; returned zero-based.
int PageNumber(std::string_view text, int pageCount, std::string_view whole) {
    // With 5 pages, "3" returns 2 and "6" is out of range. "0" gets the numbered-from-1 message,
    // and anything else is a bad page number.
    int n = ParsePositiveInt(Trim(text));
    if (n < 0 && IsZero(Trim(text)))
        throw UsageError("page 0 in " + Quote(whole) + " does not exist: pages are numbered from 1");
    if (n < 0) throw UsageError("bad page number " + Quote(text) + " in " + Quote(whole));
    if (n > pageCount) throw UsageError(OutOfRange(n, pageCount, whole));
    return n - 1;
}

// from_chars reads no leading '+', but it can read "inf" and "nan". std::isfinite rejects those,
// and the bounds keep the value in (0, kMaxPageSide], so "1e9" is refused.
float ParseMillimetres(std::string_view text, std::string_view whole) {
    text = Trim(text);
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0 || value > kMaxPageSide)
        throw UsageError("bad page size " + Quote(whole) + " (expected WxH in millimetres, e.g. 210x297)");
    return value;
}

}  // namespace

// A leading '+' or space, trailing text ("12a"), overflow, zero or a negative number all give -1.
int ParsePositiveInt(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0) return -1;
    return value;
}

namespace {

// One item of a page list, 1-based; 0 stands for an open end ("N-" or "-M").
struct PageRange {
    // For "7-" this is {7, 0}; for "-4" it is {1, 4}.
    int first, last;
};

// Unlike PageNumber, this has no upper bound and stays 1-based, because the page count may be
// unknown here.
int ListNumber(std::string_view text, std::string_view whole) {
    int n = ParsePositiveInt(Trim(text));
    if (n < 0 && IsZero(Trim(text)))
        throw UsageError("page 0 in " + Quote(whole) + " does not exist: pages are numbered from 1");
    if (n < 0) throw UsageError("bad page number " + Quote(text) + " in " + Quote(whole));
    return n;
}

// The list is split at commas, and each item is split at its first dash. "3-5" gives {3,5}, "7-"
// gives {7,0} and "-" is refused. In "3-5-7", the part "5-7" fails as a bad page number.
std::vector<PageRange> ParseRanges(std::string_view text) {
    std::vector<PageRange> ranges;
    if (Trim(text).empty()) throw UsageError("empty page list");
    std::string_view rest = text;
    while (true) {
        size_t comma = rest.find(',');
        std::string_view item = Trim(rest.substr(0, comma));
        // Catches ",1", "1,,2" and a trailing comma, since that comma leaves an empty last item.
        if (item.empty()) throw UsageError("empty item in page list " + Quote(text));
        size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            int n = ListNumber(item, text);
            ranges.push_back({n, n});
        } else {
            std::string_view from = Trim(item.substr(0, dash)), to = Trim(item.substr(dash + 1));
            if (from.empty() && to.empty()) throw UsageError("bad page range " + Quote(item));
            PageRange r{from.empty() ? 1 : ListNumber(from, text), to.empty() ? 0 : ListNumber(to, text)};
            // An open end is never reversed. "5-5" is accepted.
            if (r.last != 0 && r.last < r.first) throw UsageError("reversed page range " + Quote(item));
            ranges.push_back(r);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return ranges;
}

}  // namespace

// The ranges are discarded; only the exceptions matter.
void CheckPageListSyntax(std::string_view text) { ParseRanges(text); }

// With 10 pages, "1,3-5,9-" gives 0,2,3,4,8,9. Repeats such as "2,2" stay.
std::vector<int> ParsePageList(std::string_view text, int pageCount) {
    std::vector<int> pages;
    for (const PageRange& r : ParseRanges(text)) {
        int last = r.last == 0 ? pageCount : r.last;
        // The start is checked even for an open end, so "12-" with 10 pages names page 12.
        if (r.first > pageCount) throw UsageError(OutOfRange(r.first, pageCount, text));
        if (last > pageCount) throw UsageError(OutOfRange(last, pageCount, text));
        for (int n = r.first; n <= last; ++n) pages.push_back(n - 1);
    }
    return pages;
}

// The text is split at the first colon. With 5 pages, "2:5" gives {1,4}. A second colon leaves a
// bad page number on the right.
std::pair<int, int> ParsePagePair(std::string_view text, int pageCount) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) throw UsageError("bad page pair " + Quote(text) + " (expected A:B)");
    return {PageNumber(text.substr(0, colon), pageCount, text),
            PageNumber(text.substr(colon + 1), pageCount, text)};
}

// Either "x" or "X" separates width from height: "210X297" gives {210, 297}.
PageSize ParsePageSize(std::string_view text) {
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        throw UsageError("bad page size " + Quote(text) + " (expected WxH in millimetres, e.g. 210x297)");
    return {ParseMillimetres(text.substr(0, x), text), ParseMillimetres(text.substr(x + 1), text)};
}

// Without a colon, all of the text is the position. With 3 pages, positions 1 to 4 are accepted:
// "4:100x100" gives {3, {100,100}}, and "5" is refused. Callers pass kAnyPageCount to check only
// the form.
std::pair<int, PageSize> ParseInsertSpec(std::string_view text, int pageCount, PageSize fallback) {
    size_t colon = text.find(':');
    std::string_view where = Trim(text.substr(0, colon));
    int n = ParsePositiveInt(where);
    // The accepted range: 1 puts the page first, the page count + 1 appends it.
    std::string range = pageCount == kAnyPageCount
                            ? std::string("a page number from 1; the page count + 1 appends")
                            : "1 to " + std::to_string(pageCount + 1) + ": the document has " +
                                  std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
    if (n < 0 && IsZero(where))
        throw UsageError("insert position 0 does not exist: pages are numbered from 1 (expected " + range +
                         ")");
    if (n < 0 || n > pageCount + 1)
        throw UsageError("bad insert position " + Quote(where) + " (expected " + range + ")");
    // The fallback size is used only when no size follows a colon.
    PageSize size = colon == std::string_view::npos ? fallback : ParsePageSize(text.substr(colon + 1));
    return {n - 1, size};
}

// The split is at the first '=': "a=b=c" gives {"a","b=c"} and "k=" gives an empty value. The key
// is not trimmed.
std::pair<std::string, std::string> ParseKeyValue(std::string_view text) {
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0)
        throw UsageError("bad metadata assignment " + Quote(text) + " (expected KEY=VALUE)");
    return {std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

}  // namespace zcli
