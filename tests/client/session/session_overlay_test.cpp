// The debug overlay's two columns as string tables and as drawn (bands, shortening), its display
// lines from Mesa's own strings kept for the session, the machine's lines against python3
// reading /proc; and the player list: its grid, pings, default skins, heads and the test content.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "client/app/core/system_info.h"
#include "client/net/multiplayer_client.h"
#include "client/render/gl/gl_functions.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using namespace sessiontest;
using uitest::RecordedQuad;

bool has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}
bool hasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class SessionOverlays : public SessionTest {
protected:
    void TearDown() override {
        recorder.reset();
        spy.reset();
        gui.reset();
        SessionTest::TearDown();
    }
    void startGui(int w, int h) {
        gui.emplace(w, h);
        spy.emplace();
        recorder.emplace(*spy);
    }
    std::optional<uitest::GuiHarness> gui;
    std::optional<gltest::GlSpy> spy;
    std::optional<uitest::QuadRecorder> recorder;
};

TEST_F(SessionOverlays, TheLeftColumn) {
    GameSession& s = playFlat();
    s.player.position = s.player.previousPosition = {-0.5, 70.25, 33.75};
    s.player.yaw = -90, s.player.pitch = 12.5f;
    s.player.onGround = true, s.player.flying = false, s.player.inWater = false, s.player.swimming = false;
    s.player.sprinting = false, s.player.crouching = false;
    s.dayTime = 30000;
    std::vector<std::string> left = s.debugOverlayLeft();
    EXPECT_EQ(left[0].rfind("Drovik 1.4.0 (Zuriredev 26.3) - ", 0), 0u);
    EXPECT_EQ(left[2], "");
    EXPECT_EQ(left[3], "XYZ: -0.500 / 70.250 / 33.750");
    EXPECT_EQ(left[4], "Block: -1 70 33   Chunk: 15 1 in -1 2");
    EXPECT_EQ(left[5], "Facing: east (towards +X) (-90.0 / 12.5)");
    // The flat world has no generator: no biome line; then the movement words.
    EXPECT_EQ(left[6], "on ground ");
    EXPECT_TRUE(has(left, "Time: 6000 (day 1), moon phase 1"));
    EXPECT_TRUE(hasPrefix(left, "Render distance: 2  chunks: "));
    EXPECT_TRUE(hasPrefix(left, "Water: 0 waiting (tick "));
    EXPECT_TRUE(has(left, "Mobs: 0 (0 hostile), shots: 0"));
    EXPECT_FALSE(hasPrefix(left, "LODs: "));
    EXPECT_TRUE(hasPrefix(left, "Chunk cache: "));
    s.player.yaw = 315;
    EXPECT_EQ(s.debugOverlayLeft()[5], "Facing: south (towards +Z) (315.0 / 12.5)");
    // A flying spectator in water never swims.
    s.setGameMode(3);
    s.player.flying = true, s.player.swimming = true, s.player.onGround = false;
    EXPECT_EQ(s.debugOverlayLeft()[6], "flying ");
    s.setGameMode(0);
    s.player.flying = false;
    EXPECT_EQ(s.debugOverlayLeft()[6], "swimming ");
    s.player.swimming = false;
    // Reduced: the chunk-relative line instead of the three, no biome.
    options.reducedDebugInfo = true;
    left = s.debugOverlayLeft();
    EXPECT_EQ(left[3], "Chunk-relative: 15 6 1");
    EXPECT_FALSE(hasPrefix(left, "XYZ: "));
    EXPECT_FALSE(hasPrefix(left, "Block: "));
    options.reducedDebugInfo = false;
}

