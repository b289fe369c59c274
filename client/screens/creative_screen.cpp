/*
 * Turns mouse, key and text input into changes of one CreativeInventory model and draws the tabs,
 * search text, scroller and tooltips from that model's state. The constructor picks a tab table
 * and builds the model over the session's inventory menu; menu, slot positions and slot clicks are
 * then answered by the model. Tabs are compared by address, so the table held in `tabs` has to be
 * the one the model was built from. Without a session or inventory menu the model stays null, so
 * input handlers test menuLost() before they reach into it.
 */
#include "client/screens/creative_screen.h"

#include <algorithm>
#include <utility>

#include "client/app/core/shared_tables.h"
#include "client/app/core/text.h"
#include "client/data/item_registry.h"
#include "client/inventory/inventory_menu.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "client/resources/language.h"
#include "client/session/game_session.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

constexpr int kCreativeBackspace = 259;
constexpr int kCreativeEscape = 256;
constexpr size_t kCreativeSearchBytes = 50;
constexpr uint32_t kCreativeWhite = 0xFFFFFFFF;

// The published table, or the built-in one when none (or one without tabs) is published.
std::shared_ptr<const CreativeTabs> creativeTable(const GameSession* session) {
    std::shared_ptr<const CreativeTabs> published = sharedCreativeTabs();
    if (published && !published->tabs.empty()) return published;
    // The session's own item registry goes before the global one, so the built-in tabs list the
    // items of the world being played.
    const ItemRegistry& items = session && session->items ? *session->items : itemRegistry();
    return CreativeTabs::defaultTabs(items);
}

}  // namespace

// A function-local static outlives each screen, and the returned reference lets mouseReleased
// assign the new id directly.
std::string& lastCreativeTab() {
    static std::string id = "zuriredev:building_blocks";
    return id;
}

// `tabs` is declared before `model`, so it is set up first and destroyed last; the model's current
// tab points into it.
CreativeScreen::CreativeScreen(ScreenNavigator& navigator, ScreenServices& services)
    : ContainerScreen(navigator, services, kWidth, kHeight), tabs(creativeTable(services.session)) {
    requireSession();
    if (!services.session || !services.session->inventoryMenu) return;
    InventoryMenu& playerMenu = *services.session->inventoryMenu;
    model = std::make_unique<CreativeInventory>(playerMenu, playerMenu.player(), *tabs);
    // A remembered tab that this table lacks or hides is skipped, and the model stays on the tab
    // it started with.
    if (const CreativeTab* last = tabs->find(lastCreativeTab()); last && last->visible) model->selectTab(*last);
}

CreativeScreen::~CreativeScreen() = default;

ContainerMenu& CreativeScreen::menu() { return model->activeMenu(); }

std::vector<SlotPosition> CreativeScreen::slotPositions() { return model->slotPositions(); }

void CreativeScreen::slotClicked(const SlotPosition* entry, int slotId, int button, ClickType type) {
    model->slotClicked(entry, slotId, button, type, slotId == ContainerMenu::kOutside);
}

// The model finishes its own closing first; the navigator is called last, and nothing here touches
// the screen after it.
void CreativeScreen::onClose() {
    if (menuLost() || !model) return;
    model->onClose();
    navigator.closeScreen();
}

// ---- tabs ----

int CreativeScreen::tabX(const CreativeTab& tab) const { return tab.column == 6 ? panelWidth - 26 : tab.column * 27; }

// The hit box is 32 rows high and touches the panel: -32 to 0 above it, 136 to 168 below a
// 136-high one.
int CreativeScreen::tabHitY(const CreativeTab& tab) const { return tab.top ? -32 : panelHeight; }

// Drawn 4 rows further into the panel than the hit box, so that the selected tab, painted after
// the panel, overlaps its border.
int CreativeScreen::tabDrawnY(const CreativeTab& tab) const { return tab.top ? -28 : panelHeight - 4; }

