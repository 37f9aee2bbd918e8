// File names between the system and the library. On Linux a name is bytes, while the library takes
// UTF-16: valid UTF-8 is decoded, and each byte that is not part of valid UTF-8 travels as the lone
// code unit U+DC00 + byte (the "surrogate escape" mapping), so that every name the system can open
// reaches the library unchanged and comes back as the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace zcli {

std::u16string PathFromNative(std::string_view bytes);
std::string PathToNative(std::u16string_view path);

}  // namespace zcli
