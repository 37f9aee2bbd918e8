// What the metadata of a document may hold, checked before anything is written, and the modification
// date every saved edit carries.
#pragma once

#include <string>
#include <string_view>

class IG_Document;

namespace zcli {

// True for the fields of the document information (Title, Author, ..., CreationDate, ModDate);
// every other key is stored as custom data.
bool IsDocInfoField(std::string_view key);

// Throws UsageError naming the key when the key or value cannot be stored: invalid UTF-8, characters a
// document's XML cannot hold (control characters, U+FFFE, U+FFFF), or a CreationDate / ModDate that
// is not a date (YYYY-MM-DD) or date and time (YYYY-MM-DDThh:mm:ss, optional fraction and zone).
void CheckMetadata(const std::string& key, const std::string& value);

// Today (UTC) in the date form of the document information.
std::string TodayDate();

// Sets the document's ModDate to today: every command that saves an edit calls it, unless the user set
// or removed ModDate in the same command.
void MarkModified(IG_Document* doc);

}  // namespace zcli
