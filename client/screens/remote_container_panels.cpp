// The remote container screen's drawing by kind: the panel pictures, the furnace family's flame
// and arrow, the anvil's name box, field and cost line, the enchanting table's options with their
// tooltip, and the merchant's trade list, scroller, experience bar and labels.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "client/inventory/remote_menu.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_drawing.h"
#include "client/resources/language.h"
#include "client/screens/remote_container_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

constexpr uint32_t kPanelWhite = 0xFFFFFFFF;
constexpr uint32_t kMerchantLabel = 0xFF404040;
constexpr uint32_t kCostPayable = 0xFF80FF20;
constexpr uint32_t kCostRed = 0xFFFF6060;
// A darker green than kCostPayable, for the cost number of an enchanting option the player can't
// take.
constexpr uint32_t kEnchantUnpayable = 0xFF407F10;

// Indexed by kind(), so the order must agree with the cases in renderBackground: 4 to 6 the
// furnace family, 8 the anvil, 9 the enchanting table, 10 the merchant.
const char* const kPanelTextures[11] = {
    "gui/container/generic_54.png", "gui/container/shulker_box.png",   "gui/container/dispenser.png",
    "gui/container/hopper.png",     "gui/container/furnace.png",       "gui/container/blast_furnace.png",
    "gui/container/smoker.png",     "gui/container/crafting_table.png", "gui/container/anvil.png",
    "gui/container/enchanting_table.png", "gui/container/villager.png"};

// The fraction of a furnace value, 0 to 1; a negative or undefined quotient is 0.
float furnaceFraction(int value, int total) {
    // A zero total gives NaN for 0 / 0, which fails the f > 0 test and yields 0, while a positive
    // value over zero gives infinity, which is capped at 1.
    const float f = float(value) / float(total);
    return f > 0 ? std::min(f, 1.0f) : 0.0f;
}

// Both tests matter: a stack with an id but no items left counts as empty.
bool stackPresent(const ItemStack& stack) { return stack.id != 0 && stack.count > 0; }

}  // namespace

// ---- the panel pictures ----

void RemoteContainerScreen::renderBackground(GuiGraphics& g, int mouseX, int mouseY) {
    const int k = kind();
    // Keeps the index inside kPanelTextures; an unknown kind draws no panel at all.
    if (k < 0 || k > 10) return;
    Texture& texture = g.textures.get(kPanelTextures[k]);
    if (k == 0) {
        // A 6-row top part and the inventory part below it, joined at the container's rows.
        const int rows = remoteMenu.rows();
        // The top part is 17 pixels of header plus 18 per row: 3 rows take 71 pixels, and the
        // inventory part, cut from texture row 126, follows directly at top + 71.
        g.blit(texture, left, top, 0, 0, panelWidth, rows * 18 + 17, 256, 256, kPanelWhite);
        g.blit(texture, left, top + rows * 18 + 17, 0, 126, panelWidth, 96, 256, 256, kPanelWhite);
        return;
    }
    // The merchant picture is 512 pixels wide, the others 256; a wrong width here would scale the
    // texture coordinates.
    g.blit(texture, left, top, 0, 0, panelWidth, panelHeight, k == 10 ? 512 : 256, 256, kPanelWhite);
    // The overlays go on after the panel picture, which would otherwise cover them.
    switch (k) {
        case 4: drawFurnaceProgress(g, "container/furnace/"); break;
        case 5: drawFurnaceProgress(g, "container/blast_furnace/"); break;
        case 6: drawFurnaceProgress(g, "container/smoker/"); break;
        case 8: drawAnvilOverlays(g); break;
        case 9: drawEnchantingRows(g, mouseX, mouseY); break;
        case 10: drawTradeList(g, mouseX, mouseY); break;
        default: break;
    }
}

