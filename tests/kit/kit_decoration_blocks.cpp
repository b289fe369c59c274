/*
 * Fills the kit's block list with scenery blocks. Each is built by simpleBlock from a name, flags,
 * a shape name, properties, default values and a class list, then adjusted field by field. Both
 * functions append to the caller's vector and empty a block's item just before pushing it. The
 * overworld one appends without looking at what is there, while the nether one skips names already
 * in the vector, so it has to run after any list whose entries should win.
 */
#include "tests/kit/kit_decoration_blocks.h"

#include "tests/kit/kit_detail.h"

namespace drovik::kit {

using namespace detail;

// No name is compared here, so a second call on the same vector would append every block again.
void appendDecorationBlocks(std::vector<KitBlock>& v) {
    // No items, so that the kit's item ids stay as they were.
    auto add = [&](KitBlock b) {
        b.item.clear();
        v.push_back(std::move(b));
    };
    for (const char* wood : {"birch", "spruce", "acacia", "jungle", "cherry", "dark_oak"}) {
        KitBlock log = simpleBlock(std::string(wood) + "_log", kCube | kIgnited, "full", {{"axis", kAxis}},
                                   {{"axis", "y"}}, {"RotatedPillarBlock"});
        log.sound = "wood";
        add(log);
        // Leaves are drawn from a model yet still collide as a whole cube, hence kFullCollision
        // beside kModel. The defaults describe a leaf at the far end of the distance range, 7,
        // that is neither persistent nor waterlogged.
        KitBlock leaves = simpleBlock(std::string(wood) + "_leaves", kModel | kFullCollision | kRandomTicks | kIgnited,
                                      "full", {{"distance", numbers(1, 7)}, {"persistent", kBool}, {"waterlogged", kBool}},
                                      {{"distance", "7"}, {"persistent", "false"}, {"waterlogged", "false"}},
                                      {"LeavesBlock"});
        leaves.dampening = 1;
        leaves.sound = "grass";
        add(leaves);
    }
    auto plantBlock = [&](const std::string& name, const std::string& cls, std::vector<KitProperty> props = {},
                          std::vector<std::pair<std::string, std::string>> defaults = {}) {
        // A tall flower is a double plant: its lower half needs the ground, its upper the lower.
        std::vector<std::string> classes = {cls};
        // The list runs from the block's own class down to its bases, and the order of the pushes
        // makes it so: sunflower gets TallFlowerBlock, DoublePlantBlock, BushBlock, while fern
        // gets TallGrassBlock, BushBlock.
        if (cls == "TallFlowerBlock") classes.push_back("DoublePlantBlock");
        classes.push_back("BushBlock");
        KitBlock b = simpleBlock(name, kModel | kReplaceable | kSkylight | kOffset, "empty", std::move(props),
                                 std::move(defaults), std::move(classes));
        b.hardness = 0.0f;
        b.resistance = 0.0f;
        b.sound = "grass";
        b.push = "DESTROY";
        add(b);
    };
    plantBlock("fern", "TallGrassBlock");
    for (const char* flower : {"azure_bluet", "oxeye_daisy", "red_tulip", "orange_tulip", "white_tulip", "pink_tulip",
                               "cornflower", "lily_of_the_valley", "allium", "blue_orchid"})
        plantBlock(flower, "FlowerBlock");
    // The default state is the lower half, so the upper one has to be asked for by its half
    // property.
    for (const char* tall : {"sunflower", "rose_bush", "lilac", "peony"})
        plantBlock(tall, "TallFlowerBlock", {{"half", {"upper", "lower"}}}, {{"half", "lower"}});
    for (const char* soil : {"red_sand", "moss_block", "coarse_dirt", "rooted_dirt", "mud"}) {
        KitBlock b = simpleBlock(soil, kCube, "full", {}, {}, {});
        b.hardness = 0.5f;
        b.sound = "gravel";
        add(b);
    }
    KitBlock packed = simpleBlock("packed_ice", kCube, "full", {}, {}, {});
    packed.hardness = 0.5f;
    packed.friction = 0.98f;
    packed.sound = "glass";
    add(packed);
    KitBlock snowBlock = simpleBlock("snow_block", kCube, "full", {}, {}, {});
    snowBlock.hardness = 0.2f;
    snowBlock.sound = "snow";
    add(snowBlock);
    // Hardness and sound are not set, so mycelium keeps what simpleBlock gives it, unlike the
    // soils above.
    KitBlock mycelium = simpleBlock("mycelium", kCube | kRandomTicks, "full", {{"snowy", kBool}}, {{"snowy", "false"}},
                                    {"MyceliumBlock", "SpreadingSnowyDirtBlock", "SnowyDirtBlock"});
    add(mycelium);
}

void appendNetherDecorationBlocks(std::vector<KitBlock>& v) {
    // Searches v afresh on each call, so it also sees blocks pushed earlier in this same function.
    auto known = [&](const std::string& name) {
        for (const KitBlock& b : v)
            if (b.name == name) return true;
        return false;
    };
    auto add = [&](KitBlock b) {
        // The first entry of a name wins whole: if magma_block is already in v, its item, hardness
        // and flags stay and the one built below is dropped.
        if (known(b.name)) return;
        b.item.clear();
        v.push_back(std::move(b));
    };
    for (const char* name : {"nether_quartz_ore", "nether_gold_ore", "magma_block", "nether_wart_block",
                             "warped_wart_block", "shroomlight", "crimson_nylium", "warped_nylium", "soul_soil"}) {
        KitBlock b = simpleBlock(name, kCube, "full", {}, {}, {});
        b.hardness = 0.5f;
        b.sound = "netherrack";
        add(b);
    }
    for (const char* name : {"basalt", "crimson_stem", "warped_stem"}) {
        KitBlock b = simpleBlock(name, kCube, "full", {{"axis", kAxis}}, {{"axis", "y"}}, {"RotatedPillarBlock"});
        b.hardness = 1.25f;
        add(b);
    }
    // Unlike plantBlock's plants, these carry no kOffset and set no sound.
    for (const char* name : {"brown_mushroom", "red_mushroom", "crimson_roots", "warped_roots", "crimson_fungus",
                             "warped_fungus", "nether_sprouts"}) {
        KitBlock b = simpleBlock(name, kModel | kReplaceable | kSkylight, "empty", {}, {}, {"BushBlock"});
        b.hardness = 0.0f;
        b.resistance = 0.0f;
        b.push = "DESTROY";
        add(b);
    }
    for (const char* name : {"weeping_vines", "twisting_vines"}) {
        KitBlock b = simpleBlock(name, kModel | kSkylight | kRandomTicks, "empty", {{"age", numbers(0, 25)}},
                                 {{"age", "0"}}, {"GrowingPlantHeadBlock"});
        b.hardness = 0.0f;
        b.push = "DESTROY";
        add(b);
    }
    // All four sides default to false, which is a lone post with no arms.
    KitBlock bars = simpleBlock("iron_bars", kModel | kSkylight, "full",
                                {{"east", kBool}, {"north", kBool}, {"south", kBool}, {"waterlogged", kBool}, {"west", kBool}},
                                {{"east", "false"}, {"north", "false"}, {"south", "false"}, {"waterlogged", "false"},
                                 {"west", "false"}},
                                {"IronBarsBlock"});
    bars.hardness = 5.0f;
    bars.sound = "metal";
    add(bars);
}

}  // namespace drovik::kit