TEST_F(SessionOverlays, TheRightColumnTheDisplayLinesAndTheMachineAgainstPython) {
    GameSession& s = playFlat();
    s.framebufferWidth = 854, s.framebufferHeight = 480;
    s.systemMemory = {};
    s.cacheDisplayInfo();
    const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_GE(s.displayInfo.size(), 3u);
    EXPECT_EQ(s.displayInfo[0], "Display: 854x480 (" + vendor + ")");
    EXPECT_EQ(s.displayInfo[1], renderer);
    EXPECT_EQ(s.displayInfo.back(), "OpenGL " + version);
    // Kept after a resize.
    s.framebufferWidth = 1280;
    s.cacheDisplayInfo();
    EXPECT_EQ(s.displayInfo[0], "Display: 854x480 (" + vendor + ")");

    std::vector<std::string> right = s.debugOverlayRight();
    EXPECT_NE(right[0].find("C++ "), std::string::npos);
    EXPECT_NE(right[0].find("-bit"), std::string::npos);
    // The machine's lines against python3 reading /proc.
    const std::string answer = runPython("machine_lines.py", "");
    std::istringstream in(answer);
    std::string ramLine, processors;
    std::getline(in, ramLine);
    std::getline(in, processors);
    ASSERT_FALSE(ramLine.empty()) << "no answer from python3";
    ASSERT_TRUE(hasPrefix(right, "System RAM: "));
    const std::string ram = *std::find_if(right.begin(), right.end(), [](const std::string& l) {
        return l.rfind("System RAM: ", 0) == 0;
    });
    EXPECT_EQ(ram.substr(0, ram.find(" (")), "System RAM: " + ramLine);
    // The CPU's name is the processor's own brand string (on a virtual machine it need not be
    // /proc/cpuinfo's model name); the count is the processors /proc/cpuinfo lists.
    if (!systemInfo().cpuName.empty())
        EXPECT_TRUE(has(right, "CPU: " + processors + "x " + systemInfo().cpuName));
    EXPECT_TRUE(has(right, "OS: " + systemInfo().osName));
    for (const std::string& line : s.displayInfo) EXPECT_TRUE(has(right, line));
    // The targeted block: its name and each property, not with reduced information.
    const Block stone = s.blockRegistry->defaultState("stone").value_or(0);
    s.worldRenderer.setBlock(0, 100, 0, stone);
    s.target.hit = true, s.target.x = 0, s.target.y = 100, s.target.z = 0;
    right = s.debugOverlayRight();
    EXPECT_TRUE(has(right, "Targeted Block: 0, 100, 0"));
    EXPECT_TRUE(has(right, "zuriredev:stone"));
    options.reducedDebugInfo = true;
    EXPECT_FALSE(hasPrefix(s.debugOverlayRight(), "Targeted Block"));
    options.reducedDebugInfo = false;
    s.target.hit = false;
}

TEST(ShortenToWidth, WholeCharactersAndTheOneCharacterCase) {
    const Font font(uitest::fixedFontData(false));  // 6 a character
    EXPECT_EQ(shortenToWidth(font, "abcdef", 36), "abcdef");
    EXPECT_EQ(shortenToWidth(font, "abcdefgh", 36), "abc...");
    EXPECT_EQ(shortenToWidth(font, "abcdef", 1), "a...");
    // A two-byte character is dropped whole, never split.
    const std::string e = "\xc3\xa9";  // 'é': not in the font, measured by its advance
    const std::string shortened = shortenToWidth(font, "ab" + e + e + e + "cd", 30);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
    const std::string kept = shortened.substr(0, shortened.size() - 3);
    EXPECT_NE(uint8_t(kept.back()), 0xC3) << "a lead byte left without its follower";
    EXPECT_EQ(shortenToWidth(font, e + e + e, 0), e + "...");
}

TEST_F(SessionOverlays, TheOverlaysBandsAndTheShortenedRightLine) {
    GameSession& s = playFlat();
    startGui(427, 240);
    s.cacheDisplayInfo();
    s.debugScreen = true;
    s.renderHud(gui->g(), 427, 240, false);
    gui->renderer().flush();
    const std::vector<std::string> left = s.debugOverlayLeft();
    std::vector<RecordedQuad> bands;
    for (const RecordedQuad& q : recorder->quadsOf(gui->white()))
        if (q.argb == 0x90505050u) bands.push_back(q);
    size_t leftLines = 0;
    for (const std::string& l : left) leftLines += !l.empty();
    ASSERT_GE(bands.size(), leftLines);
    // The title row: its band from (1, 1) to (w + 3, 11).
    EXPECT_EQ(bands[0].x0, 1);
    EXPECT_EQ(bands[0].y0, 1);
    EXPECT_EQ(bands[0].x1, gui->font().width(left[0]) + 3);
    // Every right band ends at guiWidth - 1 and none reaches into its row's left band.
    for (size_t i = leftLines; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].x1, 426);
        const int row = (int(bands[i].y0) + 1 - 2) / 10;
        if (row < int(left.size()) && !left[size_t(row)].empty())
            EXPECT_GE(bands[i].x0, gui->font().width(left[size_t(row)]) + 3) << "row " << row;
    }
    // So narrow that nothing fits beside the title: the build line is drawn as its first byte
    // and "...".
    recorder->clear();
    gui->beginFrame(60, 240);
    s.renderDebugOverlay(gui->g(), 60);
    gui->renderer().flush();
    EXPECT_EQ(shortenToWidth(gui->font(), s.debugOverlayRight()[0], 60 - 4 - gui->font().width(left[0]) - 6),
              s.debugOverlayRight()[0].substr(0, 1) + "...");
}

