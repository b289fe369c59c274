/*
 * Shows the saved servers as rows and turns buttons, keys and row callbacks into edits of one
 * ServerList. An edit changes the shared entries or the list, and fillRows() then rebuilds the
 * visible rows from it. Reordering goes through a pending move that render() applies before
 * drawing. Pings are kept per entry and outlive a rebuild of the rows, so they have to be dropped
 * when an entry's address changes or the entry is deleted. Dialogs opened from here report back
 * through callbacks that capture this screen, which must still exist when they answer.
 */
#include "client/screens/join_multiplayer_screen.h"

#include <cstdio>
#include <utility>

#include "client/app/core/log.h"
#include "client/app/core/translation_format.h"
#include "client/net/server_ping.h"
#include "client/screens/confirm_screen.h"
#include "client/screens/manage_server_screen.h"
#include "client/screens/server_row.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {
constexpr int kF5 = 294;
}  // namespace

JoinMultiplayerLayout joinMultiplayerLayout(int width, int height, int titleWidth) {
    // Both button rows are 308 wide: 3 x 100 with two gaps of 4, and 4 x 74 with three gaps of 4.
    // At width 427 the half of 119 is 59.5, cut to 59, so both rows run from 59 to 367.
    const int a = static_cast<int>(static_cast<float>(width - 308) * 0.5f);
    JoinMultiplayerLayout l;
    l.titleX = static_cast<int>(static_cast<float>(width - titleWidth) * 0.5f);
    // The list ends at height - 60, which leaves 8 pixels above the upper button row.
    l.list = {0, 33, width, height - 93};
    l.join = {a, height - 52, 100, 20};
    l.direct = {a + 104, height - 52, 100, 20};
    l.add = {a + 208, height - 52, 100, 20};
    l.edit = {a, height - 28, 74, 20};
    l.remove = {a + 78, height - 28, 74, 20};
    l.refresh = {a + 156, height - 28, 74, 20};
    l.back = {a + 234, height - 28, 74, 20};
    return l;
}

JoinMultiplayerScreen::JoinMultiplayerScreen(ScreenNavigator& navigator, ScreenServices& services, PingStarter startPing)
    : Screen(navigator), services_(services), startPing_(std::move(startPing)), servers_(services.gameDir) {
    if (!startPing_) startPing_ = [](const std::string& address) { return ServerPing::start(address); };
    servers_.load();
}

JoinMultiplayerScreen::~JoinMultiplayerScreen() {
    // Erasing the map would only release this screen's share of each ping, so each one is told to
    // stop explicitly. A slot can be null when the starter returned nothing.
    for (auto& [entry, ping] : pings_)
        if (ping) ping->cancel();
}

void JoinMultiplayerScreen::init() {
    UiContext& ui = navigator.uiContext();
    const std::string title = ui.translate("multiplayer.title");
    const JoinMultiplayerLayout l = joinMultiplayerLayout(width, height, ui.font().width(title));
    addLabel(title, l.titleX, 12, 0xFFFFFF);
    list_ = addScrollList(l.list.x, l.list.y, l.list.width, l.list.height, 36, 305, 0, false, true);
    list_->onSelect = [this](int) { updateButtons(); };
    list_->onActivate = [this](int) { joinSelected(); };
    joinButton_ = addButton(ui.translate("selectServer.select"), l.join, [this] { joinSelected(); });
    addButton(ui.translate("selectServer.direct"), l.direct, [this] { openDirectConnection(); });
    addButton(ui.translate("selectServer.add"), l.add, [this] { openAddServer(); });
    editButton_ = addButton(ui.translate("selectServer.edit"), l.edit, [this] { openEditServer(); });
    deleteButton_ = addButton(ui.translate("selectServer.delete"), l.remove, [this] { deleteSelected(); });
    addButton(ui.translate("selectServer.refresh"), l.refresh, [this] { refresh(); });
    addButton(ui.translate("gui.back"), l.back, [this] { onClose(); });
    fillRows();
}

