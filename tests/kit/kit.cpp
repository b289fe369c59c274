#include "tests/kit/kit.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "client/app/core/nbt.h"
#include "tests/kit/kit_rule_blocks.h"

namespace drovik::kit {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// Fact bits, as the registry names them.
constexpr uint16_t kSolid = 0x0001, kOcclude = 0x0002, kLiquid = 0x0004, kReplaceable = 0x0008,
                   kFullCollision = 0x0010, kModel = 0x0020, kBlockEntity = 0x0040, kRandomTicks = 0x0080,
                   kSkylight = 0x0100, kRequiresTool = 0x0200, kIgnited = 0x0400, kOffset = 0x0800,
                   kShapeOcclusion = 0x1000;
constexpr uint16_t kCube = kSolid | kOcclude | kFullCollision | kModel;

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back(std::to_string(i));
    return v;
}
const std::vector<std::string> kBool{"true", "false"};
const std::vector<std::string> kFacing{"north", "south", "west", "east"};
const std::vector<std::string> kAxis{"x", "y", "z"};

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

std::vector<KitBlock> baseBlocks() {
    std::vector<KitBlock> v;
    auto add = [&](KitBlock b) -> KitBlock& {
        v.push_back(std::move(b));
        return v.back();
    };
    {
        KitBlock air;
        air.name = "air";
        air.flags = kReplaceable | kSkylight;
        air.shape = "empty";
        air.sound = "stone";
        air.item = "air";
        air.classes = {"AirBlock", "Block", "BlockBehaviour"};
        add(air);
    }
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
        f.properties = {{"moisture", numbers(0, 7)}};
        f.defaults = {{"moisture", "0"}};
        f.flags = kModel | kFullCollision | kRandomTicks;
        f.flags &= static_cast<uint16_t>(~kFullCollision);
        f.dampening = 0;
        f.shape = "farmland";
        f.item = "dirt";
        f.classes = {"FarmBlock", "Block", "BlockBehaviour"};
    }
    add(cube("bedrock", -1.0f)).resistance = 3600000.0f;
    {
        KitBlock& s = add(cube("sand", 0.5f, "sand"));
        s.classes = {"ColoredFallingBlock", "FallingBlock", "Block", "BlockBehaviour"};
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
        l.properties = {{"distance", numbers(1, 7)}, {"persistent", kBool}, {"waterlogged", kBool}};
        l.defaults = {{"distance", "7"}, {"persistent", "false"}, {"waterlogged", "false"}};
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
        f.resistance = 100.0f;
        f.shape = "empty";
        f.push = "DESTROY";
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
        s.properties = {{"type", {"top", "bottom", "double"}}, {"waterlogged", kBool}};
        s.defaults = {{"type", "bottom"}, {"waterlogged", "false"}};
        s.flags = kModel | kShapeOcclusion | kIgnited;
        s.dampening = 0;
        s.shape = "slab";
        s.classes = {"SlabBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& s = add(cube("oak_stairs", 2.0f, "wood"));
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
        w.properties = {{"east", side}, {"north", side}, {"power", numbers(0, 15)}, {"south", side}, {"west", side}};
        w.defaults = {{"east", "none"}, {"north", "none"}, {"power", "0"}, {"south", "none"}, {"west", "none"}};
        w.flags = kModel | kSkylight;
        w.shape = "carpet";
        w.push = "DESTROY";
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
        KitBlock c = r;
        c.name = "comparator";
        c.properties = {{"facing", kFacing}, {"mode", {"compare", "subtract"}}, {"powered", kBool}};
        c.defaults = {{"facing", "north"}, {"mode", "compare"}, {"powered", "false"}};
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
        c.flags = kModel | kSkylight | kRandomTicks;
        c.shape = "crop";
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
        w.classes = {"WitherRoseBlock", "FlowerBlock", "BushBlock", "Block", "BlockBehaviour"};
        add(w);
    }
    {
        KitBlock s = plant("oak_sapling", "SaplingBlock", {{"stage", numbers(0, 1)}});
        s.defaults = {{"stage", "0"}};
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
        s.classes = {"SugarCaneBlock", "Block", "BlockBehaviour"};
        add(s);
    }
    {
        KitBlock k = plant("kelp", "KelpBlock", {{"age", numbers(0, 25)}});
        k.defaults = {{"age", "0"}};
        k.flags = kModel | kRandomTicks;
        k.classes = {"KelpBlock", "GrowingPlantHeadBlock", "Block", "BlockBehaviour"};
        add(k);
        KitBlock p = plant("kelp_plant", "KelpPlantBlock");
        p.flags = kModel;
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
        p.concrete = "zuriredev:white_concrete";
    }
    add(cube("white_concrete", 1.8f)).flags |= kRequiresTool;
    add(cube("glowstone", 0.3f, "glass")).emission = 15;
    {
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
        s.fallReduction = 0.0f;
        s.classes = {"SlimeBlock", "HalfTransparentBlock", "Block", "BlockBehaviour"};
    }
    {
        KitBlock& h = add(cube("honey_block", 0.0f, "honey"));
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
        s.flags = kModel | kSolid | kOcclude;
    }
    appendRuleBlocks(v);
    return v;
}