// Reads four menu properties: 0 is the fuel left and 1 its full duration, 2 is the cooking
// progress and 3 its total. The prefix picks the sprite folder of the furnace kind.
void RemoteContainerScreen::drawFurnaceProgress(GuiGraphics& g, const char* prefix) {
    const std::array<int32_t, RemoteMenu::kProperties>& p = remoteMenu.properties;
    const std::string folder = prefix;
    // The flame: the bottom k + 1 rows of the fuel left.
    if (p[0] > 0) {
        // A duration of 0 is taken as 200 so that the flame still has a scale. With 100 of 200
        // left, 6.5 rounds up to k = 7 and the lowest 8 of 14 rows show; a full burn gives 13 and
        // shows all 14.
        const int duration = p[1] == 0 ? 200 : p[1];
        const int k = int(std::ceil(furnaceFraction(p[0], duration) * 13.0f));
        g.pushScissor(left + 56, top + 50 - (k + 1), left + 70, top + 50);
        g.blitSprite(folder + "lit_progress", left + 56, top + 36, 14, 14, kPanelWhite);
        g.popScissor();
    }
    // The arrow: w columns of the cooking progress.
    const int total = p[3] == 0 ? 200 : p[3];
    // Rounding up shows a column as soon as there is progress: 50 of 200 gives 6 of the 24
    // columns. The scissor reveals the arrow from the left without squeezing the sprite.
    const int w = int(std::ceil(furnaceFraction(p[2], total) * 24.0f));
    if (w < 1) return;
    g.pushScissor(left + 79, top + 34, left + 79 + w, top + 50);
    g.blitSprite(folder + "burn_progress", left + 79, top + 34, 24, 16, kPanelWhite);
    g.popScissor();
}

// ---- the anvil ----

void RemoteContainerScreen::syncNameBox() {
    // Stands in for slot 0 while the menu has no slots, so the reference below always has
    // something to bind to.
    const ItemStack empty;
    const ItemStack& stack = remoteMenu.slotCount() > 0 ? remoteMenu.slot(0).stack() : empty;
    const bool has = stackPresent(stack);
    const int key = has ? int(stack.id) : -1;
    // The box is refilled only when the item id in slot 0 changes, with -1 for an empty slot.
    // Calling this repeatedly therefore leaves typed text alone, and swapping in another stack of
    // the same id does not reset it either.
    if (key != nameBoxItem) {
        nameBoxItem = key;
        // Raised around setValue so that this fill can be told apart from the player's typing.
        updatingName = true;
        nameBox->setValue(has ? itemDisplayName(stack, language()) : std::string());
        updatingName = false;
        if (has) setFocused(nameBox);
    }
    nameBox->active = has;
}

void RemoteContainerScreen::drawAnvilOverlays(GuiGraphics& g) {
    // A slot the menu does not have counts as empty, so this can be drawn before the slots exist.
    const auto slotPresent = [this](int n) { return n < remoteMenu.slotCount() && stackPresent(remoteMenu.slot(n).stack()); };
    g.blitSprite(slotPresent(0) ? "container/anvil/text_field" : "container/anvil/text_field_disabled", left + 59,
                 top + 20, 110, 16, kPanelWhite);
    // The cross over the arrow means there is something to combine but no result.
    if ((slotPresent(0) || slotPresent(1)) && !slotPresent(2))
        g.blitSprite("container/anvil/error", left + 99, top + 45, 28, 21, kPanelWhite);
}

void RemoteContainerScreen::drawAnvilCost(GuiGraphics& g) {
    const int cost = remoteMenu.properties[0];
    if (cost < 1) return;
    std::string text = formatArgs(translate("container.repair.cost"), {std::to_string(cost)});
    uint32_t colour = kCostPayable;
    // From 40 levels up, a player outside creative mode gets the refusal text in place of the
    // number, even with an empty result slot. In creative mode a cost of 40 takes the other branch
    // and shows as a number.
    if (cost >= 40 && !remoteMenu.player().creative) {
        text = translate("container.repair.expensive");
        colour = kCostRed;
    } else {
        // Below that limit a cost is shown only while there is a result to take; its colour tells
        // whether this player may take it.
        if (remoteMenu.slotCount() < 3 || !stackPresent(remoteMenu.slot(2).stack())) return;
        colour = remoteMenu.slot(2).mayTake(remoteMenu.player()) ? kCostPayable : kCostRed;
    }
    // Right-aligned: the text ends 10 pixels from the panel's edge and the dark backing reaches 2
    // pixels past it on both sides.
    const int x = left + panelWidth - 10 - g.font.width(text);
    g.fillRect(float(x - 2), float(top + 67), float(left + panelWidth - 8), float(top + 79), 0x4F000000);
    g.drawString(text, float(x), float(top + 69), colour, true);
}

