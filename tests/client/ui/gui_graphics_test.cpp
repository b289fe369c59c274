// The GUI drawing context on Mesa: the quads that textures, tiles, nine-sliced sprites, text and
// labels become (read from the vertex buffer), the scissor stack as GL receives it, and where
// the two tooltip forms are placed.
#include "client/ui/gui_graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using gltest::GlCall;
using gltest::GlSpy;
using uitest::GuiHarness;
using uitest::QuadRecorder;
using uitest::RecordedQuad;
using uitest::solidImage;

class GuiGraphicsTest : public gltest::GlTest {};

struct Box {
    float x0, y0, x1, y1;
    bool operator==(const Box&) const = default;
};

Box boxOf(const RecordedQuad& q) { return {q.x0, q.y0, q.x1, q.y1}; }

std::vector<Box> boxes(const std::vector<RecordedQuad>& quads) {
    std::vector<Box> out;
    for (const RecordedQuad& q : quads) out.push_back(boxOf(q));
    return out;
}

// The smallest box around every quad.
Box extent(const std::vector<RecordedQuad>& quads) {
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const RecordedQuad& q : quads)
        b = {std::min(b.x0, q.x0), std::min(b.y0, q.y0), std::max(b.x1, q.x1), std::max(b.y1, q.y1)};
    return b;
}

std::vector<RecordedQuad> withColour(const std::vector<RecordedQuad>& quads, uint32_t argb) {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : quads)
        if (q.argb == argb) out.push_back(q);
    return out;
}

TEST(GuiColours, AlphaAndBrightening) {
    struct Case {
        uint32_t rgb;
        float alpha;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x123456, 1.0f, 0xFF123456},  {0x123456, 0.5f, 0x7F123456},  // floor(127.5)
        {0x123456, 2.0f, 0xFF123456},  {0x123456, -1.0f, 0x00123456},
        {0xAB123456, 0.0f, 0x00123456},  // the colour's own alpha is dropped
        {0x123456, std::numeric_limits<float>::quiet_NaN(), 0x00123456},
        {0x123456, std::numeric_limits<float>::infinity(), 0xFF123456},
    };
    for (const Case& c : cases) EXPECT_EQ(withAlpha(c.rgb, c.alpha), c.expected) << std::hex << c.rgb << " " << c.alpha;
    EXPECT_EQ(whiteWithAlpha(0.25f), 0x3FFFFFFFu);
    EXPECT_EQ(brighten(0x80C8FF), 0x00A0FAFFu);   // 160, 250, 318 clamped
    EXPECT_EQ(brighten(0xFF030507), 0x00030608u);  // truncated; the alpha byte comes out 0
}

