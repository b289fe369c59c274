// Every widget in every state drawn through the drawing context with the demo tree's sprites and
// font at GUI scale 2, read back from the framebuffer: each shows its state's sprite (the face
// colour of that sprite's picture where no text lies) and label pixels of its text colour inside
// its rectangle.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/core/image.h"
#include "client/ui/edit_box.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using uitest::DrawTarget;
using uitest::GuiHarness;

constexpr int kScale = 2;
constexpr int kGuiWidth = 160;
constexpr int kGuiHeight = 120;

// The colour of each demo sprite's centre pixel, 0xRRGGBBAA.
std::map<std::string, uint32_t> spriteFaces() {
    std::map<std::string, uint32_t> faces;
    for (const auto& [path, bytes] : demo::demoWidgetFiles()) {
        if (!path.ends_with(".png") || !path.starts_with("zuriredev/textures/gui/sprites/")) continue;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        std::optional<Image> image = decodeImage({data, bytes.size()});
        if (!image) continue;
        const uint8_t* p = &image->pixels[(static_cast<size_t>(image->height / 2) * static_cast<size_t>(image->width) +
                                           static_cast<size_t>(image->width / 2)) * 4];
        const std::string name = path.substr(std::string("zuriredev/textures/gui/sprites/").size(),
                                             path.size() - std::string("zuriredev/textures/gui/sprites/").size() - 4);
        faces[name] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    return faces;
}

struct Check {
    std::string sprite;  // whose face shows at the point
    int x, y;            // GUI pixel
};

struct Picture {
    const char* what;
    std::function<std::unique_ptr<Widget>(GuiHarness&)> make;
    int mouseX, mouseY;
    std::vector<Check> faces;
    uint32_t labelRgb;  // a pixel of this colour, opaque, lies inside the rectangle
};

std::unique_ptr<Widget> inactive(std::unique_ptr<Widget> w) {
    w->active = false;
    return w;
}

class WidgetPictureTest : public gltest::GlTest {};

TEST_F(WidgetPictureTest, EveryStateShowsItsSpriteAndLabel) {
    const std::map<std::string, uint32_t> faces = spriteFaces();
    // Every state has a face of its own, so a wrong sprite cannot pass for the right one.
    std::set<uint32_t> distinct;
    for (const auto& [name, face] : faces)
        if (name.starts_with("widget/")) distinct.insert(face);
    EXPECT_EQ(distinct.size(), 19u);

    auto button = [](GuiHarness&) { return std::make_unique<Button>("Play", 10, 10, 100, 20); };
    auto checkbox = [](bool checked) {
        return [checked](GuiHarness&) { return std::make_unique<CheckboxWidget>(10, 10, 60, 17, "Box", checked); };
    };
    auto slider = [](GuiHarness&) { return std::make_unique<SliderWidget>(10, 10, 120, 20, 0.0, [](double) { return "Vol"; }); };
    auto tabs = [](int selected) {
        return [selected](GuiHarness&) { return std::make_unique<TabBar>(kGuiWidth, std::vector<std::string>{"One", "Two"}, selected, 10, 60); };
    };
    auto field = [](bool focused, const char* text) {
        return [focused, text](GuiHarness& h) {
            auto box = std::make_unique<EditBox>(h.font(), 10, 10, 120, 20, "Name", 32);
            box->setValue(text);
            box->focused = focused;
            return box;
        };
    };
    const uint32_t white = 0xFFFFFF, grey = 0xA0A0A0, light = 0xE0E0E0;
    const Picture pictures[] = {
        {"button", button, 0, 0, {{"widget/button", 14, 20}}, white},
        {"hovered button", button, 20, 20, {{"widget/button_highlighted", 14, 20}}, white},
        {"inactive button", [&](GuiHarness& h) { return inactive(button(h)); }, 20, 20, {{"widget/button_disabled", 14, 20}}, grey},
        {"locked button", [](GuiHarness&) { return std::make_unique<LockedButton>("Locked", 10, 10, 100, 20); }, 0, 0,
         {{"widget/locked_button_disabled", 20, 20}, {"widget/button_disabled", 100, 20}}, grey},
        {"icon button", [](GuiHarness&) { return std::make_unique<IconButton>("widget/checkbox_selected", 17, Rect{10, 10, 40, 0}); },
         0, 0, {{"widget/checkbox_selected", 30, 30}, {"widget/button", 14, 20}}, 0},
        {"plain text button", [](GuiHarness&) { return std::make_unique<PlainTextButton>("Link", 10, 10, 40, 9); }, 0, 0, {}, white},
        {"check box", checkbox(false), 0, 0, {{"widget/checkbox", 18, 18}}, light},
        {"hovered check box", checkbox(false), 12, 12, {{"widget/checkbox_highlighted", 18, 18}}, light},
        {"checked box", checkbox(true), 0, 0, {{"widget/checkbox_selected", 18, 18}}, light},
        {"hovered checked box", checkbox(true), 12, 12, {{"widget/checkbox_selected_highlighted", 18, 18}}, light},
        {"label", [](GuiHarness&) { return std::make_unique<LabelWidget>(10, 10, 60, 9, "Label", 0xA0A0A0); }, 0, 0, {}, grey},
        {"key button", [](GuiHarness&) {
             auto key = std::make_unique<KeyButton>(10, 10, 100, 20);
             key->runs = {{"Key", 0xFFFFFF, false}};
             return key;
         }, 0, 0, {{"widget/button", 14, 20}}, white},
        {"cycle button", [](GuiHarness&) { return std::make_unique<CycleButton>(10, 10, 100, 20, 2, 0, [](int) { return "On"; }); },
         0, 0, {{"widget/button", 14, 20}}, white},
        {"slider", slider, 0, 0, {{"widget/slider", 125, 20}, {"widget/slider_handle", 14, 20}}, white},
        {"hovered slider", slider, 60, 20, {{"widget/slider", 125, 20}, {"widget/slider_handle_highlighted", 14, 20}}, white},
        {"inactive slider", [&](GuiHarness& h) { return inactive(slider(h)); }, 60, 20,
         {{"widget/slider", 125, 20}, {"widget/slider_handle", 14, 20}}, grey},
        {"tab bar", tabs(1), 0, 60, {{"widget/tab", 14, 12}, {"widget/tab_selected", 74, 12}}, white},
        {"hovered tabs", tabs(1), 20, 5, {{"widget/tab_highlighted", 14, 12}, {"widget/tab_selected", 74, 12}}, white},
        {"hovered selected tab", tabs(0), 20, 5, {{"widget/tab_selected_highlighted", 14, 12}, {"widget/tab", 74, 12}}, white},
        {"text field", field(false, "abc"), 0, 0, {{"widget/text_field", 125, 20}}, light},
        {"focused text field", field(true, "abc"), 0, 0, {{"widget/text_field_highlighted", 125, 20}}, light},
        {"text field hint", field(false, ""), 0, 0, {{"widget/text_field", 125, 20}}, 0xAAAAAA},
        {"scroll list", [](GuiHarness&) {
             auto list = std::make_unique<ScrollList>(10, 10, 100, 80, 20, 0, 1, false, false);
             for (int i = 0; i < 20; ++i) list->addLines({"line"}, 0xFFFFFFFF);
             return list;
         }, 0, 0, {{"widget/scroller", 107, 26}, {"widget/scroller_background", 107, 70}}, white},
    };

    GuiHarness h(kGuiWidth, kGuiHeight, kScale, true);
    DrawTarget target(kGuiWidth * kScale, kGuiHeight * kScale);
    for (const Picture& p : pictures) {
        std::unique_ptr<Widget> w = p.make(h);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        h.beginFrame(kGuiWidth, kGuiHeight);
        w->renderWidget(h.g(), p.mouseX, p.mouseY);
        h.renderer().endFrame();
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
