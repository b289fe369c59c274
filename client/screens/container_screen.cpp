/*
 * Runs a slot menu as a screen: it finds the slot under the mouse, turns presses, releases and
 * keys into slotClicked calls, and draws the slots with the carried stack. Events first ask
 * menuLost, then refreshPositions, because slot entries point into `positions` and die when that
 * list is rebuilt. A press either clicks at once and marks its release as consumed, or starts a
 * drag when a stack is carried. Rendering then collects the drag's slots and previews their
 * shares, and the release sends them through finishDrag. The flag closeAsked_ is shared by the
 * ways out, so the close is asked for once.
 */
#include "client/screens/container_screen.h"

#include <algorithm>
#include <optional>
#include <string>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/inventory/remote_menu.h"
#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "client/resources/language.h"
#include "client/session/game_session.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

// A bit of keyPressed's mods; with it set, the drop key's Throw carries button 1 instead of 0.
constexpr int kDropControlBit = 0x0002;
// Marks a previewed count that was cut to its cap, and the 0 under the mouse when a drag uses up
// the carried stack.
constexpr uint32_t kCountYellow = 0xFFFFFF55;
constexpr uint32_t kSlotWhite = 0xFFFFFFFF;

bool carriesNothing(const ItemStack& carried) { return carried.id == 0 || carried.count < 1; }

// An empty stack counts as 0 whatever its count field holds, so the drag sums start from a true
// amount.
int stackCountIn(const Slot* slot) { return slot->stack().isEmpty() ? 0 : slot->stack().count; }

}  // namespace

// The session is remembered by pointer, null included. A screen opened without one is lost when a
// session appears, or at once if it called requireSession.
ContainerScreen::ContainerScreen(ScreenNavigator& navigator, ScreenServices& services, int panelWidth, int panelHeight)
    : Screen(navigator), panelWidth(panelWidth), panelHeight(panelHeight), services(services),
      openedOn_(services.session) {}

ContainerScreen::~ContainerScreen() = default;

// Must come before any call of menu() in an event, since the menu may have gone with its session.
// The watched menu is only compared by address and never read through, so a stale pointer does no
// harm here.
bool ContainerScreen::menuLost() {
    bool lost = services.session != openedOn_ || (needsSession_ && !openedOn_);
    // A session menu that was replaced or closed (by the server, or its block went).
    if (!lost && watchedMenu_ && openedOn_)
        lost = static_cast<const ContainerMenu*>(openedOn_->remoteMenu.get()) != watchedMenu_ || !openedOn_->containerOpen;
    // The answer stays true on later calls, but the navigator is asked only the first time. A set
    // closeAsked_ also keeps onClose and sessionEnding from calling removed() on a menu that is
    // gone.
    if (lost && !closeAsked_) {
        closeAsked_ = true;
        navigator.closeScreen();
    }
    return lost;
}

ItemIcons* ContainerScreen::itemIcons() const { return services.session ? services.session->itemIcons.get() : nullptr; }

void ContainerScreen::init() {
    // Whole-number halves: a panel 176 wide on a screen 427 wide starts at 125, with the odd pixel
    // left on the right.
    left = (width - panelWidth) / 2;
    top = (height - panelHeight) / 2;
}

void ContainerScreen::renderLabels(GuiGraphics&, int, int) {}

// The entry is unused here, but an override must accept null: finishDrag passes none, and a
// release away from the slots has none.
void ContainerScreen::slotClicked(const SlotPosition*, int slotId, int button, ClickType type) {
    menu().clicked(slotId, button, type);
}

bool ContainerScreen::isOutsidePanel(double x, double y) const {
    // The left and top edges belong to the panel, the right and bottom ones do not: with left 100
    // and a width of 176, x from 100 up to but not including 276 is inside.
    return x < left || y < top || x >= left + panelWidth || y >= top + panelHeight;
}

const Language& ContainerScreen::language() const {
    // Static, so that the returned reference stays valid after the call.
    static const Language kNoLanguage;
    return services.language ? *services.language : kNoLanguage;
}

