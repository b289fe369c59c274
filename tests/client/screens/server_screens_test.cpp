// The server screens: the list screen on a game folder of its own (layout, moves, adds, edits,
// deletes, direct joins, refresh, the pings it starts and cancels), server editing and direct
// join (their boxes, buttons and the remembered address), and the warning and disconnection
// screens' layouts. Pings are scripted; no test opens a socket.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/net/server_list.h"
#include "client/net/server_ping.h"
#include "client/screens/confirm_screen.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/screens/manage_server_screen.h"
#include "client/screens/safety_screens.h"
#include "client/screens/server_row.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/screens/server_test_support.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

void type(EditBox* box, const std::string& text) {
    box->setValue(text);
    box->notifyChange();
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The services of the screens without a client: the fixed font (6 a character), translations
// from a small table, the options, a game folder and the recorded join requests.
class ServerScreens : public ::testing::Test {
protected:
    Font font{uitest::fixedFontData(false)};
    uitest::FakeUiContext ui{font};
    uitest::RecordingNavigator navigator{ui};
    Language language = servertest::languageOf({{"selectServer.defaultName", "Minecraft Server"},
                                                {"selectServer.deleteWarning", "'%s' will be lost forever!"}});
    GameOptions options;
    ScreenServices services;
    fs::path game;
    std::vector<std::string> joins;

    void SetUp() override {
        ui.texts = {{"selectServer.defaultName", "Minecraft Server"},
                    {"options.generic_value", "%s: %s"},
                    {"manageServer.resourcePack", "Server Resource Packs"},
                    {"manageServer.resourcePack.enabled", "Enabled"},
                    {"manageServer.resourcePack.disabled", "Disabled"},
                    {"manageServer.resourcePack.prompt", "Prompt"}};
        game = kit::freshFolder("server-screens");
        services.language = &language;
        services.font = &font;
        services.options = &options;
        services.gameDir = game;
        services.joinServer = [this](const std::string& address) { joins.push_back(address); };
    }
    void TearDown() override { fs::remove_all(game); }
};

// ---- editing and direct join ----

TEST_F(ServerScreens, ManageServerBoxesButtonsAndResult) {
    std::vector<std::pair<bool, ServerEntry>> results;
    ServerEntry start;
    start.resourcePacks = ResourcePackPolicy::Prompt;
    ManageServerScreen screen(navigator, services, "manageServer.add.title", start,
                              [&](bool ok, const ServerEntry& e) { results.emplace_back(ok, e); });
    screen.resize(427, 240);
    ASSERT_NE(screen.nameBox(), nullptr);
    EXPECT_EQ(screen.nameBox()->hint, "Minecraft Server");
    EXPECT_EQ(screen.nameBox()->maxLength, 32u);
    EXPECT_EQ(screen.addressBox()->maxLength, 128u);
    EXPECT_TRUE(screen.nameBox()->focused);
    EXPECT_EQ(screen.nameBox()->rect(), (Rect{113, 66, 200, 20}));
    EXPECT_EQ(screen.packButton()->rect(), (Rect{113, 60 + 72, 200, 20}));
    EXPECT_EQ(screen.doneButton()->rect(), (Rect{113, 60 + 114, 200, 20}));
    // Done stays inactive until the address parses, and pressing it then does nothing.
    EXPECT_FALSE(screen.doneButton()->active);
    type(screen.addressBox(), "10.0.0.1:65536");
    EXPECT_FALSE(screen.doneButton()->active);
    screen.finish(true);
    EXPECT_EQ(navigator.closeRequests, 0);
    EXPECT_TRUE(results.empty());
    type(screen.addressBox(), "127.0.0.1:25570");
    EXPECT_TRUE(screen.doneButton()->active);
    // The resource-pack choice and its label; shift steps back.
    EXPECT_EQ(screen.packButton()->label, "Server Resource Packs: Prompt");
    ASSERT_TRUE(screen.mouseClicked(screen.packButton()->x + 5, screen.packButton()->y + 5, 0));
    EXPECT_EQ(screen.packButton()->label, "Server Resource Packs: Enabled");
    navigator.shift = true;
    ASSERT_TRUE(screen.mouseClicked(screen.packButton()->x + 5, screen.packButton()->y + 5, 0));
    EXPECT_EQ(screen.packButton()->label, "Server Resource Packs: Prompt");
    navigator.shift = false;
    ASSERT_TRUE(screen.mouseClicked(screen.packButton()->x + 5, screen.packButton()->y + 5, 0));
    // Typed text survives a resize; a name longer than 32 is cut.
    type(screen.nameBox(), std::string(40, 'n'));
    screen.resize(427, 300);
    EXPECT_EQ(screen.nameBox()->value(), std::string(32, 'n'));
    EXPECT_EQ(screen.addressBox()->value(), "127.0.0.1:25570");
    // An empty name is stored as the default name; the address as typed.
    type(screen.nameBox(), "");
    screen.finish(true);
    EXPECT_EQ(navigator.closeRequests, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].first);
    EXPECT_EQ(results[0].second.name, "Minecraft Server");
    EXPECT_EQ(results[0].second.ip, "127.0.0.1:25570");
    EXPECT_EQ(results[0].second.resourcePacks, ResourcePackPolicy::Enabled);

    // Escape reports false.
    results.clear();
    navigator.closeRequests = 0;
    ManageServerScreen escaped(navigator, services, "manageServer.add.title", start,
                               [&](bool ok, const ServerEntry& e) { results.emplace_back(ok, e); });
    escaped.resize(427, 240);
    ASSERT_TRUE(escaped.closesOnEscape());
    escaped.onClose();
    EXPECT_EQ(navigator.closeRequests, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
}

TEST_F(ServerScreens, DirectJoinRemembersEveryEditAndJoinsOnEnter) {
    std::vector<std::string> results;
    options.lastServer = "old.example";
    auto make = [&] {
        auto screen = std::make_unique<DirectJoinScreen>(navigator, services,
                                                         [&](const std::string& text) { results.push_back(text); });
        screen->resize(427, 240);
        return screen;
    };
    auto screen = make();
    EXPECT_EQ(screen->addressBox()->value(), "old.example");
    EXPECT_EQ(screen->addressBox()->maxLength, 128u);
    EXPECT_TRUE(screen->addressBox()->focused);
    EXPECT_TRUE(screen->joinButton()->active);
    type(screen->addressBox(), "");
    EXPECT_FALSE(screen->joinButton()->active);
    EXPECT_EQ(options.lastServer, "");
    // Enter with an invalid address does nothing (and is not taken by the screen).
    type(screen->addressBox(), "[::1");
    EXPECT_FALSE(screen->joinButton()->active);
    screen->keyPressed(keys::kEnter, 0);
    EXPECT_EQ(navigator.closeRequests, 0);
    EXPECT_TRUE(results.empty());
    // Cancel still leaves the text in lastServer; the next screen shows it.
    type(screen->addressBox(), "typed.example:1");
    Button& cancel = dynamic_cast<Button&>(*screen->widgets.back());
    ASSERT_TRUE(screen->mouseClicked(cancel.x + 5, cancel.y + 5, 0));
    EXPECT_EQ(navigator.closeRequests, 1);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(options.lastServer, "typed.example:1");
    screen = make();
    EXPECT_EQ(screen->addressBox()->value(), "typed.example:1");
    // Enter (either key) with a valid address closes and hands the text on unchanged.
    navigator.closeRequests = 0;
    type(screen->addressBox(), "127.0.0.1:25570");
    EXPECT_TRUE(screen->keyPressed(keys::kKeypadEnter, 0));
    EXPECT_EQ(navigator.closeRequests, 1);
    EXPECT_EQ(results, std::vector<std::string>{"127.0.0.1:25570"});
    // Not in the box's focus: Enter goes to the widgets.
    screen->setFocused(nullptr);
    EXPECT_FALSE(screen->keyPressed(keys::kEnter, 0));
    EXPECT_EQ(results.size(), 1u);
}

// ---- warning and disconnection ----

TEST_F(ServerScreens, LineLimitsAndLayouts) {
    EXPECT_EQ(textLineLimit(117), 1);
    EXPECT_EQ(textLineLimit(118), 2);
    EXPECT_EQ(textLineLimit(190), 10);
    // A message of 30 lines at width 427 (one 50-character word a line: 300 of 327 pixels).
    std::string message;
    for (int i = 0; i < 30; ++i) message += (i ? " " : "") + std::string(50, char('a' + i % 26));
    ui.texts["multiplayerWarning.message"] = message;
    ui.texts["multiplayerWarning.check"] = "Do not show";  // 62 wide
    struct Case {
        int height;
        size_t lines;
    };
    for (const Case& c : {Case{117, 1}, Case{190, 10}, Case{600, 30}}) {
        SafetyScreen safety(navigator, services);
        safety.resize(427, c.height);
        ASSERT_EQ(safety.lines().size(), c.lines) << c.height;
        const int n = int(c.lines);
        EXPECT_EQ(safety.headerY(), int(float(c.height - 9 * n - 94) * 0.5f)) << c.height;
        EXPECT_EQ(safety.linesY(), safety.headerY() + 29);
        ASSERT_EQ(safety.widgets.size(), 3u);
        EXPECT_EQ(safety.widgets[0]->rect(), (Rect{int((427 - 62 - 21) * 0.5f), safety.linesY() + 9 * n + 20, 83, 17}));
        EXPECT_EQ(safety.widgets[1]->rect(), (Rect{59, safety.linesY() + 9 * n + 45, 150, 20}));
        EXPECT_EQ(safety.widgets[2]->rect(), (Rect{59 + 158, safety.linesY() + 9 * n + 45, 150, 20}));

        DisconnectedScreen lost(navigator, "disconnect.lost", message);
        lost.resize(427, c.height);
        EXPECT_EQ(lost.lines().size(), c.lines) << c.height;
    }
    // 240 high with two lines; 80 high with one.
    DisconnectedScreen two(navigator, "connect.failed", std::string(50, 'x') + " " + std::string(50, 'y'));
    two.resize(427, 240);
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_EQ(two.titleY(), 84);
    EXPECT_EQ(two.linesY(), 105);
    ASSERT_EQ(two.widgets.size(), 1u);
    EXPECT_EQ(two.widgets[0]->rect(), (Rect{113, 135, 200, 20}));
    DisconnectedScreen low(navigator, "connect.failed", "short");
    low.resize(427, 80);
    EXPECT_EQ(low.titleY(), 10);
    EXPECT_EQ(low.linesY(), 31);
    // The narrowest wrap is 50 pixels.
    DisconnectedScreen narrow(navigator, "connect.failed", "aaaaaaaa bbbbbbbb");
    narrow.resize(120, 240);
    EXPECT_EQ(narrow.lines(), (std::vector<std::string>{"Aaaaaaaa", "bbbbbbbb"}));
}

TEST_F(ServerScreens, DisconnectReasonsKeepTheirCapitalAndTheButtonCloses) {
    const std::pair<std::string, std::string> cases[] = {
        {"connection reset", "Connection reset"}, {"9 lives", "9 lives"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, {"", ""}};
    for (const auto& [reason, shown] : cases) {
        DisconnectedScreen screen(navigator, "disconnect.lost", reason);
        screen.resize(427, 240);
        screen.resize(300, 200);
        EXPECT_EQ(screen.reason(), shown);
        EXPECT_EQ(screen.lines(), shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{shown});
    }
    navigator.closeRequests = 0;
    DisconnectedScreen screen(navigator, "disconnect.lost", "x");
    screen.resize(427, 240);
    const Widget& toMenu = *screen.widgets.at(0);
    ASSERT_TRUE(screen.mouseClicked(toMenu.x + 5, toMenu.y + 5, 0));
    EXPECT_EQ(navigator.closeRequests, 1);
}

TEST_F(ServerScreens, ProceedWithAndWithoutTheTick) {
    for (bool tick : {false, true}) {
        options.skipMultiplayerWarning = false;
        navigator.closeRequests = 0;
        SafetyScreen safety(navigator, services);
        safety.resize(427, 240);
        if (tick) {
            const Widget& box = *safety.widgets[0];
            ASSERT_TRUE(safety.mouseClicked(box.x + 2, box.y + 2, 0));
            safety.resize(427, 300);  // the tick survives a re-init
            EXPECT_TRUE(dynamic_cast<CheckboxWidget&>(*safety.widgets[0]).checked);
        }
        const Widget& proceed = *safety.widgets[1];
        ASSERT_TRUE(safety.mouseClicked(proceed.x + 5, proceed.y + 5, 0));
        EXPECT_EQ(options.skipMultiplayerWarning, tick);
        EXPECT_EQ(navigator.closeRequests, 1);
        EXPECT_NE(dynamic_cast<JoinMultiplayerScreen*>(navigator.pending.get()), nullptr);
        navigator.pending.reset();
    }
    SafetyScreen back(navigator, services);
    back.resize(427, 240);
    const Widget& b = *back.widgets[2];
    ASSERT_TRUE(back.mouseClicked(b.x + 5, b.y + 5, 0));
    EXPECT_EQ(navigator.pending, nullptr);
}

// ---- the server list ----

class ServerListScreen : public gltest::GlTest {
protected:
    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    Language language = servertest::languageOf({{"selectServer.defaultName", "Minecraft Server"},
                                                {"selectServer.deleteWarning", "'%s' will be lost forever!"},
                                                {"selectServer.deleteQuestion", "Delete?"}});
    GameOptions options;
    ScreenServices services;
    fs::path game;
    std::vector<std::string> joins;
    std::vector<std::string> started;  // the addresses pinged, in order
    std::vector<std::shared_ptr<ServerPing>> pings;
    std::unique_ptr<JoinMultiplayerScreen> screen;

    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(427, 240);
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
        game = kit::freshFolder("server-list-screen");
        services.language = &language;
        services.font = &harness->font();
        services.options = &options;
        services.gameDir = game;
        services.joinServer = [this](const std::string& address) { joins.push_back(address); };
    }
    void TearDown() override {
        screen.reset();
        navigator.reset();
        ui.reset();
        harness.reset();
        if (!game.empty()) fs::remove_all(game);
        gltest::GlTest::TearDown();
    }
    PingStarter starter() {
        return [this](const std::string& address) {
            started.push_back(address);
            pings.push_back(servertest::scriptedPing());
            return pings.back();
        };
    }
    void writeServers(const std::vector<std::string>& names, const std::vector<ServerEntry>& hidden = {}) {
        ServerList list(game);
        for (const std::string& name : names)
            list.add(std::make_shared<ServerEntry>(ServerEntry{name, name + ".example", {}}), false);
        for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) list.add(std::make_shared<ServerEntry>(*it), true);
        ASSERT_TRUE(list.save());
    }
    std::vector<std::string> savedNames() const {
        ServerList list(game);
        list.load();
        std::vector<std::string> names;
        for (const auto& e : list.servers) names.push_back(e->name);
        return names;
    }
    JoinMultiplayerScreen& open() {
        screen = std::make_unique<JoinMultiplayerScreen>(*navigator, services, starter());
        screen->resize(427, 240);
        return *screen;
    }
    void frame() {
        harness->beginFrame(427, 240);
        screen->render(harness->g(), 0, 0, FrameTime{0, 1.0f});
        harness->renderer().endFrame();
    }
    // The screen the navigator was handed, sized, as type T.
    template <class T>
    std::unique_ptr<T> pushed() {
        auto* raw = dynamic_cast<T*>(navigator->pending.get());
        if (!raw) return nullptr;
        navigator->pending.release();
        std::unique_ptr<T> out(raw);
        out->resize(427, 240);
        return out;
    }
    std::string serversFile() const { return fileBytes(game / "servers.dat"); }
};