TEST_F(GuiGraphicsTest, TexturePartsAndTilesBecomeTheRightQuads) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    GuiGraphics& g = h.g();
    Texture tile(solidImage(16, 16, 200, 10, 10, 255), false);

    // 16 x 16 over 40 x 20: rows of 16, 16 and 8 wide, 16 and then 4 high; edge tiles show the
    // tile's top-left part, unscaled.
    g.blitTiled(tile, 0, 0, 16, 16, 10, 30, 40, 20, false, 0xFFFFFFFF);
    h.renderer().flush();
    ASSERT_EQ(record.quads().size(), 6u);
    const std::vector<Box> expected = {{10, 30, 26, 46}, {26, 30, 42, 46}, {42, 30, 50, 46},
                                       {10, 46, 26, 50}, {26, 46, 42, 50}, {42, 46, 50, 50}};
    EXPECT_EQ(boxes(record.quads()), expected);
    for (const RecordedQuad& q : record.quads()) {
        EXPECT_FLOAT_EQ(q.u1 - q.u0, q.width() / 16) << "no quad squeezes the tile";
        EXPECT_FLOAT_EQ(q.v1 - q.v0, q.height() / 16);
        EXPECT_EQ(q.u0, 0.0f);
        EXPECT_EQ(q.v0, 0.0f);
    }
    EXPECT_FLOAT_EQ(record.quads()[2].u1, 0.5f) << "the 8-wide tiles use the left half";

    // Stretched: one quad; a source part in the texture's pixels.
    record.clear();
    g.blitTiled(tile, 4, 0, 8, 16, 0, 0, 40, 20, true, 0xFFFFFFFF);
    g.blitTexturePart(tile, 4, 8, 4, 8, 0, 0, 2, 2, 0x80FFFFFF);
    h.renderer().flush();
    ASSERT_EQ(record.quads().size(), 2u);
    EXPECT_EQ(boxOf(record.quads()[0]), (Box{0, 0, 40, 20}));
    EXPECT_FLOAT_EQ(record.quads()[0].u0, 0.25f);
    EXPECT_FLOAT_EQ(record.quads()[0].u1, 0.75f);
    EXPECT_FLOAT_EQ(record.quads()[1].v0, 0.5f);
    EXPECT_EQ(record.quads()[1].argb, 0x80FFFFFFu);

    // blit and blitRegion take the texture size from the caller; the sprite frame is a band.
    record.clear();
    g.blit(tile, 5, 6, 64, 32, 16, 8, 256, 256, 0xFFFFFFFF);
    g.blitRegion(tile, 0, 0, 0, 0, 32, 32, 16, 8, 64, 64, 0xFFFFFFFF);
    g.blitSpriteFrame("widget/checkbox", 0, 0, 17, 17, 2, 4, 0xFFFFFFFF);
    h.renderer().flush();
    ASSERT_EQ(record.quads().size(), 3u);
    const RecordedQuad& b = record.quads()[0];
    EXPECT_EQ(boxOf(b), (Box{5, 6, 21, 14}));
    EXPECT_FLOAT_EQ(b.u0, 0.25f);
    EXPECT_FLOAT_EQ(b.v1, 40.0f / 256);
    EXPECT_EQ(boxOf(record.quads()[1]), (Box{0, 0, 32, 32}));
    EXPECT_FLOAT_EQ(record.quads()[1].u1, 0.25f);
    EXPECT_FLOAT_EQ(record.quads()[1].v1, 0.125f);
    EXPECT_FLOAT_EQ(record.quads()[2].v0, 0.5f);
    EXPECT_FLOAT_EQ(record.quads()[2].v1, 0.75f);

    // Zero and negative sizes draw nothing.
    record.clear();
    for (auto [sw, sh, w, hh] : {std::array{0, 16, 10, 10}, {16, -1, 10, 10}, {16, 16, 0, 10}, {16, 16, 10, -5}}) {
        g.blitTiled(tile, 0, 0, sw, sh, 0, 0, w, hh, false, 0xFFFFFFFF);
        g.blitTiled(tile, 0, 0, sw, sh, 0, 0, w, hh, true, 0xFFFFFFFF);
    }
    h.renderer().flush();
    EXPECT_TRUE(record.quads().empty());
}

TEST_F(GuiGraphicsTest, NineSliceCasesCapTheirBorders) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    GuiSprite sprite;
    sprite.kind = ScalingKind::NineSlice;
    sprite.width = 200;
    sprite.height = 20;
    sprite.left = sprite.top = sprite.right = sprite.bottom = 3;
    sprite.texture = Texture(solidImage(200, 20, 1, 2, 3, 255), false);
    struct Case {
        int w, h;
        std::vector<Box> pieces;  // at (0, 0)
    };
    const Case cases[] = {
        {200, 20, {{0, 0, 200, 20}}},                           // its own size: the whole image
        {100, 20, {{0, 0, 3, 20}, {3, 0, 97, 20}, {97, 0, 100, 20}}},  // centre tiled from 194, clipped to 94
        // The middle tiled from 14 rows: 14, 14 and 6.
        {200, 40, {{0, 0, 200, 3}, {0, 3, 200, 17}, {0, 17, 200, 31}, {0, 31, 200, 37}, {0, 37, 200, 40}}},
        {4, 4, {{0, 0, 2, 2}, {2, 0, 4, 2}, {0, 2, 2, 4}, {2, 2, 4, 4}}},  // borders capped at 2, no edges left
    };
    for (const Case& c : cases) {
        record.clear();
        h.g().blitNineSlice(sprite, 0, 0, c.w, c.h, 0xFFFFFFFF);
        h.renderer().flush();
        EXPECT_EQ(boxes(record.quads()), c.pieces) << c.w << " x " << c.h;
    }
    // The 100-wide centre shows source columns 3 to 97, unscaled; the right end the last 3.
    record.clear();
    h.g().blitNineSlice(sprite, 0, 0, 100, 20, 0xFFFFFFFF);
    h.renderer().flush();
    ASSERT_EQ(record.quads().size(), 3u);
    EXPECT_FLOAT_EQ(record.quads()[1].u0, 3.0f / 200);
    EXPECT_FLOAT_EQ(record.quads()[1].u1, 97.0f / 200);
    EXPECT_FLOAT_EQ(record.quads()[2].u0, 197.0f / 200);
    // The 4 x 4 corners come from the image's corners with the capped borders.
    record.clear();
    h.g().blitNineSlice(sprite, 0, 0, 4, 4, 0xFFFFFFFF);
    h.renderer().flush();
    ASSERT_EQ(record.quads().size(), 4u);
    EXPECT_FLOAT_EQ(record.quads()[3].u0, 198.0f / 200);
    EXPECT_FLOAT_EQ(record.quads()[3].v0, 18.0f / 20);

    // Stretched inner pieces: one quad per edge and centre.
    sprite.stretchInner = true;
    record.clear();
    h.g().blitNineSlice(sprite, 0, 0, 300, 30, 0xFFFFFFFF);
    h.renderer().flush();
    EXPECT_EQ(record.quads().size(), 9u);
    EXPECT_EQ(boxOf(record.quads()[8]), (Box{3, 3, 297, 27}));
}

