// The remote container screen: construction, the kind table, input by kind, the labels and the
// screen's own placeholder filler.
#include "client/screens/remote_container_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "client/data/item_registry.h"
#include "client/inventory/remote_menu.h"
#include "client/screens/inventory_screen.h"
#include "client/session/game_session.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

// Compared with int(menu.kind()) throughout the screen, so each number must stay equal to the
// value that RemoteMenu reports for that kind.
constexpr int kMerchantKind = 10;
constexpr int kAnvilKind = 8;
constexpr int kEnchantingKind = 9;
constexpr int kRemoteEscape = 256;
// A marker, not an offset: renderLabels must swap it for a computed x before drawing.
constexpr int kTitleCentred = -1;
constexpr uint32_t kRemoteLabelColour = 0xFF404040;

}  // namespace

int RemoteContainerScreen::panelWidthFor(int kind) { return kind == kMerchantKind ? 276 : 176; }

int RemoteContainerScreen::titleOffsetFor(int kind) {
    switch (kind) {
        case 2:
        case 4:
        case 5:
        case 6: return kTitleCentred;
        case kAnvilKind: return 60;
        default: return 8;
    }
}

// The base is built before remoteMenu is bound, so the panel width comes from the menu parameter;
// kind() would read an unbound reference here. The watch is set only when the menu is the very one
// the session holds, so a menu owned by another caller is used without it.
RemoteContainerScreen::RemoteContainerScreen(ScreenNavigator& navigator, ScreenServices& services, RemoteMenu& menu,
                                             std::string title)
    : ContainerScreen(navigator, services, panelWidthFor(int(menu.kind())), menu.panelHeight()),
      remoteMenu(menu), title(std::move(title)) {
    if (services.session && services.session->remoteMenu.get() == &menu) watchSessionMenu(&menu);
}

RemoteContainerScreen::~RemoteContainerScreen() = default;

int RemoteContainerScreen::kind() const { return int(remoteMenu.kind()); }

std::string RemoteContainerScreen::translate(const std::string& key) { return navigator.uiContext().translate(key); }

ContainerMenu& RemoteContainerScreen::menu() { return remoteMenu; }

std::vector<SlotPosition> RemoteContainerScreen::slotPositions() { return menuSlotPositions(remoteMenu); }

// Runs again whenever the widgets are rebuilt. The old box belonged to the widget list, so the
// pointer is dropped first and stays null for every kind but the anvil; the other methods take a
// null nameBox as "no name field". menuLost() is tested before kind(), which reads the menu.
void RemoteContainerScreen::init() {
    ContainerScreen::init();
    nameBox = nullptr;
    nameBoxItem = -2;
    if (menuLost() || kind() != kAnvilKind) return;
    nameBox = addEditBox(Rect{left + 62, top + 24, 103, 12}, "", 50);
    nameBox->bordered = false;
    nameBox->onChange = [this](const std::string& text) {
        // While updatingName is set, a change of the text is not passed on as a rename.
        if (!updatingName && remoteMenu.rename) remoteMenu.rename(text);
    };
}

void RemoteContainerScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    if (menuLost()) return;
    // Tested each frame because the offers may be filled in after the screen has opened; the first
    // one is then selected without a click.
    if (kind() == kMerchantKind && selectedTrade < 0 && !remoteMenu.offers.offers.empty()) selectTrade(0);
    // Before the base draws, so the box shows the item now in slot 0 in this same frame.
    if (nameBox) syncNameBox();
    ContainerScreen::render(g, mouseX, mouseY, frame);
}

// The merchant and enchanting rows are tried before the base, and a hit ends the click there, so
// it never reaches the slot handling. A result of -1 falls through. With the menu lost the click
// is swallowed.
bool RemoteContainerScreen::mouseClicked(double x, double y, int button) {
    if (menuLost()) return true;
    if (button == 0 && kind() == kMerchantKind) {
        const int offer = tradeOfferAt(x, y);
        if (offer >= 0) {
            selectTrade(offer);
            return true;
        }
    }
    if (button == 0 && kind() == kEnchantingKind) {
        const int option = enchantingOptionAt(x, y);
        if (option >= 0) {
            // Taken even when it cannot be paid.
            if (canAffordEnchant(option) && remoteMenu.chooseOption) remoteMenu.chooseOption(option);
            return true;
        }
    }
    return ContainerScreen::mouseClicked(x, y, button);
}