std::string numberText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    return s;
}
std::string numberText(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Value indices of state j of a block (last property fastest).
std::vector<int> valueIndices(const KitBlock& b, uint32_t j) {
    std::vector<int> idx(b.properties.size());
    for (size_t i = b.properties.size(); i-- > 0;) {
        const uint32_t n = static_cast<uint32_t>(b.properties[i].values.size());
        idx[i] = static_cast<int>(j % n);
        j /= n;
    }
    return idx;
}

std::string valueOf(const KitBlock& b, const std::vector<int>& idx, const std::string& property) {
    for (size_t i = 0; i < b.properties.size(); ++i)
        if (b.properties[i].name == property) return b.properties[i].values[static_cast<size_t>(idx[i])];
    return {};
}

uint32_t defaultIndex(const KitBlock& b) {
    uint32_t j = 0;
    for (size_t i = 0; i < b.properties.size(); ++i) {
        int v = 0;
        for (const auto& [name, value] : b.defaults)
            if (name == b.properties[i].name) {
                auto& vals = b.properties[i].values;
                v = static_cast<int>(std::find(vals.begin(), vals.end(), value) - vals.begin());
            }
        j = j * static_cast<uint32_t>(b.properties[i].values.size()) + static_cast<uint32_t>(v);
    }
    return j;
}

using Box = std::vector<double>;

bool isFullCube(const std::vector<Box>& boxes) {
    return boxes.size() == 1 && boxes[0] == Box{0, 0, 0, 1, 1, 1};
}

// Edges of boxes, twelve per box, in the order the client derives them.
std::vector<std::vector<float>> edgesOf(const std::vector<Box>& boxes) {
    std::vector<std::vector<float>> edges;
    for (const Box& b : boxes) {
        const float X[2] = {static_cast<float>(b[0]), static_cast<float>(b[3])};
        const float Y[2] = {static_cast<float>(b[1]), static_cast<float>(b[4])};
        const float Z[2] = {static_cast<float>(b[2]), static_cast<float>(b[5])};
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 2; ++c) {
                edges.push_back({X[0], Y[a], Z[c], X[1], Y[a], Z[c]});
                edges.push_back({X[a], Y[0], Z[c], X[a], Y[1], Z[c]});
                edges.push_back({X[a], Y[c], Z[0], X[a], Y[c], Z[1]});
            }
    }
    return edges;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& raw) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> out(libdeflate_gzip_compress_bound(c, raw.size()));
    const size_t n = libdeflate_gzip_compress(c, raw.data(), raw.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
}

// A collision shape in the game's NBT form: grid lines per axis and x-major cell bits.
struct GridShape {
    std::vector<double> x, y, z;
    std::vector<int64_t> cells;
    bool operator<(const GridShape& o) const {
        return std::tie(x, y, z, cells) < std::tie(o.x, o.y, o.z, o.cells);
    }
};

GridShape gridOf(const std::vector<Box>& boxes) {
    GridShape g;
    if (boxes.empty()) {
        g.x = g.y = g.z = {0.0};
        return g;
    }
    std::vector<double>* axes[3] = {&g.x, &g.y, &g.z};
    for (int a = 0; a < 3; ++a) {
        auto& lines = *axes[a];
        for (const Box& b : boxes) {
            lines.push_back(static_cast<float>(b[static_cast<size_t>(a)]));
            lines.push_back(static_cast<float>(b[static_cast<size_t>(a) + 3]));
        }
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    }
    for (size_t i = 0; i + 1 < g.x.size(); ++i)
        for (size_t j = 0; j + 1 < g.y.size(); ++j)
            for (size_t k = 0; k + 1 < g.z.size(); ++k) {
                const double cx = (g.x[i] + g.x[i + 1]) / 2, cy = (g.y[j] + g.y[j + 1]) / 2,
                             cz = (g.z[k] + g.z[k + 1]) / 2;
                bool in = false;
                for (const Box& b : boxes)
                    in = in || (cx > b[0] && cx < b[3] && cy > b[1] && cy < b[4] && cz > b[2] && cz < b[5]);
                g.cells.push_back(in ? 1 : 0);
            }
    return g;
}

NbtTag longArrayOfDoubles(const std::vector<double>& v) {
    NbtTag t;
    t.type = NbtType::LongArray;
    for (double d : v) {
        int64_t bits;
        std::memcpy(&bits, &d, 8);
        t.arrayValues.push_back(bits);
    }
    return t;
}