TEST_F(GuiGraphicsTest, SpritesDrawByTheirScalingKind) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    GuiGraphics& g = h.g();
    // The demo check box stretches; the button is nine-sliced 200 x 20 with borders of 3.
    g.blitSprite("widget/checkbox", 5, 5, 34, 34, 0xFFFFFFFF);
    g.blitSprite("widget/button", 0, 50, 100, 20, 0xFFFFFFFF);
    h.renderer().flush();
    ASSERT_EQ(record.quads().size(), 4u);
    EXPECT_EQ(boxOf(record.quads()[0]), (Box{5, 5, 39, 39}));
    EXPECT_EQ(record.quads()[0].u1, 1.0f);
    EXPECT_EQ(boxes(std::vector(record.quads().begin() + 1, record.quads().end())),
              (std::vector<Box>{{0, 50, 3, 70}, {3, 50, 97, 70}, {97, 50, 100, 70}}));

    // A sprite reloaded as a tile of 8 x 8 repeats its top-left 8 x 8 from the image's corner.
    Texture replacement(solidImage(16, 16, 9, 9, 9, 255), false);
    ASSERT_TRUE(h.sprites().swapIn("widget/checkbox", replacement,
                                   SpriteScaling{ScalingKind::Tile, 8, 8, 0, 0, 0, 0, false}));
    record.clear();
    g.blitSprite("widget/checkbox", 0, 0, 20, 8, 0xFFFFFFFF);
    h.renderer().flush();
    EXPECT_EQ(boxes(record.quads()), (std::vector<Box>{{0, 0, 8, 8}, {8, 0, 16, 8}, {16, 0, 20, 8}}));
    EXPECT_FLOAT_EQ(record.quads()[0].u1, 0.5f);
}

TEST_F(GuiGraphicsTest, StringsSkipFaintColoursAndDrawShadowUnderlineAndBold) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    GuiGraphics& g = h.g();
    const GLuint font = h.fontTexture();

    g.drawString("Ab", 10, 20, 0x03FFFFFF, true, true);
    EXPECT_EQ(h.renderer().queuedVertices(), 0u);
    h.renderer().flush();
    EXPECT_TRUE(record.quads().empty()) << "alpha 3 draws nothing, not even the underline";

    g.drawString("Ab", 10, 20, 0x04FFFFFF, false);
    h.renderer().flush();
    EXPECT_EQ(boxes(record.quadsOf(font)), (std::vector<Box>{{10, 20, 15, 28}, {16, 20, 21, 28}}));
    EXPECT_FALSE(h.renderer().cutoff()) << "the cutoff is off again after the string";
    // Held on by the caller, the cutoff stays on across strings: two strings are one batch.
    h.renderer().setCutoff(true);
    const size_t batches = h.renderer().batchesDrawn();
    g.drawString("Ab", 10, 20, 0xFFFFFFFF, true);
    g.drawString("Cd", 10, 30, 0xFFFFFFFF, false);
    EXPECT_TRUE(h.renderer().cutoff()) << "the cutoff as it was before the string";
    h.renderer().setCutoff(false);
    EXPECT_EQ(h.renderer().batchesDrawn(), batches + 1);

    // Shadow first, one unit down and right in a quarter of the colour; then the text.
    record.clear();
    g.drawString("Ab", 10, 20, 0xFF8040C0, true, true);
    h.renderer().flush();
    const uint32_t shade = 0xFF201030;
    std::vector<RecordedQuad> glyphs = record.quadsOf(font);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(boxOf(glyphs[0]), (Box{11, 21, 16, 29}));
    EXPECT_EQ(glyphs[0].argb, shade);
    EXPECT_EQ(glyphs[1].argb, shade);
    EXPECT_EQ(boxOf(glyphs[2]), (Box{10, 20, 15, 28}));
    EXPECT_EQ(glyphs[2].argb, 0xFF8040C0u);
    // The underlines: the shadow's one further down and right, then the text's.
    EXPECT_EQ(boxes(record.quadsOf(h.white())), (std::vector<Box>{{11, 29, 23, 30}, {10, 28, 22, 29}}));
    EXPECT_EQ(record.quadsOf(h.white())[0].argb, shade);

    // Bold: every glyph again 1 to the right, every code point (the space too) 1 wider, and the
    // underline measured the same way.
    record.clear();
    g.drawString("a b", 0, 0, 0xFFFFFFFF, false, true, true);
    h.renderer().flush();
    EXPECT_EQ(boxes(record.quadsOf(font)),
              (std::vector<Box>{{0, 0, 5, 8}, {1, 0, 6, 8}, {12, 0, 17, 8}, {13, 0, 18, 8}}));
    EXPECT_EQ(boxes(record.quadsOf(h.white())), (std::vector<Box>{{0, 8, 19, 9}}));
    EXPECT_EQ(h.font().width("a b", true), h.font().width("a b") + 3);
}

