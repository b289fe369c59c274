// The re-lettered edition badge: the layout check as a table (sizes, short pixel bytes, each
// required pixel failing), the badge built from a synthetic source equal byte for byte to a
// python3 rendition of the same steps, the blend's rounding, and the glyph's outline and reach.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "client/screens/edition_badge.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Takes the colour as 0xRRGGBBAA and stores it in memory order red, green, blue, alpha. There is
// no bounds check, so x and y must lie inside the image and its byte vector must have its full
// size.
void put(Image& image, int x, int y, uint32_t rgba) {
    uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    p[0] = uint8_t(rgba >> 24), p[1] = uint8_t(rgba >> 16), p[2] = uint8_t(rgba >> 8), p[3] = uint8_t(rgba);
}

// Reverses the byte order of badgePixel's value so that results compare directly with the literals
// given to put: 0x80302010 becomes 0x10203080.
uint32_t rgbaAt(const Image& image, int x, int y) {
    const uint32_t p = badgePixel(image, x, y);
    return (p & 0xFF) << 24 | ((p >> 8) & 0xFF) << 16 | ((p >> 16) & 0xFF) << 8 | p >> 24;
}

// A source that passes the check: a patterned, partly translucent field, with the sampled
// pixels set as the check wants them.
Image source() {
    Image s = blankBadgeImage();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 512; ++x) {
            // The modulos keep each channel within one byte, so the shifted parts cannot overlap.
            // Where x + y is a multiple of 3 the alpha is v % 200, elsewhere 255: (3, 0) has v =
            // 21 and alpha 21, (1, 0) is opaque.
            const uint32_t v = uint32_t(x * 7 + y * 13);
            put(s, x, y, (v % 251) << 24 | ((v * 3) % 256) << 16 | ((v * 5) % 256) << 8 | ((x + y) % 3 ? 255u : (v % 200)));
        }
    // The fixed pixels must be written after the pattern, which would otherwise leave some of them
    // with values the check refuses.
    for (auto [x, y] : {std::pair{215, 8}, {240, 8}, {212, 24}, {240, 38}}) put(s, x, y, 0xC8A05AFF);
    put(s, 242, 26, 0x101214FF);
    // Alpha 0x27 is 39, just under the 40 that the table below expects to fail. The pattern alone
    // would give 1755 % 200 = 155 here.
    put(s, 195, 30, 0x80808027);
    // From here on come the glyph's colour samples: top, bottom, left and right edge, then the
    // face. All five differ, so a mixed-up edge shows in the glyph test.
    put(s, 230, 4, 0xF0E080FF);
    put(s, 230, 13, 0x907030FF);
    put(s, 209, 8, 0xE0C070FF);
    put(s, 249, 8, 0xB09040FF);
    put(s, 230, 8, 0xD8B060FF);
    // Eight opaque shadow colours in rows 43 to 50, each different: red falls from 180 to 40 while
    // blue rises from 30 to 240, so a shadow shifted by one row is caught.
    for (int d = 1; d <= 8; ++d) put(s, 230, 42 + d, uint32_t(200 - 20 * d) << 24 | uint32_t(30 * d) << 8 | 0xFF);
    return s;
}

TEST(EditionBadge, TheLayoutCheck) {
    EXPECT_TRUE(reletterEditionBadge(source()));
    struct Case {
        const char* what;
        std::function<void(Image&)> spoil;
    };
    // Each entry breaks one thing only. The first two resize the bytes along with the dimensions,
    // so they must fail on size alone; the third keeps 512 x 64 but lacks one pixel.
    std::vector<Case> cases = {
        {"128 x 16", [](Image& s) { s = Image{128, 16, std::vector<uint8_t>(128 * 16 * 4, 255)}; }},
        {"512 x 65", [](Image& s) { s.height = 65; s.pixels.resize(512 * 65 * 4); }},
        {"short pixel bytes", [](Image& s) { s.pixels.resize(s.pixels.size() - 4); }},
        {"alpha 40 at (195, 30)", [](Image& s) { put(s, 195, 30, 0x00000028); }},
        {"(242, 26) too bright", [](Image& s) { put(s, 242, 26, 0x1E0000FF); }},
        {"(242, 26) translucent", [](Image& s) { put(s, 242, 26, 0x000000FE); }},
    };
    // The init captures copy the coordinates, because the lambdas run after this loop has ended
    // and C++17 does not let a lambda capture a structured binding by name.
    for (auto [x, y] : {std::pair{215, 8}, {240, 8}, {212, 24}, {240, 38}}) {
        // Red drops to 189 while green and blue are full, so a bright pixel overall must still
        // fail; the source passes with red 200 and less of the other two.
        cases.push_back({"dim", [x = x, y = y](Image& s) { put(s, x, y, 0xBDFFFFFF); }});
        cases.push_back({"translucent", [x = x, y = y](Image& s) { put(s, x, y, 0xFFFFFFFE); }});
    }
    // The four edge samples, then the first, a middle and the last shadow row.
    for (auto [x, y] : {std::pair{230, 4}, {230, 13}, {209, 8}, {249, 8}, {230, 43}, {230, 46}, {230, 50}})
        cases.push_back({"edge or shadow translucent", [x = x, y = y](Image& s) { put(s, x, y, 0xFFFFFF00); }});
    for (const Case& c : cases) {
        // A fresh source for each case, so that no earlier spoiling can cause a later failure.
        Image s = source();
        c.spoil(s);
        EXPECT_FALSE(reletterEditionBadge(s)) << c.what;
    }
}

