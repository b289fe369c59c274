// Every widget in every state drawn through the drawing context with the demo tree's sprites and
// font at GUI scale 2, read back from the framebuffer: each shows its state's sprite (the face
// colour of that sprite's picture where no text lies) and label pixels of its text colour inside
// its rectangle.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/ui/widget_picture_scene.h"

namespace drovik {
namespace {

using uitest::Check;
using uitest::DrawTarget;
using uitest::GuiHarness;
using uitest::Picture;

constexpr int kScale = uitest::kPictureScale;
constexpr int kGuiWidth = uitest::kPictureGuiWidth;
constexpr int kGuiHeight = uitest::kPictureGuiHeight;

class WidgetPictureTest : public gltest::GlTest {};

TEST_F(WidgetPictureTest, EveryStateShowsItsSpriteAndLabel) {
    const std::map<std::string, uint32_t> faces = uitest::spriteFaces();
    // Every state has a face of its own, so a wrong sprite cannot pass for the right one.
    std::set<uint32_t> distinct;
    for (const auto& [name, face] : faces)
        if (name.starts_with("widget/")) distinct.insert(face);
    EXPECT_EQ(distinct.size(), 19u);

    const std::vector<Picture> pictures = uitest::widgetPictures();
    GuiHarness h(kGuiWidth, kGuiHeight, kScale, true);
    DrawTarget target(kGuiWidth * kScale, kGuiHeight * kScale);
    for (const Picture& p : pictures) {
        std::unique_ptr<Widget> w = uitest::drawPicture(h, p);
        const std::vector<uint8_t> pixels = target.pixels();
        auto at = [&](int gx, int gy) { return DrawTarget::rgba(pixels, target.width(), gx * kScale + 1, gy * kScale + 1); };
        for (const Check& c : p.faces) {
            ASSERT_TRUE(faces.count(c.sprite)) << c.sprite;
            EXPECT_EQ(at(c.x, c.y), faces.at(c.sprite)) << p.what << ": " << c.sprite << " at " << c.x << "," << c.y;
        }
        if (p.labelRgb == 0) continue;
        const uint32_t wanted = (p.labelRgb << 8) | 0xFF;
        bool found = false;
        const Rect r = w->rect();
        for (int y = r.y * kScale; y < (r.y + r.height) * kScale && !found; ++y)
            for (int x = r.x * kScale; x < (r.x + r.width) * kScale && !found; ++x)
                found = DrawTarget::rgba(pixels, target.width(), x, y) == wanted;
        EXPECT_TRUE(found) << p.what << ": no label pixel of " << std::hex << p.labelRgb;
    }
}

TEST_F(WidgetPictureTest, TooltipShowsItsBackgroundFrameAndText) {
    GuiHarness h(kGuiWidth, kGuiHeight, kScale, true);
    DrawTarget target(kGuiWidth * kScale, kGuiHeight * kScale);
    Button button("Go", 10, 70, 40, 20);
    button.tooltip = "Tip";
    h.beginFrame(kGuiWidth, kGuiHeight);
    button.renderWidget(h.g(), 20, 75);
    h.renderer().flush();
    glClear(GL_COLOR_BUFFER_BIT);  // the tooltip alone
    h.g().renderTooltip();
    h.renderer().endFrame();
    const std::vector<uint8_t> pixels = target.pixels();
    // Above the button near the bottom: the box spans (20, y - 12) to (20 + 42, y + 20).
    int backgrounds = 0, frames = 0, text = 0;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const uint32_t c = DrawTarget::rgba(pixels, target.width(), x, y);
            if (c == 0xFFFFFFFF) ++text;
            // The background (16, 0, 16, 240) over nothing, and the frame's violet over it.
            const uint8_t r = c >> 24, g = (c >> 16) & 0xFF, b = (c >> 8) & 0xFF, a = c & 0xFF;
            if (g == 0 && r == b && r >= 14 && r <= 16 && a == 240) ++backgrounds;
            if (g == 0 && b > 150 && a > 240) ++frames;
        }
    EXPECT_GT(backgrounds, 100);
    EXPECT_GT(frames, 40);
    EXPECT_GT(text, 10);
}

}  // namespace
}  // namespace drovik