// A list of rows as the server list draws them (names and counts with shadows, an icon of its own
// per row, sprites, a translucent cover over a hovered icon with arrows on it, a selection
// frame under a row) and buttons below: reordered, the same pixels byte for byte with far fewer
// draws than in the order of the calls.
TEST_F(GuiGraphicsTest, ReorderedBatchesDrawTheSamePixelsWithFewerDraws) {
    GlSpy spy;
    spy.wrap<glDrawElements>();
    GuiHarness h(200, 150, 2, true);
    std::vector<Texture> icons;
    for (int i = 0; i < 4; ++i) icons.emplace_back(solidImage(2, 2, uint8_t(60 * i), 200, uint8_t(250 - 50 * i), 255), false);
    const auto scene = [&](bool reorder) {
        uitest::DrawTarget target(400, 300);
        h.beginFrame(200, 150);
        GuiGraphics& g = h.g();
        GuiRenderer& r = h.renderer();
        r.setBatchReordering(reorder);
        r.fillRect(0, 0, 200, 150, 0x70000000);
        for (int i = 0; i < 4; ++i) {
            const int y = 4 + 26 * i;
            if (i == 1) {
                r.fillRect(1, float(y - 1), 199, float(y + 25), 0xFFFFFFFF);
                r.fillRect(2, float(y), 198, float(y + 24), 0xFF000000);
            }
            g.drawString("Server " + std::to_string(i), 30, float(y + 2), 0xFFFFFFFF, true);
            g.drawString("A description, with words", 30, float(y + 12), 0xFF55FF55, true, i == 2, i == 3);
            r.addQuad(icons[size_t(i)], 3, float(y), 27, float(y + 24), 0, 0, 1, 1, 0xFFFFFFFF);
            g.blitSprite("widget/checkbox", 180, y, 10, 8, 0xFFFFFFFF);
            g.drawString("3/20", 150, float(y + 2), 0xFFAAAAAA, true);
            if (i == 2) {
                r.fillRect(3, float(y), 27, float(y + 24), 0xA0909090);
                g.blitSprite("widget/checkbox_selected", 3, y, 24, 24, 0xC0FFFFFF);
                g.drawString("!", 12, float(y + 8), 0xFFFF5555, true);
            }
        }
        for (int b = 0; b < 3; ++b) {
            g.blitSprite("widget/button", 4 + 66 * b, 120, 60, 20, 0xFFFFFFFF);
            g.drawString("Button", float(16 + 66 * b), 126, 0xFFFFFFFF, true);
        }
        r.endFrame();
        r.setBatchReordering(false);
        return target.pixels();
    };
    spy.clearCalls();
    const std::vector<uint8_t> inOrder = scene(false);
    const size_t inOrderDraws = spy.count("glDrawElements");
    spy.clearCalls();
    const std::vector<uint8_t> reordered = scene(true);
    const size_t reorderedDraws = spy.count("glDrawElements");
    ASSERT_EQ(inOrder.size(), reordered.size());
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < inOrder.size(); i += 4) {
        differing += std::memcmp(&inOrder[i], &reordered[i], 4) != 0;
        lit += inOrder[i + 3] != 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 400u * 300u / 2) << "the scene covers the target";
    EXPECT_GE(inOrderDraws, 30u);
    // One draw per picture and cutoff: the fills, the font (and the underline's white under the
    // cutoff), the four icons, the three sprites, the fills and sprite over the hovered icon, and
    // the buttons' face and labels past the background.
    EXPECT_LE(reorderedDraws, 13u) << inOrderDraws;
}