NbtTag shapeTag(const GridShape& g) {
    NbtTag t = NbtTag::compound();
    t.put("x", longArrayOfDoubles(g.x));
    t.put("y", longArrayOfDoubles(g.y));
    t.put("z", longArrayOfDoubles(g.z));
    NbtTag occ;
    occ.type = NbtType::ByteArray;
    occ.arrayValues = g.cells;
    t.put("occupied", std::move(occ));
    return t;
}

void appendJsonString(std::string& out, const std::string& s) { out += ojson(s).dump(); }

}  // namespace

uint32_t KitBlock::stateCount() const {
    uint32_t n = 1;
    for (const auto& p : properties) n *= static_cast<uint32_t>(p.values.size());
    return n;
}

std::vector<KitBlock> kitBlocks(const KitOptions& options) {
    std::vector<KitBlock> blocks = baseBlocks();
    if (options.large) {
        uint32_t states = 0;
        for (const auto& b : blocks) states += b.stateCount();
        for (int i = 0; states < options.largeStateCount; ++i) {
            const uint32_t n = std::min<uint32_t>(250, options.largeStateCount - states);
            KitBlock f = cube("filler_" + std::to_string(i), 1.0f);
            if (n > 1) {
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

std::vector<std::vector<double>> kitShapeBoxes(const KitBlock& b, const std::vector<int>& values) {
    const std::string& s = b.shape;
    auto val = [&](const std::string& p) { return valueOf(b, values, p); };
    auto facing = [&]() { return val("facing"); };
    if (s == "empty") return {};
    if (s == "full") return {{0, 0, 0, 1, 1, 1}};
    if (s == "slab") {
        const std::string t = val("type");
        if (t == "top") return {{0, 0.5, 0, 1, 1, 1}};
        if (t == "bottom") return {{0, 0, 0, 1, 0.5, 1}};
        return {{0, 0, 0, 1, 1, 1}};
    }
    if (s == "stairs") {
        const bool top = val("half") == "top";
        Box base = top ? Box{0, 0.5, 0, 1, 1, 1} : Box{0, 0, 0, 1, 0.5, 1};
        const double y0 = top ? 0.0 : 0.5, y1 = top ? 0.5 : 1.0;
        const std::string f = facing();
        Box step = f == "north"   ? Box{0, y0, 0, 1, y1, 0.5}
                   : f == "south" ? Box{0, y0, 0.5, 1, y1, 1}
                   : f == "west"  ? Box{0, y0, 0, 0.5, y1, 1}
                                  : Box{0.5, y0, 0, 1, y1, 1};
        return {base, step};
    }
    if (s == "door") {
        const double t = 3.0 / 16.0;
        const std::string f = facing();
        const bool open = val("open") == "true";
        const std::string side = open ? (f == "north" ? "east" : f == "south" ? "west" : f == "west" ? "north" : "south") : f;
        if (side == "north") return {{0, 0, 1 - t, 1, 1, 1}};
        if (side == "south") return {{0, 0, 0, 1, 1, t}};
        if (side == "west") return {{1 - t, 0, 0, 1, 1, 1}};
        return {{0, 0, 0, t, 1, 1}};
    }
    if (s == "torch") return {{0.375, 0, 0.375, 0.625, 0.625, 0.625}};
    if (s == "wall_torch") {
        const std::string f = facing();
        if (f == "north") return {{0.34375, 0.1875, 0.6875, 0.65625, 0.8125, 1}};
        if (f == "south") return {{0.34375, 0.1875, 0, 0.65625, 0.8125, 0.3125}};
        if (f == "west") return {{0.6875, 0.1875, 0.34375, 1, 0.8125, 0.65625}};
        return {{0, 0.1875, 0.34375, 0.3125, 0.8125, 0.65625}};
    }
    if (s == "carpet") return {{0, 0, 0, 1, 0.0625, 1}};
    if (s == "button") return {{0.3125, 0, 0.375, 0.6875, 0.125, 0.625}};
    if (s == "slab_low") return {{0, 0, 0, 1, 0.125, 1}};
    if (s == "crop") {
        const int age = std::atoi(val("age").c_str());
        return {{0, 0, 0, 1, (age + 1) * 2 / 16.0, 1}};
    }
    if (s == "farmland") return {{0, 0, 0, 1, 0.9375, 1}};
    if (s == "cactus") return {{0.0625, 0, 0.0625, 0.9375, 1, 0.9375}};
    if (s == "honey") return {{0.0625, 0, 0.0625, 0.9375, 0.9375, 0.9375}};
    if (s == "soul_sand") return {{0, 0, 0, 1, 0.875, 1}};
    if (s == "anvil") return {{0.125, 0, 0.125, 0.875, 0.25, 0.875}, {0.25, 0.25, 0.1875, 0.75, 0.3125, 0.8125},
                              {0.375, 0.3125, 0.25, 0.625, 0.625, 0.75}, {0.1875, 0.625, 0, 0.8125, 1, 1}};
    if (s == "chest") return {{0.0625, 0, 0.0625, 0.9375, 0.875, 0.9375}};
    if (s == "snow") {
        const int layers = std::atoi(val("layers").c_str());
        return {{0, 0, 0, 1, layers * 2 / 16.0, 1}};
    }
    return {{0, 0, 0, 1, 1, 1}};
}

KitSummary writeDataFolder(const fs::path& folder, const KitOptions& options) {
    fs::create_directories(folder);
    const std::vector<KitBlock> blocks = kitBlocks(options);
    auto want = [&](const std::string& file) { return !options.omitFiles.count(file); };

    KitSummary summary;
    summary.blockCount = static_cast<uint32_t>(blocks.size());
    std::vector<uint32_t> first;
    for (const auto& b : blocks) {
        first.push_back(summary.stateCount);
        summary.stateCount += b.stateCount();
        summary.blockNames.push_back(b.name);
    }
    // Filler states of the large mode get distinct shapes up to a count.
    auto boxesOf = [&](size_t bi, uint32_t j) {
        const KitBlock& b = blocks[bi];
        if (b.shape == "filler") {
            const uint32_t k = first[bi] + j;
            if (k < options.largeDistinctShapes) return std::vector<Box>{{0, 0, 0, 1, (k % 65000 + 1) / 65536.0, 1}};
            return std::vector<Box>{{0, 0, 0, 1, 1, 1}};
        }
        return kitShapeBoxes(b, valueIndices(b, j));
    };

    // registries.json: blocks and items, written in name order (the ids give the order).
    std::vector<std::string> items;
    {
        std::set<std::string> seen;
        items.push_back("air");
        seen.insert("air");
        for (const auto& b : blocks)
            if (!b.item.empty() && seen.insert(b.item).second) items.push_back(b.item);
        for (const char* extra : {"stick", "coal", "diamond", "apple", "bread", "wooden_pickaxe", "iron_sword",
                                  "iron_helmet", "bucket", "water_bucket", "flint_and_steel", "oak_boat",
                                  "iron_chestplate", "golden_apple", "honey_bottle", "glass_bottle", "shield",
                                  "blaze_rod"})
            if (seen.insert(extra).second) items.push_back(extra);
        if (options.large)
            for (uint32_t i = 0; items.size() < options.largeItemCount; ++i)
                if (std::string name = "filler_item_" + std::to_string(i); seen.insert(name).second)
                    items.push_back(std::move(name));
    }
    summary.itemCount = static_cast<uint32_t>(items.size());
    summary.itemNames = items;
    if (want("registries.json")) {
        std::map<std::string, int> blockIds, itemIds;
        for (size_t i = 0; i < blocks.size(); ++i) blockIds["zuriredev:" + blocks[i].name] = static_cast<int>(i);
        for (size_t i = 0; i < items.size(); ++i) itemIds["zuriredev:" + items[i]] = static_cast<int>(i);
        ojson root = ojson::object();
        for (auto [key, ids] : {std::pair{"zuriredev:block", &blockIds}, std::pair{"zuriredev:item", &itemIds}}) {
            ojson entries = ojson::object();
            for (const auto& [name, id] : *ids) entries[name] = {{"protocol_id", id}};
            root[key] = {{"default", "zuriredev:air"}, {"entries", entries}, {"protocol_id", key[10] == 'b' ? 4 : 5}};
        }
        for (auto [key, list] : {std::pair{"zuriredev:entity_type", kitEntityTypes()},
                                 std::pair{"zuriredev:menu", kitMenuTypes()}}) {
            ojson entries = ojson::object();
            for (const auto& [name, id] : list) entries["zuriredev:" + name] = {{"protocol_id", id}};
            root[key] = {{"entries", entries}, {"protocol_id", key[10] == 'e' ? 6 : 16}};
        }
        writeTextFile(folder / "registries.json", root.dump());
    }

    if (want("model-states.json")) {
        ojson root = ojson::object();
        for (const auto& b : blocks) {
            if (b.properties.empty() && b.name != "stone") continue;  // blocks without properties may be absent
            ojson schema = ojson::object();
            for (const auto& p : b.properties) {
                ojson values = ojson::array();
                const bool numeric = p.name == "level" || p.name == "age" || p.name == "power";
                for (const auto& v : p.values) values.push_back(numeric ? ojson(std::atoi(v.c_str())) : ojson(v));
                schema[p.name] = values;
            }
            ojson states = ojson::array();
            const uint32_t n = b.stateCount();
            for (uint32_t j = 0; j < n; ++j) {
                const auto idx = valueIndices(b, j);
                ojson st = ojson::object();
                for (size_t i = 0; i < b.properties.size(); ++i)
                    st[b.properties[i].name] = b.properties[i].values[static_cast<size_t>(idx[i])];
                states.push_back(st);
            }
            if (b.name == "oak_log" && options.modelStatesWrongOrder) std::swap(states[0], states[1]);
            if (b.name == "oak_log" && options.modelStatesShortList) states.erase(states.end() - 1);
            if (b.properties.empty()) states = ojson::array({ojson::object()});
            root["zuriredev:" + b.name] = {{"schema", schema}, {"states", states}};
        }
        writeTextFile(folder / "model-states.json", root.dump());
    }

    if (want("facts.json")) {
        ojson defaults = ojson::object();
        for (size_t i = 0; i < blocks.size(); ++i)
            defaults["zuriredev:" + blocks[i].name] = first[i] + defaultIndex(blocks[i]);
        writeTextFile(folder / "facts.json", ojson{{"version", "26.3"}, {"default_states", defaults}}.dump());
    }

    if (want("gameplay-facts.json")) {
        std::string out;
        out.reserve(summary.stateCount * 420u);
        out += "{\"version\":\"26.3\",\"states\":[";
        bool firstObject = true;
        const uint32_t dropAfter = options.gameplayFactsDropLastState ? summary.stateCount - 1 : summary.stateCount;
        static const std::pair<uint16_t, const char*> flagKeys[] = {
            {kSolid, "solid_render"},     {kOcclude, "can_occlude"},   {kLiquid, "liquid"},
            {kReplaceable, "replaceable"}, {kFullCollision, "full_collision"}, {kBlockEntity, "block_entity"},
            {kRandomTicks, "random_ticks"}, {kSkylight, "skylight_down"}, {kRequiresTool, "requires_tool"},
            {kIgnited, "ignited_by_lava"}, {kOffset, "offset"},        {kShapeOcclusion, "shape_occlusion"}};
        for (size_t bi = 0; bi < blocks.size(); ++bi) {
            const KitBlock& b = blocks[bi];
            for (uint32_t j = 0; j < b.stateCount(); ++j) {
                uint32_t id = first[bi] + j;
                if (id >= dropAfter) continue;
                if (options.gameplayFactsDuplicateState && id == 2) id = 1;
                const auto boxes = boxesOf(bi, j);
                uint16_t flags = b.flags;
                if (b.shape != "full" && b.shape != "filler") flags &= static_cast<uint16_t>(~kFullCollision);
                if (isFullCube(boxes) && b.name != "glass" && b.name != "oak_leaves" && b.name != "ice" &&
                    b.name != "slime_block")
                    flags |= kFullCollision | kSolid | kOcclude;
                if (!firstObject) out += ',';
                firstObject = false;
                out += "{\"id\":" + std::to_string(id) + ",\"block\":";
                appendJsonString(out, "zuriredev:" + b.name);
                out += ",\"emission\":" + std::to_string(b.emission);
                out += ",\"dampening\":" + std::to_string(b.dampening);
                out += ",\"hardness\":" + numberText(b.hardness);
                out += ",\"explosion_resistance\":" + numberText(b.resistance);
                out += ",\"friction\":" + numberText(b.friction);
                out += ",\"speed_factor\":" + numberText(b.speedFactor);
                out += ",\"jump_factor\":" + numberText(b.jumpFactor);
                for (const auto& [bit, key] : flagKeys) {
                    out += ",\"";
                    out += key;
                    out += (flags & bit) ? "\":true" : "\":false";
                }
                out += ",\"render_shape\":\"";
                out += (flags & kModel) ? "MODEL" : "INVISIBLE";
                out += "\",\"push\":\"" + b.push + "\",\"item\":";
                appendJsonString(out, "zuriredev:" + (b.item.empty() ? std::string("air") : b.item));
                out += ",\"sound\":{\"volume\":1.0,\"pitch\":1.0,\"step\":{\"id\":";
                appendJsonString(out, "zuriredev:block." + b.sound + ".step");
                out += "}},\"outline\":[";
                for (size_t k = 0; k < boxes.size(); ++k) {
                    if (k) out += ',';
                    out += '[';
                    for (size_t c = 0; c < 6; ++c) out += (c ? "," : "") + numberText(boxes[k][c]);
                    out += ']';
                }
                out += "],\"outline_edges\":[";
                const auto edges = edgesOf(boxes);
                for (size_t k = 0; k < edges.size(); ++k) {
                    if (k) out += ',';
                    out += '[';
                    for (size_t c = 0; c < 6; ++c) out += (c ? "," : "") + numberText(edges[k][c]);
                    out += ']';
                }
                out += "]}";
            }
        }
        out += "]}";
        if (options.gameplayFactsTrailingText) out += " trailing";
        writeTextFile(folder / "gameplay-facts.json", out);
    }

    if (want("items.json")) {
        ojson root = ojson::object();
        for (const auto& item : items) {
            if (item == "stick") continue;  // one item without components
            ojson c = ojson::object();
            const bool tool = item == "wooden_pickaxe" || item == "iron_sword" || item == "iron_helmet" ||
                              item == "flint_and_steel";
            c["zuriredev:max_stack_size"] = tool ? 1 : (item == "bucket" || item == "water_bucket" ? 16 : 64);
            if (tool) c["zuriredev:max_damage"] = item == "wooden_pickaxe" ? 59 : item == "flint_and_steel" ? 64 : 250;
            c["zuriredev:item_name"] = {{"translate", "item.zuriredev." + item}};
            c["zuriredev:item_model"] = "zuriredev:" + item;
            c["zuriredev:rarity"] = item == "diamond" ? "uncommon" : "common";
            if (item == "apple" || item == "bread" || item == "carrot" || item == "sweet_berries")
                c["zuriredev:food"] = {{"nutrition", item == "bread" ? 5 : 4}, {"saturation", 2.4}, {"can_always_eat", false}};
            if (item == "coal") c["zuriredev:cooking_fuel"] = {{"burn_time", 1600}};
            if (item == "oak_planks" || item == "oak_log" || item == "crafting_table" || item == "chest")
                c["zuriredev:cooking_fuel"] = {{"burn_time", 300}};
            if (item == "wooden_pickaxe")
                c["zuriredev:tool"] = {{"damage_per_block", 1},
                                       {"rules", {{{"blocks", "#zuriredev:mineable/pickaxe"}, {"speed", 2.0},
                                                   {"correct_for_drops", true}}}}};
            if (item == "iron_sword")
                c["zuriredev:attribute_modifiers"] = {{{"type", "zuriredev:attack_damage"}, {"slot", "mainhand"}, {"amount", 5.0}},
                                                      {{"type", "zuriredev:attack_speed"}, {"slot", "mainhand"}, {"amount", -2.4}}};
            if (item == "iron_helmet") {
                c["zuriredev:attribute_modifiers"] = {{{"type", "zuriredev:armor"}, {"slot", "head"}, {"amount", 2.0}}};
                c["zuriredev:equippable"] = {{"slot", "head"}};
            }
            if (item == "water_bucket") c["zuriredev:use_remainder"] = {{"id", "zuriredev:bucket"}};
            // Fuel values named by the context integer providers.
            if (item == "blaze_rod") c["zuriredev:cooking_fuel"] = {{"burn_time", "zuriredev:blaze_rod_burn_time"}};
            if (item == "oak_boat") c["zuriredev:cooking_fuel"] = {{"burn_time", "zuriredev:fuel/boat"}};
            if (item == "iron_chestplate") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 240;
                c["zuriredev:attribute_modifiers"] = {
                    {{"type", "zuriredev:armor"}, {"slot", "chest"}, {"amount", 6.0}},
                    {{"type", "zuriredev:armor_toughness"}, {"slot", "chest"}, {"amount", 1.5}}};
                c["zuriredev:equippable"] = {{"slot", "chest"}};
            }
            if (item == "shield") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 336;
                c["zuriredev:equippable"] = {{"slot", "offhand"}};
            }
            if (item == "golden_apple") {
                c["zuriredev:rarity"] = "rare";
                c["zuriredev:enchantment_glint_override"] = true;
                c["zuriredev:food"] = {{"nutrition", 4}, {"saturation", 9.6}, {"can_always_eat", true}};
                c["zuriredev:consumable"] = ojson::object();
            }
            if (item == "honey_bottle") {
                c["zuriredev:max_stack_size"] = 16;
                c["zuriredev:food"] = {{"nutrition", 6}, {"saturation", 1.2}};
                c["zuriredev:consumable"] = {{"consume_seconds", 2.0}, {"animation", "drink"},
                                             {"sound", "zuriredev:item.honey_bottle.drink"},
                                             {"has_consume_particles", false}};
                c["zuriredev:use_remainder"] = {{"id", "zuriredev:glass_bottle"}};
            }
            if (item.rfind("filler_item_", 0) == 0) {
                // The large mode's items: every few a tool, armour, food or fuel.
                const int n = std::atoi(item.c_str() + 12);
                if (n % 5 == 1) {
                    c["zuriredev:max_stack_size"] = 1;
                    c["zuriredev:max_damage"] = 100 + n;
                    c["zuriredev:tool"] = {{"rules", {{{"blocks", "#zuriredev:mineable/pickaxe"}, {"speed", 4.0},
                                                       {"correct_for_drops", true}},
                                                      {{"blocks", ojson::array({"zuriredev:stone"})}, {"speed", 1.5}}}}};
                    c["zuriredev:attribute_modifiers"] = {
                        {{"type", "zuriredev:attack_damage"}, {"slot", "mainhand"}, {"amount", 2.0 + n % 7}},
                        {{"type", "zuriredev:attack_speed"}, {"slot", "mainhand"}, {"amount", -2.8}}};
                } else if (n % 5 == 2) {
                    c["zuriredev:attribute_modifiers"] = {{{"type", "zuriredev:armor"}, {"slot", "feet"}, {"amount", 1.0}}};
                    c["zuriredev:equippable"] = {{"slot", "feet"}};
                } else if (n % 5 == 3) {
                    c["zuriredev:food"] = {{"nutrition", n % 10}, {"saturation", 0.6}};
                    c["zuriredev:consumable"] = {{"consume_seconds", 1.6}};
                } else if (n % 5 == 4) {
                    c["zuriredev:cooking_fuel"] = {{"burn_time", n % 2 ? ojson(100 + n) : ojson("zuriredev:fuel/boat")}};
                }
            }
            root["zuriredev:" + item] = c;
        }
        writeTextFile(folder / "items.json", root.dump());
    }

    // Context integer providers: named integers the item components refer to.
    if (want("context_int_provider")) {
        const fs::path providers = folder / "data" / "zuriredev" / "context_int_provider";
        writeTextFile(providers / "base_smelt_time.json", ojson{{"type", "zuriredev:constant"}, {"value", 200}}.dump());
        // 200 * 3 / 2 * (200 - 196) = 1200, the base named with and without the namespace.
        writeTextFile(providers / "blaze_rod_burn_time.json",
                      ojson{{"type", "zuriredev:mul"},
                            {"left", {{"type", "zuriredev:div"},
                                      {"left", {{"type", "zuriredev:mul"}, {"left", "zuriredev:base_smelt_time"}, {"right", 3}}},
                                      {"right", 2}}},
                            {"right", {{"type", "zuriredev:add"}, {"left", "base_smelt_time"}, {"right", -196}}}}
                          .dump());
        // The condition is never evaluated: the value is "on_false", 200 + 1000.
        writeTextFile(providers / "fuel" / "boat.json",
                      ojson{{"type", "zuriredev:conditional"},
                            {"condition", {{"type", "zuriredev:unknown"}}},
                            {"on_true", 7},
                            {"on_false", {{"type", "zuriredev:add"}, {"left", "zuriredev:base_smelt_time"}, {"right", 1000}}}}
                          .dump());
    }

    if (want("block-behaviours.json")) {
        ojson root = ojson::object();
        root["states"] = ojson::array({{{"id", 0}, {"block", "zuriredev:air"}}});
        ojson list = ojson::array();
        for (const auto& b : blocks) {
            ojson e = ojson::object();
            e["name"] = "zuriredev:" + b.name;
            e["class"] = b.classes;
            e["interfaces"] = b.interfaces;
            ojson fields = ojson::object();
            if (!b.concrete.empty()) fields["concrete"] = b.concrete;
            if (b.name == "fire") {
                ojson ignite = ojson::object(), burn = ojson::object();
                for (const char* n : {"oak_planks", "oak_log", "oak_leaves", "oak_slab", "oak_stairs", "tnt",
                                      "short_grass", "tall_grass", "dandelion", "poppy", "dead_bush"}) {
                    const std::string name(n);
                    ignite["zuriredev:" + name] = name == "oak_log" ? 5 : name == "tnt" ? 15 : name == "oak_leaves" ? 30 : 5;
                    burn["zuriredev:" + name] = name == "oak_log" ? 5 : name == "tnt" ? 100 : name == "oak_leaves" ? 60 : 20;
                }
                fields["igniteOdds"] = ignite;
                fields["burnOdds"] = burn;
            }
            e["fields"] = fields;
            list.push_back(e);
        }
        root["blocks"] = list;
        root["fluids"] = ojson::array({{{"name", "zuriredev:water"}}});
        root["items"] = ojson::array({{{"name", "zuriredev:stick"}}});
        std::string text = options.behavioursPretty ? root.dump(2) : root.dump();
        if (options.behavioursNotJson) text = "{\"blocks\": [ this is not json";
        writeTextFile(folder / "block-behaviours.json", text);
    }

    // Collision data.
    if (want("cached-collision.nbt")) {
        std::map<GridShape, int> index;
        NbtTag shapes(std::vector<NbtTag>{});
        NbtTag cached;
        cached.type = NbtType::IntArray;
        for (size_t bi = 0; bi < blocks.size(); ++bi)
            for (uint32_t j = 0; j < blocks[bi].stateCount(); ++j) {
                const auto boxes = boxesOf(bi, j);
                if (boxes.empty() && options.collisionNoEmptyShape) {
                    cached.arrayValues.push_back(-1);
                    continue;
                }
                const GridShape g = gridOf(boxes);
                auto [it, fresh] = index.emplace(g, static_cast<int>(index.size()));
                if (fresh) shapes.listItems.push_back(shapeTag(g));
                cached.arrayValues.push_back(it->second);
            }
        for (uint32_t k = 0; shapes.listItems.size() < options.collisionPadShapesTo; ++k) {
            const GridShape g = gridOf({{0, 0, 0, 1, (k + 1) / 131072.0, 0.5}});
            if (index.emplace(g, static_cast<int>(index.size())).second) shapes.listItems.push_back(shapeTag(g));
        }
        if (options.collisionStateCountOffByOne) cached.arrayValues.pop_back();
        NbtTag root = NbtTag::compound();
        root.put("shapes", std::move(shapes));
        root.put("cached_shapes", std::move(cached));
        auto bytes = serializeNbt(root, "");
        writeBytes(folder / "cached-collision.nbt", options.gzipNbt ? gzipBytes(bytes) : bytes);
    }
    if (want("movement-properties.nbt")) {
        NbtTag list = NbtTag::compound();
        for (const auto& b : blocks) {
            NbtTag e = NbtTag::compound();
            NbtTag bounce, fall;
            bounce.type = fall.type = NbtType::Float;
            bounce.realValue = b.bounce;
            fall.realValue = b.fallReduction;
            e.put("bounceRestitution", std::move(bounce));
            e.put("fallDistanceReduction", std::move(fall));
            list.put("zuriredev:" + b.name, std::move(e));
        }
        NbtTag unknown = NbtTag::compound();
        unknown.put("bounceRestitution", NbtTag(NbtType::Int, 1));
        list.put("zuriredev:not_a_block", std::move(unknown));
        NbtTag root = NbtTag::compound();
        root.put("blocks", std::move(list));
        auto bytes = serializeNbt(root, "");
        writeBytes(folder / "movement-properties.nbt", options.gzipNbt ? gzipBytes(bytes) : bytes);
    }

    // Tag trees.
    if (want("tags")) {
        const fs::path blockTags = folder / "data" / "zuriredev" / "tags" / "block";
        const fs::path itemTags = folder / "data" / "zuriredev" / "tags" / "item";
        auto tag = [](const fs::path& file, const ojson& values) {
            writeTextFile(file, ojson{{"replace", false}, {"values", values}}.dump());
        };
        tag(blockTags / "dirt.json", {"zuriredev:dirt", "zuriredev:grass_block", "zuriredev:podzol"});
        tag(blockTags / "sand.json", {"zuriredev:sand"});
        tag(blockTags / "supports_vegetation.json", {"#zuriredev:dirt", "zuriredev:farmland"});
        tag(blockTags / "supports_crops.json", {"zuriredev:farmland"});
        tag(blockTags / "supports_dry_vegetation.json",
            {"#zuriredev:sand", "#zuriredev:dirt", {{"id", "zuriredev:not_a_block"}, {"required", false}}});
        tag(blockTags / "logs.json", {"zuriredev:oak_log"});
        tag(blockTags / "leaves.json", {"zuriredev:oak_leaves"});
        tag(blockTags / "mineable" / "pickaxe.json",
            {"zuriredev:stone", "zuriredev:cobblestone", "zuriredev:obsidian", "zuriredev:furnace"});
        tag(itemTags / "planks.json", {"zuriredev:oak_planks"});
        tag(itemTags / "logs.json", {"zuriredev:oak_log"});
        tag(itemTags / "coals.json", {"zuriredev:coal"});
        // Nested references, a sub-folder, the object form, entries that name nothing, and cycles.
        tag(itemTags / "wooden_things.json",
            {"#zuriredev:planks", "#logs", "zuriredev:stick", "oak_planks",
             {{"id", "zuriredev:not_an_item"}, {"required", false}}, {{"id", "zuriredev:crafting_table"}}, 7,
             "#zuriredev:no_such_tag"});
        tag(itemTags / "tools" / "pickaxes.json", {"zuriredev:wooden_pickaxe"});
        tag(itemTags / "tools" / "all.json", {"#zuriredev:tools/pickaxes", "zuriredev:iron_sword"});
        tag(itemTags / "cycle_a.json", {"#zuriredev:cycle_b", "zuriredev:coal"});
        tag(itemTags / "cycle_b.json", {"#zuriredev:cycle_a", "zuriredev:stick"});
        tag(itemTags / "self.json", {"#self", "zuriredev:apple"});
    }
    return summary;
}

std::vector<std::pair<std::string, int>> kitEntityTypes() {
    return {{"pig", 0},         {"player", 1}, {"item", 2},     {"arrow", 3},
            {"snowball", 4},    {"ender_pearl", 5}, {"zombie", 6}, {"painting", 7},
            {"experience_bottle", 8}, {"husk", 9}};
}

std::vector<std::pair<std::string, int>> kitMenuTypes() {
    return {{"generic_9x1", 0}, {"generic_9x3", 2}, {"crafting", 11}, {"furnace", 14}};
}

void writeTextFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

std::string readTextFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path freshFolder(const std::string& name) {
    static std::atomic<int> counter{0};
    const fs::path p = fs::temp_directory_path() /
                       ("drovik-kit-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace drovik::kit
