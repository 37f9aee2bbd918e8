// Writes the seed corpus of fuzz_ofd: tiny packages of our own that reach every kind of part.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ofd/model.h"

namespace {

// Declared on every root element, so the ofd: prefixed names resolve.
const std::string kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// Builds OFD.xml with one DocBody whose DocRoot is Doc_0/Document.xml and one custom data entry.
// extra is placed inside DocBody after DocRoot, which is where the full seed puts its Signatures
// location.
std::string Ofd(const std::string& extra = "") {
    return "<ofd:OFD " + kNs +
           " Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>seed</ofd:DocID>"
           "<ofd:CustomDatas><ofd:CustomData Name=\"k\">v</ofd:CustomData></ofd:CustomDatas></ofd:DocInfo>"
           "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>" +
           extra + "</ofd:DocBody></ofd:OFD>";
}

// Document.xml with MaxUnitID 40, a 210 by 297 page area, PublicRes.xml, template 30 at Tpl.xml,
// and page 2 at Pages/Page_0/Content.xml. tail goes after Pages, inside the root element.
std::string Document(const std::string& tail = "") {
    return "<ofd:Document " + kNs +
           "><ofd:CommonData><ofd:MaxUnitID>40</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
           "0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
           "<ofd:TemplatePage ID=\"30\" BaseLoc=\"Tpl.xml\" "
           "ZOrder=\"Background\"/></ofd:CommonData><ofd:Pages>"
           "<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>" +
           tail + "</ofd:Document>";
}

// Public resources: font 5, draw parameter 6, image media 7, and composite unit 8 holding path 9.
// BaseLoc Res makes f.ttf and i.png resolve to the Doc_0/Res entries of the full seed.
const std::string kRes =
    "<ofd:Res " + kNs +
    " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"F\"><ofd:FontFile>f.ttf</ofd:FontFile>"
    "</ofd:Font></ofd:Fonts><ofd:DrawParams><ofd:DrawParam ID=\"6\" LineWidth=\"1\"><ofd:FillColor Value=\"1 "
    "2 3\"/>"
    "</ofd:DrawParam></ofd:DrawParams><ofd:MultiMedias><ofd:MultiMedia ID=\"7\" "
    "Type=\"Image\"><ofd:MediaFile>i.png"
    "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit "
    "ID=\"8\" "
    "Width=\"5\" Height=\"5\"><ofd:Content><ofd:PathObject ID=\"9\" Boundary=\"0 0 5 "
    "5\"><ofd:AbbreviatedData>M 0 0 L 5 5"
    "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit></"
    "ofd:CompositeGraphicUnits></ofd:Res>";

// Page content whose IDs match kRes and Document(): template 30, a layer with draw parameter 6,
// text 11 in font 5 inside a page block, image 12 on media 7, composite 13 on unit 8, and path 14
// with a clip, followed by a page action. The path data mixes several segment commands so that
// each path reader is reached.
const std::string kPage =
    "<ofd:Page " + kNs +
    "><ofd:Area><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:Area><ofd:Template "
    "TemplateID=\"30\"/><ofd:Content><ofd:Layer ID=\"3\" DrawParam=\"6\"><ofd:PageBlock "
    "ID=\"10\"><ofd:TextObject "
    "ID=\"11\" Boundary=\"1 1 50 10\" Font=\"5\" Size=\"4\" CTM=\"1 0 0 1 0 0\"><ofd:FillColor Value=\"0 0 "
    "0\"/>"
    "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" "
    "GlyphCount=\"1\"><ofd:Glyphs>3</ofd:Glyphs></ofd:CGTransform>"
    "<ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 2 "
    "4\">abc</ofd:TextCode></ofd:TextObject></ofd:PageBlock><ofd:ImageObject "
    "ID=\"12\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" ResourceID=\"7\"/><ofd:CompositeObject ID=\"13\" "
    "Boundary=\"0 0 5 5\" ResourceID=\"8\"/><ofd:PathObject ID=\"14\" Boundary=\"0 0 9 9\" "
    "Fill=\"true\"><ofd:Clips>"
    "<ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 1 1 "
    "C</ofd:AbbreviatedData></ofd:Path></ofd:Area>"
    "</ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 Q 1 1 2 2 B 1 2 3 4 5 6 A 1 1 0 0 1 3 3 "
    "C</ofd:AbbreviatedData>"
    "</ofd:PathObject></ofd:Layer></ofd:Content><ofd:Actions><ofd:Action Event=\"PO\"><ofd:URI "
    "URI=\"u\"/></ofd:Action>"
    "</ofd:Actions></ofd:Page>";

// Outline with a goto to page 2, a bookmark, and the attachment, annotation and custom-tag list
// locations. These locations are relative to Doc_0 and match entries of the full seed.
const std::string kTail =
    "<ofd:Outlines><ofd:OutlineElem Title=\"t\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest "
    "Type=\"XYZ\" "
    "PageID=\"2\" Left=\"1\" Top=\"2\"/></ofd:Goto></ofd:Action></ofd:Actions><ofd:OutlineElem Title=\"c\"/>"
    "</ofd:OutlineElem></ofd:Outlines><ofd:Bookmarks><ofd:Bookmark Name=\"b\"><ofd:Dest Type=\"Fit\" "
    "PageID=\"2\"/>"
    "</ofd:Bookmark></ofd:Bookmarks><ofd:Attachments>Attachs/Attachments.xml</"
    "ofd:Attachments><ofd:Annotations>"
    "Annots/Annotations.xml</ofd:Annotations><ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>";

// Zips the given name and text pairs into dir/name. If the zip fails or the file cannot be opened,
// nothing is written and nothing is reported.
void Write(const std::string& dir, const std::string& name,
           const std::vector<std::pair<std::string, std::string>>& parts) {
    std::vector<ofd::ZipOutEntry> entries;
    for (const auto& [n, text] : parts) {
        ofd::ZipOutEntry e;
        e.name = n;
        e.data.assign(text.begin(), text.end());
        entries.push_back(std::move(e));
    }
    ofd::Bytes out;
    std::string error;
    if (!ofd::WriteZip(entries, out, &error)) return;
    std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 when no corpus directory is given.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    // Every kind of part, each reference resolving to an entry here. The signature list is named
    // from OFD.xml, annotations and the stamp target page 2, and the custom tag points at text
    // object 11 on page 2.
    std::vector<std::pair<std::string, std::string>> full = {
        {"OFD.xml", Ofd("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>")},
        {"Doc_0/Document.xml", Document(kTail)},
        {"Doc_0/PublicRes.xml", kRes},
        {"Doc_0/Res/f.ttf", "font"},
        {"Doc_0/Res/i.png", "\x89PNG"},
        {"Doc_0/Tpl.xml",
         "<ofd:Page " + kNs + "><ofd:Content><ofd:Layer ID=\"31\"/></ofd:Content></ofd:Page>"},
        {"Doc_0/Pages/Page_0/Content.xml", kPage},
        {"Doc_0/Attachs/Attachments.xml",
         "<ofd:Attachments " + kNs +
             "><ofd:Attachment ID=\"20\" Name=\"a\" Format=\"xml\" "
             "Size=\"0.1\"><ofd:FileLoc>a.xml</ofd:FileLoc></ofd:Attachment></ofd:Attachments>"},
        {"Doc_0/Attachs/a.xml", "<eInvoice/>"},
        {"Doc_0/Annots/Annotations.xml", "<ofd:Annotations " + kNs +
                                             "><ofd:Page PageID=\"2\"><ofd:FileLoc>Page_0/A.xml"
                                             "</ofd:FileLoc></ofd:Page></ofd:Annotations>"},
        {"Doc_0/Annots/Page_0/A.xml",
         "<ofd:PageAnnot " + kNs +
             "><ofd:Annot ID=\"21\" Type=\"Link\"><ofd:Parameters>"
             "<ofd:Parameter Name=\"p\">v</ofd:Parameter></ofd:Parameters><ofd:Appearance "
             "Boundary=\"1 1 5 5\"><ofd:PathObject ID=\"22\" Boundary=\"0 0 5 5\"/></ofd:Appearance>"
             "</ofd:Annot></ofd:PageAnnot>"},
        {"Doc_0/Tags/CustomTags.xml", "<ofd:CustomTags " + kNs +
                                          "><ofd:CustomTag NameSpace=\"n\"><ofd:FileLoc>T.xml"
                                          "</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>"},
        {"Doc_0/Tags/T.xml",
         "<Invoice><No><ofd:ObjectRef " + kNs + " PageRef=\"2\">11</ofd:ObjectRef></No></Invoice>"},
        {"Doc_0/Signs/Signatures.xml", "<ofd:Signatures " + kNs +
                                           "><ofd:Signature ID=\"1\" BaseLoc=\"S/Signature.xml\"/>"
                                           "</ofd:Signatures>"},
        {"Doc_0/Signs/S/Signature.xml",
         "<ofd:Signature " + kNs +
             "><ofd:SignedInfo><ofd:StampAnnot ID=\"1\" PageRef=\"2\" "
             "Boundary=\"1 1 4 4\"/></ofd:SignedInfo><ofd:SignedValue>v.dat</ofd:SignedValue>"
             "</ofd:Signature>"},
    };
    Write(dir, "full.ofd", full);
    // Only the three core parts, so the public resources, template and other references in
    // Document() and kPage point at entries that are not in the package.
    Write(
        dir, "minimal.ofd",
        {{"OFD.xml", Ofd()}, {"Doc_0/Document.xml", Document()}, {"Doc_0/Pages/Page_0/Content.xml", kPage}});
    // A DocBody without a DocRoot, so no document can be found.
    Write(dir, "no_docroot.ofd", {{"OFD.xml", "<ofd:OFD " + kNs + "><ofd:DocBody/></ofd:OFD>"}});
    // Document.xml is cut to its first 300 characters, so its root element is never closed.
    Write(dir, "damaged.ofd", {{"OFD.xml", Ofd()}, {"Doc_0/Document.xml", Document().substr(0, 300)}});
    return 0;
}
