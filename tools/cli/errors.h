// Failures inside the command-line host. They never cross into the library: commands throw them and
// the runner in main.cpp turns them into an exit status and one line on standard error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zcli {

// The command line itself is wrong (bad option value, bad page range...): exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operation failed: exit status 1. `code` is the library's error code when there is one (0 when
// the failure is the host's own, e.g. a refused attachment name).
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, int32_t code = 0)
        : std::runtime_error(message), code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

// "message (error 0x2000005)" or just "message" when there is no code.
std::string DescribeFailure(const std::string& message, int32_t code);

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

}  // namespace zcli