std::vector<TooltipLine> ContainerScreen::tooltipLines(const SlotPosition& entry) {
    const bool advanced = services.session && services.session->advancedTooltips;
    return itemTooltipLines(entry.slot->stack(), language(), advanced, {});
}

// Pointers taken from `positions` before this call are dead after it, so callers look their entry
// up afterwards.
void ContainerScreen::refreshPositions() {
    positions = slotPositions();
    hovered = slotAt(lastMouseX, lastMouseY);
}

const SlotPosition* ContainerScreen::slotAt(double mouseX, double mouseY) const {
    const double px = mouseX - left, py = mouseY - top;
    // A slot at x 8 takes points from 7 up to but not including 25. That is 18 pixels, so slots
    // placed 18 apart leave no gap between them.
    for (const SlotPosition& p : positions)
        if (p.x - 1 <= px && px < p.x + 17 && p.y - 1 <= py && py < p.y + 17) return &p;
    return nullptr;
}

int ContainerScreen::slotIdAt(double x, double y, const SlotPosition* entry) const {
    // Tested before the entry, so a point outside the panel gives the outside id even when a slot
    // lies there.
    if (isOutsidePanel(x, y)) return ContainerMenu::kOutside;
    return entry ? entry->slot->menuIndex : -1;
}

bool ContainerScreen::isKeyBound(const char* bindingName, int key) const {
    const size_t index = keyBindingIndex(bindingName);
    if (index >= kBuiltInKeyBindingCount || !services.options || index >= services.options->keyBindings.size())
        return false;
    const InputKey& binding = services.options->keyBindings[index];
    // Mouse bindings are refused because a button and a key may share a number, and a negative
    // code matches no key.
    return !binding.isMouse() && binding.code >= 0 && binding.code == key;
}

bool ContainerScreen::isPickItemButton(int button) const {
    const size_t index = keyBindingIndex("key.pickItem");
    if (index >= kBuiltInKeyBindingCount || !services.options || index >= services.options->keyBindings.size())
        return false;
    const InputKey& binding = services.options->keyBindings[index];
    return binding.isMouse() && binding.code == button;
}

bool ContainerScreen::canDragTo(const SlotPosition& entry) {
    if (!dragging) return false;
    ContainerMenu& m = menu();
    const ItemStack& carried = m.carried();
    if (carriesNothing(carried)) return false;
    // Each slot in the drag needs at least one item: with 3 carried and 3 slots collected, a
    // fourth is refused. Type 2 is exempt, as its amount is not split from the carried stack.
    if (!(int64_t(dragSlots.size()) < carried.count || dragType == 2)) return false;
    return ContainerMenu::canMergeInto(entry.slot, carried, true) && entry.slot->mayPlace(carried) &&
           m.mayDragTo(*entry.slot);
}

bool ContainerScreen::handleSwapKeys(int key) {
    if (!carriesNothing(menu().carried()) || !hovered) return false;
    const SlotPosition* entry = hovered;
    if (isKeyBound("key.swapOffhand", key)) {
        slotClicked(entry, entry->slot->menuIndex, 40, ClickType::Swap);
        return true;
    }
    // Swap's button is the hotbar place counted from 0, so "key.hotbar.1" sends 0 and
    // "key.hotbar.9" sends 8; 40 stands apart for the offhand.
    for (int n = 1; n <= 9; ++n) {
        const std::string name = "key.hotbar." + std::to_string(n);
        if (isKeyBound(name.c_str(), key)) {
            slotClicked(entry, entry->slot->menuIndex, n - 1, ClickType::Swap);
            return true;
        }
    }
    return false;
}