TEST_F(ServerListScreen, LayoutButtonsAndSelection) {
    const JoinMultiplayerLayout l = joinMultiplayerLayout(427, 240, 80);
    EXPECT_EQ(l.titleX, 173);
    EXPECT_EQ(l.list, (Rect{0, 33, 427, 147}));
    EXPECT_EQ(l.join, (Rect{59, 188, 100, 20}));
    EXPECT_EQ(l.direct, (Rect{163, 188, 100, 20}));
    EXPECT_EQ(l.add, (Rect{267, 188, 100, 20}));
    EXPECT_EQ(l.edit, (Rect{59, 212, 74, 20}));
    EXPECT_EQ(l.remove, (Rect{137, 212, 74, 20}));
    EXPECT_EQ(l.refresh, (Rect{215, 212, 74, 20}));
    EXPECT_EQ(l.back, (Rect{293, 212, 74, 20}));
    EXPECT_EQ(joinMultiplayerLayout(321, 100, 81).titleX, 120);

    writeServers({"A", "B"});
    JoinMultiplayerScreen& s = open();
    ASSERT_EQ(s.widgets.size(), 9u);
    ASSERT_EQ(s.list()->rows.size(), 2u);
    EXPECT_EQ(s.list()->rowRect(1), (Rect{61, 33 + 2 + 36, 305, 36}));
    for (Button* b : {s.joinButton(), s.editButton(), s.deleteButton()}) EXPECT_FALSE(b->active);
    s.list()->select(1, false);
    for (Button* b : {s.joinButton(), s.editButton(), s.deleteButton()}) EXPECT_TRUE(b->active);
    // Pings start when a row is drawn, once per entry.
    EXPECT_TRUE(started.empty());
    frame();
    frame();
    EXPECT_EQ(started, (std::vector<std::string>{"A.example", "B.example"}));
    // Joining the selected row logs its name and address and posts the request.
    s.joinSelected();
    EXPECT_EQ(joins, std::vector<std::string>{"B.example"});
    EXPECT_EQ(uitest::logLinesWith("joining B (B.example)"), 1u);
    // A resize rebuilds the rows and keeps the pings.
    s.resize(427, 300);
    EXPECT_EQ(s.list()->rows.size(), 2u);
    frame();
    EXPECT_EQ(started.size(), 2u);
    // Without a join function nothing is joined.
    services.joinServer = {};
    s.joinSelected();
    EXPECT_EQ(joins.size(), 1u);
}

