/*
 * Fills the option rows that the base options screen lays out, in three headed sections. The
 * friends section consists of inactive controls, two of them fixed at off and two showing stored
 * options, followed by a link that only logs its press. The toggles of the other sections are tied
 * to fields of the options by member pointer. The presence choice is the special case: its tooltip
 * depends on the selected index, so its change handler is attached after the button has been made.
 */
#include "client/screens/online_options_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "client/app/core/log.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

// The words stand in the order of the choices in addOptions. An index outside 0 to 2 takes the
// nearest word, so 5 gives "options.sharePresence.all.tooltip".
std::string presenceTooltipKey(int index) {
    static const char* const kWords[] = {"none", "limited", "all"};
    return std::string("options.sharePresence.") + kWords[std::clamp(index, 0, 2)] + ".tooltip";
}

}  // namespace

OnlineOptionsScreen::OnlineOptionsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "options.online.title", services) {}

void OnlineOptionsScreen::addOptions() {
    UiContext& ui = navigator.uiContext();
    addHeader(ui.translate("options.online.friends.header"));
    // The friends controls are shown but cannot be used: always off.
    auto friends = makeToggle("options.friendsList", false, 150, {});
    friends->active = false;
    auto requests = makeToggle("options.allowFriendRequests", false, 150, {});
    requests->active = false;
    setTooltip(*requests, "options.allowFriendRequests.tooltip");
    addPair(std::move(friends), std::move(requests));

    auto notification = optionToggle("options.inGameNotification", &GameOptions::inGameNotification,
                                     "options.inGameNotification.tooltip", 150);
    notification->active = false;
    // The clamp keeps the index inside the three choices: a stored 7 is shown as 2, and the stored
    // value itself stays as it is. Without options the last choice is shown.
    const int presence = options() ? std::clamp(options()->sharePresence, 0, 2) : 2;
    auto share = makeChoice("options.sharePresence",
                            {"options.sharePresence.none", "options.sharePresence.limited", "options.sharePresence.all"},
                            presence, 150, {});
    setTooltip(*share, presenceTooltipKey(presence));
    // The handler needs the button itself to replace its tooltip, so makeChoice gets an empty one
    // and the real one is set here. The plain pointer stays valid after the move into addPair,
    // because the move passes on ownership and leaves the button where it is. The cast relies on
    // makeChoice making a CycleButton.
    auto* shareButton = static_cast<CycleButton*>(share.get());
    shareButton->onChange = [this, shareButton](int index) {
        if (GameOptions* o = options()) o->sharePresence = index;
        setTooltip(*shareButton, presenceTooltipKey(index));
    };
    share->active = false;
    addPair(std::move(notification), std::move(share));

    addRow(makeLink("options.online.playSettings", 310, [] {
        log::logMessage("'%s' pressed (not implemented yet)\n", "play settings");
        std::fflush(stdout);
        // An empty pointer: there is no screen to open.
        return std::unique_ptr<Screen>();
    }));
    addHeader(ui.translate("options.online.servers.header"));
    addRow(optionToggle("options.allowServerListing", &GameOptions::allowServerListing, "options.allowServerListing.tooltip",
                        310));
    addHeader(ui.translate("options.online.zudari.header"));
    addRow(optionToggle("options.zudariNotifications.button", &GameOptions::zudariNotifications,
                        "options.zudariNotifications.tooltip", 310));
}

}  // namespace drovik