void ContainerScreen::finishDrag() {
    // The drag's type sits in bits 2 and 3 and its stage in the two bits below. Type 1 therefore
    // sends 4, then 5 for each slot, then 6; type 2 sends 8, 9 and 10.
    const int mask = (dragType * 4) & 12;
    // The slots are copied: a click may change the list through a rendered frame's rules.
    const std::vector<Slot*> slots = dragSlots;
    slotClicked(nullptr, ContainerMenu::kOutside, mask | 0, ClickType::Drag);
    for (Slot* slot : slots) slotClicked(nullptr, slot->menuIndex, mask | 1, ClickType::Drag);
    slotClicked(nullptr, ContainerMenu::kOutside, mask | 2, ClickType::Drag);
}

void ContainerScreen::updateDragRemainder() {
    if (!dragging) return;
    const ItemStack& carried = menu().carried();
    if (carried.isEmpty()) return;
    // This type does not use the carried stack up, so the preview under the mouse shows a full
    // stack.
    if (dragType == 2) {
        dragRemainder = carried.maxStackSize();
        return;
    }
    // Subtracts what each slot really takes, not the bare share. With a share of 3, a slot holding
    // 62 of 64 ends at 64, so only 2 leave the remainder. Must run again whenever dragSlots
    // changes.
    int64_t remainder = carried.count;
    const int perSlot = ContainerMenu::dragAmountPerSlot(int(dragSlots.size()), dragType, carried);
    for (const Slot* slot : dragSlots) {
        const int existing = stackCountIn(slot);
        const int64_t placed =
            std::min<int64_t>({int64_t(existing) + perSlot, slot->maxStackSize(), carried.maxStackSize()});
        remainder -= placed - existing;
    }
    dragRemainder = int(std::clamp<int64_t>(remainder, INT32_MIN, INT32_MAX));
}

// ---- the mouse ----

bool ContainerScreen::mouseClicked(double x, double y, int button) {
    if (menuLost()) return true;
    // 1.
    if (Screen::mouseClicked(x, y, button)) return true;
    // 2.
    lastMouseX = int(x);
    lastMouseY = int(y);
    refreshPositions();
    ContainerMenu& m = menu();
    // 3, 4.
    const bool pick = isPickItemButton(button) && m.player().creative;
    const SlotPosition* entry = slotAt(x, y);
    Slot* slot = entry ? entry->slot : nullptr;
    // 5.
    doubleClick = slot == lastClickedSlot && frameTime - lastClickTime < kDoubleClickMs;
    // A new press owes nothing to the last one; the flag is raised again below only if this press
    // clicks.
    releaseConsumed = false;
    const int b = button == 1 ? 1 : 0;
    // 6 to 9.
    if ((button == 0 || button == 1 || pick) && !dragging) {
        int slotId = ContainerMenu::kOutside;
        bool click = true;
        // Outside the panel the id stays kOutside and the press counts. Inside, a press off the
        // slots, or on one with menu index -1, does nothing.
        if (!isOutsidePanel(x, y)) {
            if (!entry || slot->menuIndex == -1) click = false;
            else slotId = slot->menuIndex;
        }
        if (click) {
            if (!carriesNothing(m.carried())) {
                // 8. A carried stack starts a drag; nothing is clicked yet.
                dragging = true;
                dragButton = button;
                // A finished drag leaves its slots in the list, so a new one has to empty it. A
                // drag released before any slot joins ends as a plain click.
                dragSlots.clear();
                dragType = button == 0 ? 0 : button == 1 ? 1 : 2;
            } else {
                // 9.
                if (pick) {
                    slotClicked(entry, slotId, 0, ClickType::Clone);
                } else if (slotId == ContainerMenu::kOutside) {
                    slotClicked(entry, ContainerMenu::kOutside, b, ClickType::Throw);
                } else if (navigator.isShiftDown()) {
                    // Copied before the click, because the move may empty the slot. A shift double
                    // click later sweeps up stacks that merge with this one.
                    lastQuickMoved = slot && !slot->stack().isEmpty() ? slot->stack() : ItemStack();
                    slotClicked(entry, slotId, b, ClickType::QuickMove);
                } else {
                    slotClicked(entry, slotId, b, ClickType::Pickup);
                }
                // Without this, the release would find the stack just picked up still carried and
                // click again, putting it straight back.
                releaseConsumed = true;
            }
        }
    }
    // 10.
    lastClickedSlot = slot;
    // Time is that of the last drawn frame, not of the press itself. A press at 1000 followed by
    // one on the same slot at 1200 is a double click; at 1250 it no longer is.
    lastClickTime = frameTime;
    return true;
}