// ---- the enchanting table ----

int RemoteContainerScreen::enchantingOptionAt(double x, double y) const {
    // The rows touch, and the half-open bounds give each shared edge to one row: y = top + 33
    // belongs to option 1, not option 0.
    for (int i = 0; i < 3; ++i)
        if (left + 60 <= x && x < left + 168 && top + 14 + 19 * i <= y && y < top + 33 + 19 * i) return i;
    return -1;
}

// The tests run in order. An option without a cost is refused even in creative mode; creative then
// skips the lapis and level tests. Option i needs i + 1 lapis, so option 2 with 2 lapis fails
// because 2 >= 2.
bool RemoteContainerScreen::canAffordEnchant(int option) const {
    if (option < 0 || option >= RemoteMenu::kProperties) return false;
    const int cost = remoteMenu.properties[size_t(option)];
    if (cost <= 0) return false;
    if (remoteMenu.player().creative) return true;
    if (remoteMenu.slotCount() < 2) return false;
    const ItemStack& lapis = remoteMenu.slot(1).stack();
    if (!stackPresent(lapis) || option >= lapis.count) return false;
    // Without a source for the player's level, the option is treated as not affordable.
    if (!remoteMenu.experienceLevel) return false;
    return cost <= remoteMenu.experienceLevel();
}

void RemoteContainerScreen::drawEnchantingRows(GuiGraphics& g, int mouseX, int mouseY) {
    const int hoveredOption = enchantingOptionAt(mouseX, mouseY);
    for (int i = 0; i < 3; ++i) {
        const int y = top + 14 + 19 * i;
        const int cost = remoteMenu.properties[size_t(i)];
        // No cost means no enchantment on offer, so the row stays blank, without level icon or
        // number.
        if (cost <= 0) {
            g.blitSprite("container/enchanting_table/enchantment_slot_disabled", left + 60, y, 108, 19, kPanelWhite);
            continue;
        }
        const bool payable = canAffordEnchant(i);
        // Being unaffordable outranks hovering, so such a row does not light up under the pointer.
        const char* row = !payable                 ? "container/enchanting_table/enchantment_slot_disabled"
                          : hoveredOption == i     ? "container/enchanting_table/enchantment_slot_highlighted"
                                                   : "container/enchanting_table/enchantment_slot";
        g.blitSprite(row, left + 60, y, 108, 19, kPanelWhite);
        g.blitSprite("container/enchanting_table/level_" + std::to_string(i + 1) + (payable ? "" : "_disabled"),
                     left + 61, y + 1, 16, 16, kPanelWhite);
        const std::string number = std::to_string(cost);
        g.drawString(number, float(left + 166 - g.font.width(number)), float(y + 9), payable ? kCostPayable : kEnchantUnpayable,
                     true);
    }
}

