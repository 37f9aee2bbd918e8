/*
 * Converts amount texts to integer cents and back. ParseMoney drops currency marks, then reads an
 * optional sign, whole digits with thousands commas, up to two decimals and one rounding digit.
 * ParseMoneyWords reads uppercase Chinese amounts unit by unit: digits wait in number, 拾/佰/仟 add
 * to a section, 万/亿 move it into the total, 圆/元 close the whole part, and 角/分 add cents.
 * LooksLikeMoneyWords only tests the character set, so callers can pick a text before parsing it.
 * FormatCents writes cents back with two decimals.
 */
#include "money.h"

#include <cmath>
#include <cstdlib>

#include "text_util.h"

namespace invoice {

std::optional<int64_t> ParseMoney(const std::string& raw) {
    std::string text = Compact(raw);
    // Each marker is removed wherever it occurs, not only at the ends; the minus marker becomes an
    // ASCII '-' so that the sign check below sees it.
    for (const char* sign : {"\xC2\xA5", "CNY", "RMB", "\xE5\x85\x83" /* 元 */, "\xE2\x88\x92" /* minus */}) {
        size_t at;
        while ((at = text.find(sign)) != std::string::npos) {
            bool minus = std::string(sign) == "\xE2\x88\x92";
            text.replace(at, std::string(sign).size(), minus ? "-" : "");
        }
    }
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t whole = 0;
    int digits = 0;
    bool point = false;
    int64_t fraction = 0;
    int fractionDigits = 0;
    int roundDigit = -1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A comma is skipped only before the decimal point and after at least one digit; any other
        // comma fails the digit test and rejects the text.
        if (c == ',' && !point && digits > 0) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        int d = c - '0';
        if (!point) {
            // Checked before multiplying, so whole * 10 and the later whole * 100 stay inside
            // int64_t.
            if (whole > 1000000000000000LL) return std::nullopt;  // beyond any real amount
            whole = whole * 10 + d;
            ++digits;
        } else if (fractionDigits < 2) {
            fraction = fraction * 10 + d;
            ++fractionDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        }
    }
    if (digits == 0 && fractionDigits == 0) return std::nullopt;
    // One decimal means tenths: "1.5" gives fraction 5, which becomes 50 cents.
    if (fractionDigits == 1) fraction *= 10;
    int64_t cents = whole * 100 + fraction;
    // Rounding is applied to the magnitude before the sign, so "-0.125" becomes -13 cents.
    if (roundDigit >= 5) ++cents;
    return negative ? -cents : cents;
}

// A NaN or infinite amount yields 0 cents instead of an undefined conversion.
int64_t ToCents(double amount) { return std::isfinite(amount) ? std::llround(amount * 100.0) : 0; }
double FromCents(int64_t cents) { return static_cast<double>(cents) / 100.0; }

std::string FormatCents(int64_t cents) {
    std::string sign = cents < 0 ? "-" : "";
    // Magnitude built as -(cents + 1) + 1 so that the smallest int64_t never has to be negated.
    // Example: -5 gives v = 5 and "-0.05".
    uint64_t v = cents < 0 ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
    std::string frac = std::to_string(v % 100);
    if (frac.size() < 2) frac = "0" + frac;
    return sign + std::to_string(v / 100) + "." + frac;
}

namespace {

int DigitOf(char32_t c) {
    static const char32_t kDigits[] = U"零壹贰叁肆伍陆柒捌玖";
    for (int d = 0; d < 10; ++d)
        if (kDigits[d] == c) return d;
    if (c == U'〇') return 0;
    return -1;
}

bool IsMoneyWordChar(char32_t c) {
    return DigitOf(c) >= 0 || std::u32string(U"拾佰仟万亿圆元角分整正负").find(c) != std::u32string::npos;
}

}  // namespace

bool LooksLikeMoneyWords(const std::string& text) {
    std::vector<char32_t> cps = Decode(Compact(text));
    if (cps.size() < 2) return false;
    for (char32_t c : cps)
        if (!IsMoneyWordChar(c)) return false;
    return true;
}

std::optional<int64_t> ParseMoneyWords(const std::string& raw) {
    std::string text = Compact(raw);
    bool negative = false;
    for (const char* mark : {"(\xE8\xB4\x9F\xE6\x95\xB0)", "\xE8\xB4\x9F"}) {  // (负数), 负
        if (StartsWith(text, mark)) {
            negative = true;
            text = text.substr(std::string(mark).size());
            break;
        }
    }
    std::vector<char32_t> cps = Decode(text);
    if (cps.empty()) return std::nullopt;
    int64_t total = 0, section = 0, number = 0, cents = 0;
    bool yuan = false, any = false;
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        int d = DigitOf(c);
        if (d >= 0) {
            number = d;
            any = true;
            continue;
        }
        switch (c) {
            case U'拾':
                // A 拾 with no digit before it at the very start counts as ten, so "拾元" is 10 yuan.
                section += (number == 0 && !any ? 1 : number) * 10, number = 0, any = true;
                break;
            case U'佰':
                section += number * 100, number = 0;
                break;
            case U'仟':
                section += number * 1000, number = 0;
                break;
            case U'万':
                // Example "壹万零陆佰圆整": 万 adds 10000 to total, 陆佰 makes section 600, and 圆 brings
                // total to 10600, which is 1060000 cents.
                total += (section + number) * 10000, section = number = 0;
                break;
            case U'亿':
                // Everything read so far is multiplied, so the digits before 亿 become the
                // hundred-million part.
                total = (total + section + number) * 100000000, section = number = 0;
                break;
            case U'圆':
            case U'元':
                // A second currency word makes the text invalid.
                if (yuan) return std::nullopt;
                total += section + number, section = number = 0, yuan = true;
                break;
            case U'角':
                cents += number * 10, number = 0;
                break;
            case U'分':
                cents += number, number = 0;
                break;
            case U'整':
            case U'正':
                break;
            default:
                return std::nullopt;
        }
        // Checked after every unit so that later multiplications cannot overflow.
        if (total > 100000000000000LL) return std::nullopt;
    }
    if (!any) return std::nullopt;
    if (!yuan) total += section + number;  // "壹拾" without a currency word: still an amount
    int64_t value = total * 100 + cents;
    return negative ? -value : value;
}

}  // namespace invoice