void JoinMultiplayerScreen::fillRows() {
    if (!list_) return;
    // Taken before the list is cleared and rows_ is replaced, because selectedEntry() pairs the
    // selected index with the rows it was chosen from.
    const std::shared_ptr<ServerEntry> keep = selectedEntry();
    list_->clear();
    rows_ = servers_.servers;
    auto context = std::make_shared<ServerRowContext>();
    context->language = services_.language;
    // The rows get the services' font when there is one, otherwise the font of the UI context.
    context->font = services_.font ? services_.font : &navigator.uiContext().font();
    context->pingFor = [this](const std::shared_ptr<ServerEntry>& entry) { return pingFor(entry); };
    // join() calls joinServer without testing it, and calling an empty std::function throws, so
    // each caller checks first.
    context->join = [this](const std::shared_ptr<ServerEntry>& entry) {
        if (services_.joinServer) join(entry);
    };
    context->move = [this](int from, int to) { queueMove(from, to); };
    context->changed = [this] { servers_.save(); };
    const int n = static_cast<int>(rows_.size());
    for (int i = 0; i < n; ++i) {
        list_->addEntry(std::make_unique<ServerRow>(rows_[size_t(i)], i, n, context));
        list_->clampScroll();
    }
    // The selection is found again by entry, not by index, so it follows a server whose position
    // has changed.
    if (keep)
        for (int i = 0; i < n; ++i)
            if (rows_[size_t(i)] == keep) list_->selected = i;
    // Assigning the selected field runs no onSelect callback, so the buttons are brought up to
    // date here.
    updateButtons();
}

std::shared_ptr<ServerEntry> JoinMultiplayerScreen::selectedEntry() const {
    if (!list_) return nullptr;
    const int i = list_->selected;
    // Guards against an index that no longer fits the rows, as well as the -1 that stands for no
    // selection.
    if (i < 0 || i >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[size_t(i)];
}

void JoinMultiplayerScreen::updateButtons() {
    const bool selected = selectedEntry() != nullptr;
    for (Button* b : {joinButton_, editButton_, deleteButton_})
        if (b) b->active = selected;
}

// Only notes the move. A row can ask for it through its context, and rebuilding at once would
// destroy that row while its own code is still running. There is one pending move, so a second
// request before the next frame replaces the first.
void JoinMultiplayerScreen::queueMove(int from, int to) {
    moveFrom_ = from;
    moveTo_ = to;
    movePending_ = true;
}

void JoinMultiplayerScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    if (movePending_) {
        movePending_ = false;
        // Out of range (or negative) indexes are ignored by the list.
        if (moveFrom_ >= 0 && moveTo_ >= 0) servers_.swap(size_t(moveFrom_), size_t(moveTo_));
        // The rebuild puts the selection back on the entry that was selected before; the select()
        // after it then moves it to the destination, which matters when the moved row was not the
        // selected one.
        fillRows();
        if (list_) list_->select(moveTo_, true);
    }
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    // The rows' names, icons, sprites and counts side by side share their batches: one GL draw
    // per picture instead of four per row.
    const ScopedBatchReordering reordering(g.renderer);
    Screen::render(g, mouseX, mouseY, frame);
}

bool JoinMultiplayerScreen::keyPressed(int key, int mods) {
    if (key == kF5) {
        refresh();
        return true;
    }
    // Shift with an arrow is taken even when nothing can move. With row 0 selected, Up gives d =
    // -1, so no move is queued, yet the key does not go on to the base screen.
    if ((mods & keys::kShift) && (key == keys::kUp || key == keys::kDown) && list_) {
        const int c = list_->selected;
        const int d = key == keys::kUp ? c - 1 : c + 1;
        if (c >= 0 && d >= 0 && d < static_cast<int>(rows_.size())) queueMove(c, d);
        return true;
    }
    return Screen::keyPressed(key, mods);
}

void JoinMultiplayerScreen::joinSelected() {
    if (std::shared_ptr<ServerEntry> entry = selectedEntry(); entry && services_.joinServer) join(entry);
}

void JoinMultiplayerScreen::join(const std::shared_ptr<ServerEntry>& entry) {
    log::logMessage("joining %s (%s)\n", entry->name.c_str(), entry->ip.c_str());
    std::fflush(stdout);
    // Copied first: the request may outlive the entry.
    const std::string address = entry->ip;
    services_.joinServer(address);
}

