// Parsing of the small argument languages of the commands: page lists, page pairs, sizes, KEY=VALUE.
// Pages are numbered from 1 on the command line; the functions return zero-based indices. Every
// malformed or out-of-range value throws UsageError with a message naming the value.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zcli {

// "N", "N-M", "N-" (to the last page), "-M" (from the first), comma-separated, e.g. "1,3-5,9-".
// Returns the zero-based indices in the order written; every page must exist in a document of
// `pageCount` pages. A reversed range ("5-3") and a page 0 are refused.
std::vector<int> ParsePageList(std::string_view text, int pageCount);

// Only the form of a page list (numbers, dashes, commas, no reversed range), before the document's
// page count is known: a malformed list is a usage error even when the document does not open.
void CheckPageListSyntax(std::string_view text);

// Page-count-independent checks of the other forms; each throws UsageError like its full parser.
inline constexpr int kAnyPageCount = 1 << 30;

// "A:B", two page numbers of a document of `pageCount` pages, returned zero-based.
std::pair<int, int> ParsePagePair(std::string_view text, int pageCount);

struct PageSize {
    float width = 210.0f;  // millimetres; A4 portrait by default
    float height = 297.0f;
};

// "WxH" in millimetres, e.g. "210x297"; both positive and at most kMaxPageSide.
PageSize ParsePageSize(std::string_view text);
constexpr float kMaxPageSide = 5000.0f;

// "--insert INDEX[:WxH]": where the new page goes (1 = before the first page, pageCount + 1 = at the
// end) and its size (default `fallback`). Returns the zero-based insertion index.
std::pair<int, PageSize> ParseInsertSpec(std::string_view text, int pageCount, PageSize fallback);

// "KEY=VALUE"; the key must not be empty. The value may contain '=' and may be empty.
std::pair<std::string, std::string> ParseKeyValue(std::string_view text);

// A positive decimal number that fits an int, or nullopt-like -1 on anything else.
int ParsePositiveInt(std::string_view text);

}  // namespace zcli
