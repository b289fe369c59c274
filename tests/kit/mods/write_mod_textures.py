"""Writes the kit mods' textures: PNG files made with zlib and struct, one colour each."""
import struct
import sys
import zlib


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def main(out):
    # The ruby item: a pure magenta no demo texture uses, so a pixel check finds it.
    with open(out, "wb") as f:
        f.write(png(16, 16, (255, 0, 255, 255)))


if __name__ == "__main__":
    main(sys.argv[1])