void RemoteContainerScreen::setEnchantingTooltip(GuiGraphics& g, int mouseX, int mouseY) {
    const int i = enchantingOptionAt(mouseX, mouseY);
    if (i < 0) return;
    const int cost = remoteMenu.properties[size_t(i)];
    if (cost <= 0) return;
    std::vector<TooltipLine> lines;
    // Properties 4 to 6 hold the clue for each option and 7 to 9 the second value its name is made
    // from. A negative clue adds no line.
    const int clue = remoteMenu.properties[size_t(4 + i)];
    if (clue >= 0 && enchantClueName)
        lines.push_back({formatArgs(translate("container.enchant.clue"),
                                    {enchantClueName(clue, remoteMenu.properties[size_t(7 + i)])})});
    if (!remoteMenu.player().creative) {
        // What is spent differs from what is required: option 2 with a cost of 30 lists 3 lapis
        // and 3 levels, and adds the requirement line for 30 only if the player has fewer levels.
        const int n = i + 1;
        lines.push_back({n == 1 ? translate("container.enchant.lapis.one")
                                : formatArgs(translate("container.enchant.lapis.many"), {std::to_string(n)})});
        lines.push_back({n == 1 ? translate("container.enchant.level.one")
                                : formatArgs(translate("container.enchant.level.many"), {std::to_string(n)})});
        if (remoteMenu.experienceLevel && remoteMenu.experienceLevel() < cost)
            lines.push_back({formatArgs(translate("container.enchant.level.requirement"), {std::to_string(cost)})});
    }
    // In creative mode without a clue there is nothing to say, so no empty tooltip is set.
    if (!lines.empty()) g.setTooltipLines(std::move(lines), mouseX, mouseY);
}

// ---- the merchant ----

int RemoteContainerScreen::tradeOfferAt(double x, double y) const {
    const int count = int(remoteMenu.offers.offers.size());
    for (int i = 0; i < 7; ++i) {
        // Returns an index into the offers, not the visible row: with tradeScroll 3, the row at i
        // = 2 is offer 5. Rows past the end of a short list yield -1.
        const int offer = tradeScroll + i;
        if (offer >= count) return -1;
        if (left + 5 <= x && x < left + 93 && top + 18 + 20 * i <= y && y < top + 38 + 20 * i) return offer;
    }
    return -1;
}

// An index outside the offers is ignored, so the -1 from tradeOfferAt can be passed in directly.
// The highlight is set before the menu's callback, if there is one, is told.
void RemoteContainerScreen::selectTrade(int index) {
    if (index < 0 || index >= int(remoteMenu.offers.offers.size())) return;
    selectedTrade = index;
    if (remoteMenu.selectOffer) remoteMenu.selectOffer(index);
}

