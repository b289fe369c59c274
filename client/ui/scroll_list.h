#pragma once
// The vertical list of the client's screens (option lists, worlds, servers, packs, languages,
// mods): rows of varying height scrolled by the wheel and a draggable scrollbar, clipped to the
// list, with an optional selected row that the arrow keys move; mouse input goes on to the rows.
// ListRow carries ordinary widgets in two columns; addLines adds a few lines of text. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/rect.h"
#include "client/ui/widget.h"

namespace drovik {

class ListRow;

// What a row is told when it draws.
struct EntryState {
    bool hovered = false;
    bool selected = false;
    bool listFocused = false;
};

class ScrollList : public Widget {
public:
    // The base of rows. Results of the mouse operations: bit 0 set when the row took the click
    // (for a release: asks for the click sound); bits 8 to 15 non-zero when a click wants the
    // click sound.
    class Entry {
    public:
        static constexpr int kTaken = 0x1;
        static constexpr int kClickSound = 0x100;
        static constexpr int kSoundBits = 0xFF00;

        explicit Entry(int height) : height(height) {}
        virtual ~Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        int32_t height;

        virtual void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) = 0;
        virtual int mouseClicked(const Rect& rowRect, double x, double y, int button);
        virtual int mouseReleased(const Rect& rowRect, double x, double y, int button);
        virtual void mouseMoved(const Rect& rowRect, double x, double y);
    };

    ScrollList(int x, int y, int width, int height, int nominalRowHeight, int rowWidth, int scrollbarAtEdge,
               bool shrinkRows, bool selectable);

    std::function<void(int)> onSelect;    // the selected index, or -1, whenever it is set
    std::function<void(int)> onActivate;  // the selected index on Enter or Space
    std::vector<std::unique_ptr<Entry>> rows;
    int32_t nominalRowHeight;  // a wheel step scrolls half of it
    int32_t requestedRowWidth; // 0 or less: the list's width - 4
    int32_t scrollbarAtEdge;   // non-zero: at the list's right edge; zero: 8 right of the rows
    bool shrinkRows;           // rows lose 6 pixels of width while the scrollbar shows
    bool selectable;
    double scroll = 0;
    int32_t selected = -1;
    bool dragging = false;
    double lastDragY = 0;
    bool rowClickSound = false;
    bool overScrollbar = false;

    // A new empty ListRow at the end.
    ListRow& addRow(int layoutWidth);
    // A row of text lines in one colour.
    void addLines(std::vector<std::string> lines, uint32_t colour);
    // Appends a row of any kind.
    Entry& addEntry(std::unique_ptr<Entry> entry);
    // Deletes every row; nothing selected (onSelect is not told).
    void clear();
    // An index outside the rows selects nothing; onSelect hears the new value either way.
    void select(int index, bool scrollIntoView);
    // Scrolls the least that shows the row whole (its top first).
    void ensureVisible(int index);
    void setScroll(double value);
    void clampScroll();
    void setBounds(int x, int y, int width, int height);

    Rect rowRect(int index) const;
    // The row under the point; -1 outside the list or below its rows.
    int rowAt(double x, double y) const;
    int rowWidth() const;
    int scrollbarX() const;
    int contentHeight() const;
    int maxScroll() const;
    bool scrollbarShows() const { return height < contentHeight(); }
    int thumbHeight() const;
    int thumbY() const;
    bool isOverScrollbar(double x, double y) const;

    bool mouseClicked(double x, double y, int button) override;
    bool mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    bool clickSound() const override { return rowClickSound; }
    bool mouseScrolled(double x, double y, double delta) override;
    bool keyPressed(int key, int mods) override;
    bool focusOnClick() const override { return true; }
    void render(GuiGraphics& g) override;

private:
    int rowsLeft() const;
    int unshrunkRowWidth() const;
    void clearSelection();
};

// A few lines of text in one colour, 10 pixels a line (4 high without lines): addLines' rows.
class LinesEntry : public ScrollList::Entry {
public:
    LinesEntry(std::vector<std::string> lines, uint32_t colour);
    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;

    std::vector<std::string> lines;
    uint32_t colour;
};

// A row of ordinary widgets in two columns centred in layoutWidth: widget k at
// x = layoutWidth / 2 - 155 + 160 k, 2 below the row's top. They get the mouse, never the focus.
class ListRow : public ScrollList::Entry {
public:
    explicit ListRow(int layoutWidth) : Entry(25), layoutWidth(layoutWidth) {}
    int32_t layoutWidth;
    std::vector<std::unique_ptr<Widget>> widgets;

    // Adds a widget and returns it.
    template <class W>
    W& add(std::unique_ptr<W> widget) {
        W& added = *widget;
        widgets.push_back(std::move(widget));
        return added;
    }

    void layout(const Rect& rowRect);
    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
    int mouseClicked(const Rect& rowRect, double x, double y, int button) override;
    int mouseReleased(const Rect& rowRect, double x, double y, int button) override;
    void mouseMoved(const Rect& rowRect, double x, double y) override;
};

}  // namespace drovik