// Columns are 27 apart and a box spans 26 with both ends, so column 0 takes 0 to 26 and column 1
// takes 27 to 53; a fractional 26.5 hits neither. The returned pointer refers into `tabs`.
const CreativeTab* CreativeScreen::tabAt(double x, double y) const {
    const double px = x - left, py = y - top;
    for (const CreativeTab& tab : tabs->tabs) {
        if (!tab.visible) continue;
        const int tx = tabX(tab), ty = tabHitY(tab);
        if (tx <= px && px <= tx + 26 && ty <= py && py <= ty + 32) return &tab;
    }
    return nullptr;
}

// Smaller than the hit box and half-open: for the top tab in column 0 it covers x 3 to 23 and y
// -29 to -3 relative to the panel.
bool CreativeScreen::inTooltipBox(const CreativeTab& tab, int mouseX, int mouseY) const {
    const int px = mouseX - left, py = mouseY - top, tx = tabX(tab), ty = tabHitY(tab);
    return tx + 3 <= px && px < tx + 24 && ty + 3 <= py && py < ty + 30;
}

std::string CreativeScreen::tabTitle(const CreativeTab& tab) {
    return tab.translationKey.empty() ? tab.title : navigator.uiContext().translate(tab.translationKey);
}

bool CreativeScreen::isOutsidePanel(double x, double y) const {
    // Tabs lie beyond the panel's rectangle, so they are excluded before the base class judges the
    // point.
    if (tabAt(x, y)) return false;
    return ContainerScreen::isOutsidePanel(x, y);
}

bool CreativeScreen::isOnScroller(double x, double y) const {
    return left + 175 <= x && x < left + 189 && top + 18 <= y && y < top + 130 && !model->onInventoryTab();
}

// 97 is the 112-row track less a 15-row handle, and 7.5 is half the handle. A pointer 7.5 below
// the track's top gives 0, one 104.5 below gives 1. Nearer the ends the value leaves that range
// and is passed on unclamped.
void CreativeScreen::scrollToMouse(double y) { model->setScroll((float(y) - float(top + 18) - 7.5f) / 97.0f); }

// ---- the mouse ----

bool CreativeScreen::mouseClicked(double x, double y, int button) {
    if (menuLost()) return true;
    // Tabs and scroller react to the left button alone; other buttons go straight to the slots'
    // handling.
    if (button != 0) return ContainerScreen::mouseClicked(x, y, button);
    // The tab is selected at the release.
    if (tabAt(x, y)) return true;
    if (isOnScroller(x, y)) {
        // 45 items fill the palette exactly, so a drag starts from 46 on. The click is consumed
        // either way.
        scrolling = model->picker.items.size() > 45;
        if (scrolling) scrollToMouse(y);
        return true;
    }
    return ContainerScreen::mouseClicked(x, y, button);
}

void CreativeScreen::mouseReleased(double x, double y, int button) {
    if (menuLost()) return;
    if (button == 0) {
        // Cleared wherever the button comes up, since a scroller drag may end far from the track.
        scrolling = false;
        if (const CreativeTab* tab = tabAt(x, y)) {
            // The release alone decides: a press that began elsewhere and ends on a tab still
            // selects it. The base class never sees such a release.
            model->selectTab(*tab);
            lastCreativeTab() = tab->id;
            // A drag begun over the old tab's slots ends with it.
            dragging = false;
            dragSlots.clear();
            return;
        }
    }
    ContainerScreen::mouseReleased(x, y, button);
}

void CreativeScreen::mouseMoved(double, double y) {
    // Just the height counts, so the pointer may slide sideways off the track during a drag.
    if (scrolling && !menuLost()) scrollToMouse(y);
}

bool CreativeScreen::mouseScrolled(double, double, double delta) {
    if (menuLost()) return false;
    return model->scrollBy(delta);
}

// ---- keys and text ----