void JoinMultiplayerScreen::openAddServer() {
    ServerEntry entry;
    entry.resourcePacks = ResourcePackPolicy::Prompt;
    navigator.setScreen(std::make_unique<ManageServerScreen>(
        navigator, services_, "manageServer.add.title", std::move(entry), [this](bool ok, const ServerEntry& e) {
            if (!ok) return;
            // An address already kept by a direct connection is brought back and updated here, so
            // it does not end up in the list twice.
            if (std::shared_ptr<ServerEntry> h = servers_.unhide(e.ip)) {
                h->name = e.name;
                h->ip = e.ip;
            } else {
                servers_.add(std::make_shared<ServerEntry>(e), false);
            }
            servers_.save();
            // Clearing the selection first makes fillRows() find no entry to keep, so it selects
            // none again.
            if (list_) list_->selected = -1;
            fillRows();
        }));
}

void JoinMultiplayerScreen::openEditServer() {
    std::shared_ptr<ServerEntry> entry = selectedEntry();
    if (!entry) return;
    navigator.setScreen(std::make_unique<ManageServerScreen>(
        navigator, services_, "manageServer.edit.title", *entry, [this, entry](bool ok, const ServerEntry& e) {
            if (!ok) return;
            // Compared before ip is overwritten; afterwards the two would always be equal and the
            // old address's ping would stay.
            const bool addressChanged = entry->ip != e.ip;
            entry->name = e.name;
            entry->ip = e.ip;
            entry->resourcePacks = e.resourcePacks;
            if (addressChanged) cancelPing(entry);
            servers_.save();
            fillRows();
        }));
}

void JoinMultiplayerScreen::openDirectConnection() {
    navigator.setScreen(std::make_unique<DirectJoinScreen>(navigator, services_, [this](const std::string& text) {
        // A known address reuses its entry, so connecting twice to the same text stores it once.
        std::shared_ptr<ServerEntry> entry = servers_.find(text);
        if (!entry) {
            entry = std::make_shared<ServerEntry>();
            entry->name = services_.language ? services_.language->translate("selectServer.defaultName")
                                             : std::string("selectServer.defaultName");
            entry->ip = text;
            entry->resourcePacks = ResourcePackPolicy::Prompt;
            // A second pointer goes into the list, because entry is still needed for the join
            // below.
            std::shared_ptr<ServerEntry> stored = entry;
            servers_.add(std::move(stored), true);
            servers_.save();
        }
        if (services_.joinServer) join(entry);
    }));
}

void JoinMultiplayerScreen::deleteSelected() {
    std::shared_ptr<ServerEntry> entry = selectedEntry();
    if (!entry) return;
    const auto tr = [this](const char* key) {
        return services_.language ? services_.language->translate(key) : std::string(key);
    };
    std::string message = formatTranslation(tr("selectServer.deleteWarning"), {entry->name});
    navigator.setScreen(std::make_unique<ConfirmScreen>(
        navigator, tr("selectServer.deleteQuestion"), std::move(message), tr("selectServer.deleteButton"),
        tr("gui.cancel"), [this, entry](bool yes) {
            if (!yes) return;
            // The ping map is keyed by the entry's raw address and does not own the entry. A ping
            // left behind could later be found by a new entry allocated at the same address.
            cancelPing(entry);
            servers_.remove(*entry);
            servers_.save();
            if (list_) list_->selected = -1;
            fillRows();
        }));
}

void JoinMultiplayerScreen::refresh() {
    navigator.closeScreen();
    // The new screen loads the server file again and starts with no pings, so servers are pinged
    // afresh. The starter is passed on so that a custom one stays in use.
    navigator.setScreen(std::make_unique<JoinMultiplayerScreen>(navigator, services_, startPing_));
}

std::shared_ptr<ServerPing> JoinMultiplayerScreen::pingFor(const std::shared_ptr<ServerEntry>& entry) {
    // The lookup creates an empty slot for a new entry, and the ping is started only while the
    // slot is null. Later calls share that ping; if the starter returns null, the next call tries
    // again.
    std::shared_ptr<ServerPing>& slot = pings_[entry.get()];
    if (!slot) slot = startPing_(entry->ip);
    return slot;
}

void JoinMultiplayerScreen::cancelPing(const std::shared_ptr<ServerEntry>& entry) {
    auto it = pings_.find(entry.get());
    if (it == pings_.end()) return;
    if (it->second) it->second->cancel();
    // With the slot gone, the next pingFor() starts a ping to the entry's current address.
    pings_.erase(it);
}

}  // namespace drovik
