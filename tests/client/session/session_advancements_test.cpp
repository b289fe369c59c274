// The advancements a local world grants itself, over the kit's tree and English texts: the tick
// criteria at the first check of the player tick, the two-predicate inventory criterion with the
// armour and offhand slots, the dimension criteria, the announcement's game rule, repeats and
// title keys, and nothing on a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "client/data/item_registry.h"
#include "client/net/text_component.h"
#include "client/resources/language.h"
#include "tests/client/resources/memory_source.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Runs a flat local world as the player "Ana" and watches what it grants. The tests change the
// session's state (inventory, dimension, game rules), then call checkAdvancements or
// announceAdvancement, or run one frame, and read two results: the keys in completedAdvancements
// and the lines in chat. A completed key also silences later announcements of the same
// advancement, so a test that wants a second grant has to clear the set first. play() has to come
// before the rest, since it creates the session and sets the language that the titles are read
// from.
class SessionAdvancements : public SessionTest {
protected:
    // The set and the chat are cleared last, so that whatever starting the world granted or wrote
    // does not count in the test.
    GameSession& play() {
        services.playerName = "Ana";
        GameSession& s = playFlat();
        language.emplace(*resources, "en_us");
        services.language = &*language;
        s.completedAdvancements.clear();
        chat.clear();
        return s;
    }
    // An unknown name marks the test as failed but lets it run on with id 0.
    uint16_t item(const char* name) {
        const std::optional<uint16_t> id = session->items->findItem(name);
        if (!id) ADD_FAILURE() << "no item " << name;
        return id.value_or(0);
    }
    // A plain id such as "story/root" stands for the whole advancement; id, "#" and a criterion
    // name stand for one met criterion. The two are recorded separately.
    bool has(const std::string& key) const { return session->completedAdvancements.count(key) != 0; }
    size_t linesWith(const std::string& text) const {
        return size_t(std::count_if(chat.begin(), chat.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    // services.language holds a bare pointer into this member, so a test that points it elsewhere
    // has to set it back.
    std::optional<Language> language;
};

TEST_F(SessionAdvancements, TheTickCriteriaAtTheFirstCheckOfThePlayerTick) {
    GameSession& s = play();
    ASSERT_TRUE(s.advancements);
    // The test relies on the clock standing at a multiple of 20 before the frame, and stops here
    // if the start leaves it elsewhere.
    ASSERT_EQ(s.gameTime % 20, 0);
    frame(0.05);  // one game tick: its movement statistics step checks
    // Comparing the whole vector fixes the order of the announcements and shows that nothing else
    // was announced, including the group that stays unfulfilled below.
    EXPECT_EQ(chat, (std::vector<std::string>{"Ana has made the advancement [Title of story.a/z]",
                                                     "Ana has made the advancement [Title of story.b]",
                                                     "Ana has made the advancement [Title of adventure.secret]"}));
    EXPECT_TRUE(has("story/a/z"));
    EXPECT_TRUE(has("story/a/z#tick"));
    EXPECT_TRUE(has("husbandry/empty_group#tick")) << "met, but its empty group never holds";
    EXPECT_FALSE(has("husbandry/empty_group"));
    // Nothing is told twice.
    s.checkAdvancements();
    EXPECT_EQ(chat.size(), 3u);
}

TEST_F(SessionAdvancements, BothItemsHeldAtOnceInTheArmourAndOffhandSlots) {
    GameSession& s = play();
    s.checkAdvancements();
    s.inventory.items[37] = ItemStack(item("crafting_table"), 1);  // an armour slot
    s.checkAdvancements();
    EXPECT_FALSE(has("nether/both_items#both")) << "one of the two";
    EXPECT_TRUE(has("story/root")) << "its one predicate is met";
    s.inventory.items[40] = ItemStack(item("stick"), 3);  // the offhand
    s.checkAdvancements();
    EXPECT_TRUE(has("nether/both_items#both"));
    EXPECT_TRUE(has("nether/both_items"));
    EXPECT_EQ(linesWith("[Title of nether.both_items]"), 1u);
    // Taking the stick away must neither revoke the advancement nor announce it again.
    s.inventory.items[40] = ItemStack();
    s.checkAdvancements();
    EXPECT_TRUE(has("nether/both_items")) << "stays completed";
    EXPECT_EQ(linesWith("[Title of nether.both_items]"), 1u);
    // An empty stack of a known item counts for nothing.
    s.completedAdvancements.clear();
    // The stack keeps its item id and has only its count at 0. Without the clear above, story/root
    // would still be present from the earlier grant and the check would prove nothing.
    s.inventory.items[37] = ItemStack(item("crafting_table"), 0);
    s.checkAdvancements();
    EXPECT_FALSE(has("story/root"));
}

TEST_F(SessionAdvancements, TheNetherCriterionAndThoseThatNeverComplete) {
    GameSession& s = play();
    s.checkAdvancements();
    EXPECT_FALSE(has("nether/root"));
    s.dimension = 1;
    s.checkAdvancements();
    // The dimension is set back before the checks, so they read what was recorded and not where
    // the player is.
    s.dimension = 0;
    EXPECT_TRUE(has("nether/root#entered_nether"));
    EXPECT_TRUE(has("nether/root"));
    EXPECT_EQ(linesWith("[Title of nether.root]"), 1u);
    // Without a destination, or of a trigger the session cannot see: never.
    for (int32_t d : {0, 1, 2}) {
        s.dimension = d;
        s.checkAdvancements();
    }
    s.dimension = 0;
    EXPECT_FALSE(has("nether/anywhere#moved"));
    EXPECT_FALSE(has("adventure/kill_a_mob#killed"));
    EXPECT_FALSE(has("end/root")) << "no criteria, no groups";
}

TEST_F(SessionAdvancements, TheAnnouncementsRuleRepeatsAndTitleKeys) {
    GameSession& s = play();
    s.gameRules["show_advancement_messages"] = "false";
    s.announceAdvancement("story/mine_stone");
    EXPECT_TRUE(has("story/mine_stone"));
    EXPECT_TRUE(chat.empty());
    // With the rule gone announcements are on again, so the silence after the next call can only
    // come from the completed key.
    s.gameRules.erase("show_advancement_messages");
    s.announceAdvancement("story/mine_stone");
    EXPECT_TRUE(chat.empty()) << "already completed";

    struct Case {
        const char* id;
        const char* line;
    };
    // In "story/a/z" the first slash becomes a dot and the second stays. "ends/" keeps its slash,
    // and the message shows the key itself in place of a title.
    for (const Case& c : {Case{"story/root", "Ana has made the advancement [Title of story.root]"},
                          Case{"story/a/z", "Ana has made the advancement [Title of story.a/z]"},
                          Case{"lonely", "Ana has made the advancement [Lonely]"},
                          Case{"ends/", "Ana has made the advancement [advancements.ends/.title]"}}) {
        chat.clear();
        s.announceAdvancement(c.id);
        EXPECT_EQ(chat, std::vector<std::string>{c.line}) << c.id;
    }
}

TEST_F(SessionAdvancements, APatternRepeatingALongTitleStopsWhereChatTextsDo) {
    // A pack's language file whose pattern names the 2,000-byte title 2,000 times: 4 MB of
    // message from 12 KB of file.
    auto pack = std::make_shared<testing::MemorySource>();
    std::string pattern;
    for (int k = 0; k < 2000; ++k) pattern += "%2$s";
    pack->files["zuriredev:lang/en_us.json"] =
        nlohmann::json{{"chat.type.advancement.task", pattern}, {"advancements.story.root.title", std::string(1998, 't')}}.dump();
    const ResourceManager packed(std::filesystem::path(::testing::TempDir()) / "no_such_assets", {pack});
    GameSession& s = play();
    // This comes after play(), which would otherwise put the fixture's language back in place.
    Language hostile(packed, "en_us");
    services.language = &hostile;
    s.announceAdvancement("story/root");
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].size(), net::kTextMaxBytes);
    // One bracketed title is 1 + 1998 + 1 = 2000 bytes, so bytes 2001 and 2002 are already the
    // "[t" of the next copy.
    EXPECT_EQ(chat[0].substr(0, 2002), "[" + std::string(1998, 't') + "][t");
    // hostile ends with this test body, so the pointer must not be left on it.
    services.language = &*language;
}

TEST_F(SessionAdvancements, NothingIsGrantedOnAServer) {
    GameSession& s = play();
    s.multiplayerConnected = true;
    s.checkAdvancements();
    EXPECT_TRUE(s.completedAdvancements.empty());
    EXPECT_TRUE(chat.empty());
    s.multiplayerConnected = false;
}

}  // namespace
}  // namespace drovik