bool CreativeScreen::keyPressed(int key, int mods) {
    if (menuLost()) return true;
    if (model->tab->type != CreativeTab::Search) return ContainerScreen::keyPressed(key, mods);
    // Key codes 48 to 57 are the digits 0 to 9. On the search tab they can be a hotbar swap or
    // text, and the slot under the mouse decides which.
    if (key >= 48 && key <= 57) {
        // The fresh slot under the mouse: the last press or render may have changed the layout.
        refreshPositions();
        // Over an empty palette slot there is nothing to swap; ignoreNextChar stays unset, so the
        // digit's character event still reaches the search text.
        if (hovered && model->isPaletteSlot(hovered->slot) && hovered->slot->stack().isEmpty()) return true;
        // A digit used for a swap also arrives as a character event; the flag makes charTyped drop
        // it instead of typing it.
        if (handleSwapKeys(key)) ignoreNextChar = true;
        return true;
    }
    if (key == kCreativeBackspace) {
        // Off goes the last character, from its start before the last byte.
        std::string text = model->searchText;
        // The empty test keeps size() - 1 from wrapping around. For "aé", 3 bytes long, the cut is
        // asked for at 2 and falls back to 1, leaving "a".
        if (!text.empty()) text.resize(utf8Cut(text, text.size() - 1));
        model->setSearchText(std::move(text));
        return true;
    }
    // Other keys count as handled while the search tab is open, so typing a letter does not also
    // trigger a key binding. Escape is reported unhandled.
    return key != kCreativeEscape;
}

void CreativeScreen::charTyped(char32_t codePoint) {
    // Tested before anything else, so the flag is used up by the very next character even if the
    // tab has changed since.
    if (ignoreNextChar) {
        ignoreNextChar = false;
        return;
    }
    if (menuLost() || model->tab->type != CreativeTab::Search) return;
    if (codePoint < 32 || codePoint == 127) return;
    // No surrogates and nothing past U+10FFFF: the text stays well-formed, one character a
    // backspace.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return;
    // The limit is in bytes and is tested before appending: a text of 49 bytes still accepts a
    // 4-byte character and ends at 53.
    if (model->searchText.size() >= kCreativeSearchBytes) return;
    model->setSearchText(model->searchText + encodeUtf8(codePoint));
}

// ---- drawing ----

std::pair<int, int> CreativeScreen::prefetchWindow() const {
    if (model->onInventoryTab()) return {0, 0};
    const int f = model->picker.firstRow;
    const int size = int(model->picker.items.size());
    const int begin = std::max(0, f - 2) * 9;
    // Ten rows from the first visible one: the five shown and five below. With firstRow 4 and 200
    // items the window is [18, 126).
    const int end = std::min(f * 9 + 90, size);
    // A first row beyond a short list would put begin after end; the range then becomes empty
    // instead of reversed.
    return {begin, std::max(begin, end)};
}

void CreativeScreen::renderBackground(GuiGraphics& g, int mouseX, int mouseY) {
    const CreativeTab& current = *model->tab;
    // 1. Icons asked for ahead: every tab's, and two rows above to five below the window.
    if (ItemIcons* icons = itemIcons()) {
        for (const CreativeTab& tab : tabs->tabs) icons->prefetch(tab.icon);
        const auto [begin, end] = prefetchWindow();
        for (int i = begin; i < end; ++i) icons->prefetch(model->picker.items[size_t(i)]);
    }
    // 2. The other tabs, under the panel.
    for (const CreativeTab& tab : tabs->tabs)
        if (tab.visible && &tab != &current) drawTab(g, tab, mouseX, mouseY);
    // 3. The panel.
    const char* picture = current.type == CreativeTab::Search      ? "tab_item_search.png"
                          : current.type == CreativeTab::Inventory ? "tab_inventory.png"
                                                                   : "tab_items.png";
    g.blit(g.textures.get(std::string("gui/container/creative_inventory/") + picture), left, top, 0, 0, kWidth, kHeight,
           256, 256, kCreativeWhite);
    // 4. The search text with its blinking cursor.
    if (current.type == CreativeTab::Search) {
        // On for 500 units of frame time and off for the next 500: 1200 / 500 truncates to 2,
        // which is even, so the cursor shows.
        const bool cursor = int64_t(frameTime / 500) % 2 == 0;
        g.drawString(model->searchText + (cursor ? "_" : ""), float(left + 82), float(top + 6), kCreativeWhite, true);
    }
    // 5. The scroller.
    if (!model->onInventoryTab()) {
        // Same threshold as in mouseClicked, so the handle looks disabled exactly when it cannot
        // be dragged.
        const char* sprite = model->picker.items.size() > 45 ? "container/creative_inventory/scroller"
                                                             : "container/creative_inventory/scroller_disabled";
        g.blitSprite(sprite, left + 175, top + 18 + int(77 * model->scrollPosition), 12, 15, kCreativeWhite);
    }
    // 6. The current tab, over the panel.
    drawTab(g, current, mouseX, mouseY);
    // 7. The inventory tab's figure and the delete slot's tooltip.
    if (model->onInventoryTab()) {
        services.session->drawPlayerPreview(g, left + 73, top + 6, left + 105, top + 49, 20.0f, float(mouseX),
                                            float(mouseY));
        if (hovered && hovered->slot == model->deleteSlot.get())
            g.setTooltipLines({{navigator.uiContext().translate("inventory.binSlot"), kCreativeWhite}}, mouseX, mouseY);
    }
}

