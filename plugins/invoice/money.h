// Money as integer cents: reading printed and structured amounts ("1,234.50", "¥1234.5", full-width
// digits), writing them back, and the Chinese uppercase form ("壹万零陆佰圆整"). Sums are always made in
// cents so that no floating-point rounding can hide or invent a difference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace invoice {

// Cents of an amount text, or nothing when the text holds no amount. Accepts a currency sign (¥, ￥,
// "CNY") before or "元" after, thousands commas, spaces, full-width digits, a leading minus (also the
// full-width one) and more than two decimals (rounded half away from zero).
std::optional<int64_t> ParseMoney(const std::string& text);
// Cents of a record's double amount (rounded to the nearest cent).
int64_t ToCents(double amount);
double FromCents(int64_t cents);
// "1234.50" / "-0.05".
std::string FormatCents(int64_t cents);
// Cents of an amount in Chinese uppercase words, or nothing when the text is not such an amount.
// Both "圆" and "元", "整" and "正", and a leading "负" or "(负数)" are accepted; "零" is optional.
std::optional<int64_t> ParseMoneyWords(const std::string& text);
// True when the text is made of the uppercase money characters only (at least two of them).
bool LooksLikeMoneyWords(const std::string& text);

}  // namespace invoice