TEST(EditionBadge, BlendRounding) {
    // Colours are not premultiplied, so the weighted sum is divided by the resulting alpha. Each
    // column of row 0 holds one independent case.
    Image target = blankBadgeImage(), over = blankBadgeImage();
    put(target, 0, 0, 0x204060FF);
    put(over, 0, 0, 0xA0B0C0FF);    // opaque: the source exactly
    put(over, 1, 0, 0x10203080);    // alpha 128 over transparent: its colour, alpha 128
    put(target, 2, 0, 0xFFFFFFFF);
    put(over, 2, 0, 0x00000080);    // 255 * 127/255 / 1 = 127.0 -> 127
    put(target, 3, 0, 0x0A0B0CFF);
    put(over, 3, 0, 0x12345600);    // alpha 0: untouched
    put(target, 4, 0, 0x64646480);
    put(over, 4, 0, 0xC8C8C840);
    blendBadgeOver(target, over);
    EXPECT_EQ(rgbaAt(target, 0, 0), 0xA0B0C0FFu);
    EXPECT_EQ(rgbaAt(target, 1, 0), 0x10203080u);
    EXPECT_EQ(rgbaAt(target, 2, 0), 0x7F7F7FFFu);
    EXPECT_EQ(rgbaAt(target, 3, 0), 0x0A0B0CFFu);
    // b = 64/255, d = 128/255: o = 0.62699, channel (100 d (1 - b) + 200 b) / o = 140.03 -> 140,
    // alpha 159.88 -> 160.
    EXPECT_EQ(rgbaAt(target, 4, 0), 0x8C8C8CA0u);
}

TEST(EditionBadge, TheGlyphsOutlineAndReach) {
    // 100 is the glyph's middle column: the upright bar spans columns 95 to 105 and rows 8 to 39,
    // the cross bar columns 84 to 116 and rows 19 to 28.
    const Image glyph = composeBadgeGlyph(source(), 100);
    // The bar's top-left corner is (95, 8): (92, 5) is 3 off on both axes, soft; (92, 6) hard.
    EXPECT_EQ(rgbaAt(glyph, 92, 5), 0x000000EEu);
    // This pixel is also 4 and 2 off from (96, 8), which alone would make it soft; the hard
    // outline wins.
    EXPECT_EQ(rgbaAt(glyph, 92, 6), 0x000000FFu);
    EXPECT_EQ(rgbaAt(glyph, 91, 4), 0x00000000u);  // 4 and 4: nothing
    EXPECT_EQ(rgbaAt(glyph, 95, 8), rgbaAt(source(), 230, 4));    // a corner takes the top edge's colour
    EXPECT_EQ(rgbaAt(glyph, 95, 39), rgbaAt(source(), 230, 13));  // the bottom edge's first
    EXPECT_EQ(rgbaAt(glyph, 95, 12), rgbaAt(source(), 209, 8));
    EXPECT_EQ(rgbaAt(glyph, 105, 12), rgbaAt(source(), 249, 8));
    EXPECT_EQ(rgbaAt(glyph, 100, 12), rgbaAt(source(), 230, 8));
    // The shadow hangs below the bar: row 40 takes shadow colour 1, row 47 colour 8.
    EXPECT_EQ(rgbaAt(glyph, 100, 40), rgbaAt(source(), 230, 43));
    // The bar ends at row 39, so row 47 is the eighth and last shadow row.
    EXPECT_EQ(rgbaAt(glyph, 100, 47), rgbaAt(source(), 230, 50));
    const std::optional<Image> badge = reletterEditionBadge(source());
    ASSERT_TRUE(badge);
    // Columns 0 to 31 stay clear; the glyphs' outlines reach no further left than column 80.
    for (int y = 0; y < 64; ++y) {
        // The copied letter begins at column 205 - 173 = 32 and ends at 79, just before the first
        // glyph's rim.
        for (int x = 0; x < 32; ++x) EXPECT_EQ(rgbaAt(*badge, x, y) & 0xFF, 0u) << x << "," << y;
        for (int x = 0; x < 80; ++x) EXPECT_EQ(rgbaAt(glyph, x, y) & 0xFF, 0u) << x << "," << y;
    }
    // Column 80 is 4 left of the cross bar: the soft rim.
    EXPECT_EQ(rgbaAt(glyph, 80, 23), 0x000000EEu);
    EXPECT_EQ(rgbaAt(glyph, 81, 23), 0x000000FFu);
}

