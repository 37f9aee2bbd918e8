#!/usr/bin/env python3
"""Writes a one-page OFD package whose page holds OBJECTS small text objects (short words, as a dense table
or a scanned form's text layer gives), for the page-object JSON benchmark (bench/cli/objects.sh).

usage: make_dense_page.py OBJECTS OUT.ofd
"""
import sys
import zipfile

NS = "http://www.ofdspec.org/2016"
WORDS = ["Hi", "合计", "1,234.50", "Total", "税额", "No.", "2024-01-01", "数量"]


def page_xml(objects):
    units = []
    for i in range(objects):
        text = WORDS[i % len(WORDS)]
        x = 10 + (i % 20) * 9.5
        y = 10 + (i // 20) % 270
        units.append(f'<ofd:TextObject ID="{i + 10}" Boundary="{x:.1f} {y} 9 1" Font="3" Size="1">'
                     f'<ofd:TextCode X="0" Y="0.9">{text}</ofd:TextCode></ofd:TextObject>')
    return (f'<?xml version="1.0" encoding="UTF-8"?><ofd:Page xmlns:ofd="{NS}">'
            f'<ofd:Content><ofd:Layer ID="9">' + "".join(units) + '</ofd:Layer></ofd:Content></ofd:Page>')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    objects = int(sys.argv[1])
    with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("OFD.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><ofd:OFD xmlns:ofd="{NS}" Version="1.1" DocType="OFD">'
                   f'<ofd:DocBody><ofd:DocInfo><ofd:DocID>0123456789abcdef0123456789abcdef</ofd:DocID>'
                   f'</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>')
        z.writestr("Doc_0/Document.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><ofd:Document xmlns:ofd="{NS}"><ofd:CommonData>'
                   f'<ofd:MaxUnitID>{objects + 20}</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297'
                   f'</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>'
                   f'<ofd:Pages><ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml"/></ofd:Pages></ofd:Document>')
        z.writestr("Doc_0/PublicRes.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><ofd:Res xmlns:ofd="{NS}" BaseLoc="Res"><ofd:Fonts>'
                   f'<ofd:Font ID="3" FontName="SimSun" FamilyName="SimSun"/></ofd:Fonts></ofd:Res>')
        z.writestr("Doc_0/Pages/Page_0/Content.xml", page_xml(objects))


if __name__ == "__main__":
    main()
