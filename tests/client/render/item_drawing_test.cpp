// Items in GUIs, through the GUI quad recorder: the atlas region stretched over 16 x 16, the
// durability bar, the count and a given text; shortDecimal's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/data/item_stack.h"
#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "tests/client/render/item_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

// Checks what drawItem and drawItemStack send to GL. The harness's renderer gathers quads until it
// is flushed, and the recorder, listening through the GL spy, turns the calls into quads in GUI
// units; drawn() does the flush and hands back the list. Quads are told apart by texture: the
// atlas for icons, the white texture for durability bars, the font texture for digits. Where cases
// share a recorder, it is cleared between them.
class ItemDrawingGl : public gltest::GlTest {
protected:
    std::vector<uitest::RecordedQuad> drawn(uitest::GuiHarness& h, uitest::QuadRecorder& recorder) {
        h.renderer().flush();
        return recorder.quads();
    }
};

TEST_F(ItemDrawingGl, TheIconIsTheAtlasRegionStretchedOverSixteenUnits) {
    itemtest::ScopedItems items({{"stone", "", 0}});
    itemtest::ItemPack pack;
    // The pack is kept across both scales, so the second round also shows drawItem changing the
    // icon size after icons have been placed.
    for (const int scale : {2, 3}) {
        uitest::GuiHarness h(320, 240, scale);
        gltest::GlSpy spy;
        uitest::QuadRecorder recorder(spy);
        ItemIcons& icons = pack.icons();
        drawItem(h.g(), icons, items.stack("stone"), 10, 20);
        const std::vector<uitest::RecordedQuad> quads = drawn(h, recorder);
        ASSERT_EQ(quads.size(), 1u) << scale;
        const uitest::RecordedQuad& q = quads[0];
        EXPECT_EQ(q.texture, icons.atlas().id());
        // The test never calls setGuiScale: drawItem passes the GUI's scale on, giving 32 and then
        // 48.
        EXPECT_EQ(icons.iconSize(), 16 * scale);
        EXPECT_FLOAT_EQ(q.x0, 10);
        EXPECT_FLOAT_EQ(q.y0, 20);
        EXPECT_FLOAT_EQ(q.x1, 26);
        EXPECT_FLOAT_EQ(q.y1, 36);
        EXPECT_FLOAT_EQ(q.u0, 0);
        EXPECT_FLOAT_EQ(q.v0, 0);
        // At scale 2 the region is 32 texels: 32 / 2048 = 0.015625 across, and 32 / 1024 = 0.03125
        // down.
        EXPECT_FLOAT_EQ(q.u1, 16.0f * scale / 2048);
        EXPECT_FLOAT_EQ(q.v1, 16.0f * scale / 1024);
        EXPECT_EQ(q.argb, 0xFFFFFFFFu);
    }
}

