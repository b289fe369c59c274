/*
 * Supplies a table of widget pictures, the colours their sprites should show, and the routine that
 * draws one of them. A picture holds a factory rather than a widget, so each drawing builds a
 * fresh one and no hover or focus state carries over from another. The caller makes the harness,
 * binds a target of 320 x 240 framebuffer pixels, calls drawPicture and then compares the pixels
 * with the picture's checks, looking up each sprite name in the map from spriteFaces. The returned
 * widget gives the rectangle in which to search for the label colour.
 */
#pragma once
// The widget picture scene: every widget in every state, as the widget picture test draws them
// with the demo tree's sprites and font at GUI scale 2 (a GUI of 160 x 120), with what each
// picture must show. The Vulkan back end's scene test draws the same pictures.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/image.h"
#include "client/ui/edit_box.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik::uitest {

// The check points below are tied to these sizes. A GUI pixel covers a 2 x 2 block, of which the
// widget picture test reads the lower right pixel: (14, 20) is read at (29, 41).
constexpr int kPictureScale = 2;
constexpr int kPictureGuiWidth = 160;
constexpr int kPictureGuiHeight = 120;

// The colour of each demo sprite's centre pixel, 0xRRGGBBAA.
inline std::map<std::string, uint32_t> spriteFaces() {
    std::map<std::string, uint32_t> faces;
    for (const auto& [path, bytes] : demo::demoWidgetFiles()) {
        if (!path.ends_with(".png") || !path.starts_with("zuriredev/textures/gui/sprites/")) continue;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        std::optional<Image> image = decodeImage({data, bytes.size()});
        // A picture that cannot be decoded gets no entry, so a check naming it finds no key in the
        // map.
        if (!image) continue;
        // Integer halving picks the centre: in a 17 x 17 picture it is pixel (8, 8), index 8 * 17
        // + 8 = 144, byte offset 576.
        const uint8_t* p = &image->pixels[(static_cast<size_t>(image->height / 2) * static_cast<size_t>(image->width) +
                                           static_cast<size_t>(image->width / 2)) * 4];
        // The key is the path without the folder and the 4 characters of ".png", so
        // ".../sprites/widget/button.png" becomes "widget/button", the form the checks use.
        const std::string name = path.substr(std::string("zuriredev/textures/gui/sprites/").size(),
                                             path.size() - std::string("zuriredev/textures/gui/sprites/").size() - 4);
        // Red goes in the top byte, as in DrawTarget::rgba, so the two values compare directly.
        faces[name] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    return faces;
}

// The point must lie where the drawn sprite has its centre colour, clear of its border, the label
// and other sprites on top.
struct Check {
    std::string sprite;  // whose face shows at the point
    int x, y;            // GUI pixel
};

struct Picture {
    const char* what;
    // Takes the harness because an EditBox needs its font when built; the other factories ignore
    // it.
    std::function<std::unique_ptr<Widget>(GuiHarness&)> make;
    int mouseX, mouseY;
    std::vector<Check> faces;
    // Given as 0xRRGGBB without alpha. 0 means that no label is looked for, so a black label
    // cannot be checked.
    uint32_t labelRgb;  // a pixel of this colour, opaque, lies inside the rectangle
};

inline std::unique_ptr<Widget> inactive(std::unique_ptr<Widget> w) {
    w->active = false;
    return w;
}

// Every widget in every state.
inline std::vector<Picture> widgetPictures() {
    auto button = [](GuiHarness&) { return std::make_unique<Button>("Play", 10, 10, 100, 20); };
    auto checkbox = [](bool checked) {
        // The state is captured by value because the factory runs after widgetPictures has
        // returned.
        return [checked](GuiHarness&) { return std::make_unique<CheckboxWidget>(10, 10, 60, 17, "Box", checked); };
    };
    // At value 0 the handle covers x 10 to 18, so x 14 hits the handle and x 125 the bare track.
    // The hovered picture puts the mouse at x 60, off the handle, which must light up all the
    // same.
    auto slider = [](GuiHarness&) { return std::make_unique<SliderWidget>(10, 10, 120, 20, 0.0, [](double) { return "Vol"; }); };
    auto tabs = [](int selected) {
        // The tabs span x 10 to 70 and 70 to 130, hence check points at 14 and 74. The bar starts
        // at y 0, so the unhovered picture needs the mouse at y 60 instead of (0, 0).
        return [selected](GuiHarness&) { return std::make_unique<TabBar>(kPictureGuiWidth, std::vector<std::string>{"One", "Two"}, selected, 10, 60); };
    };
    auto field = [](bool focused, const char* text) {
        // Capturing the bare pointer is fine for string literals, which outlive the factory; a
        // temporary string's buffer would not.
        return [focused, text](GuiHarness& h) {
            auto box = std::make_unique<EditBox>(h.font(), 10, 10, 120, 20, "Name", 32);
            box->setValue(text);
            box->focused = focused;
            return box;
        };
    };
    const uint32_t white = 0xFFFFFF, grey = 0xA0A0A0, light = 0xE0E0E0;
    return {
        {"button", button, 0, 0, {{"widget/button", 14, 20}}, white},
        {"hovered button", button, 20, 20, {{"widget/button_highlighted", 14, 20}}, white},
        {"inactive button", [button](GuiHarness& h) { return inactive(button(h)); }, 20, 20, {{"widget/button_disabled", 14, 20}}, grey},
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
             // The key button draws its runs, so without one there would be no white pixel to
             // find.
             key->runs = {{"Key", 0xFFFFFF, false}};
             return key;
         }, 0, 0, {{"widget/button", 14, 20}}, white},
        {"cycle button", [](GuiHarness&) { return std::make_unique<CycleButton>(10, 10, 100, 20, 2, 0, [](int) { return "On"; }); },
         0, 0, {{"widget/button", 14, 20}}, white},
        {"slider", slider, 0, 0, {{"widget/slider", 125, 20}, {"widget/slider_handle", 14, 20}}, white},
        {"hovered slider", slider, 60, 20, {{"widget/slider", 125, 20}, {"widget/slider_handle_highlighted", 14, 20}}, white},
        {"inactive slider", [slider](GuiHarness& h) { return inactive(slider(h)); }, 60, 20,
         {{"widget/slider", 125, 20}, {"widget/slider_handle", 14, 20}}, grey},
        {"tab bar", tabs(1), 0, 60, {{"widget/tab", 14, 12}, {"widget/tab_selected", 74, 12}}, white},
        {"hovered tabs", tabs(1), 20, 5, {{"widget/tab_highlighted", 14, 12}, {"widget/tab_selected", 74, 12}}, white},
        {"hovered selected tab", tabs(0), 20, 5, {{"widget/tab_selected_highlighted", 14, 12}, {"widget/tab", 74, 12}}, white},
        {"text field", field(false, "abc"), 0, 0, {{"widget/text_field", 125, 20}}, light},
        {"focused text field", field(true, "abc"), 0, 0, {{"widget/text_field_highlighted", 125, 20}}, light},
        {"text field hint", field(false, ""), 0, 0, {{"widget/text_field", 125, 20}}, 0xAAAAAA},
        {"scroll list", [](GuiHarness&) {
             auto list = std::make_unique<ScrollList>(10, 10, 100, 80, 20, 0, 1, false, false);
             // The checks need the scroller at y 26 and its uncovered background at y 70, so the
             // number of lines and the list's height belong together.
             for (int i = 0; i < 20; ++i) list->addLines({"line"}, 0xFFFFFFFF);
             return list;
         }, 0, 0, {{"widget/scroller", 107, 26}, {"widget/scroller_background", 107, 70}}, white},
    };

}

// Draws one picture's widget over a clear framebuffer through the harness (made for
// kPictureGuiWidth x kPictureGuiHeight at kPictureScale); returns the widget.
inline std::unique_ptr<Widget> drawPicture(GuiHarness& h, const Picture& p) {
    std::unique_ptr<Widget> w = p.make(h);
    // Clears whichever framebuffer is bound, so the target must be bound beforehand; otherwise
    // label pixels of the previous picture could satisfy this one's check.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    h.beginFrame(kPictureGuiWidth, kPictureGuiHeight);
    w->renderWidget(h.g(), p.mouseX, p.mouseY);
    // Quads may still be waiting in the renderer until here, so read the pixels only after this
    // call.
    h.renderer().endFrame();
    return w;
}

}  // namespace drovik::uitest
