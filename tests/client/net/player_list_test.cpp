// The player list and teams as the HUD shows them: display names dressed by teams, name-tag
// visibility by team rules, and the list's order, on filled player lists and teams.
#include <gtest/gtest.h>

#include "client/net/multiplayer_client.h"

namespace drovik::net {
namespace {

UuidBytes listUuid(uint8_t n) {
    UuidBytes u{};
    u[15] = n;
    return u;
}

PlayerInfo& addPlayer(MultiplayerClient& c, uint8_t n, const std::string& name, bool listed = true, int order = 0,
                      int mode = 0) {
    PlayerInfo& info = c.playerInfos[listUuid(n)];
    info.uuid = listUuid(n);
    info.name = name;
    info.listed = listed;
    info.listOrder = order;
    info.gameMode = mode;
    return info;
}

Team& addTeam(MultiplayerClient& c, const std::string& name, std::set<std::string> members, int colour = -1,
              const std::string& visibility = "always") {
    Team& t = c.teams[name];
    t.name = name;
    t.members = std::move(members);
    t.colour = colour;
    t.nameTagVisibility = visibility;
    c.teamsChanged = true;
    return t;
}

TEST(PlayerList, DisplayNamesDressedByTeams) {
    MultiplayerClient c(nullptr);
    addPlayer(c, 1, "Alex");
    PlayerInfo& bea = addPlayer(c, 2, "Bea");
    TextSpan gold{"Bea*"};
    gold.rgb = 0xFFAA00;
    gold.hasColour = true;
    bea.displayName = {gold, TextSpan{"!"}};
    addPlayer(c, 3, "Cy");
    Team& red = addTeam(c, "red", {"Alex", "Bea"}, 12);
    red.prefix = {TextSpan{"[R] "}};
    Team& plain = addTeam(c, "plain", {"Cy"}, -1);
    plain.prefix = {TextSpan{"<"}};
    plain.suffix = {TextSpan{">"}};

    const auto alex = c.displayName(listUuid(1));
    ASSERT_EQ(alex.size(), 2u);
    EXPECT_EQ(alex[0].text, "[R] ");
    EXPECT_FALSE(alex[0].hasColour);
    EXPECT_EQ(alex[1].text, "Alex");
    EXPECT_TRUE(alex[1].hasColour);
    EXPECT_EQ(alex[1].rgb, 0xFF5555u);
    // The list entry's own spans: a coloured one keeps its colour, the others take the team's.
    const auto b = c.displayName(listUuid(2));
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].rgb, 0xFFAA00u);
    EXPECT_EQ(b[2].text, "!");
    EXPECT_EQ(b[2].rgb, 0xFF5555u);
    // No colour: prefix and suffix, nothing coloured.
    const auto cy = c.displayName(listUuid(3));
    ASSERT_EQ(cy.size(), 3u);
    EXPECT_EQ(cy[0].text + cy[1].text + cy[2].text, "<Cy>");
    EXPECT_FALSE(cy[1].hasColour);
    EXPECT_TRUE(c.displayName(listUuid(9)).empty());
    // Without a team the base spans come back as they are.
    addPlayer(c, 4, "Dee");
    EXPECT_EQ(c.displayName(listUuid(4)), std::vector<TextSpan>{TextSpan{"Dee"}});
}

TEST(PlayerList, TeamOfTakesTheLastTeamByName) {
    MultiplayerClient c(nullptr);
    addTeam(c, "b", {"Alex"});
    addTeam(c, "a", {"Alex", "Bea"});
    ASSERT_TRUE(c.teamOf("Alex"));
    EXPECT_EQ(c.teamOf("Alex")->name, "b");
    EXPECT_EQ(c.teamOf("Bea")->name, "a");
    EXPECT_EQ(c.teamOf("bea"), nullptr);  // names are case-sensitive
    EXPECT_FALSE(c.teamsChanged);
    // A change is seen only once teamsChanged says so (a teams packet sets it).
    c.teams.erase("b");
    c.teamsChanged = true;
    EXPECT_EQ(c.teamOf("Alex")->name, "a");
}

TEST(PlayerList, NameTags) {
    struct Case {
        const char* rule;
        bool localListed;
        bool teammate, opponent, teamless;
    };
    const Case cases[] = {
        {"always", true, true, true, true},
        {"never", true, false, false, true},
        {"hideForOwnTeam", true, false, true, true},
        {"hideForOtherTeams", true, true, false, true},
        {"hideForOwnTeam", false, true, true, true},
        {"hideForOtherTeams", false, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.rule) + (k.localListed ? "" : ", the local player not listed"));
        MultiplayerClient c(nullptr);
        c.playerUuid = listUuid(1);
        if (k.localListed) addPlayer(c, 1, "Me");
        addPlayer(c, 2, "Mate");
        addPlayer(c, 3, "Foe");
        addPlayer(c, 4, "Loner");
        addTeam(c, "ours", {"Me", "Mate"}, -1, k.rule);
        addTeam(c, "theirs", {"Foe"}, -1, k.rule);
        EXPECT_EQ(c.nameTagVisible(listUuid(2)), k.teammate);
        EXPECT_EQ(c.nameTagVisible(listUuid(3)), k.opponent);
        EXPECT_EQ(c.nameTagVisible(listUuid(4)), k.teamless);
        EXPECT_TRUE(c.nameTagVisible(listUuid(9)));
    }
}

TEST(PlayerList, ListedPlayersInListOrder) {
    MultiplayerClient c(nullptr);
    addPlayer(c, 1, "zed", true, 0);
    addPlayer(c, 2, "Amy", true, 5);
    addPlayer(c, 3, "bob", true, 0, 3);  // a spectator
    addPlayer(c, 4, "Cat", true, 0);
    addPlayer(c, 5, "al", true, 0);
    addPlayer(c, 6, "Hidden", false, 9);
    addTeam(c, "blue", {"Cat"});
    const auto names = [](const std::vector<PlayerInfo>& list) {
        std::vector<std::string> out;
        for (const PlayerInfo& p : list) out.push_back(p.name);
        return out;
    };
    // Order 5 first; then the teamless players by name whatever their case; then the team; the
    // spectator last.
    EXPECT_EQ(names(c.listedPlayers(10)), (std::vector<std::string>{"Amy", "al", "zed", "Cat", "bob"}));
    EXPECT_EQ(names(c.listedPlayers(2)), (std::vector<std::string>{"Amy", "al"}));
    EXPECT_TRUE(c.listedPlayers(0).empty());
}

}  // namespace
}  // namespace drovik::net
