/*
 * Builds the kit's block list as plain KitBlock records that hold flags, light, shape, sound,
 * state properties and a class chain. Two presets, one for full cubes and one for plants, fill in
 * the common fields, and the table code then overrides whatever differs for a given block. Blocks
 * are appended in a fixed order; state and item ids depend on that order, so a new entry belongs
 * at the end. kitBlocks hands out this table and, for the large option, pads it with filler blocks
 * until the sum of all stateCount results reaches the requested total.
 */
#include "tests/kit/kit.h"

#include <algorithm>

#include "tests/kit/kit_detail.h"
#include "tests/kit/kit_entity_blocks.h"
#include "tests/kit/kit_decoration_blocks.h"
#include "tests/kit/kit_item_blocks.h"
#include "tests/kit/kit_rule_blocks.h"

namespace drovik::kit {

using namespace detail;

namespace {

// Preset for a full opaque cube whose item has the block's own name. Resistance is derived as
// twice the hardness, so stone with 1.5 gets 3.0; a block that needs another ratio must set
// resistance afterwards. The class chain is the bare minimum, and blocks with behaviour of their
// own replace it.
KitBlock cube(const std::string& name, float hardness, const std::string& sound = "stone") {
    KitBlock b;
    b.name = name;
    b.flags = kCube;
    b.dampening = 15;
    b.hardness = hardness;
    b.resistance = hardness * 2.0f;
    b.item = name;
    b.sound = sound;
    b.classes = {"Block", "BlockBehaviour"};
    return b;
}

// Preset for small plants without a collision shape. It takes the properties but sets no defaults,
// so a caller that passes props must also fill in defaults. cls is placed directly in front of
// BushBlock; a plant with a different ancestry has to replace the whole class list, as wither_rose
// and sugar_cane do.
KitBlock plant(const std::string& name, const std::string& cls, std::vector<KitProperty> props = {}) {
    KitBlock b;
    b.name = name;
    b.flags = kModel | kReplaceable | kSkylight | kOffset;
    b.item = name;
    b.sound = "grass";
    b.shape = "empty";
    b.push = "DESTROY";
    b.properties = std::move(props);
    b.classes = {cls, "BushBlock", "Block", "BlockBehaviour"};
    return b;
}

// The position in the returned vector matters: inserting, removing or reordering an entry shifts
// the ids of the blocks behind it. Class chains run from the most derived class to the base, and
// names are written without a namespace.
std::vector<KitBlock> baseBlocks() {
    std::vector<KitBlock> v;
    // Takes the block by value, so a caller can go on changing and re-adding its own copy. The
    // returned reference points into the vector and is valid until the next add, which may
    // reallocate; this is why each reference below lives in a small scope of its own.
    auto add = [&](KitBlock b) -> KitBlock& {
        v.push_back(std::move(b));
        return v.back();
    };
    {
        // Air has to be the first entry, because the cave_air and void_air records further down
        // are copied from v.front().
        KitBlock air;
        air.name = "air";
        air.flags = kReplaceable | kSkylight;
        air.shape = "empty";
        air.sound = "stone";
        air.item = "air";
        air.classes = {"AirBlock", "Block", "BlockBehaviour"};
        add(air);
    }
    // The flag is set on the stored element through the returned reference, on top of what cube
    // has already set.
    add(cube("stone", 1.5f)).flags |= kRequiresTool;
    add(cube("granite", 1.5f)).flags |= kRequiresTool;
    add(cube("dirt", 0.5f, "gravel"));
    {
        KitBlock& g = add(cube("grass_block", 0.6f, "grass"));
        g.properties = {{"snowy", kBool}};
        g.defaults = {{"snowy", "false"}};
        g.flags |= kRandomTicks;
        g.classes = {"GrassBlock", "SpreadingSnowyDirtBlock", "SnowyDirtBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& p = add(cube("podzol", 0.5f, "gravel"));
        p.properties = {{"snowy", kBool}};
        p.defaults = {{"snowy", "false"}};
    }
    {
        KitBlock& f = add(cube("farmland", 0.6f, "gravel"));
        // Moisture runs from 0 to 7 inclusive, which makes eight states.
        f.properties = {{"moisture", numbers(0, 7)}};
        f.defaults = {{"moisture", "0"}};
        f.flags = kModel | kFullCollision | kRandomTicks;
        f.flags &= static_cast<uint16_t>(~kFullCollision);
        f.dampening = 0;
        f.shape = "farmland";
        // The item is not the block's own: farmland maps to the dirt item, replacing the name that
        // cube filled in.
        f.item = "dirt";
        f.classes = {"FarmBlock", "Block", "BlockBehaviour"};
    }
    // cube would derive a resistance of -2 from the hardness of -1, so the real value must be
    // written explicitly.
    add(cube("bedrock", -1.0f)).resistance = 3600000.0f;
    {
        KitBlock& s = add(cube("sand", 0.5f, "sand"));
        s.classes = {"ColoredFallingBlock", "FallingBlock", "Block", "BlockBehaviour"};
        // Falling blocks are marked twice, by FallingBlock in the class chain and by this
        // interface; gravel, the anvil and concrete powder carry the same pair.
        s.interfaces = {"Fallable"};
    }
    {
        KitBlock& s = add(cube("gravel", 0.6f, "gravel"));
        s.classes = {"ColoredFallingBlock", "FallingBlock", "Block", "BlockBehaviour"};
        s.interfaces = {"Fallable"};
    }
    add(cube("cobblestone", 2.0f)).flags |= kRequiresTool;
    add(cube("oak_planks", 2.0f, "wood")).flags |= kIgnited;
    {
        KitBlock& l = add(cube("oak_log", 2.0f, "wood"));
        l.properties = {{"axis", kAxis}};
        l.defaults = {{"axis", "y"}};
        l.flags |= kIgnited;
        l.classes = {"RotatedPillarBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& l = add(cube("oak_leaves", 0.2f, "grass"));
        // Seven distances times two booleans give 7 * 2 * 2 = 28 states. The default distance is
        // the top of the range, not the first value.
        l.properties = {{"distance", numbers(1, 7)}, {"persistent", kBool}, {"waterlogged", kBool}};
        l.defaults = {{"distance", "7"}, {"persistent", "false"}, {"waterlogged", "false"}};
        // Plain assignment drops the cube preset's kCube. Blocks that stay ordinary cubes use |=
        // instead, so the choice of operator decides whether the preset's flags survive.
        l.flags = kModel | kFullCollision | kRandomTicks | kIgnited;
        l.dampening = 1;
        l.classes = {"LeavesBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& g = add(cube("glass", 0.3f, "glass"));
        g.flags = kModel | kFullCollision | kSkylight;
        g.dampening = 0;
        g.classes = {"TransparentBlock", "HalfTransparentBlock", "Block", "BlockBehaviour"};
    }
    // Both fluids share one record layout and differ in three fields. Water gets kSkylight,
    // dampening 1 and no emission; lava gets kRandomTicks, dampening 0 and emission 15. The name
    // is wrapped in std::string because comparing two const char pointers would compare addresses
    // instead of text.
    for (const char* name : {"water", "lava"}) {
        KitBlock f;
        f.name = name;
        f.properties = {{"level", numbers(0, 15)}};
        f.defaults = {{"level", "0"}};
        f.flags = kLiquid | kReplaceable | kModel | (std::string(name) == "water" ? kSkylight : 0) |
                  (std::string(name) == "lava" ? kRandomTicks : 0);
        f.dampening = std::string(name) == "water" ? 1 : 0;
        f.emission = std::string(name) == "lava" ? 15 : 0;
        f.hardness = 100.0f;
        // Set directly, since this record does not come from cube; the doubling rule would have
        // given 200.
        f.resistance = 100.0f;
        f.shape = "empty";
        f.push = "DESTROY";
        // Neither fluid has an item of its own, so both map to air.
        f.item = "air";
        f.sound = "stone";
        f.classes = {"LiquidBlock", "Block", "BlockBehaviour"};
        add(f);
    }
    {
        KitBlock& d = add(cube("deepslate", 3.0f, "deepslate"));
        d.properties = {{"axis", kAxis}};
        d.defaults = {{"axis", "y"}};
        d.flags |= kRequiresTool;
    }
    {
        KitBlock& s = add(cube("oak_slab", 2.0f, "wood"));
        // Three types times waterlogged give six states; the double slab is a state of this block
        // and not a block of its own.
        s.properties = {{"type", {"top", "bottom", "double"}}, {"waterlogged", kBool}};
        s.defaults = {{"type", "bottom"}, {"waterlogged", "false"}};
        // A slab does not fill its cell in every state, so the cube flags are replaced and
        // kShapeOcclusion is set; the stairs below do the same.
        s.flags = kModel | kShapeOcclusion | kIgnited;
        s.dampening = 0;
        s.shape = "slab";
        s.classes = {"SlabBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& s = add(cube("oak_stairs", 2.0f, "wood"));
        // Each facing value accounts for 2 * 5 * 2 = 20 states. The shape property is the corner
        // form of the stairs and has nothing to do with the KitBlock field shape set below.
        s.properties = {{"facing", kFacing},
                        {"half", {"top", "bottom"}},
                        {"shape", {"straight", "inner_left", "inner_right", "outer_left", "outer_right"}},
                        {"waterlogged", kBool}};
        s.defaults = {{"facing", "north"}, {"half", "bottom"}, {"shape", "straight"}, {"waterlogged", "false"}};
        s.flags = kModel | kShapeOcclusion | kIgnited;
        s.dampening = 0;
        s.shape = "stairs";
        s.classes = {"StairBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& d = add(cube("oak_door", 3.0f, "wood"));
        // One record covers both halves of the door: upper and lower are states of the same block.
        // Each facing value has 2 * 2 * 2 * 2 = 16 states.
        d.properties = {{"facing", kFacing},
                        {"half", {"upper", "lower"}},
                        {"hinge", {"left", "right"}},
                        {"open", kBool},
                        {"powered", kBool}};
        d.defaults = {{"facing", "north"}, {"half", "lower"}, {"hinge", "left"}, {"open", "false"}, {"powered", "false"}};
        d.flags = kModel;
        d.dampening = 0;
        d.shape = "door";
        d.push = "DESTROY";
        d.classes = {"DoorBlock", "Block", "BlockBehaviour"};
    }
    {
        // The four torches are derived by copying: w and r start from t, and rw starts from r. A
        // change to t therefore reaches all of them unless a copy overrides the field, and a
        // change to r also reaches rw.
        KitBlock t;
        t.name = "torch";
        t.flags = kModel | kSkylight;
        t.emission = 14;
        t.shape = "torch";
        t.push = "DESTROY";
        t.item = "torch";
        t.sound = "wood";
        t.classes = {"TorchBlock", "BaseTorchBlock", "Block", "BlockBehaviour"};
        add(t);
        KitBlock w = t;
        w.name = "wall_torch";
        w.properties = {{"facing", kFacing}};
        w.defaults = {{"facing", "north"}};
        // Standing and wall torch share a single item, although they are two blocks.
        w.item = "torch";
        w.shape = "wall_torch";
        w.classes = {"WallTorchBlock", "TorchBlock", "BaseTorchBlock", "Block", "BlockBehaviour"};
        add(w);
        KitBlock r = t;
        r.name = "redstone_torch";
        r.properties = {{"lit", kBool}};
        r.defaults = {{"lit", "true"}};
        r.emission = 7;
        r.flags |= kRandomTicks;
        r.item = "redstone_torch";
        r.classes = {"RedstoneTorchBlock", "BaseTorchBlock", "Block", "BlockBehaviour"};
        add(r);
        // Inherits emission 7, the kRandomTicks flag and the redstone_torch item from r, so just
        // the name, the states, the shape and the classes are set here.
        KitBlock rw = r;
        rw.name = "redstone_wall_torch";
        rw.properties = {{"facing", kFacing}, {"lit", kBool}};
        rw.defaults = {{"facing", "north"}, {"lit", "true"}};
        rw.shape = "wall_torch";
        rw.classes = {"RedstoneWallTorchBlock", "RedstoneTorchBlock", "BaseTorchBlock", "Block", "BlockBehaviour"};
        add(rw);
    }
    {
        KitBlock f;
        f.name = "fire";
        // Sixteen ages and five side flags give 16 * 32 = 512 states, so this one block takes up a
        // long run of state ids.
        f.properties = {{"age", numbers(0, 15)}, {"east", kBool}, {"north", kBool}, {"south", kBool},
                        {"up", kBool}, {"west", kBool}};
        f.defaults = {{"age", "0"}, {"east", "false"}, {"north", "false"}, {"south", "false"},
                      {"up", "false"}, {"west", "false"}};
        f.flags = kModel | kReplaceable | kSkylight | kRandomTicks;
        f.emission = 15;
        f.shape = "empty";
        f.push = "DESTROY";
        f.sound = "wool";
        f.classes = {"FireBlock", "BaseFireBlock", "Block", "BlockBehaviour"};
        add(f);
        KitBlock s;
        s.name = "soul_fire";
        // Takes over fire's flags except kRandomTicks. The cast brings the inverted mask back to
        // 16 bits, as ~ promotes its operand to int. With no properties, soul_fire has a single
        // state.
        s.flags = f.flags & static_cast<uint16_t>(~kRandomTicks);
        s.emission = 10;
        s.shape = "empty";
        s.push = "DESTROY";
        s.sound = "wool";
        s.classes = {"SoulFireBlock", "BaseFireBlock", "Block", "BlockBehaviour"};
        add(s);
    }
    {
        KitBlock w;
        w.name = "redstone_wire";
        const std::vector<std::string> side{"up", "side", "none"};
        // Four sides with three values each and sixteen power levels give 81 * 16 = 1296 states. A
        // property added here multiplies that number and moves the state ids of the blocks behind
        // it.
        w.properties = {{"east", side}, {"north", side}, {"power", numbers(0, 15)}, {"south", side}, {"west", side}};
        w.defaults = {{"east", "none"}, {"north", "none"}, {"power", "0"}, {"south", "none"}, {"west", "none"}};
        w.flags = kModel | kSkylight;
        w.shape = "carpet";
        w.push = "DESTROY";
        // The item is named differently from the block: the wire maps to redstone.
        w.item = "redstone";
        w.classes = {"RedStoneWireBlock", "Block", "BlockBehaviour"};
        add(w);
    }
    {
        const std::vector<std::string> face{"floor", "wall", "ceiling"};
        KitBlock l;
        l.name = "lever";
        l.properties = {{"face", face}, {"facing", kFacing}, {"powered", kBool}};
        l.defaults = {{"face", "wall"}, {"facing", "north"}, {"powered", "false"}};
        l.flags = kModel | kSkylight;
        l.shape = "button";
        l.push = "DESTROY";
        l.item = "lever";
        l.sound = "wood";
        l.classes = {"LeverBlock", "FaceAttachedHorizontalDirectionalBlock", "Block", "BlockBehaviour"};
        add(l);
        // The button keeps the lever's properties, defaults, flags, shape, push reaction and
        // sound. Changing any of these on l changes the button too.
        KitBlock b = l;
        b.name = "stone_button";
        b.item = "stone_button";
        b.classes = {"ButtonBlock", "FaceAttachedHorizontalDirectionalBlock", "Block", "BlockBehaviour"};
        add(b);
    }
    {
        KitBlock p;
        p.name = "stone_pressure_plate";
        p.properties = {{"powered", kBool}};
        p.defaults = {{"powered", "false"}};
        p.flags = kModel | kSkylight;
        p.shape = "carpet";
        p.push = "DESTROY";
        p.item = p.name;
        p.classes = {"PressurePlateBlock", "BasePressurePlateBlock", "Block", "BlockBehaviour"};
        add(p);
    }
    {
        KitBlock& l = add(cube("redstone_lamp", 0.3f, "glass"));
        l.properties = {{"lit", kBool}};
        l.defaults = {{"lit", "false"}};
        // The lamp keeps the cube flags and the dampening of 15; lit is merely a state property on
        // top of them.
        l.classes = {"RedstoneLampBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock r;
        r.name = "repeater";
        r.properties = {{"delay", numbers(1, 4)}, {"facing", kFacing}, {"locked", kBool}, {"powered", kBool}};
        r.defaults = {{"delay", "1"}, {"facing", "north"}, {"locked", "false"}, {"powered", "false"}};
        r.flags = kModel;
        r.shape = "slab_low";
        r.push = "DESTROY";
        r.item = "repeater";
        r.sound = "wood";
        r.classes = {"RepeaterBlock", "DiodeBlock", "HorizontalDirectionalBlock", "Block", "BlockBehaviour"};
        add(r);
        // The comparator replaces the repeater's properties and defaults together. Replacing just
        // one of the two would leave defaults for delay and locked, which the comparator does not
        // have.
        KitBlock c = r;
        c.name = "comparator";
        c.properties = {{"facing", kFacing}, {"mode", {"compare", "subtract"}}, {"powered", kBool}};
        c.defaults = {{"facing", "north"}, {"mode", "compare"}, {"powered", "false"}};
        // Adds to the copied flags, so the comparator keeps kModel. The repeater was stored as a
        // separate copy and is not affected.
        c.flags |= kBlockEntity;
        c.item = "comparator";
        c.classes = {"ComparatorBlock", "DiodeBlock", "HorizontalDirectionalBlock", "Block", "BlockBehaviour"};
        add(c);
    }
    add(cube("redstone_block", 5.0f, "metal")).flags |= kRequiresTool;
    {
        KitBlock& t = add(cube("tnt", 0.0f, "grass"));
        t.properties = {{"unstable", kBool}};
        t.defaults = {{"unstable", "false"}};
        t.flags |= kIgnited;
        t.classes = {"TntBlock", "Block", "BlockBehaviour"};
    }
    for (const char* crop : {"wheat", "carrots"}) {
        KitBlock c = plant(crop, "CropBlock", {{"age", numbers(0, 7)}});
        c.defaults = {{"age", "0"}};
        // Replaces the plant flags, which removes kReplaceable and kOffset and adds kRandomTicks.
        c.flags = kModel | kSkylight | kRandomTicks;
        c.shape = "crop";
        // Crop items are not named after their blocks: wheat maps to wheat_seeds, and carrots to
        // the singular carrot.
        c.item = std::string(crop) == "wheat" ? "wheat_seeds" : "carrot";
        add(c);
    }
    add(plant("short_grass", "TallGrassBlock"));
    {
        KitBlock t = plant("tall_grass", "DoublePlantBlock", {{"half", {"upper", "lower"}}});
        t.defaults = {{"half", "lower"}};
        add(t);
    }
    add(plant("dandelion", "FlowerBlock"));
    add(plant("poppy", "FlowerBlock"));
    {
        KitBlock w = plant("wither_rose", "WitherRoseBlock");
        // plant would place WitherRoseBlock directly on BushBlock; the full list is written out to
        // get FlowerBlock in between.
        w.classes = {"WitherRoseBlock", "FlowerBlock", "BushBlock", "Block", "BlockBehaviour"};
        add(w);
    }
    {
        KitBlock s = plant("oak_sapling", "SaplingBlock", {{"stage", numbers(0, 1)}});
        s.defaults = {{"stage", "0"}};
        // Uses |=, so saplings, unlike crops, remain kReplaceable and kOffset as the plant preset
        // made them. The berry bush does the same.
        s.flags |= kRandomTicks;
        add(s);
    }
    {
        KitBlock s = plant("sweet_berry_bush", "SweetBerryBushBlock", {{"age", numbers(0, 3)}});
        s.defaults = {{"age", "0"}};
        s.flags |= kRandomTicks;
        s.item = "sweet_berries";
        add(s);
    }
    add(plant("dead_bush", "DryVegetationBlock"));
    {
        KitBlock c = cube("cactus", 0.4f, "wool");
        c.properties = {{"age", numbers(0, 15)}};
        c.defaults = {{"age", "0"}};
        // The cactus starts from cube for its hardness, item and sound, then loses the cube flags
        // and the dampening, because its shape does not fill the cell.
        c.flags = kModel | kRandomTicks;
        c.dampening = 0;
        c.shape = "cactus";
        c.push = "DESTROY";
        c.classes = {"CactusBlock", "Block", "BlockBehaviour"};
        add(c);
    }
    {
        KitBlock s = plant("sugar_cane", "SugarCaneBlock", {{"age", numbers(0, 15)}});
        s.defaults = {{"age", "0"}};
        s.flags = kModel | kSkylight | kRandomTicks;
        // Sugar cane is no BushBlock, so the chain that plant built is replaced.
        s.classes = {"SugarCaneBlock", "Block", "BlockBehaviour"};
        add(s);
    }
    {
        KitBlock k = plant("kelp", "KelpBlock", {{"age", numbers(0, 25)}});
        k.defaults = {{"age", "0"}};
        // Kelp and kelp_plant drop the preset's kReplaceable, kSkylight and kOffset. Seagrass
        // below keeps kReplaceable but not the other two.
        k.flags = kModel | kRandomTicks;
        k.classes = {"KelpBlock", "GrowingPlantHeadBlock", "Block", "BlockBehaviour"};
        add(k);
        KitBlock p = plant("kelp_plant", "KelpPlantBlock");
        p.flags = kModel;
        // The stem maps to the same item as the head, so the two blocks share one kelp item.
        p.item = "kelp";
        p.classes = {"KelpPlantBlock", "GrowingPlantBodyBlock", "Block", "BlockBehaviour"};
        add(p);
        KitBlock s = plant("seagrass", "SeagrassBlock");
        s.flags = kModel | kReplaceable;
        s.classes = {"SeagrassBlock", "BushBlock", "Block", "BlockBehaviour"};
        add(s);
        KitBlock b;
        b.name = "bubble_column";
        b.properties = {{"drag", kBool}};
        b.defaults = {{"drag", "true"}};
        // A liquid without kModel, unlike water and lava.
        b.flags = kLiquid | kReplaceable | kSkylight;
        b.shape = "empty";
        b.push = "DESTROY";
        b.classes = {"BubbleColumnBlock", "Block", "BlockBehaviour"};
        add(b);
    }
    add(cube("obsidian", 50.0f)).flags |= kRequiresTool;
    {
        KitBlock& a = add(cube("anvil", 5.0f, "anvil"));
        a.properties = {{"facing", kFacing}};
        a.defaults = {{"facing", "north"}};
        a.flags = kModel | kRequiresTool;
        a.dampening = 0;
        a.shape = "anvil";
        a.push = "BLOCK";
        a.classes = {"AnvilBlock", "FallingBlock", "Block", "BlockBehaviour"};
        a.interfaces = {"Fallable"};
    }
    {
        KitBlock& p = add(cube("white_concrete_powder", 0.5f, "sand"));
        p.classes = {"ConcretePowderBlock", "FallingBlock", "Block", "BlockBehaviour"};
        p.interfaces = {"Fallable"};
        // Written with its namespace, unlike the block names in this table. The block it refers to
        // is appended after this one, so the link has to be by name and must be renamed together
        // with white_concrete.
        p.concrete = "zuriredev:white_concrete";
    }
    add(cube("white_concrete", 1.8f)).flags |= kRequiresTool;
    add(cube("glowstone", 0.3f, "glass")).emission = 15;
    {
        // A copy, not a reference, since add may reallocate the vector. Both variants keep air's
        // flags, empty shape and class, and share the air item; the same local is renamed and
        // added twice.
        KitBlock a = v.front();
        a.name = "cave_air";
        a.item = "air";
        add(a);
        a.name = "void_air";
        add(a);
    }
    add(cube("bricks", 2.0f)).flags |= kRequiresTool;
    add(cube("stone_bricks", 1.5f)).flags |= kRequiresTool;
    add(cube("sandstone", 0.8f)).flags |= kRequiresTool;
    {
        KitBlock s = cube("snow", 0.1f, "snow");
        // One block with eight states, from a single layer to a full stack of eight.
        s.properties = {{"layers", numbers(1, 8)}};
        s.defaults = {{"layers", "1"}};
        s.flags = kModel | kReplaceable | kRandomTicks;
        s.dampening = 0;
        s.shape = "snow";
        s.push = "DESTROY";
        s.classes = {"SnowLayerBlock", "Block", "BlockBehaviour"};
        add(s);
    }
    {
        KitBlock& i = add(cube("ice", 0.5f, "glass"));
        i.flags = kModel | kFullCollision | kRandomTicks;
        i.dampening = 1;
        i.friction = 0.98f;
        i.classes = {"IceBlock", "HalfTransparentBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& f = add(cube("furnace", 3.5f));
        f.properties = {{"facing", kFacing}, {"lit", kBool}};
        f.defaults = {{"facing", "north"}, {"lit", "false"}};
        // Keeps the cube flags and adds to them, while the chest below assigns its flags and so
        // stops being a cube.
        f.flags |= kBlockEntity | kRequiresTool;
        f.classes = {"FurnaceBlock", "AbstractFurnaceBlock", "BaseEntityBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& c = add(cube("chest", 2.5f, "wood"));
        c.properties = {{"facing", kFacing}, {"type", {"single", "left", "right"}}, {"waterlogged", kBool}};
        c.defaults = {{"facing", "north"}, {"type", "single"}, {"waterlogged", "false"}};
        c.flags = kModel | kBlockEntity | kIgnited;
        c.dampening = 0;
        c.shape = "chest";
        c.classes = {"ChestBlock", "AbstractChestBlock", "BaseEntityBlock", "Block", "BlockBehaviour"};
    }
    add(cube("crafting_table", 2.5f, "wood")).flags |= kIgnited;
    {
        KitBlock& s = add(cube("slime_block", 0.0f, "slime"));
        s.flags = kModel | kFullCollision;
        s.dampening = 1;
        s.friction = 0.8f;
        s.bounce = 1.0f;
        // Zero here and 0.2 for honey_block. Together with bounce, friction and the speed and jump
        // factors, these fields are what sets the two blocks apart from other cubes.
        s.fallReduction = 0.0f;
        s.classes = {"SlimeBlock", "HalfTransparentBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& h = add(cube("honey_block", 0.0f, "honey"));
        // Without kFullCollision, in contrast to slime_block, because honey has a shape of its
        // own.
        h.flags = kModel;
        h.dampening = 1;
        h.speedFactor = 0.4f;
        h.jumpFactor = 0.5f;
        h.shape = "honey";
        h.fallReduction = 0.2f;
        h.classes = {"HoneyBlock", "HalfTransparentBlock", "Block", "BlockBehaviour"};
    }
    add(cube("iron_ore", 3.0f)).flags |= kRequiresTool;
    add(cube("coal_ore", 3.0f)).flags |= kRequiresTool;
    add(cube("diamond_ore", 3.0f)).flags |= kRequiresTool;
    add(cube("netherrack", 0.4f, "netherrack")).flags |= kRequiresTool;
    {
        KitBlock& s = add(cube("soul_sand", 0.5f, "soul_sand"));
        s.speedFactor = 0.4f;
        s.shape = "soul_sand";
        // The cube flags are swapped for kSolid and kOcclude, while the dampening of 15 from cube
        // is kept.
        s.flags = kModel | kSolid | kOcclude;
    }
    // The place of these calls is part of the id order. A block added inside one of the helpers
    // moves the ids of everything appended after that helper.
    appendRuleBlocks(v);
    appendEntityBlocks(v);
    appendItemBlocks(v);
    // Added after every other block, so that the state ids of the earlier ones (and the golden
    // write lists made with them) stay as they were.
    {
        KitBlock b;
        b.name = "polished_blackstone_button";
        b.item = b.name;
        b.properties = {{"face", {"floor", "wall", "ceiling"}}, {"facing", kFacing}, {"powered", kBool}};
        b.defaults = {{"face", "wall"}, {"facing", "north"}, {"powered", "false"}};
        b.flags = kModel | kSkylight;
        b.shape = "button";
        b.push = "DESTROY";
        b.classes = {"ButtonBlock", "FaceAttachedHorizontalDirectionalBlock", "Block", "BlockBehaviour"};
        add(b);
        KitBlock p;
        p.name = "heavy_weighted_pressure_plate";
        p.item = p.name;
        p.properties = {{"power", numbers(0, 15)}};
        p.defaults = {{"power", "0"}};
        p.flags = kModel | kSkylight;
        p.shape = "carpet";
        p.push = "DESTROY";
        p.classes = {"WeightedPressurePlateBlock", "BasePressurePlateBlock", "Block", "BlockBehaviour"};
        add(p);
    }
    appendDecorationBlocks(v);
    // What the world-generation data of the demo tree places besides (surface rules, the end); no
    // items, so that the kit's item ids stay as they were.
    for (const char* name : {"terracotta", "orange_terracotta", "yellow_terracotta", "brown_terracotta",
                             "red_terracotta", "white_terracotta", "light_gray_terracotta", "raw_iron_block",
                             "end_stone"}) {
        KitBlock b = cube(name, 1.25f);
        // cube fills in an item name, which has to be removed again here; otherwise these blocks
        // would add items.
        b.item.clear();
        // add stores a copy, so the flag must be set through the returned reference; setting it on
        // b at this point would not reach the list.
        add(b).flags |= kRequiresTool;
    }
    appendNetherDecorationBlocks(v);
    // Step sounds of the carpet at the feet; last, and without an item, so that earlier ids stay.
    {
        KitBlock m;
        m.name = "moss_carpet";
        m.flags = kModel | kSkylight;
        m.shape = "carpet";
        m.push = "DESTROY";
        m.sound = "moss_carpet";
        m.classes = {"CarpetBlock", "Block", "BlockBehaviour"};
        add(m);
    }
    // Storage blocks beside the chest, and a plant that stands on its own kind (in the
    // supports_vegetation tag: a tall column of it falls as one cascade); last, without items.
    for (const char* name : {"trapped_chest", "copper_chest"}) {
        KitBlock c = cube(name, 2.5f, "wood");
        c.item.clear();
        c.properties = {{"facing", kFacing}, {"type", {"single", "left", "right"}}, {"waterlogged", kBool}};
        c.defaults = {{"facing", "north"}, {"type", "single"}, {"waterlogged", "false"}};
        c.flags = kModel | kBlockEntity;
        c.dampening = 0;
        c.shape = "chest";
        c.classes = {"ChestBlock", "AbstractChestBlock", "BaseEntityBlock", "Block", "BlockBehaviour"};
        add(c);
    }
    {
        KitBlock t = plant("tall_stalk", "FlowerBlock");
        t.item.clear();
        // Drops kReplaceable and kOffset from the plant preset.
        t.flags = kModel | kSkylight;
        add(t);
    }
    // The End's blocks and the blocks fire items light; last, without items, so that earlier ids
    // stay.
    {
        KitBlock portal = detail::simpleBlock("end_portal", kModel | kSkylight, "empty", {}, {}, {"EndPortalBlock"});
        portal.item.clear();
        portal.hardness = -1.0f;
        // Set by hand next to the hardness of -1, with the same pair of values as bedrock. The
        // frame below comes from cube and needs it too, or it would end up with -2.
        portal.resistance = 3600000.0f;
        portal.emission = 15;
        portal.push = "BLOCK";
        add(portal);
        KitBlock frame = cube("end_portal_frame", -1.0f, "glass");
        frame.item.clear();
        frame.properties = {{"eye", kBool}, {"facing", kFacing}};
        frame.defaults = {{"eye", "false"}, {"facing", "north"}};
        frame.resistance = 3600000.0f;
        frame.classes = {"EndPortalFrameBlock", "Block", "BlockBehaviour"};
        add(frame);
        KitBlock egg = cube("dragon_egg", 3.0f);
        egg.item.clear();
        egg.classes = {"DragonEggBlock", "Block", "BlockBehaviour"};
        add(egg);
        KitBlock campfire = detail::simpleBlock(
            "campfire", kModel, "slab_low",
            {{"facing", kFacing}, {"lit", kBool}, {"signal_fire", kBool}, {"waterlogged", kBool}},
            {{"facing", "north"}, {"lit", "true"}, {"signal_fire", "false"}, {"waterlogged", "false"}},
            {"CampfireBlock"});
        campfire.item.clear();
        campfire.sound = "wood";
        add(campfire);
        KitBlock candle = detail::simpleBlock("candle", kModel, "carpet",
                                              {{"candles", numbers(1, 4)}, {"lit", kBool}, {"waterlogged", kBool}},
                                              {{"candles", "1"}, {"lit", "false"}, {"waterlogged", "false"}},
                                              {"CandleBlock"});
        candle.item.clear();
        candle.sound = "candle";
        add(candle);
    }
    return v;
}

}  // namespace

// Multiplies the number of values of each property. A block without properties has one state,
// oak_slab has 3 * 2 = 6, and a property with an empty value list would make the result 0.
uint32_t KitBlock::stateCount() const {
    uint32_t n = 1;
    for (const auto& p : properties) n *= static_cast<uint32_t>(p.values.size());
    return n;
}

// The table is rebuilt on each call and returned by value, so callers may change their copy.
// Fillers come after the whole base table, which leaves the ids of the real blocks the same with
// and without the large option.
std::vector<KitBlock> kitBlocks(const KitOptions& options) {
    std::vector<KitBlock> blocks = baseBlocks();
    if (options.large) {
        uint32_t states = 0;
        for (const auto& b : blocks) states += b.stateCount();
        // Runs until the sum equals largeStateCount exactly. If 620 states are still needed, the
        // fillers get 250, 250 and 120. If the base table already has enough states, the loop body
        // is not entered, which also keeps the unsigned subtraction below from wrapping.
        for (int i = 0; states < options.largeStateCount; ++i) {
            const uint32_t n = std::min<uint32_t>(250, options.largeStateCount - states);
            KitBlock f = cube("filler_" + std::to_string(i), 1.0f);
            // A remainder of 1 gets no property at all, as a block without properties already
            // counts as one state.
            if (n > 1) {
                // The range is inclusive, so 0 to n - 1 gives n values. This must agree with the n
                // added to states below, or the total would miss its target.
                f.properties = {{"variant", numbers(0, static_cast<int>(n) - 1)}};
                f.defaults = {{"variant", "0"}};
            }
            f.shape = "filler";
            blocks.push_back(std::move(f));
            states += n;
        }
    }
    return blocks;
}

}  // namespace drovik::kit
