#pragma once
// The base of every screen that shows a container menu over a running game: the player's
// inventory, the creative inventory and the block and server containers. It centres a panel of a
// fixed size, draws the menu's slots on it, turns presses, releases, drags, double clicks and keys
// into the menu's clicks, and draws the carried stack and the hovered slot's tooltip. A subclass
// supplies the menu, the slot layout, the panel's picture and its labels.
//
// The screen's widgets (the anvil's name box) are drawn after the carried stack, before the
// tooltip. Every click goes through slotClicked, never straight to the menu, so a subclass can take clicks
// over (the creative screen does). Drag slots are collected in render, one per frame the mouse
// spends over a slot that takes the drag.
//
// The menu belongs to the game session (or to the subclass). A screen opened on a session whose
// services then hold no session or another one, or whose session menu was replaced, closes itself
// at its next event without touching the menu. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/tooltip_line.h"
#include "client/data/item_stack.h"
#include "client/inventory/container_menu.h"
#include "client/ui/screen.h"

namespace drovik {

class GameSession;
class ItemIcons;
class Language;
struct ScreenServices;

// One slot as a container screen shows it: its square's top-left corner relative to the panel.
struct SlotPosition {
    Slot* slot = nullptr;  // not owned
    int x = 0;
    int y = 0;
};

class ContainerScreen : public Screen {
public:
    static constexpr double kDoubleClickMs = 250;

    ContainerScreen(ScreenNavigator& navigator, ScreenServices& services, int panelWidth, int panelHeight);
    ~ContainerScreen() override;

    // ---- the screen's operations ----
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseClicked(double x, double y, int button) override;
    void mouseReleased(double x, double y, int button) override;
    bool keyPressed(int key, int mods) override;
    bool keepsPlayerTicking() const override { return true; }
    // The menu's removed, then the close request (once; a screen whose menu is gone only closes).
    void onClose() override;
    // The menu's removed (once, as onClose), without the close request: the carried stack and
    // a crafting grid's stacks go back to the player before the session saves the world.
    void sessionEnding() override;
    // Centres the panel.
    void init() override;

    // ---- what a container screen adds ----
    virtual ContainerMenu& menu() = 0;
    virtual std::vector<SlotPosition> slotPositions() = 0;
    virtual void renderBackground(GuiGraphics& g, int mouseX, int mouseY) = 0;
    // Nothing here.
    virtual void renderLabels(GuiGraphics& g, int mouseX, int mouseY);
    // ContainerMenu::clicked of the menu.
    virtual void slotClicked(const SlotPosition* entry, int slotId, int button, ClickType type);
    virtual bool isOutsidePanel(double x, double y) const;
    // The stack's tooltip in the services' language, with the session's advanced flag.
    virtual std::vector<TooltipLine> tooltipLines(const SlotPosition& entry);

    // The first entry of `positions` whose square, one pixel larger on every side, holds the
    // point (relative to the panel, compared as double); null when none.
    const SlotPosition* slotAt(double mouseX, double mouseY) const;
    // A built-in binding (one of the 62) on that keyboard key; never for another name.
    bool isKeyBound(const char* bindingName, int key) const;
    // "key.pickItem" bound to that mouse button.
    bool isPickItemButton(int button) const;
    bool canDragTo(const SlotPosition& entry);
    // The swap-offhand and hotbar keys over the hovered slot, with nothing carried.
    bool handleSwapKeys(int key);
    // The drag's three stages: start at -999, each slot, end at -999.
    void finishDrag();
    // What the drag leaves of the carried stack.
    void updateDragRemainder();
    void drawSlots(GuiGraphics& g);
    void drawCarried(GuiGraphics& g, int mouseX, int mouseY);

    // Replaces `positions` with a fresh slotPositions and looks `hovered` up again at the last
    // mouse position, so that `hovered` never points into a replaced list.
    void refreshPositions();
    // The slot id of a press or release: -999 outside the panel, -1 on no slot, else the slot's
    // menu index.
    int slotIdAt(double x, double y, const SlotPosition* entry) const;
    // The session's item icons; null without a session.
    ItemIcons* itemIcons() const;
    // The services' language, or one without texts.
    const Language& language() const;

    // ---- fields ----
    int panelWidth;
    int panelHeight;
    int left = 0;
    int top = 0;
    ScreenServices& services;
    std::vector<SlotPosition> positions;
    // The entry of `positions` under the mouse; refreshed with every rebuild of `positions`.
    const SlotPosition* hovered = nullptr;
    bool dragging = false;
    int dragButton = 0;
    int dragType = 0;
    int dragRemainder = 0;
    std::vector<Slot*> dragSlots;
    bool releaseConsumed = false;
    bool doubleClick = false;
    Slot* lastClickedSlot = nullptr;
    double lastClickTime = -1e9;
    double frameTime = 0;
    ItemStack lastQuickMoved;
    int lastMouseX = 0;
    int lastMouseY = 0;

protected:
    // A screen whose menu lives only with the session it opened on (the inventory screens).
    void requireSession() { needsSession_ = true; }
    // A screen over that session's open container menu: it goes when the session replaces it.
    void watchSessionMenu(const ContainerMenu* menu) { watchedMenu_ = menu; }
    // True when the menu can no longer be reached; the screen then asks to be closed (once).
    bool menuLost();

private:
    // One slot as drawSlots shows it this frame.
    struct ShownSlot {
        int x, y;
        ItemStack stack;
        std::optional<std::string> text;  // the count text in place of the count
        uint32_t colour;
        bool square;            // a drag preview's white square under the stack
        std::string emptyIcon;  // the sprite of an empty slot
    };
    std::vector<ShownSlot> shownSlots_;  // kept between frames for its storage
    GameSession* openedOn_;
    const ContainerMenu* watchedMenu_ = nullptr;
    bool needsSession_ = false;
    bool closeAsked_ = false;
};

}  // namespace drovik
