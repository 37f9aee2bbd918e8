/*
 * Test helpers that run shell commands and capture their output, strip white space from text,
 * write multi-page PDFs with cairo, and score how many characters two texts share. HaveProgram
 * depends on the exit status that Shell reports. MakeCairoPdf draws every page from the same 8x8
 * picture and resets cairo's and fontconfig's static data when done. CharacterOverlap compares the
 * per-code-point counts that Characters decodes from UTF-8.
 */
#include "convert/convert_test_util.h"

#include <array>
#include <cstdio>
#include <memory>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace converttest {

bool HaveProgram(const std::string& name) {
    int status = 0;
    // The status is 0 only when `command -v` finds the name; if popen fails, it is -1.
    Shell("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    std::array<char, 4096> buf;
    // Appends just the n bytes each fread returns, until it returns 0, so output of any length or
    // with NUL bytes is kept whole.
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    int rc = pclose(p);
    // A child that ended by a signal gives -1 rather than an exit code.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f') out += c;
    return out;
}

void MakeCairoPdf(const std::string& path, const std::vector<PdfPage>& pages) {
    // The surface opens at the first page's size, so pages must hold at least one page.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages[0].widthPt, pages[0].heightPt);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    {
        cairo_t* p = cairo_create(picture);
        cairo_set_source_rgb(p, 0.1, 0.6, 0.2);
        cairo_paint(p);
        cairo_destroy(p);
    }
    for (const PdfPage& page : pages) {
        cairo_pdf_surface_set_size(surface, page.widthPt, page.heightPt);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Text starts 60 pt down and moves 24 pt per line; with two lines, the rectangle and
        // picture sit at y = 108.
        double y = 60;
        for (const std::string& line : page.lines) {
            cairo_move_to(cr, 50, y);
            cairo_show_text(cr, line.c_str());
            y += 24;
        }
        cairo_rectangle(cr, 50, y, 120, 40);
        cairo_set_source_rgb(cr, 0.8, 0.85, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0.5);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_set_source_surface(cr, picture, 200, y);
        cairo_paint(cr);
        cairo_show_page(cr);
    }
    cairo_surface_destroy(picture);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    // cairo's font caches and fontconfig's configuration would otherwise outlive the test as leaks.
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace converttest

#include <algorithm>
#include <map>

namespace converttest {

namespace {

std::map<char32_t, int> Characters(const std::string& s) {
    std::map<char32_t, int> count;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte: 1 below 0x80, 2 for 110xxxxx, 3 for
        // 1110xxxx, otherwise 4.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        // Drops the length marker bits; for lead 0xE4 with n = 3, the mask 0x7F >> 3 = 0x0F keeps
        // 0x4.
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += n;
        // Skips the same white space that Squeeze removes.
        if (cp != ' ' && cp != '\n' && cp != '\t' && cp != '\r' && cp != '\f') ++count[cp];
    }
    return count;
}

}  // namespace

double CharacterOverlap(const std::string& a, const std::string& b) {
    auto ca = Characters(a), cb = Characters(b);
    int common = 0, na = 0, nb = 0;
    for (auto& [cp, n] : ca) {
        na += n;
        auto it = cb.find(cp);
        // Shared characters count at their smaller multiplicity; "aab" against "ab" gives common
        // 2, most 3, overlap 0.67.
        if (it != cb.end()) common += std::min(n, it->second);
    }
    for (auto& [cp, n] : cb) nb += n;
    int most = std::max(na, nb);
    return most == 0 ? 1.0 : double(common) / most;
}

}  // namespace converttest
