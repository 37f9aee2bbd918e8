// Questions the commands ask of an open document, answered through the public document model and the
// interface families. Shared by info, text, objects and attachments.
#pragma once

#include <functional>
#include <string_view>

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "json_out.h"

class IG_Document;
class IG_Page;

namespace zcli {

// A loaded page for the length of a scope (LoadPage ... ClosePage).
class PageHold {
public:
    PageHold(IG_Document* doc, int index);
    ~PageHold();
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;
    IG_Page* get() const { return page_; }
    explicit operator bool() const { return page_ != nullptr; }

private:
    IG_Document* doc_;
    int index_;
    IG_Page* page_;
};

// {"Index", "Width", "Height", "Rotate"} from the DOM family's GetPageInfo; "Error" instead of the
// size when the page does not load.
JsonValue PageInfo(Context& ctx, int index, JsonAlloc& alloc);

// The document information as the DOM plugin reports it (GetMetadata), or, when the plugin does not
// offer that method, built from the document's AllMetadatas record.
JsonValue Metadata(Context& ctx, JsonAlloc& alloc);

// Nodes of a navigation tree below its root (0 for none).
int CountOutlines(IG_Document* doc);
int CountBookmarks(IG_Document* doc);

// Annotations over all pages; each page is loaded and closed again.
int CountAnnotations(IG_Document* doc);

// Signatures of the document: the signature family's count when a plugin serves it, else the
// signatures the document model found (after LoadSignature).
int CountSignatures(Context& ctx);

struct AttachmentEntry {
    std::string name, format, creationDate, fileLoc;
    double size = 0;  // in KB, as the document states it (often wrong or 0)
    uint32_t id = 0;
    int64_t bytes = -1;  // the real size of the data; -1 when it cannot be read
};
std::vector<AttachmentEntry> Attachments(Context& ctx);
// {"Name", "Format", "Size" (KB), "Bytes"} of an attachment, sizes of the real data.
JsonValue AttachmentJson(const AttachmentEntry& entry, JsonAlloc& alloc);
// The attached file's bytes; throws Failure when they cannot be read.
std::string AttachmentData(Context& ctx, const AttachmentEntry& entry);

// The page's text in reading order; throws Failure when the page does not load.
std::string PageText(IG_Document* doc, int index);
// Throws Failure when the page does not load or parse.
void CheckPageObjects(IG_Document* doc, int index);
// Writes {"Index", "Layers": [{"Index", "Objects": [...]}]} of a page as PrettyJson(value, indent) would
// (no newline after the closing brace), in pieces: one page object at a time is a RapidJSON value, so a
// huge page costs its compact NQJson list, not a copy eight times larger. Throws Failure as above.
void PrintPageObjects(IG_Document* doc, int index, int indent,
                      const std::function<void(std::string_view)>& write);

}  // namespace zcli
