// Arbitrary bytes as invoice XML: read into the record, then write it back as XML and JSON.
#include <cstddef>
#include <cstdint>

#include <zodedado/g_invoice.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    G_InvoiceInfoData invoice;
    if (!invoice.FromXmlString(reinterpret_cast<const char*>(data), size)) return 0;
    invoice.ToXmlString();
    invoice.ToJson();
    return 0;
}
