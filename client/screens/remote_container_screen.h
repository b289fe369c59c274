#pragma once
// The one screen of every container menu the game session opens besides the player's own
// inventory: 9-column storage of any row count, shulker boxes, dispensers and droppers, hoppers,
// the furnace family, the crafting table, the anvil, the enchanting table and the merchant. The
// container screen does the slots, clicks and drags; this screen picks the panel by the menu's
// kind (read at every use), draws its picture and progress marks, and hands the player's choices
// (an anvil name, an enchanting option, a trade) to the menu's functions, which the session
// filled. Main thread only.
//
// The panel pictures and the kind-specific drawing are in remote_container_panels.cpp.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/screens/container_screen.h"

namespace drovik {

class EditBox;
class RemoteMenu;
namespace net {
struct TradeOffer;
}

class RemoteContainerScreen : public ContainerScreen {
public:
    // The menu stays the session's (or the caller's) and must outlive the screen.
    RemoteContainerScreen(ScreenNavigator& navigator, ScreenServices& services, RemoteMenu& menu, std::string title);
    ~RemoteContainerScreen() override;

    // ---- the screen's operations ----
    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseClicked(double x, double y, int button) override;
    bool mouseScrolled(double x, double y, double delta) override;
    bool keyPressed(int key, int mods) override;
    void charTyped(char32_t codePoint) override;
    ContainerMenu& menu() override;
    std::vector<SlotPosition> slotPositions() override;
    void renderBackground(GuiGraphics& g, int mouseX, int mouseY) override;
    void renderLabels(GuiGraphics& g, int mouseX, int mouseY) override;

    // The panel's size and title offset by kind: 276 wide for the merchant, else 176; the
    // menu's panel height; the title at x 8, 60 (the anvil) or centred (-1 here).
    static int panelWidthFor(int kind);
    static int titleOffsetFor(int kind);
    // The screen's own filler of "%s", "%d" and "%N$s" (see the .cpp); other "%" stay.
    static std::string formatArgs(const std::string& format, const std::vector<std::string>& args);
    // The count the merchant panel shows for an offer's first price, 1 to the item's maximum.
    static int displayedPriceCount(const net::TradeOffer& offer);

    // ---- the anvil (kind 8) ----
    // The name box in line with slot 0: refilled when its item changes, focused, active while
    // the slot holds a stack.
    void syncNameBox();

    // ---- the enchanting table (kind 9) ----
    // The option 0 to 2 whose row holds the point; -1 for none.
    int enchantingOptionAt(double x, double y) const;
    bool canAffordEnchant(int option) const;

    // ---- the merchant (kind 10) ----
    // The offer whose row holds the point; -1 for none.
    int tradeOfferAt(double x, double y) const;
    // Selects a valid offer and reports it (again, when it was selected already).
    void selectTrade(int index);
    void drawTradeList(GuiGraphics& g, int mouseX, int mouseY);

    // ---- fields ----
    // The clue text of an enchantment id and level; may be empty.
    std::function<std::string(int enchantment, int level)> enchantClueName;
    RemoteMenu& remoteMenu;
    std::string title;
    EditBox* nameBox = nullptr;  // owned by the widget list; the anvil's only
    int nameBoxItem = -2;
    bool updatingName = false;
    int tradeScroll = 0;
    int selectedTrade = -1;

private:
    int kind() const;
    std::string translate(const std::string& key);
    void drawFurnaceProgress(GuiGraphics& g, const char* prefix);
    void drawAnvilOverlays(GuiGraphics& g);
    void drawAnvilCost(GuiGraphics& g);
    void drawEnchantingRows(GuiGraphics& g, int mouseX, int mouseY);
    void setEnchantingTooltip(GuiGraphics& g, int mouseX, int mouseY);
    void drawMerchantLabels(GuiGraphics& g);
};

}  // namespace drovik
