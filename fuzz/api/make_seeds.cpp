// Seeds of fuzz_detect: the start of each kind of content the detection knows.
#include <string>

#include "../seeds.h"

int main(int argc, char** argv) {
    using namespace std::string_literals;
    return zod_fuzz::WriteSeeds(
        argc, argv,
        {{"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"},
         {"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0"s},
         {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s},
         {"zip_ofd", "PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x07\0\0\0OFD.xml"s},
         {"xml", "<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"/>"}});
}
