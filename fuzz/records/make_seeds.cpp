// Seeds of fuzz_invoice: invoices written by the record itself, empty and filled.
#include <zodedado/g_invoice.h>

#include "../seeds.h"

int main(int argc, char** argv) {
    G_InvoiceInfoData empty;
    G_InvoiceInfoData filled;
    filled.FromJson(NQJsonFactory::ParseJsonString(
        R"({"InvoiceCode":"012345678901","InvoiceNo":"00001234","IssueDate":"2024-05-31",)"
        R"("TotalAmount":"106.00","TotalTax":"6.00"})"));
    return zod_fuzz::WriteSeeds(
        argc, argv, {{"empty", empty.ToXmlString().c_str()}, {"filled", filled.ToXmlString().c_str()}});
}