void RemoteContainerScreen::drawTradeList(GuiGraphics& g, int mouseX, int mouseY) {
    const std::vector<net::TradeOffer>& offers = remoteMenu.offers.offers;
    const int count = int(offers.size());
    ItemIcons* icons = itemIcons();
    // Shared by the fill and the tooltip, so both agree with tradeOfferAt on which row is under
    // the pointer.
    const int hoveredOffer = tradeOfferAt(mouseX, mouseY);
    std::vector<TooltipLine> tooltip;
    for (int i = 0; i < 7 && tradeScroll + i < count; ++i) {
        const int o = tradeScroll + i;
        const net::TradeOffer& offer = offers[size_t(o)];
        const int y = top + 18 + 20 * i;
        // The selected offer keeps its stronger fill while hovered.
        const uint32_t fill = o == selectedTrade ? 0x60FFFFFF : o == hoveredOffer ? 0x40FFFFFF : 0x18FFFFFF;
        g.fillRect(float(left + 5), float(y), float(left + 93), float(y + 20), fill);
        // A copy carrying the count to display, so the offer itself keeps its original first cost.
        const ItemStack price = offer.firstCost.copyWithCount(displayedPriceCount(offer));
        if (icons) drawItemStack(g, *icons, price, left + 10, y + 2);
        if (stackPresent(offer.secondCost) && icons) drawItemStack(g, *icons, offer.secondCost, left + 33, y + 2);
        g.blitSprite(offer.outOfStock ? "container/villager/trade_arrow_out_of_stock" : "container/villager/trade_arrow",
                     left + 57, y + 6, 10, 9, kPanelWhite);
        if (icons) drawItemStack(g, *icons, offer.result, left + 73, y + 2);
        // Only the hovered row goes on to look for a tooltip, and only within the 16 pixel rows
        // that the item icons cover.
        if (o != hoveredOffer || !tooltip.empty() || !(y + 1 < mouseY && mouseY <= y + 17)) continue;
        const ItemStack* named = nullptr;
        if (stackPresent(price) && left + 10 <= mouseX && mouseX <= left + 25) named = &price;
        else if (stackPresent(offer.secondCost) && left + 33 <= mouseX && mouseX <= left + 48) named = &offer.secondCost;
        else if (stackPresent(offer.result) && left + 73 <= mouseX && mouseX <= left + 88) named = &offer.result;
        if (named) tooltip.push_back({itemDisplayName(*named, language())});
    }
    // The scroller.
    const int k = count - 6;
    // Seven offers fit at once, so up to 7 give k of 1 or less and the disabled scroller.
    if (k > 1) {
        const int m = count - 7;
        // m is the last scroll position and k the number of positions. With 10 offers, k = 4 and m
        // = 3, so step = (112 - 104) / 4 + 34 + 1 = 37 and the scroller sits at 0, 37, 74.
        const int step = (112 - m * 139 / k) / k + 139 / k + 1;
        // The last position is pinned to 113 so that rounding in step can't leave the scroller
        // short of the end.
        const int d = tradeScroll == m ? 113 : std::min(113, tradeScroll * step);
        g.blitSprite("container/villager/scroller", left + 94, top + 18 + d, 6, 27, kPanelWhite);
    } else {
        g.blitSprite("container/villager/scroller_disabled", left + 94, top + 18, 6, 27, kPanelWhite);
    }
    // The experience bar of levels 1 to 4.
    static constexpr int kFrom[4] = {0, 10, 70, 150}, kTo[4] = {10, 70, 150, 250};
    const int level = remoteMenu.offers.level;
    if (remoteMenu.offers.regularVillager && level >= 1 && level <= 4) {
        g.blitSprite("container/villager/experience_bar_background", left + 136, top + 16, 102, 5, kPanelWhite);
        const int from = kFrom[level - 1], to = kTo[level - 1];
        const int xp = remoteMenu.offers.experience;
        // With less experience than the level starts at, only the empty background shows.
        if (xp >= from) {
            // The share is in percent: 5 experience at level 1 gives 50, and the scissor shows 51
            // columns of the bar. The cap holds it at 101 columns when experience runs past the
            // level's end.
            const float share = 100.0f / float(to - from) * float(xp - from);
            const int e = int(std::min(std::floor(share), 100.0f));
            g.pushScissor(left + 136, top + 16, left + 137 + e, top + 21);
            g.blitSprite("container/villager/experience_bar_current", left + 136, top + 16, 102, 5, kPanelWhite);
            g.popScissor();
        }
    }
    // The selection is checked against the current count because the list may hold fewer offers
    // than when it was made.
    if (selectedTrade >= 0 && selectedTrade < count && offers[size_t(selectedTrade)].outOfStock)
        g.blitSprite("container/villager/out_of_stock", left + 186, top + 35, 28, 21, kPanelWhite);
    if (!tooltip.empty()) g.setTooltipLines(std::move(tooltip), mouseX, mouseY);
}

void RemoteContainerScreen::drawMerchantLabels(GuiGraphics& g) {
    std::string text = title;
    const int level = remoteMenu.offers.level;
    // Level 5 has a name although it has no experience bar, hence the wider range than in
    // drawTradeList. Other merchants keep the plain title.
    if (remoteMenu.offers.regularVillager && level >= 1 && level <= 5)
        text = formatArgs(translate("merchant.title"), {title, translate("merchant.level." + std::to_string(level))});
    // Centred 49 pixels right of the panel's middle, because the trade list takes up the left
    // side.
    g.drawString(text, float(left + 49 + panelWidth / 2 - g.font.width(text) / 2), float(top + 6), kMerchantLabel, false);
    const std::string trades = translate("merchant.trades");
    // Centred on left + 53, above the trade list.
    g.drawString(trades, float(left + 53 - g.font.width(trades) / 2), float(top + 6), kMerchantLabel, false);
    g.drawString(translate("container.inventory"), float(left + 107), float(top + panelHeight - 94), kMerchantLabel, false);
}

}  // namespace drovik
