#pragma once
// The multiplayer menu: the saved servers of the game folder's "servers.dat" as rows, each pinged
// the first time it is drawn, with buttons to join, connect once to a typed address, add, edit,
// delete and reload, and Shift+Up/Down to reorder. A join is only requested: the screen hands the
// address to ScreenServices::joinServer. The screen owns its server list and the pings it
// started, and cancels them when it goes. Main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/rect.h"
#include "client/net/server_list.h"
#include "client/ui/screen.h"

namespace drovik {

class ServerPing;
struct ScreenServices;

// Starts the ping of an address as typed (in the client: ServerPing::start).
using PingStarter = std::function<std::shared_ptr<ServerPing>(const std::string& address)>;

struct JoinMultiplayerLayout {
    int titleX = 0;
    Rect list, join, direct, add, edit, remove, refresh, back;
};
JoinMultiplayerLayout joinMultiplayerLayout(int width, int height, int titleWidth);

class JoinMultiplayerScreen : public Screen {
public:
    // Loads "servers.dat" of the services' game folder; `startPing` empty: ServerPing::start.
    JoinMultiplayerScreen(ScreenNavigator& navigator, ScreenServices& services, PingStarter startPing = {});
    ~JoinMultiplayerScreen() override;

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool keyPressed(int key, int mods) override;

    void joinSelected();
    void join(const std::shared_ptr<ServerEntry>& entry);
    void openAddServer();
    void openEditServer();
    void openDirectConnection();
    void deleteSelected();
    void refresh();

    std::shared_ptr<ServerEntry> selectedEntry() const;
    const ServerList& servers() const { return servers_; }
    const std::vector<std::shared_ptr<ServerEntry>>& rows() const { return rows_; }
    ScrollList* list() const { return list_; }
    Button* joinButton() const { return joinButton_; }
    Button* editButton() const { return editButton_; }
    Button* deleteButton() const { return deleteButton_; }
    size_t pingCount() const { return pings_.size(); }
    bool movePending() const { return movePending_; }

private:
    void fillRows();
    void updateButtons();
    std::shared_ptr<ServerPing> pingFor(const std::shared_ptr<ServerEntry>& entry);
    void cancelPing(const std::shared_ptr<ServerEntry>& entry);
    void queueMove(int from, int to);

    ScreenServices& services_;
    PingStarter startPing_;
    ServerList servers_;
    std::map<const ServerEntry*, std::shared_ptr<ServerPing>> pings_;
    std::vector<std::shared_ptr<ServerEntry>> rows_;
    int moveFrom_ = 0;
    int moveTo_ = 0;
    bool movePending_ = false;
    ScrollList* list_ = nullptr;
    Button* joinButton_ = nullptr;
    Button* editButton_ = nullptr;
    Button* deleteButton_ = nullptr;
};

}  // namespace drovik
