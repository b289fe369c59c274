#pragma once
// The inventory screen of creative mode: tabs above and below a 195 x 136 panel, a palette of
// 5 x 9 items with its scroller on item tabs, a search text on the search tab, and on the
// survival inventory tab the player's armour, inventory, offhand, figure and a delete slot. The
// state is a CreativeInventory; every slot click goes to its creative click rules. The tab last
// selected with the mouse is remembered for the whole process. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "client/screens/container_screen.h"
#include "client/screens/creative_inventory.h"

namespace drovik {

class CreativeTabs;

// The id of the tab last selected with the mouse ("zuriredev:building_blocks" at start).
std::string& lastCreativeTab();

class CreativeScreen : public ContainerScreen {
public:
    static constexpr int kWidth = 195;
    static constexpr int kHeight = 136;

    // The published tab table (the built-in tabs when none or an empty one is published) over
    // the session's inventory menu, on the tab selected last when it is there and visible.
    CreativeScreen(ScreenNavigator& navigator, ScreenServices& services);
    ~CreativeScreen() override;

    bool mouseClicked(double x, double y, int button) override;
    void mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    bool mouseScrolled(double x, double y, double delta) override;
    bool keyPressed(int key, int mods) override;
    void charTyped(char32_t codePoint) override;
    void onClose() override;
    ContainerMenu& menu() override;
    std::vector<SlotPosition> slotPositions() override;
    void renderBackground(GuiGraphics& g, int mouseX, int mouseY) override;
    void renderLabels(GuiGraphics& g, int mouseX, int mouseY) override;
    void slotClicked(const SlotPosition* entry, int slotId, int button, ClickType type) override;
    bool isOutsidePanel(double x, double y) const override;
    std::vector<TooltipLine> tooltipLines(const SlotPosition& entry) override;

    // ---- tabs, relative to the panel ----
    int tabX(const CreativeTab& tab) const;
    int tabHitY(const CreativeTab& tab) const;
    int tabDrawnY(const CreativeTab& tab) const;
    // The first visible tab whose hit box (ends included) holds the point; null for none.
    const CreativeTab* tabAt(double x, double y) const;
    bool inTooltipBox(const CreativeTab& tab, int mouseX, int mouseY) const;
    void drawTab(GuiGraphics& g, const CreativeTab& tab, int mouseX, int mouseY);
    std::string tabTitle(const CreativeTab& tab);
    bool isOnScroller(double x, double y) const;
    // The list indices prefetched this frame, [begin, end).
    std::pair<int, int> prefetchWindow() const;

    std::shared_ptr<const CreativeTabs> tabs;
    std::unique_ptr<CreativeInventory> model;
    bool scrolling = false;
    bool ignoreNextChar = false;

private:
    void scrollToMouse(double y);
};

}  // namespace drovik
