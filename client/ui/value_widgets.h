#pragma once
// Widgets that hold a value the user changes: a button that steps through a number of choices
// (backwards while a predicate says so), a slider over 0..1, and the tab bar along the top of a
// screen. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/ui/widget.h"

namespace drovik {

class CycleButton : public Button {
public:
    // count is raised to at least 1, index clamped to 0..count - 1, the label made by
    // labelFunction(index) (an empty function throws std::bad_function_call). A press steps to
    // the next choice, or the previous one while reverse returns true, wrapping around.
    CycleButton(int x, int y, int width, int height, int count, int index, std::function<std::string(int)> labelFunction,
                std::function<bool()> reverse = {});

    std::function<void(int)> onChange;  // set by the maker after construction
    int32_t count;
    int32_t index;
    std::function<std::string(int)> labelFunction;
    std::function<bool()> reverse;

    // The same normalisation as the constructor and a new label; onChange is not told.
    void setChoices(int count, int index);
    // A button with one choice takes the click silently.
    bool clickSound() const override { return count > 1; }

private:
    void step();
};

class SliderWidget : public Widget {
public:
    // value is clamped to 0..1; the label is caption(value) when the caption is set. onChange
    // stays empty, so building reports no change.
    SliderWidget(int x, int y, int width, int height, double value, std::function<std::string(double)> caption = {});

    std::function<void(double)> onChange;
    double value = 0;
    bool dragging = false;
    std::function<std::string(double)> caption;
    std::string label;

    // Clamps and stores; onChange hears a value that changed; the label follows. NaN changes
    // nothing.
    void setValue(double v);
    // The same without telling onChange.
    void setValueQuietly(double v);
    // The value under the mouse: (mouseX - (x + 4)) / (width - 8). A slider 8 or fewer pixels
    // wide has no track, and keeps its value.
    void setValueFromMouse(double mouseX);

    bool mouseClicked(double x, double y, int button) override;
    bool mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    bool clickSound() const override { return false; }
    void render(GuiGraphics& g) override;
    CursorKind cursor() const override;

private:
    void refreshLabel();
};

// Tabs of equal width along the top 24 pixels of a screen. A click tells onSelect which tab was
// chosen; the owner rebuilds the screen with it (the bar does not change `selected` itself).
class TabBar : public Widget {
public:
    // At (0, 0), `width` wide and 24 high.
    TabBar(int width, std::vector<std::string> labels, int selected, int left, int tabWidth,
           std::function<void(int)> onSelect = {});

    std::function<void(int)> onSelect;
    std::vector<std::string> labels;
    int32_t selected;
    int32_t left;
    int32_t tabWidth;

    // The tab under the stored mouse position, -1 for none.
    int hoveredTab() const;

    bool mouseClicked(double x, double y, int button) override;
    bool clickSound() const override { return false; }
    void render(GuiGraphics& g) override;
    CursorKind cursor() const override { return hoveredTab() >= 0 ? CursorKind::PointingHand : CursorKind::Arrow; }

private:
    int tabAt(int64_t px, int64_t py) const;
};

}  // namespace drovik