TEST_F(GuiGraphicsTest, ButtonLabelsAreCentredShortenedOrReducedToAnEllipsis) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    struct Case {
        const char* text;
        int x, y, w, height;
        bool active;
        size_t glyphs;  // drawn without the shadow
        float firstX, topY;
        uint32_t colour;
    };
    const Case cases[] = {
        {"Hello", 10, 10, 60, 20, true, 5, 40 - 15, 16, 0xFFFFFFFF},          // 30 fits in 56
        {"ABCDEFGHIJ", 0, 0, 60, 20, true, 9, 30 - 27, 6, 0xFFFFFFFF},       // 60 > 56: 6 letters fit 38
        {"Long label", 0, 0, 20, 20, false, 3, 10 - 9, 6, 0xFFA0A0A0},       // nothing fits: "..."
        {"Hi", -5, -10, 20, 10, true, 2, 5 - 6, -8, 0xFFFFFFFF},             // (-20 + 10 - 9) / 2 is -9
    };
    for (const Case& c : cases) {
        record.clear();
        h.g().drawButtonLabel(c.text, c.x, c.y, c.w, c.height, c.active, 1.0f);
        h.renderer().flush();
        std::vector<RecordedQuad> main = withColour(record.quadsOf(h.fontTexture()), c.colour);
        ASSERT_EQ(main.size(), c.glyphs) << c.text;
        EXPECT_EQ(main[0].x0, c.firstX) << c.text;
        EXPECT_EQ(main[0].y0, c.topY) << c.text;
        EXPECT_EQ(withColour(record.quadsOf(h.fontTexture()), shadowColor(c.colour)).size(), c.glyphs) << c.text;
    }
    // The label's alpha follows the widget's.
    record.clear();
    h.g().drawButtonLabel("Hi", 0, 0, 60, 20, true, 0.5f);
    h.renderer().flush();
    EXPECT_EQ(withColour(record.quadsOf(h.fontTexture()), 0x7FFFFFFF).size(), 2u);
}

TEST_F(GuiGraphicsTest, ALongLabelIsShortenedOnceForItsWidthAndFont) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    const std::string label(200000, 'A');  // a language file's or a pack's button label
    auto drawnGlyphs = [&](int w) {
        record.clear();
        h.g().drawButtonLabel(label, 0, 0, w, 20, true, 1.0f);
        h.renderer().flush();
        return withColour(record.quadsOf(h.fontTexture()), 0xFFFFFFFF).size();
    };
    EXPECT_EQ(drawnGlyphs(60), 9u);   // six letters of 6 and the dots fit 56
    EXPECT_EQ(drawnGlyphs(60), 9u);   // the same label again, from the cache
    EXPECT_EQ(drawnGlyphs(100), 16u);  // another width: 13 letters and the dots fit 96
    // A new font (a resource reload) with letters of 3: the label is shortened anew.
    FontData narrow = uitest::fixedFontData(true);
    narrow.glyphs[U'A'].advance = 3;
    h.font() = Font(std::move(narrow));
    EXPECT_EQ(drawnGlyphs(60), 15u);  // (56 - 18) / 3 = 12 letters and the dots
}

std::vector<int64_t> lastScissor(const GlSpy& spy) {
    std::vector<GlCall> calls = spy.calls("glScissor");
    if (calls.empty()) return {};
    return {calls.back().arg(0), calls.back().arg(1), calls.back().arg(2), calls.back().arg(3)};
}

