/*
 * Builds the widget, tooltip and world-list sprites from one table, whose entries pair a name with
 * a function that paints the PNG and the text of its scaling file. Each painter starts on a fresh
 * canvas and returns its bytes, so painters share no drawing state and do not depend on each
 * other's order. Most go through one frame-and-face routine and differ in size, colours and bevel.
 * Both public functions build the table anew and pass it to the shared sprite helpers, so a new
 * sprite needs only a new entry there.
 */
#include "tools/demo/demo_widgets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

// A face inside a one-pixel frame, lit along the top and left, shaded along the bottom and
// right when `bevel` is set.
void framedFace(Canvas& c, Rgba frame, Rgba face, bool bevel) {
    // Painted back to front: the frame fills the whole canvas, then the inset face covers all but
    // the outermost pixel.
    const int w = c.image.width, h = c.image.height;
    c.rect(0, 0, w, h, frame);
    c.rect(1, 1, w - 2, h - 2, face);
    if (!bevel) return;
    auto lighter = face, darker = face;
    // Only red, green and blue change; alpha stays the face's. The sum is capped as an int before
    // narrowing, so 220 gives 255 instead of wrapping to 14, and its shade is 440 / 3 = 146.
    for (size_t i = 0; i < 3; ++i) {
        lighter[i] = uint8_t(std::min(255, face[i] + 50));
        darker[i] = uint8_t(face[i] * 2 / 3);
    }
    c.rect(1, 1, w - 2, 1, lighter);
    c.rect(1, 1, 1, h - 2, lighter);
    // The shade is two pixels thick and painted after the light, so it wins where they meet at the
    // bottom left and top right. On the 8-pixel-wide slider handle, column 1 is lit, 2 to 4 keep
    // the plain face and 5 to 6 are shaded; a width below 6 would leave no plain column.
    c.rect(1, h - 3, w - 2, 2, darker);
    c.rect(w - 3, 1, 2, h - 2, darker);
}

// Width and height must match the picture painted for the same entry. The buttons' border of 3
// takes in the one-pixel frame plus the two-pixel shade.
std::string nineSlice(int width, int height, int border) {
    return "{\"gui\": {\"scaling\": {\"type\": \"nine_slice\", \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"border\": " + std::to_string(border) + "}}}\n";
}

// For borders that differ by side: the tabs pass a bottom of 0, so no separate bottom strip is
// sliced off.
std::string nineSlice(int width, int height, int left, int top, int right, int bottom, bool stretchInner) {
    return "{\"gui\": {\"scaling\": {\"type\": \"nine_slice\", \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"border\": {\"left\": " + std::to_string(left) +
           ", \"top\": " + std::to_string(top) + ", \"right\": " + std::to_string(right) + ", \"bottom\": " +
           std::to_string(bottom) + "}, \"stretch_inner\": " + (stretchInner ? "true" : "false") + "}}}\n";
}

std::string face(int w, int h, Rgba frame, Rgba faceColour, bool bevel) {
    Canvas c(w, h);
    framedFace(c, frame, faceColour, bevel);
    return c.png();
}

// A check box, with a square tick in the middle when selected.
std::string checkbox(Rgba frame, Rgba faceColour, const Rgba* tick) {
    Canvas c(17, 17);
    framedFace(c, frame, faceColour, false);
    // A null tick means unselected. The square spans pixels 5 to 11, leaving 5 on either side of
    // the 17.
    if (tick) c.rect(5, 5, 7, 7, *tick);
    return c.png();
}

// The locked button's left end: a dark face with a padlock in the middle.
std::string lockedEnd() {
    Canvas c(20, 20);
    // The same frame and face colours as widget/button_disabled; change them together to keep the
    // two matching.
    framedFace(c, {20, 20, 20, 255}, {44, 44, 44, 255}, false);
    const Rgba gold{212, 176, 64, 255};
    c.rect(7, 5, 6, 1, gold);  // the shackle
    c.rect(7, 5, 1, 4, gold);
    c.rect(12, 5, 1, 4, gold);
    c.rect(6, 9, 8, 6, gold);  // the body
    return c.png();
}

// The tooltip's background: a nearly opaque dark violet face with a transparent margin of 4.
std::string tooltipBackground() {
    Canvas c(24, 24);
    c.rect(4, 4, 16, 16, {16, 0, 16, 240});
    return c.png();
}

// The tooltip's frame: a violet line 4 pixels in, the rest transparent.
std::string tooltipFrame() {
    Canvas c(24, 24);
    const Rgba line{80, 0, 255, 200};
    // The line runs along the outermost pixels of the background's 16 x 16 face, so both pictures
    // must keep the same margin of 4.
    c.rect(4, 4, 16, 1, line);
    c.rect(4, 19, 16, 1, line);
    c.rect(4, 4, 1, 16, line);
    c.rect(19, 4, 1, 16, line);
    return c.png();
}

