// OCR of OFD pages: a page is drawn by the rendering family, then recognised; a recognised page can get
// an invisible text layer so that viewers select and search the words over the picture.
#pragma once

#include <zodedado/zodedado.h>

#include <string>

#include "recognizer.h"

namespace zod::ocr {

// Draws page `index` of ctx's open document at `dpi` into a bitmap. False with *error (the rendering
// family's own message when it has no plugin for OFD).
bool RenderPage(INQApi* api, INQApiContext* ctx, int index, double dpi, imaging::Bitmap& out, std::string* error);

// True when the page shows no text of its own: a scan or a picture of text, worth recognising.
bool PageHasNoText(IG_Page* page);

// Adds the recognised words of `result` (recognised at result.dpi from the whole page) as text that is
// not painted, on a new layer above the page's content. False with *error when the page refuses it.
bool AddInvisibleText(IG_Page* page, const OcrResult& result, std::string* error);

}  // namespace zod::ocr