TEST_F(GuiGraphicsTest, ScissorStackIntersectsRestoresAndIgnoresAnEmptyPop) {
    GlSpy spy;
    spy.wrap<glScissor>();
    spy.wrap<glDisable>();
    GuiHarness h(100, 50, 2);
    GuiGraphics& g = h.g();
    using R = GuiGraphics::ScissorRect;

    EXPECT_TRUE(g.inScissor(-5, 1000)) << "no scissor: every point";
    g.setScissor(-10, 5, 200, 20);
    EXPECT_EQ(g.scissorRect(), (R{0, 5, 100, 20})) << "clamped to the GUI";
    EXPECT_EQ(lastScissor(spy), (std::vector<int64_t>{0, 60, 200, 30}));

    g.pushScissor(10, 10, 30, 40);
    EXPECT_EQ(g.scissorRect(), (R{10, 10, 30, 20})) << "intersected with the current one";
    EXPECT_TRUE(g.inScissor(10, 10));
    EXPECT_FALSE(g.inScissor(30, 15));
    EXPECT_FALSE(g.inScissor(15, 20));

    g.pushScissor(50, 30, 60, 45);  // disjoint from (10, 10)-(30, 20)
    EXPECT_EQ(g.scissorRect(), (R{50, 30, 50, 30})) << "a zero-size rectangle, never an inverted one";
    std::vector<int64_t> zero = lastScissor(spy);
    ASSERT_EQ(zero.size(), 4u);
    EXPECT_EQ(zero[2], 0);
    EXPECT_EQ(zero[3], 0);
    EXPECT_FALSE(g.inScissor(50, 30));

    g.popScissor();
    EXPECT_EQ(g.scissorRect(), (R{10, 10, 30, 20}));
    EXPECT_EQ(lastScissor(spy), (std::vector<int64_t>{20, 60, 40, 20}));
    g.popScissor();
    EXPECT_EQ(g.scissorRect(), (R{0, 5, 100, 20}));
    EXPECT_TRUE(g.scissorOn());

    // Down to a state without scissor: the pop switches it off; an empty stack changes nothing.
    g.clearScissor();
    g.pushScissor(1, 2, 3, 4);
    g.popScissor();
    EXPECT_FALSE(g.scissorOn());
    spy.clearCalls();
    g.popScissor();
    EXPECT_EQ(spy.count("glScissor") + spy.count("glDisable"), 0u);
    EXPECT_FALSE(g.scissorOn());
    EXPECT_EQ(g.scissorDepth(), 0u);

    // A new frame switches the scissor off but keeps an unbalanced stack.
    g.pushScissor(0, 0, 10, 10);
    h.beginFrame(100, 50);
    EXPECT_FALSE(g.scissorOn());
    EXPECT_EQ(g.scissorDepth(), 1u);
    EXPECT_EQ(g.requestedCursor, 0);
}

// The box of the tooltip's background sprite and the rows its text starts on.
struct TooltipDrawing {
    Box box;
    std::set<float> rows;
    float left = 0;
};

TooltipDrawing drawTooltip(GuiHarness& h, QuadRecorder& record) {
    record.clear();
    h.g().renderTooltip();
    h.renderer().flush();
    TooltipDrawing d;
    d.box = extent(record.quadsOf(h.spriteTexture("tooltip/background")));
    std::vector<RecordedQuad> text = withColour(record.quadsOf(h.fontTexture()), 0xFFFFFFFF);
    d.left = 1e9f;
    for (const RecordedQuad& q : text) {
        d.rows.insert(q.y0);
        d.left = std::min(d.left, q.x0);
    }
    return d;
}

