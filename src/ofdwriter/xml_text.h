// Small helpers for writing OFD XML text: escaping and the number forms OFD readers accept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zod::ofdwriter {

// Text escaped for an XML attribute value or element body; bytes that are not valid UTF-8 and control
// characters XML forbids are dropped so that the part always parses.
std::string XmlEscape(std::string_view text);
// A number with at most three decimals, trailing zeros removed ("12.5", "0", "-3.125").
std::string Num(double value);
// Numbers joined by spaces.
std::string Nums(const std::vector<double>& values);
// Advances written compactly: runs of an equal value become "g N v".
std::string Deltas(const std::vector<double>& values);

}  // namespace zod::ofdwriter