void ContainerScreen::mouseReleased(double x, double y, int button) {
    if (menuLost()) return;
    // 1.
    refreshPositions();
    ContainerMenu& m = menu();
    const SlotPosition* entry = slotAt(x, y);
    const int slotId = slotIdAt(x, y, entry);
    const int b = button == 1 ? 1 : 0;
    const bool shift = navigator.isShiftDown();
    // 2. The gather of a double click.
    if (doubleClick && entry && button == 0 && m.mayCollectFrom(ItemStack(), *entry->slot)) {
        if (!shift) {
            slotClicked(entry, slotId, 0, ClickType::CollectAll);
        } else if (!lastQuickMoved.isEmpty()) {
            // The sweep stays within the container of the double-clicked slot, so matching stacks
            // elsewhere in the menu are left alone.
            const Container* container = entry->slot->container;
            // A copy: the clicks may not change the list the sweep walks.
            const std::vector<SlotPosition> sweep = positions;
            for (const SlotPosition& e : sweep) {
                Slot* s = e.slot;
                if (s->mayTake(m.player()) && !s->stack().isEmpty() && s->container == container &&
                    ContainerMenu::canMergeInto(s, lastQuickMoved, true))
                    slotClicked(&e, s->menuIndex, 0, ClickType::QuickMove);
            }
        }
        // The second press of a double click usually finds the stack from the first one carried
        // and so starts a drag. Dropping that drag here keeps the gather from being followed by a
        // placing click.
        doubleClick = false;
        dragging = false;
        return;
    }
    // 3.
    if (dragging) {
        // Releasing another button cancels the drag without a click. The flag then swallows the
        // drag button's own release, which is still to come and would otherwise place the stack.
        if (button != dragButton) {
            dragging = false;
            dragSlots.clear();
            releaseConsumed = true;
            return;
        }
        if (releaseConsumed) {
            releaseConsumed = false;
            return;
        }
        if (!dragSlots.empty()) {
            finishDrag();
            dragging = false;
            return;
        }
        // No slot was entered: the drag ends as an ordinary click.
    } else if (releaseConsumed) {
        // 4.
        releaseConsumed = false;
        return;
    }
    // 5.
    if (carriesNothing(m.carried())) {
        dragging = false;
        return;
    }
    // 6.
    if (isPickItemButton(button)) {
        slotClicked(entry, slotId, 0, ClickType::Clone);
    } else if (slotId == ContainerMenu::kOutside || !shift) {
        slotClicked(entry, slotId, b, ClickType::Pickup);
    } else {
        // Remembered before the click, as on a press, so that a following shift double click knows
        // what to sweep.
        lastQuickMoved = entry && !entry->slot->stack().isEmpty() ? entry->slot->stack() : ItemStack();
        slotClicked(entry, slotId, b, ClickType::QuickMove);
    }
    dragging = false;
}

// ---- keys ----

bool ContainerScreen::keyPressed(int key, int mods) {
    if (menuLost()) return true;
    // 1.
    if (Screen::keyPressed(key, mods)) return true;
    // 2.
    if (isKeyBound("key.inventory", key)) {
        onClose();
        return true;
    }
    // 3.
    refreshPositions();
    // 4.
    if (handleSwapKeys(key)) return true;
    // 5.
    if (hovered && !hovered->slot->stack().isEmpty()) {
        // Both keys act and then fall through to false, so the caller sees them as unhandled,
        // unlike the swap keys above.
        const SlotPosition* entry = hovered;
        if (isKeyBound("key.pickItem", key))
            slotClicked(entry, entry->slot->menuIndex, 0, ClickType::Clone);
        else if (isKeyBound("key.drop", key))
            slotClicked(entry, entry->slot->menuIndex, (mods & kDropControlBit) ? 1 : 0, ClickType::Throw);
    }
    // 6.
    return false;
}

