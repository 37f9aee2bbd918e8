/*
 * Validates an invoice record on its own, without the page. CheckRecord recomputes the sums in
 * integer cents and parses the amount in words. It also tests the tax IDs, the issue date and the
 * shapes of the number and code, setting one flag bit per failed kind of check. TaxIdValid and
 * DateValid are public and usable alone. The check-character routines beneath them assume the
 * caller has already fixed the length.
 */
#include "invoice_check.h"

#include <zodedado/nq_invoice_check.h>

#include <cstdio>

#include "money.h"
#include "text_util.h"

namespace invoice {
namespace {

// Unified social credit code alphabet (no I, O, S, V, Z) and position weights.
constexpr const char* kCreditAlphabet = "0123456789ABCDEFGHJKLMNPQRTUWXY";
// Weights apply position by position to the 17 leading characters; the 18th is the check
// character.
constexpr int kCreditWeights[17] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};

// Returns the character's position in the 31-character alphabet, or -1 for the excluded letters
// and anything else.
int CreditValue(char c) {
    for (int i = 0; kCreditAlphabet[i]; ++i)
        if (kCreditAlphabet[i] == c) return i;
    return -1;
}

// Reads 18 characters, and TaxIdValid calls it only for that length. Example: a weighted sum
// leaving remainder 5 mod 31 gives check value 26, the alphabet's "T"; remainder 0 gives check 0,
// "0".
bool CreditCodeValid(const std::string& id) {
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        int v = CreditValue(id[static_cast<size_t>(i)]);
        if (v < 0) return false;
        sum += v * kCreditWeights[i];
    }
    int check = (31 - sum % 31) % 31;
    return CreditValue(id[17]) == check;
}

// Organisation code (8 characters and a check character).
bool OrganisationCodeValid(const std::string& code) {
    // Reads 9 characters. Example: remainder 0 mod 11 gives 11 and expects '0', remainder 1 gives
    // 10 and expects 'X', and remainder 3 gives 8 and expects '8'.
    static const int kWeights[8] = {3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        char c = code[static_cast<size_t>(i)];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
        if (v < 0) return false;
        sum += v * kWeights[i];
    }
    int check = 11 - sum % 11;
    char expected = check == 10 ? 'X' : check == 11 ? '0' : static_cast<char>('0' + check);
    return code[8] == expected;
}

// Only ASCII digits and uppercase letters pass. An empty string passes here and is rejected by the
// length switch afterwards.
bool Alphanumeric(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool TaxIdValid(const std::string& raw) {
    std::string id = Compact(raw);
    if (!Alphanumeric(id)) return false;
    switch (id.size()) {
        case 18:
            return CreditCodeValid(id);
        case 15:
            // For 15 characters, only the 9 after the first six are tested for a check character;
            // the first six need only be alphanumeric.
            return OrganisationCodeValid(id.substr(6));
        case 17:
        // No check character is tested for these lengths, so any alphanumeric string of 17 or 20
        // characters passes.
        case 20:
            return true;
        default:
            return false;
    }
}

bool DateValid(const std::string& raw) {
    std::string text = Compact(raw);
    int y = 0, m = 0, d = 0, used = 0;
    // Three separator forms are tried in turn, the first being the form with written separators
    // listed in the header. %n records how many characters the date used, so the remainder can be
    // checked as a time of day.
    if (std::sscanf(text.c_str(), "%4d\xE5\xB9\xB4%2d\xE6\x9C\x88%2d\xE6\x97\xA5%n", &y, &m, &d, &used) ==
            3 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &used) == 3 ||
        std::sscanf(text.c_str(), "%4d/%2d/%2d%n", &y, &m, &d, &used) == 3) {
    } else if (text.size() >= 8 && DigitsOfLength(text.substr(0, 8), {8})) {
        // The bare form needs eight leading digits; "20240528" gives 2024, 5 and 28.
        y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2));
        used = 8;
    } else {
        return false;
    }
    // Years outside 1900 to 2999 fail even when the day exists.
    if (used == 0 || y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets 29 days only in leap years: 2000 is one and 1900 is not.
    int days = kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
    if (d > days) return false;
    std::string rest = text.substr(static_cast<size_t>(used));
    // A time of day may follow ("2024-05-28 14:30:00" compacts to "2024-05-2814:30:00").
    for (char c : rest)
        if (!((c >= '0' && c <= '9') || c == ':' || c == 'T' || c == '.')) return false;
    return true;
}

// An empty text passes the digit test, so it is accepted only if 0 is among the lengths.
bool DigitsOfLength(const std::string& text, std::initializer_list<size_t> lengths) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    for (size_t n : lengths)
        if (text.size() == n) return true;
    return false;
}

// Each check runs only when its data is present: goods sums only with goods rows, the total only
// when some total is non-zero, words only when given, and IDs and the date only when non-blank.
int32_t CheckRecord(const G_InvoiceInfoData& data, const std::string& words) {
    int32_t flags = 0;
    const int64_t exclusive = ToCents(data.taxExclusiveTotalAmount);
    const int64_t tax = ToCents(data.taxTotalAmount);
    const int64_t inclusive = ToCents(data.taxInclusiveTotalAmount);
    if (data.goodsInfos.GetSize() > 0) {
        int64_t amounts = 0, taxes = 0;
        for (int i = 0; i < data.goodsInfos.GetSize(); ++i) {
            // Summed in cents so that double rounding cannot raise a false mismatch; for example,
            // rows of 60.00 and 40.00 against 100.00 give 10000 cents both ways.
            amounts += ToCents(data.goodsInfos[i].amount);
            taxes += ToCents(data.goodsInfos[i].taxAmount);
        }
        if (amounts != exclusive) flags |= NQ_INVOICE_CHECK_GOODS_AMOUNT;
        if (taxes != tax) flags |= NQ_INVOICE_CHECK_GOODS_TAX;
    }
    // Example: exclusive 100.00, tax 13.00 and inclusive 113.00 give 10000 + 1300 = 11300, so no
    // flag is set; all three at zero skip the test.
    if ((exclusive != 0 || tax != 0 || inclusive != 0) && exclusive + tax != inclusive)
        flags |= NQ_INVOICE_CHECK_TOTAL;
    if (!words.empty()) {
        std::optional<int64_t> fromWords = ParseMoneyWords(words);
        // Words that do not parse are flagged just like words naming a different amount.
        if (!fromWords || *fromWords != inclusive) flags |= NQ_INVOICE_CHECK_WORDS;
    }
    for (const CCA_String* id : {&data.seller.taxID, &data.buyer.taxID})
        if (!Trim(id->str()).empty() && !TaxIdValid(id->str())) flags |= NQ_INVOICE_CHECK_TAX_ID;
    if (!Trim(data.issueDate.str()).empty() && !DateValid(data.issueDate.str()))
        flags |= NQ_INVOICE_CHECK_DATE;
    std::string number = Compact(data.invoiceNo.str()), code = Compact(data.invoiceCode.str());
    // Number and code failures share one flag: a number must have 8 or 20 digits and a code 10 or
    // 12.
    if (!number.empty() && !DigitsOfLength(number, {8, 20})) flags |= NQ_INVOICE_CHECK_NUMBER;
    if (!code.empty() && !DigitsOfLength(code, {10, 12})) flags |= NQ_INVOICE_CHECK_NUMBER;
    return flags;
}

}  // namespace invoice