// The world list's 32 x 32 overlays over a world's icon: a play triangle, the triangle with a
// yellow mark at its corner, and a red cross; brighter when highlighted.
std::string worldListSprite(int kind, bool highlighted) {
    Canvas c(32, 32);
    // At most 65 can be added to the red of 190 below before the byte wraps; 60 gives 250.
    const uint8_t lift = highlighted ? 60 : 0;
    if (kind == 2) {
        const Rgba red{uint8_t(190 + lift), 30, 30, 255};
        // Each step stamps a 3 x 3 block centred on (i, i) and its mirror image (31 - i, i), so
        // both strokes span pixels 3 to 28.
        for (int i = 4; i < 28; ++i) {
            c.rect(i - 1, i - 1, 3, 3, red);
            c.rect(30 - i, i - 1, 3, 3, red);
        }
        return c.png();
    }
    const Rgba face{uint8_t(180 + lift), uint8_t(180 + lift), uint8_t(180 + lift), 255};
    for (int x = 10; x < 24; ++x) {
        // Half the column's height, shrinking to the right: 10 at x = 10 (rows 6 to 25), 1 at x =
        // 22, and 0 at x = 23, so the visible tip is at column 22.
        const int half = (24 - x) * 10 / 14;
        c.rect(x, 16 - half, 1, 2 * half, face);
    }
    // Highlighting raises only the mark's blue, from 40 to 100, which makes the yellow paler.
    if (kind == 1) c.rect(22, 2, 8, 8, {240, 210, uint8_t(40 + lift), 255});
    return c.png();
}

std::vector<DemoSprite> sprites() {
    // The painters capture these by copy because they are returned in the table and outlive this
    // call; the static tick colours can be pointed to without being captured.
    const Rgba black{0, 0, 0, 255};
    const Rgba white{255, 255, 255, 255};
    static const Rgba tick{80, 190, 80, 255};
    static const Rgba brightTick{160, 240, 160, 255};
    return {
        {"widget/button", [=] { return face(200, 20, black, {111, 111, 111, 255}, true); }, nineSlice(200, 20, 3)},
        {"widget/button_highlighted", [=] { return face(200, 20, white, {126, 138, 190, 255}, true); }, nineSlice(200, 20, 3)},
        {"widget/button_disabled", [=] { return face(200, 20, {20, 20, 20, 255}, {44, 44, 44, 255}, false); },
         nineSlice(200, 20, 1)},
        {"widget/locked_button_disabled", lockedEnd, kStretchScaling},
        {"widget/checkbox", [=] { return checkbox(black, {70, 70, 70, 255}, nullptr); }, kStretchScaling},
        {"widget/checkbox_highlighted", [=] { return checkbox(white, {70, 70, 110, 255}, nullptr); }, kStretchScaling},
        {"widget/checkbox_selected", [=] { return checkbox(black, {70, 70, 70, 255}, &tick); }, kStretchScaling},
        {"widget/checkbox_selected_highlighted", [=] { return checkbox(white, {70, 70, 110, 255}, &brightTick); }, kStretchScaling},
        {"widget/slider", [=] { return face(200, 20, black, {24, 24, 60, 255}, false); }, nineSlice(200, 20, 2)},
        {"widget/slider_handle", [=] { return face(8, 20, black, {150, 150, 150, 255}, true); }, nineSlice(8, 20, 1)},
        {"widget/slider_handle_highlighted", [=] { return face(8, 20, white, {220, 220, 220, 255}, true); },
         nineSlice(8, 20, 1)},
        {"widget/tab", [=] { return face(130, 24, black, {60, 60, 60, 255}, false); }, nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/tab_highlighted", [=] { return face(130, 24, white, {80, 80, 120, 255}, false); },
         nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/tab_selected", [=] { return face(130, 24, black, {100, 100, 100, 255}, false); },
         nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/tab_selected_highlighted", [=] { return face(130, 24, white, {120, 120, 170, 255}, false); },
         nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/text_field", [=] { return face(200, 20, {160, 160, 160, 255}, {0, 0, 0, 255}, false); }, nineSlice(200, 20, 1)},
        {"widget/text_field_highlighted", [=] { return face(200, 20, white, {16, 16, 40, 255}, false); },
         nineSlice(200, 20, 1)},
        {"widget/scroller", [=] { return face(6, 32, {90, 90, 90, 255}, {190, 190, 190, 255}, false); }, nineSlice(6, 32, 1)},
        {"widget/scroller_background", [=] { return face(6, 32, {10, 10, 10, 255}, {32, 32, 32, 255}, false); },
         nineSlice(6, 32, 1)},
        {"tooltip/background", tooltipBackground, nineSlice(24, 24, 8, 8, 8, 8, true)},
        {"tooltip/frame", tooltipFrame, nineSlice(24, 24, 8, 8, 8, 8, true)},
        {"world_list/join", [] { return worldListSprite(0, false); }, kStretchScaling},
        {"world_list/join_highlighted", [] { return worldListSprite(0, true); }, kStretchScaling},
        {"world_list/marked_join", [] { return worldListSprite(1, false); }, kStretchScaling},
        {"world_list/marked_join_highlighted", [] { return worldListSprite(1, true); }, kStretchScaling},
        {"world_list/error", [] { return worldListSprite(2, false); }, kStretchScaling},
        {"world_list/error_highlighted", [] { return worldListSprite(2, true); }, kStretchScaling},
    };
}

}  // namespace

std::vector<std::string> demoSpriteNames() {
    return spriteNames(sprites());
}

std::vector<std::pair<std::string, std::string>> demoWidgetFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    addSpriteFiles(files, sprites());
    return files;
}

}  // namespace drovik::demo
