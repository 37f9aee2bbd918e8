// libFuzzer target: open a package, read everything a host would (pages, templates, annotations,
// navigation, attachments, signatures), edit it a little and save it to memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ofd/model.h"
#include "ofd_draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ofd::Limits limits;
    limits.maxEntrySize = 4 << 20;  // keeps each run small; the limit logic is the same at any size
    limits.maxObjectsPerPage = 100000;
    std::string error;
    auto pkg = ofd::Package::Open(ofd::Bytes(data, data + size), limits, &error);
    if (!pkg) return 0;
    for (int d = 0; d < pkg->DocumentCount(); ++d) {
        ofd::Document& doc = *pkg->Doc(d);
        for (size_t i = 0; i < doc.PageCount() && i < 64; ++i) {
            ofd::Box box;
            doc.PageBox(i, box, &error);
            doc.ParsePage(i, &error);
            doc.PageAnnotations(doc.PageId(i), &error);
            // The drawing path: every unit run into a device that records nothing.
            INQContentDevice nothing;
            ofdcore::RunModelPage(doc, i, NQMatrix{}, &nothing, 0, &error);
        }
        for (const ofd::TemplateRef& t : doc.Templates()) doc.ParseTemplate(t.id, &error);
        doc.Outlines();
        doc.Bookmarks();
        doc.CustomTags();
        doc.Signatures();
        doc.GetPermissions();
        doc.GetPreferences();
        doc.AllMetadata();
        for (const ofd::Attachment& a : doc.Attachments()) {
            ofd::Bytes bytes;
            doc.ReadAttachment(a.id, bytes, &error);
        }
    }
    ofd::Bytes out;
    pkg->Save(out, &error);
    // An edit forces the changed parts to be written and MaxUnitID to be checked.
    ofd::Document& first = *pkg->Doc(0);
    first.SetMetadata("Title", "fuzz");
    if (first.PageCount() > 1) first.MovePage(0, first.PageCount() - 1);
    first.InsertPage(0, 210, 297, &error);
    pkg->Save(out, &error);
    return 0;
}
