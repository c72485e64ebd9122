#!/usr/bin/env python3
"""Writes forms/GlyphImages.inc: the button glyphs of resources/glyphs as XPM arrays.

The program builds its glyphs from these arrays (QImage's XPM constructor), so that the start
does not go through QImageReader, which looks through every image format plugin on the disk
before it takes its own PNG handler. The PNG files stay the glyphs' sources: run this script
after changing one (a widget test compares the two).
"""
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "resources" / "glyphs"
TARGET = ROOT / "forms" / "GlyphImages.inc"
COUNT = 13
# XPM pixel characters: printable, and none that needs escaping in a C string.
CHARS = [chr(c) for c in range(35, 127) if chr(c) not in '\\"']


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA, non-interlaced PNG."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"{path}: only 8-bit RGB or RGBA without interlacing is read here")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def xpm(name, path):
    width, height, rows = read_png(path)
    colours = sorted({p for row in rows for p in row})
    per = 1 if len(colours) <= len(CHARS) else 2
    codes = {}
    for i, colour in enumerate(colours):
        codes[colour] = CHARS[i] if per == 1 else CHARS[i // len(CHARS)] + CHARS[i % len(CHARS)]
    lines = [f'"{width} {height} {len(colours)} {per}"']
    lines += [f'"{codes[c]} c #{c[0]:02X}{c[1]:02X}{c[2]:02X}"' for c in colours]
    lines += ['"' + "".join(codes[p] for p in row) + '"' for row in rows]
    return f"const char *const {name}[] = {{\n    " + ",\n    ".join(lines) + "};\n"


def main():
    out = [f"// Written by scripts/{pathlib.Path(__file__).name} from resources/glyphs; do not edit.\n",
           "// Included by forms/Controls.cpp only.\n\n"]
    for n in range(COUNT):
        out.append(xpm(f"kGlyph{n}", SOURCE / f"glyph{n}.png"))
        out.append(xpm(f"kGlyph{n}Double", SOURCE / f"glyph{n}@2x.png"))
    out.append("\nconst char *const *const kGlyphs[] = {" +
               ", ".join(f"kGlyph{n}" for n in range(COUNT)) + "};\n")
    out.append("const char *const *const kGlyphsDouble[] = {" +
               ", ".join(f"kGlyph{n}Double" for n in range(COUNT)) + "};\n")
    TARGET.write_text("".join(out))


if __name__ == "__main__":
    main()