// Seven rows are visible, so the list scrolls only from eight offers up, one row an event whatever
// the size of delta. With 10 offers tradeScroll runs from 0 to 3; the early return keeps the upper
// bound of the clamp at 1 or more.
bool RemoteContainerScreen::mouseScrolled(double x, double y, double delta) {
    if (menuLost()) return true;
    const int offers = int(remoteMenu.offers.offers.size());
    if (kind() != kMerchantKind || offers <= 7) return Screen::mouseScrolled(x, y, delta);
    tradeScroll = delta > 0 ? tradeScroll - 1 : tradeScroll + 1;
    tradeScroll = std::clamp(tradeScroll, 0, offers - 7);
    return true;
}

// A focused name box keeps every key but Escape from the container screen, even while it is
// inactive, so typing a name cannot set off anything there. charTyped applies the same rule to
// characters.
bool RemoteContainerScreen::keyPressed(int key, int mods) {
    if (nameBox && nameBox->focused && key != kRemoteEscape) {
        if (nameBox->active) nameBox->keyPressed(key, mods);  // an inactive box ignores input
        return true;
    }
    return ContainerScreen::keyPressed(key, mods);
}

void RemoteContainerScreen::charTyped(char32_t codePoint) {
    if (nameBox && nameBox->focused) {
        if (nameBox->active) nameBox->charTyped(codePoint);
        return;
    }
    Screen::charTyped(codePoint);
}

void RemoteContainerScreen::renderLabels(GuiGraphics& g, int mouseX, int mouseY) {
    const int k = kind();
    if (k == kMerchantKind) {
        drawMerchantLabels(g);
        return;
    }
    if (k == kAnvilKind) drawAnvilCost(g);
    if (k == kEnchantingKind) setEnchantingTooltip(g, mouseX, mouseY);
    int titleX = titleOffsetFor(k);
    // A title 60 wide on a panel of 176 starts at (176 - 60) / 2 = 58.
    if (titleX == kTitleCentred) titleX = (panelWidth - g.font.width(title)) / 2;
    g.drawString(title, float(left + titleX), float(top + 6), kRemoteLabelColour, false);
    g.drawString(translate("container.inventory"), float(left + 8), float(top + panelHeight - 94), kRemoteLabelColour, false);
}

// Plain markers take the arguments in turn, while numbered ones pick theirs and leave that turn
// alone: "%2$s of %s" with {a, b} gives "b of a". A marker without an argument vanishes. For any
// other "%" just that one character is copied, and the next is read afresh, so "%%s" gives "%" and
// then the first argument.
std::string RemoteContainerScreen::formatArgs(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size());
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            ++i;
            continue;
        }
        const char d = format[i + 1];
        if (d == 's' || d == 'd') {
            if (next < args.size()) out += args[next++];
            i += 2;
        } else if (d >= '1' && d <= '9' && i + 3 < format.size() && format[i + 2] == '$') {
            const size_t n = size_t(d - '1');
            if (n < args.size()) out += args[n];
            i += 4;
        } else {
            out += '%';
            ++i;
        }
    }
    return out;
}

// Adds the demand surcharge, rounded down, and the special price to the base count, then holds the
// sum between 1 and the stack size. Base 10, demand 3 and multiplier 0.25 give 7.5, so 7 extra; a
// special price of -2 makes 15, one of -20 makes -3, shown as 1. A surcharge of zero or less, as
// from negative demand, adds nothing.
int RemoteContainerScreen::displayedPriceCount(const net::TradeOffer& offer) {
    const int64_t base = offer.firstCost.count;
    // The product and the sum in 64 bits; an extra that is not a finite number counts as none.
    const float product = float(base * int64_t(offer.demand));
    // Must be tested before the cast below, since converting a double outside the 64-bit range is
    // undefined. The substitute is a quarter of the maximum, which leaves room to add the other
    // two terms.
    const double extra = std::floor(double(product * offer.priceMultiplier));
    int64_t bonus = 0;
    if (std::isfinite(extra) && extra > 0)
        bonus = extra >= 9.0e18 ? std::numeric_limits<int64_t>::max() / 4 : int64_t(extra);
    const int64_t total = base + bonus + int64_t(offer.specialPrice);
    const int64_t limit = std::max<int64_t>(1, offer.firstCost.info().maxStackSize);
    return total <= 0 ? 1 : int(std::min(total, limit));
}

}  // namespace drovik
