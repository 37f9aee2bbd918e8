// Consistency checks of invoice data: sums in cents, the amount in words, tax-ID check digits and the
// shape of dates and numbers. The flags are those of <zodedado/nq_invoice_check.h>.
#pragma once

#include <cstdint>
#include <string>

#include <zodedado/g_invoice.h>

namespace invoice {

// True when `id` is a well-formed taxpayer ID: an 18-character unified social credit code whose check
// character is right, or a legacy 15-character number (its organisation code's check digit is
// tested), or a legacy 17- or 20-character alphanumeric number.
bool TaxIdValid(const std::string& id);
// True for "2024年05月28日", "2024-05-28", "2024/05/28", "20240528" (an optional time may follow)
// naming a real calendar day.
bool DateValid(const std::string& date);
// True when every character is an ASCII digit and the length is one of those given.
bool DigitsOfLength(const std::string& text, std::initializer_list<size_t> lengths);

// Flags for the data alone (everything but the comparison with the page). `words` is the amount in
// uppercase words when known ("" skips that check).
int32_t CheckRecord(const G_InvoiceInfoData& data, const std::string& words);

}  // namespace invoice