TEST_F(SessionOverlays, ThePlayerListsGridPingsHeadsAndTestContent) {
    for (const auto& [n, columns, rows] : {std::array<int, 3>{20, 1, 20}, {21, 2, 11}, {45, 3, 15}, {80, 4, 20}, {0, 1, 0}})
        EXPECT_EQ(playerListGrid(n), (std::array<int, 2>{columns, rows})) << n;
    EXPECT_STREQ(pingSprite(149), "icon/ping_5");
    EXPECT_STREQ(pingSprite(150), "icon/ping_4");
    EXPECT_STREQ(pingSprite(999), "icon/ping_2");
    EXPECT_STREQ(pingSprite(1000), "icon/ping_1");
    EXPECT_STREQ(pingSprite(-1), "icon/ping_unknown");
    EXPECT_EQ(defaultSkinTexture({}), "entity/player/slim/alex.png");
    const PlayerListContent test = testPlayerList();
    ASSERT_EQ(test.entries.size(), 45u);
    for (size_t i = 0; i < 45; ++i) EXPECT_EQ(test.entries[i].gameMode == 3, i % 11 == 10) << i;
    EXPECT_EQ(test.entries[4].latency, -1);
    EXPECT_EQ(test.entries[12].latency, 53 * 12);
    EXPECT_EQ(test.entries[12].uuid[0], (37 * 12 + 5) % 256);
    EXPECT_EQ(test.entries[12].uuid[7], 12);

    GameSession& s = playFlat();
    startGui(427, 240);
    // Locally the list never shows without the switch, key or not.
    window.hold(258);
    s.drawPlayerList(gui->g(), 427);
    gui->renderer().flush();
    EXPECT_TRUE(recorder->quads().empty());
    // On a server while the key is held: the test content as the server's list.
    s.multiplayerConnected = true;
    s.remotePlayerList = test;
    s.drawPlayerList(gui->g(), 427);
    gui->renderer().flush();
    std::vector<RecordedQuad> pings;
    for (const char* name : {"icon/ping_1", "icon/ping_2", "icon/ping_3", "icon/ping_4", "icon/ping_5", "icon/ping_unknown"})
        for (const RecordedQuad& q : recorder->quadsOf(gui->spriteTexture(name))) pings.push_back(q);
    ASSERT_EQ(pings.size(), 45u);
    std::vector<float> columnsSeen;
    for (const RecordedQuad& q : pings)
        if (std::find(columnsSeen.begin(), columnsSeen.end(), q.x0) == columnsSeen.end()) columnsSeen.push_back(q.x0);
    EXPECT_EQ(columnsSeen.size(), 3u);
    // Heads: face and hat of each default skin, 90 blits; the names start 9 to the right.
    size_t heads = 0;
    for (const RecordedQuad& q : recorder->quads()) heads += q.width() == 8 && q.height() == 8 && q.texture != gui->fontTexture();
    EXPECT_EQ(heads, 90u);
    // Unencrypted: no heads.
    recorder->clear();
    s.remotePlayerList.heads = false;
    s.drawPlayerList(gui->g(), 427);
    gui->renderer().flush();
    heads = 0;
    for (const RecordedQuad& q : recorder->quads()) heads += q.width() == 8 && q.height() == 8 && q.texture != gui->fontTexture();
    EXPECT_EQ(heads, 0u);
    // A spectator's name at alpha 0x91.
    bool translucent = false;
    for (const RecordedQuad& q : recorder->quadsOf(gui->fontTexture())) translucent = translucent || (q.argb >> 24) == 0x91;
    EXPECT_TRUE(translucent);
    s.multiplayerConnected = false;
    window.release(258);
}

// A server's header may wrap to a thousand lines: only those on the screen are drawn, and a
// header that changes is drawn as it is now, wrapped again.
TEST_F(SessionOverlays, ThePlayerListDrawsTheHeaderOnTheScreenAsItIsNow) {
    GameSession& s = playFlat();
    startGui(427, 240);
    window.hold(258);
    s.multiplayerConnected = true;
    std::string words;
    while (words.size() < 60000) words += "lorem ipsum ";
    s.remotePlayerList.header = {TextSpan{words}};
    s.drawPlayerList(gui->g(), 427);
    gui->renderer().flush();
    float lowest = 0;
    const auto glyphs = recorder->quadsOf(gui->fontTexture());
    for (const RecordedQuad& q : glyphs) lowest = std::max(lowest, q.y0);
    EXPECT_GT(lowest, 200.0f);  // the header fills the screen
    EXPECT_LT(lowest, 240.0f);  // and nothing is drawn below it
    for (const auto& [header, glyphCount] : {std::pair{"Ab", 4u}, std::pair{"Abc", 6u}, std::pair{"Abc", 6u}}) {
        recorder->clear();
        s.remotePlayerList.header = {TextSpan{header}};
        s.drawPlayerList(gui->g(), 427);
        gui->renderer().flush();
        EXPECT_EQ(recorder->quadsOf(gui->fontTexture()).size(), glyphCount) << header;  // each glyph and its shadow
    }
    // A name a thousand characters long is drawn as far as the screen reaches, not 6000 wide.
    recorder->clear();
    s.remotePlayerList = testPlayerList();
    s.remotePlayerList.header.clear();
    s.remotePlayerList.footer.clear();
    s.remotePlayerList.entries[0].displayName = {TextSpan{std::string(1024, 'W')}};
    s.drawPlayerList(gui->g(), 427);
    gui->renderer().flush();
    float rightmost = 0;
    size_t wide = 0;
    for (const RecordedQuad& q : recorder->quadsOf(gui->fontTexture()))
        if (q.y0 >= 9 && q.y0 < 19) {  // the first row
            rightmost = std::max(rightmost, q.x0);
            ++wide;
        }
    EXPECT_GT(rightmost, 420.0f);
    EXPECT_LT(rightmost, 500.0f);
    EXPECT_LT(wide, 200u);
    s.multiplayerConnected = false;
    window.release(258);
}

