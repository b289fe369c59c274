#pragma once
// The base of the settings screens: a title at the top, a scrolling list of option rows in two
// columns and a footer with a "gui.done" button that closes the screen. A derived screen adds its
// rows in addOptions with the makers below (a choice among translated values, an on/off toggle,
// sliders over 0..1 and over an integer range, a button that opens another screen) and headings
// with addHeader. Every resize rebuilds everything, so rows take their values from the option
// records each time. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <cstdint>
#include <vector>

#include "client/app/core/rect.h"
#include "client/ui/scroll_list.h"
#include "client/ui/screen.h"

namespace drovik {

class Widget;

struct ListScreenLayout {
    Rect title;
    Rect list;
    Rect footer;
};

// A heading row of the option lists: the text bold, underlined and centred in the layout width,
// below a gap. It takes no mouse input.
class HeaderRow : public ScrollList::Entry {
public:
    HeaderRow(int height, std::string text, int layoutWidth, int gap)
        : Entry(height), text(std::move(text)), layoutWidth(layoutWidth), gap(gap) {}
    std::string text;
    int32_t layoutWidth;
    int32_t gap;

    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
};

class ListScreen : public Screen {
public:
    ListScreen(ScreenNavigator& navigator, std::string title) : Screen(navigator), title(std::move(title)) {}

    std::string title;           // a translation key
    ScrollList* list = nullptr;  // replaced at every init

    // Adds the rows.
    virtual void addOptions() = 0;
    // For W x H: the title ((W - titleWidth) / 2, 12, titleWidth, 9), the list (0, 33, W, H - 66)
    // and the footer ((W - 200) / 2, H - 27, 200, 20).
    virtual ListScreenLayout layout(int titleWidth) const;
    // The "gui.done" button over the footer rectangle; pressed, it calls onClose.
    virtual void addFooter(const ListScreenLayout& layout);

    // The title label, the list, the rows and the footer.
    void init() override;
    // The menu background, then the widgets.
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;

    bool shiftDown() const { return navigator.isShiftDown(); }
    // "options.generic_value" filled with the translated caption and the value text.
    std::string captionLabel(const std::string& captionKey, const std::string& valueText) const;
    // "options.pixel_value" with the caption and the number of pixels.
    std::string pixelCaption(const std::string& captionKey, int pixels) const;
    // "options.percent_value" with the caption and fraction x 100 truncated toward zero.
    std::string percentCaption(const std::string& captionKey, double fraction) const;
    // captionLabel with the number, or with the translated "options.off" for 0.
    std::string intOrOffCaption(const std::string& captionKey, int value) const;
    // percentCaption, or captionLabel with the translated "options.off" for 0.
    std::string percentOrOffCaption(const std::string& captionKey, double fraction) const;

    // Row makers: each widget is width x 20 at (0, 0), for addRow or addPair. Choices and toggles
    // step backwards while shift is held.
    std::unique_ptr<Widget> makeChoice(const std::string& caption, std::vector<std::string> choices, int index, int width,
                                       std::function<void(int)> onChange);
    // Index 0 "options.on" for true, 1 "options.off" for false; onChange hears the new value.
    std::unique_ptr<Widget> makeToggle(const std::string& caption, bool value, int width, std::function<void(bool)> onChange);
    std::unique_ptr<Widget> makeSlider(double value, int width, std::function<std::string(double)> caption,
                                       std::function<void(double)> onChange);
    // A slider over min..max: every integer owns an equal stretch, and the slider starts in the
    // middle of the value's.
    std::unique_ptr<Widget> makeIntSlider(int min, int max, int value, int width, std::function<std::string(int)> label,
                                          std::function<void(int)> onChange);
    // A button labelled with the translated caption; pressed, it opens the screen the factory
    // makes (nothing when it makes none).
    std::unique_ptr<Widget> makeLink(const std::string& caption, int width, std::function<std::unique_ptr<Screen>()> factory);

    void addRow(std::unique_ptr<Widget> widget);
    // second may be null: the right column stays empty.
    void addPair(std::unique_ptr<Widget> first, std::unique_ptr<Widget> second);
    // A heading, untranslated: 18 high as the list's first row, else 36 with 18 of gap above.
    void addHeader(const std::string& text);

    // 0 at or below min; (value + 0.5 - min) / (max - min + 1) below max; else 1.
    static double sliderPosition(int min, int max, int value);
    // min(max, min + floor((max - min + 1) x min(0.99999, position))).
    static int sliderInteger(int min, int max, double position);

private:
    int rowLayoutWidth() const;
};

}  // namespace drovik