void ContainerScreen::onClose() {
    if (closeAsked_) return;
    if (menuLost()) return;
    // Set before the calls below, so that a nested onClose returns at once and removed() runs a
    // single time.
    closeAsked_ = true;
    menu().removed();
    navigator.closeScreen();
}

void ContainerScreen::sessionEnding() {
    if (closeAsked_ || menuLost()) return;
    // With the flag set, a later onClose or menuLost sends no close request either; taking the
    // screen down is left to the caller.
    closeAsked_ = true;
    menu().removed();
}

// ---- drawing ----

void ContainerScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    if (menuLost()) return;
    // The panel, the slots' passes, the labels and the tooltip share their draws by picture.
    const ScopedBatchReordering reordering(g.renderer);
    // 1.
    frameTime = frame.timeMs;
    g.timeMs = frame.timeMs;
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    refreshPositions();
    // A slot joins once, in the order the mouse reached it, which is also the order finishDrag
    // clicks. The remainder is reworked at once because one more slot changes every share.
    if (dragging && hovered && canDragTo(*hovered) &&
        std::find(dragSlots.begin(), dragSlots.end(), hovered->slot) == dragSlots.end()) {
        dragSlots.push_back(hovered->slot);
        updateDragRemainder();
    }
    // 2. The game dimmed behind, 192 at the top toward 208 at the bottom.
    for (int i = 0; i < height; i += 4) {
        // On a screen 240 high the strip at 0 gets 192, the one at 120 gets 200 and the last, at
        // 236, gets 207. The std::min below trims the last strip when the height is no multiple of
        // 4.
        const auto alpha = uint32_t(int(double(i) / double(height) * 16 + 192));
        g.fillRect(0, float(i), float(width), float(std::min(i + 4, height)), (alpha << 24) | 0x101010);
    }
    // 3.
    renderBackground(g, mouseX, mouseY);
    renderLabels(g, mouseX, mouseY);
    // 4 to 6.
    const bool highlight = hovered && hovered->slot->isActive();
    // The sprite is 24 wide and the slot 16, so 4 pixels stand out on each side. One half goes
    // under the items and the other over them.
    const int hx = highlight ? left + hovered->x - 4 : 0, hy = highlight ? top + hovered->y - 4 : 0;
    if (highlight) g.blitSprite("container/slot_highlight_back", hx, hy, 24, 24, kSlotWhite);
    drawSlots(g);
    if (highlight) g.blitSprite("container/slot_highlight_front", hx, hy, 24, 24, kSlotWhite);
    // 7. Then the screen's widgets (only the anvil has one), before the tooltip.
    drawCarried(g, mouseX, mouseY);
    for (const std::unique_ptr<Widget>& w : widgets) w->renderWidget(g, mouseX, mouseY);
    // 8, 9.
    if (hovered && !hovered->slot->stack().isEmpty() && carriesNothing(menu().carried()))
        g.setTooltipLines(tooltipLines(*hovered), mouseX, mouseY);
    g.renderTooltip();
}

