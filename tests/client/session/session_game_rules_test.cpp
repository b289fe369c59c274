// The session's game rules: the rule map over the defaults and the three rules that reach the
// block rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/data/game_rules.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionGameRules : public SessionTest {};

TEST_F(SessionGameRules, RulesAreStoredReadAndReachTheBlockRules) {
    GameSession& s = startFlat();
    // Without block rules a known rule is only stored.
    s.redstone.reset();
    s.blockPhysics.reset();
    s.setGameRule("random_tick_speed", "7");
    EXPECT_EQ(s.gameRules.at("random_tick_speed"), "7");
    // An unknown name is ignored; its text and boolean read empty and false.
    s.setGameRule("no_such_rule", "true");
    EXPECT_EQ(s.gameRules.count("no_such_rule"), 0u);
    EXPECT_EQ(s.gameRuleValue("no_such_rule"), "");
    EXPECT_FALSE(s.gameRuleIsTrue("no_such_rule"));
    EXPECT_EQ(s.gameRuleValue("keep_inventory"), "false");
    EXPECT_EQ(&GameSession::defaultGameRules(), &gameRuleDefaults());

    ASSERT_TRUE(s.blockBehaviours);
    s.blockPhysics = std::make_unique<BlockPhysics>(s.worldRenderer.world, s.blockBehaviours, s.itemEntities,
                                                    ItemIds{}, BlockPhysics::Hooks{}, 1u);
    struct Case {
        const char* name;
        const char* value;
        int32_t tickSpeed;
        bool tnt;
        int32_t fireRadius;
    };
    const Case cases[] = {
        {"random_tick_speed", "-5", 0, true, 128},
        {"random_tick_speed", "fast", 0, true, 128},
        {"random_tick_speed", "99999999999", 2147483647, true, 128},
        {"random_tick_speed", "12 ticks", 12, true, 128},
        {"tnt_explodes", "True", 12, false, 128},
        {"tnt_explodes", "true", 12, true, 128},
        {"fire_spread_radius_around_player", "-3", 12, true, -3},
        {"keep_inventory", "true", 12, true, -3},
    };
    for (const Case& c : cases) {
        s.setGameRule(c.name, c.value);
        EXPECT_EQ(s.gameRuleValue(c.name), c.value) << c.name << " " << c.value;
        EXPECT_EQ(s.blockPhysics->randomTickSpeed, c.tickSpeed) << c.name << " " << c.value;
        EXPECT_EQ(s.blockPhysics->tntExplodes, c.tnt) << c.name << " " << c.value;
        EXPECT_EQ(s.blockPhysics->fireSpreadRadius, c.fireRadius) << c.name << " " << c.value;
    }
    EXPECT_TRUE(s.gameRuleIsTrue("keep_inventory"));
    // A rule set back to its default stays in the map.
    s.setGameRule("keep_inventory", "false");
    EXPECT_EQ(s.gameRules.count("keep_inventory"), 1u);
    s.blockPhysics.reset();
}

}  // namespace
}  // namespace drovik
