// Turning a name found inside a document into a file name that stays inside an output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zcli {

// The last path component of `name` (both '/' and '\\' separate), or nullopt with the reason in
// `*why` when the name must be refused: empty, absolute ("/x", "\\x", "C:..."), any ".." component,
// NUL or other control characters, invalid UTF-8, a last component of "." or longer than 255 bytes.
// Directories in an otherwise harmless relative name are dropped ("a/b.xml" gives "b.xml").
std::optional<std::string> SafeFileName(std::string_view name, std::string* why);

// `text` for a terminal: control characters (which could steer the terminal) become '?'.
std::string Printable(std::string_view text);

// Writes `data` to `dir`/`name` (a name from SafeFileName). Never follows a symbolic link at the
// target; an existing file is refused unless `overwrite`. Returns "" on success, else the reason.
std::string WriteFileInDir(const std::string& dir, const std::string& name, std::string_view data,
                           bool overwrite);

}  // namespace zcli