void ContainerScreen::drawSlots(GuiGraphics& g) {
    ItemIcons* icons = itemIcons();
    ContainerMenu& m = menu();
    // What each slot shows is settled first, in `positions` order (a drag slot the carried stack
    // no longer merges into leaves the drag as it is met). It is then drawn in passes of one
    // texture each: empty-slot icons, drag squares, items, durability bars, counts (with the text
    // cutoff held on across them), so a full screen is a handful of batches rather than a few a
    // slot. Slots do not overlap, so the passes show what slot-by-slot drawing shows.
    shownSlots_.clear();
    for (const SlotPosition& entry : positions) {
        Slot* slot = entry.slot;
        ShownSlot shown{left + entry.x, top + entry.y, slot->stack(), std::nullopt, kSlotWhite, false, {}};
        const ItemStack& carried = m.carried();
        const auto inDrag = std::find(dragSlots.begin(), dragSlots.end(), slot);
        if (dragging && inDrag != dragSlots.end() && !carried.isEmpty()) {
            if (dragSlots.size() == 1) continue;  // a one-slot drag shows the slot empty
            // Previews the slot as it would be after the drag: 62 held plus a share of 3 makes 65,
            // shown as 64 in yellow when the cap is 64.
            if (ContainerMenu::canMergeInto(slot, carried, true) && m.mayDragTo(*slot)) {
                const int cap = std::min(carried.maxStackSize(), slot->maxStackSize());
                int64_t n = int64_t(stackCountIn(slot)) +
                            ContainerMenu::dragAmountPerSlot(int(dragSlots.size()), dragType, carried);
                if (n > cap) {
                    n = cap;
                    shown.text = std::to_string(cap);
                    shown.colour = kCountYellow;
                }
                shown.stack = carried.copyWithCount(int(n));
                // A preview that comes out empty falls back to the slot's own stack, with the
                // count text and colour put back.
                if (!shown.stack.isEmpty()) {
                    shown.square = true;
                    shownSlots_.push_back(std::move(shown));
                    continue;
                }
                shown.text.reset();
                shown.colour = kSlotWhite;
                shown.stack = slot->stack();
            } else {
                // The erase ends the use of inDrag, and fewer slots now share the stack, so the
                // remainder is reworked. The slot itself goes on to be shown with its own stack.
                dragSlots.erase(inDrag);
                updateDragRemainder();
            }
        }
        // Empty slots without an icon are dropped here, so an empty stack in shownSlots_ means
        // there is an icon to draw.
        if (shown.stack.isEmpty()) {
            shown.emptyIcon = slot->emptyIcon();
            if (shown.emptyIcon.empty()) continue;
        }
        shownSlots_.push_back(std::move(shown));
    }
    for (const ShownSlot& s : shownSlots_)
        if (s.stack.isEmpty()) g.blitSprite(s.emptyIcon, s.x, s.y, 16, 16, kSlotWhite);
    for (const ShownSlot& s : shownSlots_)
        if (s.square) g.fillRect(float(s.x), float(s.y), float(s.x + 16), float(s.y + 16), 0x80FFFFFF);
    // Without a session there are no item pictures, but the empty-slot icons and drag squares
    // above are still drawn.
    if (!icons) return;
    for (const ShownSlot& s : shownSlots_) drawItem(g, *icons, s.stack, s.x, s.y);
    for (const ShownSlot& s : shownSlots_) drawItemBar(g, s.stack, s.x, s.y);
    // The earlier cutoff is put back afterwards, so the caller's drawing state is unchanged.
    const bool cutoffBefore = g.renderer.cutoff();
    g.renderer.setCutoff(true);
    for (const ShownSlot& s : shownSlots_) drawItemCount(g, s.stack, s.x, s.y, s.text, s.colour);
    g.renderer.setCutoff(cutoffBefore);
}

void ContainerScreen::drawCarried(GuiGraphics& g, int mouseX, int mouseY) {
    const ItemStack& carried = menu().carried();
    if (carriesNothing(carried)) return;
    ItemStack stack = carried;
    std::optional<std::string> text;
    uint32_t colour = kSlotWhite;
    // A drag over several slots shows what would be left in hand. With nothing left, one item is
    // drawn with a yellow 0, so the pointer does not look empty while the drag is on.
    if (dragging && dragSlots.size() > 1) {
        stack = carried.copyWithCount(dragRemainder);
        if (stack.isEmpty()) {
            stack = carried.copyWithCount(1);
            text = "0";
            colour = kCountYellow;
        }
    }
    // Half of the 16-pixel icon, which centres it on the pointer.
    if (ItemIcons* icons = itemIcons()) drawItemStack(g, *icons, stack, mouseX - 8, mouseY - 8, text, colour);
}

}  // namespace drovik
