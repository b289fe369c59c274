/*
 * Checks how names in a data folder's registries.json become the protocol ids that entities, menus
 * and projectiles are looked up by, and how a projectile moves in one tick. The registry tests
 * take a fresh folder each, write the file there and call the loaders on it. The same folder is
 * rewritten and loaded again within a test, so the loaders must read the file anew and not keep a
 * result per folder. The motion test needs no files.
 */
#include "client/data/type_tables.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(TypeTables, KitRegistries) {
    const fs::path data = kit::freshFolder("types-kit");
    kit::writeDataFolder(data);
    EXPECT_EQ(entityTypeId(data, "zuriredev:player"), 1);
    EXPECT_EQ(entityTypeId(data, "zuriredev:item"), 2);
    // The single lookup wants the full name with its prefix and answers -1 for a name it can't
    // find.
    EXPECT_EQ(entityTypeId(data, "player"), -1);
    EXPECT_EQ(entityTypeId(data, "zuriredev:creeper"), -1);

    // The renderer's names first (one the registry lacks), then the hanging and thrown entities.
    const auto entities = loadEntityTypeIds(data, {"zombie", "husk", "drowned"});
    // Keyed by protocol id, with the prefix cut from the name. The registry has no drowned, so
    // that request adds no entry.
    const std::map<int, std::string> expected{{4, "snowball"}, {5, "ender_pearl"}, {6, "zombie"},
                                              {7, "painting"}, {8, "experience_bottle"}, {9, "husk"},
                                              {10, "eye_of_ender"}, {11, "small_fireball"}, {12, "fireball"},
                                              {13, "wind_charge"}, {14, "egg"}};
    EXPECT_EQ(entities, expected);

    const auto menus = loadMenuTypeIds(data);
    // The list is indexed by id, so its size is the highest id plus one: furnace at 14 gives 15.
    // An unused id such as 1 holds an empty name. The size is asserted because the indexing below
    // would otherwise run past the end.
    ASSERT_EQ(menus.size(), 15u);
    EXPECT_EQ(menus[0], "generic_9x1");
    EXPECT_EQ(menus[1], "");
    EXPECT_EQ(menus[2], "generic_9x3");
    EXPECT_EQ(menus[11], "crafting");
    EXPECT_EQ(menus[14], "furnace");

    // Spectral arrows are not in the kit's registry; the others are.
    const auto projectiles = loadProjectileTypeIds(data);
    ASSERT_EQ(projectiles.size(), 5u);
    EXPECT_FLOAT_EQ(projectiles.at(3).gravity, 0.05f);  // arrow
    EXPECT_FLOAT_EQ(projectiles.at(4).gravity, 0.03f);  // snowball
    EXPECT_FLOAT_EQ(projectiles.at(5).gravity, 0.03f);  // ender pearl
    EXPECT_FLOAT_EQ(projectiles.at(8).gravity, 0.07f);  // experience bottle
    EXPECT_FLOAT_EQ(projectiles.at(14).gravity, 0.03f);  // egg
    // Gravity differs by kind, but the drag is one value for all five.
    for (const auto& [id, motion] : projectiles) EXPECT_FLOAT_EQ(motion.drag, 0.99f);
}

TEST(TypeTables, MissingOrUnreadableFile) {
    const fs::path data = kit::freshFolder("types-none");
    // A single lookup reports failure as -1 and the loaders as an empty container, with no
    // exception.
    auto expectNothing = [&] {
        EXPECT_EQ(entityTypeId(data, "zuriredev:player"), -1);
        EXPECT_TRUE(loadEntityTypeIds(data, {"zombie"}).empty());
        EXPECT_TRUE(loadMenuTypeIds(data).empty());
        EXPECT_TRUE(loadProjectileTypeIds(data).empty());
    };
    // Nothing has been written yet, so this is the case of the missing file.
    expectNothing();
    // In turn: cut-off JSON, an array at the top, no registries, registries without entries, and
    // entries that are null.
    for (const char* text : {"{", "[1,2]", "{}", R"({"zuriredev:entity_type":{}, "zuriredev:menu":{}})",
                             R"({"zuriredev:entity_type":{"entries":null}, "zuriredev:menu":{"entries":null}})"}) {
        kit::writeTextFile(data / "registries.json", text);
        expectNothing();
    }
}