// The rows side by side share their batches: the names and texts of every row go in one draw and
// each favicon in its own, where the order of the calls takes two draws a row; the screen leaves
// the renderer's reordering as it found it.
TEST_F(ServerListScreen, RowsShareTheirDrawsAndTheReorderingEndsWithTheFrame) {
    writeServers({"A", "B", "C", "D", "E"});
    std::vector<std::vector<uint8_t>> icons;
    for (int i = 0; i < 5; ++i) {
        const std::string bytes = kit::pngBytes(uitest::solidImage(64, 64, uint8_t(40 * i), 90, 200, 255));
        icons.emplace_back(bytes.begin(), bytes.end());
    }
    screen = std::make_unique<JoinMultiplayerScreen>(*navigator, services, [&](const std::string&) {
        const std::vector<uint8_t> icon = icons[pings.size() % icons.size()];
        pings.push_back(servertest::scriptedPing([&](PingSnapshot& p) {
            p.state = PingState::Online;
            p.message = PingMessage::None;
            p.description = {TextSpan{"A description", 0x55FF55, true}};
            p.hasPlayers = true, p.online = 3, p.max = 20;
            p.favicon = icon;
        }));
        return pings.back();
    });
    screen->resize(427, 240);
    frame();  // pings started, icons stored
    gltest::GlSpy spy;
    spy.wrap<glDrawElements>();
    frame();
    const size_t draws = spy.count("glDrawElements");
    for (const auto& row : screen->list()->rows) EXPECT_TRUE(dynamic_cast<ServerRow&>(*row).hasIcon());
    // The background and list fills, one text draw and five icons for the rows, then the edges,
    // the buttons' faces and labels and the title: 16 draws, where the calls' order takes 54.
    EXPECT_LE(draws, 16u);
    EXPECT_FALSE(harness->renderer().setBatchReordering(false));
}

