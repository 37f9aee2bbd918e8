#!/usr/bin/env python3
"""Writes a large OFD package for the large-document benchmarks: PAGES text pages (one page of running text,
repeated, each page its own content part as producers write them), optionally one annotation per page.

usage: make_large.py PAGES OUT.ofd [--annotations]
"""
import sys
import zipfile

NS = "http://www.ofdspec.org/2016"
LINES = [
    "国家税务总局关于增值税电子普通发票使用有关事项的公告",
    "The quick brown fox jumps over the lazy dog 0123456789",
    "本公告自发布之日起施行，纳税人可以通过增值税电子发票公共服务平台开具",
    "Fixed-layout documents keep every glyph where the producer placed it.",
]


def page_xml(page_id, first_unit):
    units = []
    uid = first_unit
    y = 20.0
    for row in range(42):
        text = LINES[row % len(LINES)]
        advances = " ".join(["g", str(len(text) - 1), "3.5"]) if len(text) > 1 else ""
        units.append(
            f'<ofd:TextObject ID="{uid}" Boundary="20 {y:.2f} 170 6" Font="3" Size="3.5">'
            f'<ofd:FillColor Value="0 0 0"/>'
            f'<ofd:TextCode X="0" Y="4.5" DeltaX="{advances}">{text}</ofd:TextCode></ofd:TextObject>')
        uid += 1
        y += 6.0
    units.append(f'<ofd:PathObject ID="{uid}" Boundary="15 15 180 267" LineWidth="0.25">'
                 f'<ofd:AbbreviatedData>M 0 0 L 180 0 L 180 267 L 0 267 C</ofd:AbbreviatedData></ofd:PathObject>')
    return (f'<?xml version="1.0" encoding="UTF-8"?><ofd:Page xmlns:ofd="{NS}">'
            f'<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>'
            f'<ofd:Content><ofd:Layer ID="{first_unit - 1}">' + "".join(units) +
            '</ofd:Layer></ofd:Content></ofd:Page>')


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pages = int(sys.argv[1])
    out = sys.argv[2]
    annotate = "--annotations" in sys.argv[3:]
    per_page = 50  # identifiers per page
    page_ids = [1000 + i * per_page for i in range(pages)]
    max_id = 1000 + pages * per_page + 10
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("OFD.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><ofd:OFD xmlns:ofd="{NS}" Version="1.1" DocType="OFD">'
                   f'<ofd:DocBody><ofd:DocInfo><ofd:DocID>0123456789abcdef0123456789abcdef</ofd:DocID>'
                   f'<ofd:Title>Large document</ofd:Title><ofd:CreationDate>2024-01-01</ofd:CreationDate>'
                   f'</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>')
        page_list = "".join(f'<ofd:Page ID="{pid}" BaseLoc="Pages/Page_{i}/Content.xml"/>'
                            for i, pid in enumerate(page_ids))
        annots = '<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>' if annotate else ""
        z.writestr("Doc_0/Document.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><ofd:Document xmlns:ofd="{NS}"><ofd:CommonData>'
                   f'<ofd:MaxUnitID>{max_id}</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297'
                   f'</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>'
                   f'<ofd:Pages>{page_list}</ofd:Pages>{annots}</ofd:Document>')
        z.writestr("Doc_0/PublicRes.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><ofd:Res xmlns:ofd="{NS}" BaseLoc="Res"><ofd:Fonts>'
                   f'<ofd:Font ID="3" FontName="SimSun" FamilyName="SimSun"/></ofd:Fonts></ofd:Res>')
        for i, pid in enumerate(page_ids):
            z.writestr(f"Doc_0/Pages/Page_{i}/Content.xml", page_xml(pid, pid + 2))
        if annotate:
            entries = "".join(f'<ofd:Page PageID="{pid}"><ofd:FileLoc>Page_{i}/Annotation.xml</ofd:FileLoc></ofd:Page>'
                              for i, pid in enumerate(page_ids))
            z.writestr("Doc_0/Annots/Annotations.xml",
                       f'<?xml version="1.0" encoding="UTF-8"?><ofd:Annotations xmlns:ofd="{NS}">{entries}'
                       f'</ofd:Annotations>')
            for i, pid in enumerate(page_ids):
                z.writestr(f"Doc_0/Annots/Page_{i}/Annotation.xml",
                           f'<?xml version="1.0" encoding="UTF-8"?><ofd:PageAnnot xmlns:ofd="{NS}">'
                           f'<ofd:Annot ID="{pid + 48}" Type="Highlight" Creator="bench" LastModDate="2024-01-01">'
                           f'<ofd:Appearance Boundary="20 20 60 8"><ofd:PathObject ID="{pid + 49}" '
                           f'Boundary="0 0 60 8" Fill="true"><ofd:FillColor Value="255 255 0" Alpha="96"/>'
                           f'<ofd:AbbreviatedData>M 0 0 L 60 0 L 60 8 L 0 8 C</ofd:AbbreviatedData>'
                           f'</ofd:PathObject></ofd:Appearance></ofd:Annot></ofd:PageAnnot>')


if __name__ == "__main__":
    main()
