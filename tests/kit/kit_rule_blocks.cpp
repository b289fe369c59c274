/*
 * Appends block definitions to the kit's list, giving the flags, shape, properties, default values
 * and class names of each inline. The shape names used here are ones that kitShapeBoxes compares
 * against, and some of those shapes read properties: "door" looks up facing and open, so a block
 * with that shape needs both. Fields that are not passed to make, such as sound, push or
 * resistance, are set afterwards, either through v.back() or on a local block before it is added.
 */
#include "tests/kit/kit_rule_blocks.h"

#include "tests/kit/kit_detail.h"

#include <string>

namespace drovik::kit {

using namespace detail;

namespace {

// For blocks that can also point up or down, such as the observer and the piston; the others here
// use kFacing. Being built at program start, it must not be needed by another file's static
// initialiser, which could run earlier.
const std::vector<std::string> kFacing6{"north", "east", "south", "west", "up", "down"};

// A short local name. The calls below give all six arguments, with empty braces where a block has
// no properties and so no default values.
constexpr auto make = simpleBlock;

}  // namespace

// Adds to the end and leaves the blocks already in the list alone. Names are not checked for
// duplicates, so a second call on the same list would add every block again.
void appendRuleBlocks(std::vector<KitBlock>& v) {
    const std::vector<std::string> face{"floor", "wall", "ceiling"};
    v.push_back(make("oak_button", kModel | kSkylight, "empty", {{"face", face}, {"facing", kFacing}, {"powered", kBool}},
                     {{"face", "wall"}, {"facing", "north"}, {"powered", "false"}}, {"ButtonBlock"}));
    // Applies to the block pushed just before, so no other push_back may come between the two. A
    // reference kept to the element would not do either, as a later push_back can move the whole
    // list.
    v.back().sound = "wood";
    v.push_back(make("oak_pressure_plate", kModel | kSkylight, "empty", {{"powered", kBool}}, {{"powered", "false"}},
                     {"PressurePlateBlock", "BasePressurePlateBlock"}));
    v.push_back(make("polished_blackstone_pressure_plate", kModel | kSkylight, "empty", {{"powered", kBool}},
                     {{"powered", "false"}}, {"PressurePlateBlock", "BasePressurePlateBlock"}));
    // This plate has a numeric power where the two above have a true or false powered. Defaults
    // are given as text even for numbers, hence "0".
    v.push_back(make("light_weighted_pressure_plate", kModel | kSkylight, "empty", {{"power", numbers(0, 15)}},
                     {{"power", "0"}}, {"WeightedPressurePlateBlock", "BasePressurePlateBlock"}));
    v.push_back(make("observer", kCube, "full", {{"facing", kFacing6}, {"powered", kBool}},
                     {{"facing", "south"}, {"powered", "false"}}, {"ObserverBlock", "DirectionalBlock"}));
    {
        // Built as a local first so that push can be set before the block is copied into the list.
        // The cherry and copper doors below have the same properties but keep the push value that
        // make gives them.
        KitBlock d = make("iron_door", kModel, "door",
                          {{"facing", kFacing}, {"half", {"upper", "lower"}}, {"hinge", {"left", "right"}},
                           {"open", kBool}, {"powered", kBool}},
                          {{"facing", "north"}, {"half", "lower"}, {"hinge", "left"}, {"open", "false"}, {"powered", "false"}},
                          {"DoorBlock"});
        d.push = "DESTROY";
        v.push_back(d);
    }
    // The "slab_low" shape reads no property, so a trapdoor has the same box, 0.125 high, whether
    // it is open or closed, top or bottom.
    for (const char* name : {"oak_trapdoor", "iron_trapdoor"})
        v.push_back(make(name, kModel, "slab_low",
                         {{"facing", kFacing}, {"half", {"top", "bottom"}}, {"open", kBool}, {"powered", kBool},
                          {"waterlogged", kBool}},
                         {{"facing", "north"}, {"half", "bottom"}, {"open", "false"}, {"powered", "false"}, {"waterlogged", "false"}},
                         {"TrapDoorBlock"}));
    // Gates borrow the "door" shape, a panel 3/16 thick that changes sides when open changes. The
    // in_wall property has no effect on the box.
    for (const char* name : {"oak_fence_gate", "cherry_fence_gate"})
        v.push_back(make(name, kModel, "door", {{"facing", kFacing}, {"in_wall", kBool}, {"open", kBool}, {"powered", kBool}},
                         {{"facing", "north"}, {"in_wall", "false"}, {"open", "false"}, {"powered", "false"}},
                         {"FenceGateBlock"}));
    v.push_back(make("ladder", kModel, "empty", {{"facing", kFacing}, {"waterlogged", kBool}},
                     {{"facing", "north"}, {"waterlogged", "false"}}, {"LadderBlock"}));
    v.push_back(make("oak_sign", kModel, "empty", {{"rotation", numbers(0, 15)}, {"waterlogged", kBool}},
                     {{"rotation", "0"}, {"waterlogged", "false"}}, {"StandingSignBlock", "SignBlock"}));
    v.push_back(make("nether_portal", kModel, "empty", {{"axis", {"x", "z"}}}, {{"axis", "x"}}, {"NetherPortalBlock"}));
    // Empties the item field of the portal, and the same is done for the gateway after it;
    // structure_void keeps what make gave it.
    v.back().item.clear();
    v.push_back(make("end_gateway", kModel, "empty", {}, {}, {"EndGatewayBlock"}));
    v.back().item.clear();
    v.push_back(make("structure_void", kModel | kReplaceable, "empty", {}, {}, {"StructureVoidBlock"}));
    // These crops use "empty" and not the "crop" shape, so they have no box at any age. Their age
    // ends at 3, while that of the stems below runs to 7.
    for (const char* crop : {"potatoes", "beetroots"}) {
        v.push_back(make(crop, kModel | kSkylight | kRandomTicks, "empty", {{"age", numbers(0, 3)}}, {{"age", "0"}},
                         {"CropBlock", "BushBlock"}));
        // Has to stay inside the loop, or only the last crop would get the sound.
        v.back().sound = "grass";
    }
    v.push_back(make("nether_wart", kModel | kSkylight | kRandomTicks, "empty", {{"age", numbers(0, 3)}}, {{"age", "0"}},
                     {"NetherWartBlock", "BushBlock"}));
    for (const char* stem : {"pumpkin_stem", "melon_stem"})
        v.push_back(make(stem, kModel | kSkylight | kRandomTicks, "empty", {{"age", numbers(0, 7)}}, {{"age", "0"}},
                         {"StemBlock", "BushBlock"}));
    v.push_back(make("magma_block", kCube | kRequiresTool, "full", {}, {}, {"MagmaBlock"}));
    v.push_back(make("soul_soil", kCube, "full", {}, {}, {"Block"}));
    // Both damaged stages get the same values, set before the copy goes into the list. The "anvil"
    // shape ignores facing, so its boxes do not turn with the block.
    for (const char* anvil : {"chipped_anvil", "damaged_anvil"}) {
        KitBlock a = make(anvil, kModel | kRequiresTool, "anvil", {{"facing", kFacing}}, {{"facing", "north"}},
                          {"AnvilBlock", "FallingBlock"});
        a.interfaces = {"Fallable"};
        a.resistance = 1200.0f;
        a.sound = "anvil";
        a.push = "BLOCK";
        v.push_back(a);
    }
    // Rods point up by default, whereas the piston below starts facing north and the observer
    // above facing south.
    v.push_back(make("end_rod", kModel, "empty", {{"facing", kFacing6}}, {{"facing", "up"}}, {"EndRodBlock"}));
    v.push_back(make("lightning_rod", kModel, "empty", {{"facing", kFacing6}, {"powered", kBool}, {"waterlogged", kBool}},
                     {{"facing", "up"}, {"powered", "false"}, {"waterlogged", "false"}}, {"LightningRodBlock"}));
    v.push_back(make("lantern", kModel, "empty", {{"hanging", kBool}, {"waterlogged", kBool}},
                     {{"hanging", "false"}, {"waterlogged", "false"}}, {"LanternBlock"}));
    // Extending changes only the state: the "full" shape gives a whole cube for both values of
    // extended.
    v.push_back(make("piston", kCube, "full", {{"extended", kBool}, {"facing", kFacing6}},
                     {{"extended", "false"}, {"facing", "north"}}, {"PistonBaseBlock", "DirectionalBlock"}));
    // The only sapling added here, and with structure_void one of two blocks in this list flagged
    // as replaceable.
    v.push_back(make("spruce_sapling", kModel | kReplaceable | kSkylight | kRandomTicks, "empty", {{"stage", numbers(0, 1)}},
                     {{"stage", "0"}}, {"SaplingBlock", "BushBlock"}));
    v.push_back(make("cherry_door", kModel, "door",
                     {{"facing", kFacing}, {"half", {"upper", "lower"}}, {"hinge", {"left", "right"}}, {"open", kBool},
                      {"powered", kBool}},
                     {{"facing", "north"}, {"half", "lower"}, {"hinge", "left"}, {"open", "false"}, {"powered", "false"}},
                     {"DoorBlock"}));
    // Door, trapdoor and gate materials for their sounds: copper, bamboo and nether wood.
    v.push_back(make("copper_door", kModel, "door",
                     {{"facing", kFacing}, {"half", {"upper", "lower"}}, {"hinge", {"left", "right"}}, {"open", kBool},
                      {"powered", kBool}},
                     {{"facing", "north"}, {"half", "lower"}, {"hinge", "left"}, {"open", "false"}, {"powered", "false"}},
                     {"DoorBlock"}));
    // Repeats the definition used in the trapdoor loop above, so a change to the trapdoor
    // properties has to be made in both places. The crimson gate below likewise repeats the gate
    // loop.
    v.push_back(make("bamboo_trapdoor", kModel, "slab_low",
                     {{"facing", kFacing}, {"half", {"top", "bottom"}}, {"open", kBool}, {"powered", kBool},
                      {"waterlogged", kBool}},
                     {{"facing", "north"}, {"half", "bottom"}, {"open", "false"}, {"powered", "false"}, {"waterlogged", "false"}},
                     {"TrapDoorBlock"}));
    v.push_back(make("crimson_fence_gate", kModel, "door", {{"facing", kFacing}, {"in_wall", kBool}, {"open", kBool}, {"powered", kBool}},
                     {{"facing", "north"}, {"in_wall", "false"}, {"open", "false"}, {"powered", "false"}},
                     {"FenceGateBlock"}));
    // A torch without a wall variant in the registry.
    v.push_back(make("soul_torch", kModel | kSkylight, "empty", {}, {}, {"TorchBlock"}));
    // Has the same two values as the axis of nether_portal but under another property name, so
    // code that looks only for "axis" will not find it.
    v.push_back(make("horizontal_pillar", kModel, "empty", {{"horizontal_axis", {"x", "z"}}},
                     {{"horizontal_axis", "x"}}, {"Block"}));
}

}  // namespace drovik::kit