TEST_F(ServerListScreen, ShiftArrowsMoveRowsOnTheNextDraw) {
    writeServers({"A", "B", "C", "D", "E"});
    JoinMultiplayerScreen& s = open();
    // Shift+Up on row 0, Shift+Down unselected: taken, nothing moves.
    EXPECT_TRUE(s.keyPressed(keys::kDown, keys::kShift));
    EXPECT_FALSE(s.movePending());
    s.list()->select(0, false);
    EXPECT_TRUE(s.keyPressed(keys::kUp, keys::kShift));
    EXPECT_FALSE(s.movePending());
    s.list()->select(4, false);
    EXPECT_TRUE(s.keyPressed(keys::kDown, keys::kShift));
    EXPECT_FALSE(s.movePending());
    // Shift+Down on row 2: rows 2 and 3 swap on the next draw, the file is written, row 3 selected.
    s.list()->select(2, false);
    EXPECT_TRUE(s.keyPressed(keys::kDown, keys::kShift));
    EXPECT_TRUE(s.movePending());
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    frame();
    EXPECT_FALSE(s.movePending());
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"A", "B", "D", "C", "E"}));
    EXPECT_EQ(s.list()->selected, 3);
    EXPECT_EQ(s.selectedEntry()->name, "C");
    EXPECT_TRUE(s.editButton()->active);
    // A row's up arrow moves it the same way.
    const Rect r = s.list()->rowRect(1);
    ASSERT_TRUE(s.mouseClicked(r.x + 5, r.y + 5, 0));
    frame();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"B", "A", "D", "C", "E"}));
    EXPECT_EQ(s.list()->selected, 0);
}