// The server's side of the HUD from its client: the other players' entities (not the own, not
// other types) with the team rules' answer and dressed names, and the list in the client's order
// with its skin keys, header, footer and the unencrypted connection's missing heads.
TEST(ServerPlayers, NameTagsAndTheListComeFromTheClient) {
    net::MultiplayerClient client(nullptr);
    client.playerTypeId = 7;
    client.playerEntityId = 1;
    auto uuid = [](uint8_t n) {
        net::UuidBytes u{};
        u[15] = n;
        return u;
    };
    auto addPlayer = [&](uint8_t n, const std::string& name, int order, int latency) {
        net::PlayerInfo& info = client.playerInfos[uuid(n)];
        info.uuid = uuid(n);
        info.name = name;
        info.listed = true;
        info.listOrder = order;
        info.latency = latency;
        info.showHat = n % 2 == 0;
    };
    addPlayer(1, "Self", 0, 20);
    addPlayer(2, "Bea", 5, 150);
    addPlayer(3, "Cy", 0, -1);
    client.playerUuid = uuid(1);
    net::Team& hidden = client.teams["hidden"];
    hidden.name = "hidden";
    hidden.members = {"Cy"};
    hidden.nameTagVisibility = "never";
    hidden.prefix = {TextSpan{"[H] "}};
    auto entity = [&](int32_t id, int32_t type, uint8_t who, double x) {
        net::RemoteEntity& e = client.entities[id];
        e.id = id;
        e.typeId = type;
        e.uuid = uuid(who);
        e.position = {x, 64, 0};
        e.previousPosition = {x - 1, 64, 0};
        e.crouching = who == 2;
    };
    entity(1, 7, 1, 0);   // the player's own
    entity(4, 7, 2, 10);  // Bea
    entity(5, 9, 0, 20);  // not a player
    entity(6, 7, 3, 30);  // Cy, hidden by the team
    client.playerSkins[uuid(2)] = net::SkinInfo{"abc123", false, ""};
    client.tabListHeader = {TextSpan{"Head"}};
    client.tabListFooter = {TextSpan{"Foot"}};

    const std::vector<RemotePlayerTag> tags = serverNameTags(client);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].position.x, 10);
    EXPECT_EQ(tags[0].previousPosition.x, 9);
    EXPECT_TRUE(tags[0].crouching);
    EXPECT_TRUE(tags[0].nameTagVisible);
    ASSERT_EQ(tags[0].displayName.size(), 1u);
    EXPECT_EQ(tags[0].displayName[0].text, "Bea");
    EXPECT_FALSE(tags[1].nameTagVisible);
    ASSERT_EQ(tags[1].displayName.size(), 2u);
    EXPECT_EQ(tags[1].displayName[0].text, "[H] ");

    const PlayerListContent list = serverPlayerList(client);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].name, "Bea");  // the highest list order first
    EXPECT_EQ(list.entries[0].skinKey, "abc123");
    EXPECT_EQ(list.entries[0].latency, 150);
    EXPECT_TRUE(list.entries[0].showHat);
    EXPECT_EQ(list.entries[1].name, "Self");  // no team before the team "hidden"
    EXPECT_EQ(list.entries[2].name, "Cy");
    EXPECT_EQ(list.entries[2].displayName.front().text, "[H] ");
    EXPECT_EQ(list.entries[2].skinKey, "");
    EXPECT_EQ(list.entries[2].latency, -1);
    EXPECT_EQ(list.header.front().text, "Head");
    EXPECT_EQ(list.footer.front().text, "Foot");
    EXPECT_FALSE(list.heads) << "the connection is not encrypted";

    // More than 80 listed players: the first 80.
    for (int n = 10; n < 100; ++n) addPlayer(uint8_t(n), "p" + std::to_string(n), 0, 0);
    EXPECT_EQ(serverPlayerList(client).entries.size(), 80u);
}

}  // namespace
}  // namespace drovik
