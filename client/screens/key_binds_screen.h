#pragma once
// The key binds screen: every key binding, built-in and registered by mods, under a heading per
// category, each with a key button that captures a new key or mouse button and a reset button.
// Bindings that share a key are marked with a yellow bar and a tooltip naming the others. It
// edits the key bindings of the live options in place. Main thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "client/ui/scroll_list.h"
#include "client/ui/screen.h"
#include "client/ui/widget.h"

namespace drovik {

struct ScreenServices;

// What the rows of one init share with their screen.
struct KeyRowContext {
    explicit KeyRowContext(ScreenServices& services) : services(services) {}
    ScreenServices& services;
    std::function<int()> currentWaiting;
    std::function<void(int)> startCapture;
};

// A category heading: bold, underlined, centred in the width.
class CategoryEntry : public ScrollList::Entry {
public:
    CategoryEntry(std::string text, int width) : Entry(20), text(std::move(text)), width(width) {}
    std::string text;
    int32_t width;
    void render(GuiGraphics& g, const Rect& row, int mouseX, int mouseY, const EntryState& state) override;
};

// One binding: its label, the key button at x0 + 208 and the reset button at x0 + 288.
class KeyEntry : public ScrollList::Entry {
public:
    KeyEntry(size_t bindingIndex, std::shared_ptr<KeyRowContext> context, std::string label, std::string resetLabel);
    size_t bindingIndex;
    std::shared_ptr<KeyRowContext> context;
    std::string label;
    Button resetButton;
    KeyButton keyButton;

    // Places the buttons and sets the key button's label, tooltip and the reset button's state
    // from the binding; true when the binding conflicts (render then draws the bar).
    bool refresh(const Rect& row);
    void render(GuiGraphics& g, const Rect& row, int mouseX, int mouseY, const EntryState& state) override;
    int mouseClicked(const Rect& row, double x, double y, int button) override;
};

class KeyBindsScreen : public Screen {
public:
    KeyBindsScreen(ScreenNavigator& navigator, ScreenServices& services);

    ScreenServices& services;
    int waitingIndex = -1;            // the binding being captured, -1 while browsing
    Button* resetAllButton = nullptr;  // set by init
    ScrollList* list = nullptr;

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseClicked(double x, double y, int button) override;
    bool keyPressed(int key, int mods) override;
    bool closesOnEscape() const override { return waitingIndex < 0; }
    bool takesAllKeys() const override { return waitingIndex >= 0; }
    // Sets the reset-all button's state from the bindings (render does it every frame).
    void refreshResetAll();
};

}  // namespace drovik