// The same steps written again in python3, over the same source.
constexpr const char* kBadgeScript = R"(
import sys
W, H = 512, 64
src = open(sys.argv[1], 'rb').read()
def px(img, x, y): i = (y * W + x) * 4; return tuple(img[i:i + 4])
def blank(): return bytearray(W * H * 4)
def setpx(img, x, y, p): i = (y * W + x) * 4; img[i:i + 4] = bytes(p)
import struct
def f32(v): return struct.unpack('f', struct.pack('f', v))[0]
def blend(t, s):
    for i in range(0, W * H * 4, 4):
        sa = s[i + 3]
        if sa == 0: continue
        b = f32(sa / 255.0); d = f32(t[i + 3] / 255.0); o = f32(f32(f32(1.0 - b) * d) + b)
        for c in range(3):
            v = f32(f32(f32(f32(t[i + c] * d) * f32(1.0 - b)) + f32(s[i + c] * b)) / o)
            t[i + c] = max(0, min(255, int(v + 0.5)))
        t[i + 3] = max(0, min(255, int(f32(o * 255.0) + 0.5)))
def glyph(c):
    face, top, bottom, left, right = px(src, 230, 8), px(src, 230, 4), px(src, 230, 13), px(src, 209, 8), px(src, 249, 8)
    shadow = [None] + [px(src, 230, 42 + d) for d in range(1, 9)]
    def inside(x, y):
        if x < 0 or y < 0 or x >= W or y >= H: return False
        return (c - 5 <= x <= c + 5 and 8 <= y <= 39) or (c - 16 <= x <= c + 16 and 19 <= y <= 28)
    g = blank()
    for y in range(H):
        for x in range(W):
            if inside(x, y):
                if y == H - 1 or not inside(x, y + 1): p = bottom
                elif y == 0 or not inside(x, y - 1): p = top
                elif x == 0 or not inside(x - 1, y): p = left
                elif x == W - 1 or not inside(x + 1, y): p = right
                else: p = face
                setpx(g, x, y, p)
            else:
                for d in range(1, 9):
                    if y - d >= 0 and inside(x, y - d): setpx(g, x, y, shadow[d]); break
    hard = set(); soft = set()
    for y in range(H):
        for x in range(W):
            if g[(y * W + x) * 4 + 3] == 0: continue
            for dy in range(-4, 5):
                for dx in range(-4, 5):
                    tx, ty = x + dx, y + dy
                    if not (0 <= tx < W and 0 <= ty < H): continue
                    a, b = max(abs(dx), abs(dy)), min(abs(dx), abs(dy))
                    if (a == 4 and b <= 2) or (a == 3 and b == 3): soft.add((tx, ty))
                    elif a <= 3: hard.add((tx, ty))
    for y in range(H):
        for x in range(W):
            i = (y * W + x) * 4
            if g[i + 3] != 0: continue
            if (x, y) in hard: g[i:i + 4] = bytes((0, 0, 0, 255))
            elif (x, y) in soft: g[i:i + 4] = bytes((0, 0, 0, 238))
    return g
base = blank()
for y in range(H):
    for x in range(203, 512): setpx(base, x - 33, y, px(src, x, y))
letter = blank()
for y in range(H):
    for x in range(205, 253):
        if 18 <= y <= 21: p = px(src, x, 17)
        elif 22 <= y <= 32 and x == 219: p = px(src, 219, 16)
        elif 22 <= y <= 32 and x >= 220: p = (0, 0, 0, 255)
        else: p = px(src, x, y)
        setpx(letter, x - 173, y, p)
blend(base, letter)
blend(base, glyph(100))
blend(base, glyph(140))
open(sys.argv[2], 'wb').write(base)
)";

// The script rounds the steps of its blend to 32-bit floats, since Python's doubles could land on
// the other side of a half and change a byte.
TEST(EditionBadge, TheNewBadgeMatchesAPythonRendition) {
    const fs::path dir = kit::freshFolder("badge");
    const Image s = source();
    {
        // The enclosing block closes this stream, flushing the pixels to disk before the script
        // reads them. The file is raw RGBA without a header, 512 * 64 * 4 bytes.
        std::ofstream out(dir / "source.rgba", std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.pixels.data()), std::streamsize(s.pixels.size()));
        std::ofstream(dir / "badge.py") << kBadgeScript;
    }
    // Needs python3 on the path. A non-zero exit ends the test here and leaves the folder in
    // place.
    ASSERT_EQ(std::system(("python3 '" + (dir / "badge.py").string() + "' '" + (dir / "source.rgba").string() + "' '" +
                           (dir / "badge.rgba").string() + "'").c_str()),
              0);
    std::ifstream in(dir / "badge.rgba", std::ios::binary);
    // Stream buffer iterators read raw bytes without skipping whitespace; a missing file gives an
    // empty vector, which the size check below refuses.
    const std::vector<uint8_t> python((std::istreambuf_iterator<char>(in)), {});
    const std::optional<Image> ours = reletterEditionBadge(s);
    ASSERT_TRUE(ours);
    // Must be fatal, because the loop indexes both buffers up to python.size().
    ASSERT_EQ(python.size(), ours->pixels.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < python.size(); ++i)
        if (python[i] != ours->pixels[i] && differing++ == 0) first = i;
    // Turns the byte index into a position: byte 4100 is pixel 1025, which is column 1, row 2.
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % 512 << "," << first / 4 / 512;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace drovik