TEST_F(ItemDrawingGl, DurabilityBarAndCount) {
    itemtest::ScopedItems items({{"pick", "", 100}, {"stone", "", 0}});
    itemtest::ItemPack pack;
    uitest::GuiHarness h(320, 240, 1);
    gltest::GlSpy spy;
    uitest::QuadRecorder recorder(spy);
    ItemIcons& icons = pack.icons();

    ItemStack pick = items.stack("pick");
    // 99 of 100 uses are left; 99% of 13 units is 12.87, which is drawn as 13.
    pick.damage = 1;
    drawItemStack(h.g(), icons, pick, 10, 20);
    std::vector<uitest::RecordedQuad> bars = [&] {
        drawn(h, recorder);
        return recorder.quadsOf(h.white());
    }();
    // The black backing comes first, 13 x 2 at (x + 2, y + 13), then the coloured bar over its
    // upper row.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].argb, 0xFF000000u);
    EXPECT_FLOAT_EQ(bars[0].x0, 12);
    EXPECT_FLOAT_EQ(bars[0].y0, 33);
    EXPECT_FLOAT_EQ(bars[0].x1, 25);
    EXPECT_FLOAT_EQ(bars[0].y1, 35);
    EXPECT_EQ(bars[1].argb, 0xFF000000u | pick.durabilityBarColor());
    EXPECT_EQ((bars[1].argb >> 8) & 0xFF, 0xFFu);  // green
    EXPECT_FLOAT_EQ(bars[1].x0, 12);
    EXPECT_FLOAT_EQ(bars[1].x1, 25);  // 13 wide
    EXPECT_FLOAT_EQ(bars[1].y1, 34);
    EXPECT_TRUE(recorder.quadsOf(h.fontTexture()).empty());  // count 1, no text

    // No bar undamaged, nor for damage on an item without a maximum.
    recorder.clear();
    drawItemStack(h.g(), icons, items.stack("pick"), 10, 20);
    ItemStack worn = items.stack("stone");
    worn.damage = 5;
    drawItemStack(h.g(), icons, worn, 40, 20);
    drawn(h, recorder);
    EXPECT_TRUE(recorder.quadsOf(h.white()).empty());

    // 64 right-aligned: its right edge (the last advance) at x + 17, 9 below the top, shadow first.
    recorder.clear();
    drawItemStack(h.g(), icons, items.stack("stone", 64), 10, 20);
    drawn(h, recorder);
    std::vector<uitest::RecordedQuad> glyphs = recorder.quadsOf(h.fontTexture());
    // Two digits, each drawn as shadow and face; the shadows come first and lie one unit right and
    // down.
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FLOAT_EQ(glyphs[0].x0, 16);  // shadow
    EXPECT_FLOAT_EQ(glyphs[0].y0, 30);
    // Each digit advances 6, so 64 starts at 10 + 17 - 12 = 15.
    EXPECT_FLOAT_EQ(glyphs[2].x0, 27 - 12);
    EXPECT_FLOAT_EQ(glyphs[2].y0, 29);
    EXPECT_EQ(glyphs[2].argb, 0xFFFFFFFFu);

    // A given text for a count of 1, in its colour.
    recorder.clear();
    // A count of 1 is not written by itself; a given text is.
    drawItemStack(h.g(), icons, items.stack("stone"), 10, 20, std::string("1"), 0xFFFFFF55);
    drawn(h, recorder);
    glyphs = recorder.quadsOf(h.fontTexture());
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[1].x0, 27 - 6);
    EXPECT_EQ(glyphs[1].argb, 0xFFFFFF55u);

    // An empty stack draws nothing at all.
    recorder.clear();
    drawItemStack(h.g(), icons, ItemStack(), 10, 20, std::string("9"), 0xFFFFFFFF);
    // A stack of zero stones counts as empty, like the default stack above with its text.
    drawItemStack(h.g(), icons, items.stack("stone", 0), 10, 20);
    EXPECT_TRUE(drawn(h, recorder).empty());
}

TEST_F(ItemDrawingGl, DecorationsFollowThePose) {
    itemtest::ScopedItems items({{"stone", "", 0}});
    itemtest::ItemPack pack;
    uitest::GuiHarness h(320, 240, 1);
    gltest::GlSpy spy;
    uitest::QuadRecorder recorder(spy);
    h.renderer().pushPose();
    h.renderer().pose.translate(100, 50);
    drawItemStack(h.g(), pack.icons(), items.stack("stone", 2), 0, 0);
    // The pose is taken away before the flush, so the quads must have been transformed when they
    // were drawn, not when they are sent.
    h.renderer().popPose();
    const std::vector<uitest::RecordedQuad> quads = drawn(h, recorder);
    ASSERT_GE(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].x0, 100);
    EXPECT_FLOAT_EQ(quads[0].y0, 50);
    EXPECT_FLOAT_EQ(recorder.quadsOf(h.fontTexture()).back().x0, 111);
}

TEST(ShortDecimal, Table) {
    // Two decimals, halves away from zero, then trailing zeros and a bare point are dropped: 0.125
    // gives 0.13 and 2.00 gives 2. The zeros of 10 and 100 stand before the point and must stay.
    const std::pair<double, const char*> cases[] = {{1.5, "1.5"}, {2.0, "2"},    {0.125, "0.13"}, {10.0, "10"},
                                                    {0.004, "0"}, {100.0, "100"}, {-2.4, "-2.4"}, {-0.005, "-0.01"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(shortDecimal(value), text) << value;
}

}  // namespace
}  // namespace drovik
