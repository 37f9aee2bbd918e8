// Seal pictures inside OFD signature values and seal files. One decoder serves drawing stamps on pages
// and the signature family, so both read the same structures the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zod::seal {

struct SealPicture {
    std::string type;           // lower case, as the seal names it: "ofd", "png", "jpg", "gif", "bmp", ...
    std::vector<uint8_t> data;  // the picture's bytes (an OFD package for "ofd")
    double widthMm = 0, heightMm = 0;  // the seal's display size; 0 when the seal does not say
};

// Finds the seal picture in a signature value (either electronic-seal signature version, or a signed-data
// envelope that carries one) or in a seal file. False with *error naming what could not be read.
bool ExtractSealPicture(const uint8_t* data, size_t size, SealPicture& out, std::string* error);

}  // namespace zod::seal
