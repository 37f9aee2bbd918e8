/*
 * Appends the library's error code in hexadecimal to a failure message, unless the code is 0.
 */
#include "errors.h"

#include <cstdio>

namespace zcli {

std::string DescribeFailure(const std::string& message, int32_t code) {
    if (code == 0) return message;
    char hex[32];
    std::snprintf(hex, sizeof hex, " (error 0x%x)", static_cast<unsigned>(code));
    return message + hex;
}

}  // namespace zcli
