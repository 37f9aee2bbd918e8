// Small UTF-8 text helpers shared by the invoice readers: trimming, full-width folding and code-point
// iteration. Everything is pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace invoice {

// Code points of UTF-8 text; invalid bytes become U+FFFD one by one.
std::vector<char32_t> Decode(const std::string& text);
std::string Encode(const std::vector<char32_t>& cps);
void Append(std::string& out, char32_t cp);

// Trims ASCII and ideographic white space (U+3000, NBSP) at both ends.
std::string Trim(const std::string& text);
// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space folded to ASCII, "：" to ":".
std::string FoldWidth(const std::string& text);
// FoldWidth, then every white space removed: how labels are compared ("校 验 码：" is "校验码:").
std::string Compact(const std::string& text);
bool Contains(const std::string& text, const std::string& part);
bool StartsWith(const std::string& text, const std::string& prefix);

}  // namespace invoice
