"""Writes the kit mods' textures and icons: PNG files made with zlib and struct, one colour each,
a broken icon and a nested library jar (made with zipfile)."""
import struct
import sys
import zipfile
import zlib


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def main(out, button_icon, hud_icon, library):
    # The ruby item: a pure magenta no demo texture uses, so a pixel check finds it.
    with open(out, "wb") as f:
        f.write(png(16, 16, (255, 0, 255, 255)))
    # The button mod's icon in the mods screen: orange.
    with open(button_icon, "wb") as f:
        f.write(png(32, 32, (255, 128, 0, 255)))
    # The HUD mod's icon: a PNG signature and nothing decodable after it.
    with open(hud_icon, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + b"\x00broken" * 8)
    # A library the files mod bundles.
    with zipfile.ZipFile(library, "w") as z:
        z.writestr("lib/Nothing.txt", "a bundled library")


if __name__ == "__main__":
    main(*sys.argv[1:5])
