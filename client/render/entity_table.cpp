/*
 * Holds the fixed list of drawable entities and answers lookups on it. The rows are constants, and
 * a second array with just the ids and box sizes is derived from them at compile time, so the two
 * cannot disagree. Callers get views or pointers into this static data, which stay valid for the
 * whole run, and nothing here changes after compilation. The renderer uses a row to find the
 * model, the texture and the way to pose and place it, while the box sizes can be handed on
 * separately by a single call.
 */
#include "client/render/entity_table.h"

#include <array>
#include <cstring>

namespace drovik {

namespace {

// Columns are id, model name, texture path below textures/entity without ".png", kind, draw scale,
// box width and box height. The kind selects the code that moves the entity: 'a' walks with its
// arms held out, 'b' swings them, 'q' has four legs, 's' turns its head alone; 'S', 'D' and 'C'
// have their own poses, and 'B', 'M' and 'A' their own placements. The scale does not affect the
// box: the ghast is drawn at 4.5 with a box of 4 by 4. Ids must be unique, because a lookup stops
// at the first match.
constexpr EntityTableRow kRows[] = {
    {"zombie", "zombie", "zombie/zombie", 'a', 1.0f, 0.6f, 1.95f},  // 0
    {"husk", "husk", "zombie/husk", 'a', 1.0625f, 0.6f, 1.95f},  // 1
    {"drowned", "drowned", "zombie/drowned", 'a', 1.0f, 0.6f, 1.95f},  // 2
    {"zombified_piglin", "zombified_piglin", "piglin/zombified_piglin", 'a', 1.0f, 0.6f, 1.95f},  // 3
    {"zombie_villager", "zombie_villager", "zombie_villager/zombie_villager", 'a', 1.0f, 0.6f, 1.95f},  // 4
    {"skeleton", "skeleton", "skeleton/skeleton", 'b', 1.0f, 0.6f, 1.99f},  // 5
    {"stray", "stray", "skeleton/stray", 'b', 1.0f, 0.6f, 1.99f},  // 6
    {"bogged", "bogged", "skeleton/bogged", 'b', 1.0f, 0.6f, 1.99f},  // 7
    {"wither_skeleton", "wither_skeleton", "skeleton/wither_skeleton", 'b', 1.2f, 0.7f, 2.4f},  // 8
    {"piglin", "piglin", "piglin/piglin", 'b', 1.0f, 0.6f, 1.95f},  // 9
    {"piglin_brute", "piglin_brute", "piglin/piglin_brute", 'b', 1.0f, 0.6f, 1.95f},  // 10
    {"enderman", "enderman", "enderman/enderman", 'b', 1.0f, 0.6f, 2.9f},  // 11
    {"villager", "villager", "villager/villager", 'b', 1.0f, 0.6f, 1.95f},  // 12
    {"wandering_trader", "wandering_trader", "wandering_trader/wandering_trader", 'b', 1.0f, 0.6f, 1.95f},  // 13
    {"pillager", "pillager", "illager/pillager", 'b', 1.0f, 0.6f, 1.95f},  // 14
    {"vindicator", "vindicator", "illager/vindicator", 'b', 1.0f, 0.6f, 1.95f},  // 15
    {"evoker", "evoker", "illager/evoker", 'b', 1.0f, 0.6f, 1.95f},  // 16
    {"illusioner", "illusioner", "illager/illusioner", 'b', 1.0f, 0.6f, 1.95f},  // 17
    {"witch", "witch", "witch/witch", 'b', 1.0f, 0.6f, 1.95f},  // 18
    {"iron_golem", "iron_golem", "iron_golem/iron_golem", 'b', 1.0f, 1.4f, 2.7f},  // 19
    {"creeper", "creeper", "creeper/creeper", 'q', 1.0f, 0.6f, 1.7f},  // 20
    {"pig", "pig", "pig/pig_temperate", 'q', 1.0f, 0.9f, 0.9f},  // 21
    {"cow", "cow", "cow/cow_temperate", 'q', 1.0f, 0.9f, 1.4f},  // 22
    {"mooshroom", "mooshroom", "cow/mooshroom_red", 'q', 1.0f, 0.9f, 1.4f},  // 23
    {"sheep", "sheep", "sheep/sheep", 'q', 1.0f, 0.9f, 1.3f},  // 24
    {"wolf", "wolf", "wolf/wolf", 'q', 1.0f, 0.6f, 0.85f},  // 25
    {"horse", "horse", "horse/horse_brown", 'q', 1.0f, 1.3964844f, 1.6f},  // 26
    {"donkey", "donkey", "horse/donkey", 'q', 1.0f, 1.3964844f, 1.5f},  // 27
    {"mule", "mule", "horse/mule", 'q', 1.0f, 1.3964844f, 1.6f},  // 28
    {"goat", "goat", "goat/goat", 'q', 1.0f, 0.9f, 1.3f},  // 29
    {"fox", "fox", "fox/fox", 'q', 1.0f, 0.6f, 0.7f},  // 30
    {"ocelot", "ocelot", "cat/ocelot", 'q', 1.0f, 0.6f, 0.7f},  // 31
    {"cat", "cat", "cat/cat_tabby", 'q', 1.0f, 0.6f, 0.7f},  // 32
    {"llama", "llama", "llama/llama_brown", 'q', 1.0f, 0.9f, 1.87f},  // 33
    {"polar_bear", "polar_bear", "bear/polarbear", 'q', 1.0f, 1.4f, 1.4f},  // 34
    {"panda", "panda", "panda/panda", 'q', 1.0f, 1.3f, 1.25f},  // 35
    {"hoglin", "hoglin", "hoglin/hoglin", 'q', 1.0f, 1.3964844f, 1.4f},  // 36
    {"chicken", "chicken", "chicken/chicken_temperate", 'b', 1.0f, 0.4f, 0.7f},  // 37
    {"rabbit", "rabbit", "rabbit/rabbit_brown", 's', 1.0f, 0.4f, 0.5f},  // 38
    {"spider", "spider", "spider/spider", 's', 1.0f, 1.4f, 0.9f},  // 39
    {"cave_spider", "cave_spider", "spider/cave_spider", 's', 0.7f, 0.7f, 0.5f},  // 40
    {"bat", "bat", "bat/bat", 's', 1.0f, 0.5f, 0.9f},  // 41
    {"blaze", "blaze", "blaze/blaze", 's', 1.0f, 0.6f, 1.8f},  // 42
    {"ghast", "ghast", "ghast/ghast", 's', 4.5f, 4.0f, 4.0f},  // 43
    {"snow_golem", "snow_golem", "snow_golem/snow_golem", 's', 1.0f, 0.7f, 1.9f},  // 44
    {"silverfish", "silverfish", "silverfish/silverfish", 's', 1.0f, 0.4f, 0.3f},  // 45
    {"endermite", "endermite", "endermite/endermite", 's', 1.0f, 0.4f, 0.3f},  // 46
    {"slime", "slime", "slime/slime", 's', 1.0f, 2.04f, 2.04f},  // 47
    {"squid", "squid", "squid/squid", 's', 1.0f, 0.8f, 0.8f},  // 48
    {"turtle", "turtle", "turtle/turtle", 's', 1.0f, 1.2f, 0.4f},  // 49
    {"parrot", "parrot", "parrot/parrot_red_blue", 's', 1.0f, 0.5f, 0.9f},  // 50
    {"bee", "bee", "bee/bee", 's', 1.0f, 0.7f, 0.6f},  // 51
    {"strider", "strider", "strider/strider", 's', 1.0f, 0.9f, 1.7f},  // 52
    {"phantom", "phantom", "phantom/phantom", 's', 1.0f, 0.9f, 0.5f},  // 53
    {"warden", "warden", "warden/warden", 'b', 1.0f, 0.9f, 2.9f},  // 54
    {"oak_boat", "boat/oak", "boat/oak", 'B', 1.0f, 1.375f, 0.5625f},  // 55
    {"oak_chest_boat", "chest_boat/oak", "chest_boat/oak", 'B', 1.0f, 1.375f, 0.5625f},  // 56
    {"spruce_boat", "boat/spruce", "boat/spruce", 'B', 1.0f, 1.375f, 0.5625f},  // 57
    {"spruce_chest_boat", "chest_boat/spruce", "chest_boat/spruce", 'B', 1.0f, 1.375f, 0.5625f},  // 58
    {"birch_boat", "boat/birch", "boat/birch", 'B', 1.0f, 1.375f, 0.5625f},  // 59
    {"birch_chest_boat", "chest_boat/birch", "chest_boat/birch", 'B', 1.0f, 1.375f, 0.5625f},  // 60
    {"jungle_boat", "boat/jungle", "boat/jungle", 'B', 1.0f, 1.375f, 0.5625f},  // 61
    {"jungle_chest_boat", "chest_boat/jungle", "chest_boat/jungle", 'B', 1.0f, 1.375f, 0.5625f},  // 62
    {"acacia_boat", "boat/acacia", "boat/acacia", 'B', 1.0f, 1.375f, 0.5625f},  // 63
    {"acacia_chest_boat", "chest_boat/acacia", "chest_boat/acacia", 'B', 1.0f, 1.375f, 0.5625f},  // 64
    {"dark_oak_boat", "boat/dark_oak", "boat/dark_oak", 'B', 1.0f, 1.375f, 0.5625f},  // 65
    {"dark_oak_chest_boat", "chest_boat/dark_oak", "chest_boat/dark_oak", 'B', 1.0f, 1.375f, 0.5625f},  // 66
    {"mangrove_boat", "boat/mangrove", "boat/mangrove", 'B', 1.0f, 1.375f, 0.5625f},  // 67
    {"mangrove_chest_boat", "chest_boat/mangrove", "chest_boat/mangrove", 'B', 1.0f, 1.375f, 0.5625f},  // 68
    {"cherry_boat", "boat/cherry", "boat/cherry", 'B', 1.0f, 1.375f, 0.5625f},  // 69
    {"cherry_chest_boat", "chest_boat/cherry", "chest_boat/cherry", 'B', 1.0f, 1.375f, 0.5625f},  // 70
    {"pale_oak_boat", "boat/pale_oak", "boat/pale_oak", 'B', 1.0f, 1.375f, 0.5625f},  // 71
    {"pale_oak_chest_boat", "chest_boat/pale_oak", "chest_boat/pale_oak", 'B', 1.0f, 1.375f, 0.5625f},  // 72
    {"bamboo_raft", "boat/bamboo", "boat/bamboo", 'B', 1.0f, 1.375f, 0.5625f},  // 73
    {"bamboo_chest_raft", "chest_boat/bamboo", "chest_boat/bamboo", 'B', 1.0f, 1.375f, 0.5625f},  // 74
    {"minecart", "minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 75
    {"chest_minecart", "chest_minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 76
    {"furnace_minecart", "furnace_minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 77
    {"hopper_minecart", "hopper_minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 78
    {"tnt_minecart", "tnt_minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 79
    {"spawner_minecart", "spawner_minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 80
    {"command_block_minecart", "command_block_minecart", "minecart/minecart", 'M', 1.0f, 0.98f, 0.7f},  // 81
    {"armor_stand", "armor_stand", "armorstand/armorstand", 'S', 1.0f, 0.5f, 1.975f},  // 82
    {"ender_dragon", "ender_dragon", "enderdragon/dragon", 'D', 1.0f, 16.0f, 8.0f},  // 83
    {"end_crystal", "end_crystal", "end_crystal/end_crystal", 'C', 1.0f, 2.0f, 2.0f},  // 84
    {"arrow", "arrow", "projectiles/arrow", 'A', 1.0f, 0.5f, 0.5f},  // 85
    {"spectral_arrow", "arrow", "projectiles/arrow_spectral", 'A', 1.0f, 0.5f, 0.5f},  // 86
};
// The array takes its length from the rows, so adding or removing one without changing
// kEntityTableSize stops the build here. The numbers behind the rows are plain comments starting
// at 0; the last is 86, so the size is 87. No check covers those numbers, so inserting a row in
// the middle means renumbering the ones after it.
static_assert(std::size(kRows) == kEntityTableSize);

// Copies three columns of each row in table order, so entry i here describes the same entity as
// row i: entry 0 is the zombie with 0.6 by 1.95. A new row is picked up without any edit here.
constexpr std::array<EntityBoxSize, kEntityTableSize> boxSizes() {
    std::array<EntityBoxSize, kEntityTableSize> boxes{};
    for (size_t i = 0; i < kEntityTableSize; ++i) boxes[i] = {kRows[i].id, kRows[i].width, kRows[i].height};
    return boxes;
}
// Being constexpr, the array is filled by the compiler and is ready before any code runs, so there
// is no start-up order to respect.
constexpr std::array<EntityBoxSize, kEntityTableSize> kBoxes = boxSizes();

}  // namespace

// The view is in row order and covers the full table; knownEntityIds relies on this for the order
// of its list.
std::span<const EntityTableRow> entityTable() { return kRows; }

// Scans the rows from the top and returns a pointer into the static table, which the caller must
// not free, or null when no row matches. The match is exact: case counts, and an id with a
// namespace in front, such as "zuriredev:pig", finds nothing. The cost grows with the position in
// the table, up to 87 comparisons for an unknown id; the renderer's model cache avoids repeating
// it for drawing, but its box size and target queries scan on each call.
const EntityTableRow* findEntityRow(std::string_view id) {
    // Comparing lengths first rejects most rows cheaply and rules out prefixes: "pig" has 3
    // characters and "piglin" 6. The length of id comes from the view itself, as a string_view
    // need not end in a zero byte; the table's literals do, so strlen is fine for them.
    for (const EntityTableRow& row : kRows)
        if (id.size() == std::strlen(row.id) && id == row.id) return &row;
    return nullptr;
}

// Same order and length as entityTable, for callers that need sizes but no drawing data.
std::span<const EntityBoxSize> entityTableBoxSizes() { return kBoxes; }

// Passes the sizes on to setEntityBoxSizes. Nothing here runs it by itself, so the program has to
// call it before relying on sizes set that way. The array has static storage, so a receiver that
// keeps a view of it instead of a copy is still left with valid data.
void installEntityBoxSizes() { setEntityBoxSizes(kBoxes); }

}  // namespace drovik
