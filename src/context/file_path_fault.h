// Why a path fails the open check (CheckFilePath mode 3): the proxies keep their "File path(X) is
// incorrect" message and append which of the causes it is, with the system's reason.
#pragma once

#include <string>

namespace zod::context {

// What to append to the message for a path that fails the check: ": no such file (No such file or
// directory)", ": it is a directory", ": not readable (Permission denied)", ": not a regular file"; empty for
// a null or empty path (the message already shows it).
std::string FilePathFault(const char* nativePath);

}  // namespace zod::context
