#pragma once
// The base of everything a screen holds in its widget list, and the button family with the simple
// widgets: buttons, icon and locked buttons, plain text buttons, check boxes, labels and the
// key-binding list's button. A widget has a rectangle in GUI pixels, enabled, visible and
// interactive flags, an opacity, a press function, a tooltip, the focus flag and the hover state
// of its last drawing; the screen hands it input through the virtual operations below and draws
// it through renderWidget. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/app/core/rect.h"

namespace drovik {

class GuiGraphics;

// The cursor shape a widget asks for while the mouse is over it; the numbers index the window's
// standard cursors.
enum class CursorKind : int {
    Arrow = 0,
    PointingHand = 1,
    NotAllowed = 2,
    HorizontalResize = 3,
    VerticalResize = 4,
    TextBeam = 5,
};

// Mouse buttons as the window reports them.
inline constexpr int kMouseLeft = 0;
inline constexpr int kMouseRight = 1;

// Key codes and modifier bits as the window reports them.
namespace keys {
inline constexpr int kSpace = 32;
inline constexpr int kA = 65;
inline constexpr int kC = 67;
inline constexpr int kV = 86;
inline constexpr int kX = 88;
inline constexpr int kEnter = 257;
inline constexpr int kBackspace = 259;
inline constexpr int kDelete = 261;
inline constexpr int kRight = 262;
inline constexpr int kLeft = 263;
inline constexpr int kDown = 264;
inline constexpr int kUp = 265;
inline constexpr int kHome = 268;
inline constexpr int kEnd = 269;
inline constexpr int kKeypadEnter = 335;
inline constexpr int kShift = 1;
inline constexpr int kControl = 2;
}  // namespace keys

class Widget {
public:
    Widget(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    int32_t x, y, width, height;
    bool active = true;       // an inactive widget ignores presses and draws greyed
    bool visible = true;      // an invisible one is neither drawn nor pressed
    bool interactive = true;  // takes presses and sets the cursor shape
    float alpha = 1.0f;
    std::function<void()> onPress;
    std::string tooltip;
    bool focused = false;
    int32_t mouseX = 0;  // the mouse at the last renderWidget
    int32_t mouseY = 0;
    bool hovered = false;

    // Visible, active and interactive, button 0 and inside: calls onPress when set, true.
    virtual bool mouseClicked(double x, double y, int button);
    virtual bool mouseReleased(double x, double y, int button);
    // Every move, also while a button is held.
    virtual void mouseMoved(double x, double y);
    // Whether the screen plays the click sound after this widget took a click.
    virtual bool clickSound() const { return true; }
    virtual bool mouseScrolled(double x, double y, double delta);
    virtual bool keyPressed(int key, int mods);
    virtual void charTyped(char32_t codePoint);
    // Whether a click the widget took gives it the focus.
    virtual bool focusOnClick() const { return false; }
    // Draws with the stored mouse position and hover flag.
    virtual void render(GuiGraphics& g) = 0;
    virtual CursorKind cursor() const { return active ? CursorKind::PointingHand : CursorKind::NotAllowed; }

    // x <= px < x + width and y <= py < y + height.
    bool contains(double px, double py) const;
    // Stores the mouse, works out the hover (inside the widget and the scissor), draws, and while
    // hovered asks for the widget's cursor (when interactive) and sets its tooltip.
    void renderWidget(GuiGraphics& g, int mouseX, int mouseY);
    Rect rect() const { return {x, y, width, height}; }
};

class Button : public Widget {
public:
    Button(std::string label, int x, int y, int width, int height, std::function<void()> onPress = {});
    std::string label;

    // "widget/button_disabled" when inactive, else "widget/button_highlighted" when hovered, else
    // "widget/button", over the rectangle.
    void renderBackground(GuiGraphics& g) const;
    void render(GuiGraphics& g) override;
};

// A button showing an icon sprite centred instead of its label.
class IconButton : public Button {
public:
    IconButton(std::string icon, int iconWidth, int iconHeight, int x, int y, int width, int height,
               std::function<void()> onPress = {});
    // As a screen makes it: width and height both the rectangle's width (its height is not used),
    // a square icon of iconSize.
    IconButton(std::string icon, int iconSize, const Rect& rect, std::function<void()> onPress = {});
    std::string icon;
    int32_t iconWidth;
    int32_t iconHeight;

    void render(GuiGraphics& g) override;
};

// An inactive button with a lock drawn at its left and its label beside it.
class LockedButton : public Button {
public:
    LockedButton(std::string label, int x, int y, int width, int height);
    void render(GuiGraphics& g) override;
};

// A label that is pressed like a button: no background, underlined while hovered.
class PlainTextButton : public Widget {
public:
    PlainTextButton(std::string label, int x, int y, int width, int height, std::function<void()> onPress = {});
    std::string label;
    void render(GuiGraphics& g) override;
};

class CheckboxWidget : public Widget {
public:
    CheckboxWidget(int x, int y, int width, int height, std::string label, bool checked,
                   std::function<void(bool)> onChange = {});
    std::function<void(bool)> onChange;
    std::string label;
    bool checked;

    // The base conditions; onPress, then the state flips and onChange hears the new one.
    bool mouseClicked(double x, double y, int button) override;
    void render(GuiGraphics& g) override;
};

// A line of text; never pressed and not interactive.
class LabelWidget : public Widget {
public:
    LabelWidget(int x, int y, int width, int height, std::string text, uint32_t colour);
    std::string text;
    uint32_t colour;  // 0xRRGGBB

    bool mouseClicked(double, double, int) override { return false; }
    void render(GuiGraphics& g) override;
};

// The button of the key-binding list: its label is coloured runs, which pan back and forth when
// they are wider than the button.
class KeyButton : public Button {
public:
    struct Run {
        std::string text;
        uint32_t colour = 0xFFFFFF;  // 0xRRGGBB
        bool underline = false;
    };
    KeyButton(int x, int y, int width, int height, std::function<void()> onPress = {});
    std::vector<Run> runs;

    void render(GuiGraphics& g) override;
};

}  // namespace drovik