TEST(TypeTables, MenuIdsAndEntryErrors) {
    const fs::path data = kit::freshFolder("types-own");
    auto write = [&](const json& menus, const json& entities) {
        kit::writeTextFile(data / "registries.json",
                           json{{"zuriredev:menu", {{"entries", menus}}}, {"zuriredev:entity_type", {{"entries", entities}}}}
                               .dump());
    };
    // Menu ids from 0 to 1000 are kept; 1001, -1 and an entry without an id are skipped. Two names
    // share id 3 to show which one stays.
    write({{"zuriredev:big", {{"protocol_id", 1000}}},
           {"zuriredev:too_big", {{"protocol_id", 1001}}},
           {"zuriredev:negative", {{"protocol_id", -1}}},
           {"zuriredev:no_id", json::object()},
           {"plain", {{"protocol_id", 0}}},
           {"zuriredev:a_first", {{"protocol_id", 3}}},
           {"zuriredev:b_second", {{"protocol_id", 3}}}},
          {{"zuriredev:arrow", {{"protocol_id", 2}}}, {"zuriredev:spectral_arrow", {{"protocol_id", 2}}},
           {"zuriredev:egg", json::object()}, {"zuriredev:zombie", {{"protocol_id", 2}}}});
    const auto menus = loadMenuTypeIds(data);
    // Highest kept id 1000 plus one. Had 1001 been let in, the size would be 1002.
    ASSERT_EQ(menus.size(), 1001u);
    EXPECT_EQ(menus[1000], "big");
    EXPECT_EQ(menus[0], "plain");  // no prefix: stored whole
    EXPECT_EQ(menus[3], "b_second");  // the later key in byte order wins
    EXPECT_EQ(menus[500], "");
    // Two names with one id: the later in the list wins. An entry that exists without an id is
    // stored under -1.
    EXPECT_EQ(loadEntityTypeIds(data, {"zombie"}), (std::map<int, std::string>{{-1, "egg"}, {2, "zombie"}}));
    // The order of the request decides, not the byte order of the keys: arrow sorts before zombie,
    // yet wins here because it is asked for last.
    EXPECT_EQ(loadEntityTypeIds(data, {"zombie", "arrow"}), (std::map<int, std::string>{{-1, "egg"}, {2, "arrow"}}));
    // An entry without an id gives the same -1 as an absent name, so a caller can't tell the two
    // apart.
    EXPECT_EQ(entityTypeId(data, "zuriredev:egg"), -1);
    const auto projectiles = loadProjectileTypeIds(data);
    // Both arrows have id 2 and share one entry. The egg without an id is left out here, while
    // loadEntityTypeIds keeps it under -1.
    ASSERT_EQ(projectiles.size(), 1u);
    EXPECT_FLOAT_EQ(projectiles.at(2).gravity, 0.05f);

    // Entries of the wrong shape reach the caller as the library's errors.
    write(json::array({1, 2}), {{"zuriredev:arrow", 5}});
    // An array has no keys to read, which the library reports as invalid_iterator; the number 5 in
    // place of an entry object is a type_error.
    EXPECT_THROW(loadMenuTypeIds(data), json::invalid_iterator);
    EXPECT_THROW(entityTypeId(data, "zuriredev:arrow"), json::type_error);
    // A numeric string is not converted: "3" fails where 3 would be accepted.
    write({{"zuriredev:x", {{"protocol_id", "3"}}}}, {{"zuriredev:arrow", {{"protocol_id", "3"}}}});
    EXPECT_THROW(loadMenuTypeIds(data), json::type_error);
    EXPECT_THROW(loadProjectileTypeIds(data), json::type_error);
}

TEST(TypeTables, ProjectileMotionPerTick) {
    // Each tick: move by the velocity, then the drag on all three components, then the gravity.
    double position[3] = {10.0, 64.0, -3.0};
    double velocity[3] = {1.0, 0.5, -2.0};
    const ProjectileMotion arrow{0.05f, 0.99f};
    stepProjectile(arrow, position, velocity);
    // The move uses the velocity from before drag and gravity, so y is 64 + 0.5. Applying gravity
    // first would give 64.45.
    EXPECT_NEAR(position[0], 11.0, 1e-9);
    EXPECT_NEAR(position[1], 64.5, 1e-9);
    EXPECT_NEAR(position[2], -5.0, 1e-9);
    // The tolerance is wider for velocities because 0.99f differs from 0.99 by about 1e-8.
    EXPECT_NEAR(velocity[0], 0.99, 1e-7);
    // Drag comes before gravity: 0.5 * 0.99 - 0.05 = 0.445. The other order would give 0.4455,
    // well outside the tolerance.
    EXPECT_NEAR(velocity[1], 0.495 - 0.05, 1e-7);
    EXPECT_NEAR(velocity[2], -1.98, 1e-7);
    stepProjectile(arrow, position, velocity);
    EXPECT_NEAR(position[0], 11.99, 1e-7);
    // The second step moves by the velocity the first one left: 64.5 + 0.445.
    EXPECT_NEAR(position[1], 64.945, 1e-7);
    EXPECT_NEAR(position[2], -6.98, 1e-7);
    EXPECT_NEAR(velocity[1], 0.445 * 0.99 - 0.05, 1e-7);
    // A pearl dropped from rest falls by its gravity alone at first.
    double p[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    // The first step leaves the position at 0 and only sets the speed to -0.03; the second moves
    // by that and brings the speed to -0.0597.
    stepProjectile({0.03f, 0.99f}, p, v);
    stepProjectile({0.03f, 0.99f}, p, v);
    EXPECT_NEAR(p[1], -0.03, 1e-7);
    EXPECT_NEAR(v[1], -0.03 * 0.99 - 0.03, 1e-7);
}

}  // namespace
}  // namespace drovik