TEST_F(ServerListScreen, AddsEditsAndDeletes) {
    ServerEntry hidden{"Old name", "h.example:1", servertest::png(64, 64), ResourcePackPolicy::Disabled};
    writeServers({"A", "B"}, {hidden});
    const std::string before = serversFile();
    JoinMultiplayerScreen& s = open();

    // Adding and cancelling, deleting and answering no: the file stays byte for byte.
    s.openAddServer();
    auto add = pushed<ManageServerScreen>();
    ASSERT_NE(add, nullptr);
    add->finish(false);
    s.list()->select(0, false);
    s.deleteSelected();
    auto confirm = pushed<ConfirmScreen>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "Delete?");
    EXPECT_EQ(confirm->message(), "'A' will be lost forever!");
    confirm->reply(false);
    EXPECT_EQ(serversFile(), before);
    EXPECT_EQ(s.rows().size(), 2u);

    // An add matching a hidden address brings that entry back at the end with its icon and policy.
    s.openAddServer();
    add = pushed<ManageServerScreen>();
    type(add->nameBox(), "New name");
    type(add->addressBox(), "h.example:1");
    add->finish(true);
    {
        ServerList list(game);
        list.load();
        ASSERT_EQ(list.servers.size(), 3u);
        EXPECT_TRUE(list.hiddenServers.empty());
        EXPECT_EQ(list.servers[2]->name, "New name");
        EXPECT_EQ(list.servers[2]->icon, hidden.icon);
        EXPECT_EQ(list.servers[2]->resourcePacks, ResourcePackPolicy::Disabled);
    }
    EXPECT_EQ(s.list()->selected, -1);
    EXPECT_EQ(s.rows().size(), 3u);

    // Pings run for every row; editing the name keeps a row's ping, editing the address restarts it.
    frame();
    ASSERT_EQ(started.size(), 3u);
    s.list()->select(0, false);
    s.openEditServer();
    auto edit = pushed<ManageServerScreen>();
    type(edit->nameBox(), "Renamed");
    edit->finish(true);
    frame();
    EXPECT_EQ(started.size(), 3u);
    EXPECT_FALSE(pings[0]->cancelled());
    EXPECT_EQ(s.selectedEntry()->name, "Renamed");
    s.openEditServer();
    edit = pushed<ManageServerScreen>();
    type(edit->addressBox(), "moved.example");
    edit->finish(true);
    EXPECT_TRUE(pings[0]->cancelled());
    frame();
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[3], "moved.example");
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"Renamed", "B", "New name"}));

    // A confirmed delete cancels the row's ping and writes the file.
    s.list()->select(1, false);
    s.deleteSelected();
    confirm = pushed<ConfirmScreen>();
    confirm->reply(true);
    EXPECT_TRUE(pings[1]->cancelled());
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"Renamed", "New name"}));
    EXPECT_EQ(s.list()->selected, -1);
    EXPECT_FALSE(s.deleteButton()->active);

    // Destruction cancels every ping it holds.
    screen.reset();
    for (size_t i : {2u, 3u}) EXPECT_TRUE(pings[i]->cancelled()) << i;
}