TEST_F(GuiGraphicsTest, TextTooltipsKeepClearOfTheirWidget) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h(320, 240);
    GuiGraphics& g = h.g();
    struct Case {
        const char* what;
        const char* text;
        int mouseX, mouseY, anchorY, anchorHeight;
        float left, top;
        size_t lines;
    };
    const Case cases[] = {
        // Near the top it goes below the widget (its bottom is 30): base 18, offset(8) = 12.2.
        {"below", "Hi", 50, 15, 10, 20, 62, 30, 1},
        // Near the bottom above the mouse: base 218, 14 high, offset(12) = 9.8.
        {"above", "Hi", 50, 215, 210, 20, 62, 194, 1},
        // Near the right edge it turns to the mouse's left.
        {"left of the mouse", "Hi", 310, 15, 10, 20, 310 - 12 - 12, 30, 1},
        // An anchor without height: the full offset of 5 (no 0 / 0).
        {"flat anchor", "Hi", 50, 50, 50, 0, 62, 58, 1},
        // Two lines from "\n".
        {"two lines", "One\nTwo", 50, 15, 10, 20, 62, 30, 2},
    };
    for (const Case& c : cases) {
        g.setTooltip(c.text, c.mouseX, c.mouseY, 40, c.anchorY, 30, c.anchorHeight);
        TooltipDrawing d = drawTooltip(h, record);
        EXPECT_EQ(d.left, c.left) << c.what;
        ASSERT_FALSE(d.rows.empty()) << c.what;
        EXPECT_EQ(*d.rows.begin(), c.top) << c.what;
        EXPECT_EQ(d.rows.size(), c.lines) << c.what;
        // The box reaches 12 beyond the text on each side: 32 high for one line, 44 for two.
        EXPECT_EQ(d.box.y0, c.top - 12) << c.what;
        EXPECT_EQ(d.box.y1 - d.box.y0, c.lines == 1 ? 32 : 44) << c.what;
        EXPECT_FALSE(g.tooltipPending());
    }
    // A trailing "\n" adds an empty last line; once drawn, nothing is pending.
    g.setTooltip("One\n", 50, 15, 40, 10, 30, 20);
    Box trailing = drawTooltip(h, record).box;
    EXPECT_EQ(trailing.y1 - trailing.y0, 44);
    record.clear();
    g.renderTooltip();
    h.renderer().flush();
    EXPECT_TRUE(record.quads().empty());

    // Wrapped at 170: 40 words of 4 letters (24 wide, 28 with the space) make 7 lines of at most 6.
    std::string words;
    for (int i = 0; i < 40; ++i) words += i ? " word" : "word";
    g.setTooltip(words, 10, 10, 0, 0, 10, 10);
    record.clear();
    g.renderTooltip();
    h.renderer().flush();
    std::vector<RecordedQuad> text = withColour(record.quadsOf(h.fontTexture()), 0xFFFFFFFF);
    std::set<float> rows;
    float right = 0, left = 1e9f;
    for (const RecordedQuad& q : text) {
        rows.insert(q.y0);
        right = std::max(right, q.x1);
        left = std::min(left, q.x0);
    }
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_LE(right - left, 170);
}

TEST_F(GuiGraphicsTest, LineTooltipsAndWhatClearsThem) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h(320, 240);
    GuiGraphics& g = h.g();

    g.setTooltipLines({{"Title", 0xFFFFFFFF}}, 100, 100);
    TooltipDrawing one = drawTooltip(h, record);
    EXPECT_EQ(one.left, 112);
    EXPECT_EQ(*one.rows.begin(), 88);
    EXPECT_EQ(one.box, (Box{100, 76, 154, 108})) << "30 wide text: 54 x 32";

    // Three lines, 32 high: the second 12 below the first, the third 10 below it; near the
    // bottom the text moves up to end 3 above the edge.
    g.setTooltipLines({{"Title", 0xFFFFFFFF}, {"a", 0xFFFFFFFF}, {"b", 0xFFFFFFFF}}, 100, 235);
    TooltipDrawing three = drawTooltip(h, record);
    EXPECT_EQ(three.rows, (std::set<float>{205, 217, 227}));
    EXPECT_EQ(three.box.y1, 240 - 3 + 12);
    // Its own colours, and to the mouse's left near the right edge (at least 4 from the left).
    g.setTooltipLines({{"Red", 0xFFFF0000}}, 300, 100);
    record.clear();
    g.renderTooltip();
    h.renderer().flush();
    std::vector<RecordedQuad> red = withColour(record.quadsOf(h.fontTexture()), 0xFFFF0000);
    ASSERT_EQ(red.size(), 3u);
    EXPECT_EQ(red[0].x0, 300 - 12 - 18);

    // An empty line list clears a text tooltip of the same frame; a later text tooltip wins.
    g.setTooltip("pending", 10, 10, 0, 0, 10, 10);
    g.setTooltipLines({}, 10, 10);
    EXPECT_FALSE(g.tooltipPending());
    record.clear();
    g.renderTooltip();
    h.renderer().flush();
    EXPECT_TRUE(record.quads().empty());
    g.setTooltipLines({{"lines", 0xFFFFFFFF}}, 10, 10);
    g.setTooltip("Hi", 10, 10, 0, 0, 10, 10);
    TooltipDrawing text = drawTooltip(h, record);
    EXPECT_EQ(text.box.x1 - text.box.x0, 12 + 24) << "the text form replaced the lines";
}

}  // namespace
}  // namespace drovik