void CreativeScreen::drawTab(GuiGraphics& g, const CreativeTab& tab, int mouseX, int mouseY) {
    // Identity, not id, marks the selected tab, so `tab` must be an element of this screen's
    // table.
    const bool selected = &tab == model->tab;
    // A top tab in column 2 that is not selected gives "tab_top_unselected_3". The clamp keeps the
    // final digit between 1 and 7.
    const std::string sprite = std::string("container/creative_inventory/tab_") + (tab.top ? "top_" : "bottom_") +
                               (selected ? "selected_" : "unselected_") +
                               char('1' + std::clamp(tab.column, 0, 6));
    const int x = left + tabX(tab), y = top + tabDrawnY(tab);
    g.blitSprite(sprite, x, y, 26, 32, kCreativeWhite);
    if (ItemIcons* icons = itemIcons()) drawItem(g, *icons, tab.icon, x + 5, y + (tab.top ? 9 : 7));
    if (inTooltipBox(tab, mouseX, mouseY)) g.setTooltipLines({{tabTitle(tab), kCreativeWhite}}, mouseX, mouseY);
}

void CreativeScreen::renderLabels(GuiGraphics& g, int, int) {
    if (model->onInventoryTab()) return;
    g.drawString(tabTitle(*model->tab), float(left + 8), float(top + 6), 0xFF404040, false);
}

std::vector<TooltipLine> CreativeScreen::tooltipLines(const SlotPosition& entry) {
    const ItemStack& stack = entry.slot->stack();
    const bool palette = model->isPaletteSlot(entry.slot);
    const CreativeTab& current = *model->tab;
    std::vector<TooltipLine> extra;
    // Extra lines are left out just for palette slots of a category tab; the hotbar below them
    // still gets its tab titles.
    if (!(current.type == CreativeTab::Category && palette)) {
        const std::string& text = model->searchText;
        if (current.type == CreativeTab::Search && palette && !text.empty() && text[0] == '#') {
            const std::string rest = text.substr(1);
            // The stack in the slot carries no tags, so its entry is looked up in the search tab.
            // Id and components must match; the count is ignored, and the first match ends the
            // search.
            if (const CreativeTab* search = tabs->find("zuriredev:search"))
                for (const CreativeTabEntry& e : search->entries) {
                    if (e.stack.id != stack.id || e.stack.components != stack.components) continue;
                    // For the search "#log" a tag "minecraft:logs" is listed as "#minecraft:logs".
                    // A lone "#" leaves an empty rest, which every tag contains.
                    for (const std::string& tag : e.tags)
                        if (tag.find(rest) != std::string::npos) extra.push_back({"#" + tag, 0xFFAA00AA});
                    break;
                }
        }
        for (const CreativeTab* tab : tabs->tabsContaining(stack)) extra.push_back({tabTitle(*tab), 0xFF5555FF});
    }
    return itemTooltipLines(stack, language(), services.session && services.session->advancedTooltips, extra);
}

}  // namespace drovik