TEST_F(ServerListScreen, DirectJoinsToSavedAndNewAddresses) {
    writeServers({"Home"});
    {
        ServerList list(game);
        list.load();
        list.servers[0]->ip = "127.0.0.1";
        list.save();
    }
    JoinMultiplayerScreen& s = open();
    s.openDirectConnection();
    auto direct = pushed<DirectJoinScreen>();
    ASSERT_NE(direct, nullptr);
    type(direct->addressBox(), "127.0.0.1");
    direct->join();
    EXPECT_EQ(joins, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(uitest::logLinesWith("joining Home (127.0.0.1)"), 1u);
    EXPECT_TRUE(s.servers().hiddenServers.empty());

    // 17 new addresses: each stored first in the hidden list under the default name; 16 kept.
    for (int i = 0; i < 17; ++i) {
        s.openDirectConnection();
        direct = pushed<DirectJoinScreen>();
        type(direct->addressBox(), "10.0.0." + std::to_string(i) + ":25570");
        direct->join();
    }
    EXPECT_EQ(joins.size(), 18u);
    EXPECT_EQ(joins.back(), "10.0.0.16:25570");
    EXPECT_EQ(uitest::logLinesWith("joining Minecraft Server (10.0.0.16:25570)"), 1u);
    ServerList list(game);
    list.load();
    ASSERT_EQ(list.hiddenServers.size(), 16u);
    EXPECT_EQ(list.hiddenServers.front()->ip, "10.0.0.16:25570");
    EXPECT_EQ(list.hiddenServers.back()->ip, "10.0.0.1:25570");
    EXPECT_EQ(list.hiddenServers.front()->name, "Minecraft Server");
    EXPECT_EQ(list.servers.size(), 1u);  // never shown as rows
    EXPECT_EQ(s.rows().size(), 1u);

    // Without a join function the new hidden entry is still stored.
    services.joinServer = {};
    s.openDirectConnection();
    direct = pushed<DirectJoinScreen>();
    type(direct->addressBox(), "quiet.example");
    direct->join();
    EXPECT_EQ(joins.size(), 18u);
    EXPECT_EQ(s.servers().hiddenServers.front()->ip, "quiet.example");
}

TEST_F(ServerListScreen, RefreshReplacesTheScreenAndReadsTheFileAgain) {
    writeServers({"A"});
    JoinMultiplayerScreen& s = open();
    frame();
    writeServers({"A", "Other"});  // another program changes the file
    EXPECT_TRUE(s.keyPressed(294, 0));
    EXPECT_EQ(navigator->closeRequests, 1);
    auto fresh = pushed<JoinMultiplayerScreen>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->rows().size(), 2u);
    screen.reset();  // the navigator destroys the old screen
    EXPECT_TRUE(pings.at(0)->cancelled());
    screen = std::move(fresh);
    frame();
    EXPECT_EQ(started, (std::vector<std::string>{"A.example", "A.example", "Other.example"}));
    // The refresh button does the same.
    const Button& refresh = dynamic_cast<const Button&>(*screen->widgets[7]);
    ASSERT_TRUE(screen->mouseClicked(refresh.x + 5, refresh.y + 5, 0));
    EXPECT_NE(dynamic_cast<JoinMultiplayerScreen*>(navigator->pending.get()), nullptr);
}

}  // namespace
}  // namespace drovik
