#pragma once
// The base of every screen of the client and the two interfaces through which a screen reaches the
// running client: ScreenNavigator (the screen stack, the click sound, modifier keys) and UiContext
// (translation, the UI font, the menu background). A screen owns its widgets, builds them in init
// for its current size, hands them mouse and keyboard input in a fixed order and draws them.
//
// What the client does with a screen: it draws the top screen only, with the mouse in GUI pixels
// rounded down; mouse buttons, moves, scrolling and typed characters go to the top screen; Escape
// calls onClose when closesOnEscape, else keyPressed (repeats of Escape are dropped); it calls
// resize with the GUI size on the screen that is on top after the stack changed and whenever the
// GUI size changes. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/rect.h"

namespace drovik {

class Button;
class CheckboxWidget;
class EditBox;
class Font;
class GuiGraphics;
class IconButton;
class LabelWidget;
class LockedButton;
class Screen;
class ScrollList;
class SliderWidget;
class Widget;

// What a screen's render is told about the frame.
struct FrameTime {
    double timeMs = 0;       // since the client started; every toolkit animation reads it
    float deltaTicks = 0;    // the frame's duration in ticks of 50 ms
};

class UiContext {
public:
    virtual ~UiContext() = default;
    // The translated text, or the key itself when it is missing.
    virtual std::string translate(const std::string& key) = 0;
    virtual Font& font() = 0;
    // The menu background over (0, 0)-(width, height).
    virtual void renderBackground(GuiGraphics& g, int width, int height, float deltaTicks) = 0;
    // The same with a top edge for the panorama's darkening; by default the top is ignored.
    virtual void renderBackgroundBelow(GuiGraphics& g, int width, int height, float deltaTicks, int top);
};

class ScreenNavigator {
public:
    virtual ~ScreenNavigator() = default;
    // The screen to push at the next frame; an earlier pending one not yet pushed is deleted.
    virtual void setScreen(std::unique_ptr<Screen> screen) = 0;
    // Asks for the top screen to be closed at the next frame (dropped on a stack of one).
    virtual void closeScreen() = 0;
    // Asks the window to close; the client then leaves its main loop.
    virtual void quit() = 0;
    // "ui.button.click" in the ui category, volume 0.25, pitch 1.
    virtual void playClickSound() = 0;
    // Shift forced on by the client, or left (340) or right (344) shift held.
    virtual bool isShiftDown() const = 0;
    // Left (341) or right (345) control held.
    virtual bool isCtrlDown() const = 0;
    virtual UiContext& uiContext() = 0;
};

class Screen {
public:
    // Out of line, so a file may include this header without widget.h.
    explicit Screen(ScreenNavigator& navigator);
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    ScreenNavigator& navigator;
    int32_t width = 0;
    int32_t height = 0;
    // In insertion order: the last added lies on top, drawn last and offered clicks and scrolls
    // first.
    std::vector<std::unique_ptr<Widget>> widgets;

    // Copies the frame's time into the drawing context, draws every widget first to last and
    // then the pending tooltip. Derived screens draw their background first and call this last.
    virtual void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame);
    // Offered from the last added widget to the first; the taker gets the focus when it wants it
    // (everything else loses it) and, when it asks, the click sound plays. Nothing taking the
    // click unfocuses every widget.
    virtual bool mouseClicked(double x, double y, int button);
    // Every widget, first to last; one click sound for each that returns true.
    virtual void mouseReleased(double x, double y, int button);
    virtual void mouseMoved(double x, double y);
    // Last added first; the first that takes it ends the search.
    virtual bool mouseScrolled(double x, double y, double delta);
    // The focused widgets, first to last; the first that takes the key ends the search.
    virtual bool keyPressed(int key, int mods);
    virtual void keyReleased(int key, int mods);
    // Every focused widget.
    virtual void charTyped(char32_t codePoint);
    virtual bool closesOnEscape() const { return true; }
    virtual bool takesTextInput() const { return false; }
    // True keeps the fullscreen, screenshot and hide-GUI keys from the client.
    virtual bool takesAllKeys() const { return false; }
    virtual bool keepsPlayerTicking() const { return false; }
    // Work the screen started in the background (a scan of the saves folder) has not reached it
    // yet: what it shows may still change without any input.
    virtual bool workingInBackground() const { return false; }
    // Asks the navigator to close the screen.
    virtual void onClose();
    // The played world's session ends (back to the title, the window closed) with this screen
    // over it, which goes with it: what the screen holds of the session's state is handed back
    // first, so that the world is saved with it.
    virtual void sessionEnding() {}
    // Builds the widgets for the current size.
    virtual void init() = 0;

    // Stores the size, deletes every widget, runs init and then the after-init hook when one is
    // set.
    void resize(int width, int height);
    // Exchanges the process-wide after-init hook with the given function.
    static void swapInitHook(std::function<void(Screen&)>& hook);
    // The focus on that widget only; null unfocuses every widget.
    void setFocused(Widget* widget);
    Font& font() const;

    // Widget makers: each appends its widget and returns it (the screen keeps it).
    Button* addButton(std::string label, const Rect& rect, std::function<void()> onPress);
    LockedButton* addLockedButton(std::string label, const Rect& rect);
    // Width and height both the rectangle's width; a square icon of iconSize.
    IconButton* addIconButton(std::string icon, int iconSize, const Rect& rect, std::function<void()> onPress);
    // The text's width by 9, colour masked to 0xFFFFFF, not interactive.
    LabelWidget* addLabel(std::string text, int x, int y, uint32_t colour);
    // addLabel at x minus half the text's width.
    LabelWidget* addCenteredLabel(std::string text, int x, int y, uint32_t colour);
    // The label's width + 21 by 17.
    CheckboxWidget* addCheckbox(std::string label, int x, int y, bool checked, std::function<void(bool)> onChange);
    EditBox* addEditBox(const Rect& rect, std::string hint, size_t maxLength);
    // The change function is set after building, so building reports no change.
    SliderWidget* addSlider(const Rect& rect, double value, std::function<std::string(double)> caption,
                            std::function<void(double)> onChange);
    ScrollList* addScrollList(int x, int y, int width, int height, int nominalRowHeight, int rowWidth,
                              int scrollbarAtEdge, bool shrinkRows, bool selectable);

    // Appends any widget and returns it.
    template <class W>
    W* add(std::unique_ptr<W> widget) {
        W* added = widget.get();
        widgets.push_back(std::move(widget));
        return added;
    }
};

// Applies one frame's screen requests to a stack whose top is the last entry: a close request pops
// and destroys the top screen when more than one screen is on the stack and is dropped either
// way; then the pending screen, if any, is pushed. So a close and a new screen in one frame
// replace the top screen, except on a stack of one, where the new screen goes on top. True when
// the stack changed (the new top then needs a resize).
bool applyScreenRequests(std::vector<std::unique_ptr<Screen>>& stack, bool& closeRequested,
                         std::unique_ptr<Screen>& pending);

// count rectangles of buttonWidth x 20 centred as a row in 0..areaWidth, gap apart, each centred
// in the band of bandHeight pixels that ends at bottom.
std::vector<Rect> layoutButtonRow(int areaWidth, int bottom, int count, int buttonWidth, int gap, int bandHeight);

}  // namespace drovik
