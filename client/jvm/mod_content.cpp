// Collecting a mod's content once its start-up is done: the blocks and items its registry calls
// recorded (with the properties their builders recorded), the creative tabs its tab entries chose
// and the key mappings it registered. Only the light functions run Java code, each under 20000
// instructions (a host error in one is logged); nothing else can fail.
#include "client/app/core/log.h"
#include "client/jvm/mod_runtime.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace drovik::jvm {

namespace mod_content {

ShimCall const* firstConstructorCall(Object* object) {
    ShimData const* shim = object ? object->shim() : nullptr;
    if (!shim) return nullptr;
    for (auto const& call : shim->calls)
        if (call.name == "<init>") return &call;
    return nullptr;
}

bool isType(ShimCall const& call, size_t i, char type) { return i < call.typeChars.size() && call.typeChars[i] == type; }
float floatArgument(ShimCall const& call, size_t i) {
    if (isType(call, i, 'F')) return call.values[i].asFloat();
    if (isType(call, i, 'D')) return static_cast<float>(call.values[i].asDouble());
    return static_cast<float>(call.values[i].asInt());
}

// The lower-cased text after the last '.' of the object's data text (all of it without a '.').
std::string shimConstantName(Object* object) {
    ShimData const* shim = object ? object->shim() : nullptr;
    if (!shim || shim->data.empty()) return {};
    size_t dot = shim->data.rfind('.');
    std::string name = dot == std::string::npos ? shim->data : shim->data.substr(dot + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

// The light level a block's light function gives a block state, limited to 0..15; `previous`
// when it throws or spends its 20000 instructions.
int32_t lightLevelOf(Vm& vm, Object* function, int32_t previous) {
    vm.instructionBudget = vm.instructionsUsed + 20000;
    try {
        Value state = Value::ofRef(vm.newShimObject("net/zuriredev/world/level/block/state/BlockState", ""));
        Value result = vm.invokeFunctional(function, {"applyAsInt", "apply"}, "A", &state);
        return std::clamp(result.asInt(), 0, 15);
    } catch (JavaThrow const&) {
    } catch (BudgetExceeded const&) {
    } catch (std::exception const& error) {
        log::logMessage("[mod:%s] a block's light function failed: %s\n", logLineText(vm.modName).c_str(),
                        logLineText(hostErrorText(error)).c_str());
    }
    return previous;
}

void applyItemProperties(Vm& vm, Object* properties, ItemDefinition& item) {
    ShimData const* shim = properties ? properties->shim() : nullptr;
    if (!shim) return;
    for (auto const& call : shim->calls) {
        bool hasArgument = !call.values.empty();
        if (call.name == "stacksTo" && hasArgument) {
            item.maxStackSize = std::clamp(call.values[0].asInt(), 1, 99);
        } else if (call.name == "durability" && hasArgument) {
            item.durability = std::max(call.values[0].asInt(), 0);
        } else if (call.name == "fireResistant" || call.name == "fireproof") {
            item.fireResistant = true;
        } else if (call.name == "rarity" && hasArgument) {
            item.rarity = shimConstantName(call.values[0].asRef());
        } else if (call.name == "food" && hasArgument) {
            Object* food = isType(call, 0, 'A') ? call.values[0].asRef() : nullptr;
            ShimData const* foodShim = food ? food->shim() : nullptr;
            if (!foodShim) continue;
            item.food = true;
            for (auto const& f : foodShim->calls) {
                if (f.values.empty()) continue;
                if (f.name == "nutrition") item.nutrition = f.values[0].asInt();
                else if (f.name == "saturationModifier" || f.name == "saturationMod" || f.name == "saturation")
                    item.saturation = floatArgument(f, 0);
            }
        }
    }
    if (item.durability > 0) item.maxStackSize = 1;
}

}  // namespace mod_content

using namespace mod_content;

Object* findPropertiesArg(Object* object) {
    ShimCall const* init = firstConstructorCall(object);
    if (!init) return nullptr;
    for (size_t i = 0; i < init->values.size(); ++i) {
        if (!isType(*init, i, 'A')) continue;
        Object* argument = init->values[i].asRef();
        ShimData const* shim = argument ? argument->shim() : nullptr;
        if (shim && shim->className.find("Properties") != std::string::npos) return argument;
    }
    return nullptr;
}

void applyBlockProperties(Vm& vm, Object* properties, BlockDefinition& block) {
    ShimData const* shim = properties ? properties->shim() : nullptr;
    if (!shim) return;
    // The light functions may run Java code that records more calls: the walk stops at those
    // recorded before it (records never move).
    size_t const count = shim->calls.size();
    for (size_t i = 0; i < count; ++i) {
        ShimCall const& call = shim->calls[i];
        size_t n = call.values.size();
        if (call.name == "strength" && n >= 2) {
            block.hardness = floatArgument(call, 0);
            block.resistance = floatArgument(call, 1);
        } else if (call.name == "strength" && n == 1) {
            block.hardness = block.resistance = floatArgument(call, 0);
        } else if ((call.name == "hardness" || call.name == "destroyTime") && n >= 1) {
            block.hardness = floatArgument(call, 0);
        } else if ((call.name == "resistance" || call.name == "explosionResistance") && n >= 1) {
            block.resistance = floatArgument(call, 0);
        } else if (call.name == "instabreak" || call.name == "breakInstantly") {
            block.instabreak = true;
            block.hardness = 0;
        } else if (call.name == "requiresTool" || call.name == "requiresCorrectToolForDrops") {
            block.requiresTool = true;
        } else if (call.name == "noOcclusion" || call.name == "nonOpaque") {
            block.noOcclusion = true;
        } else if ((call.name == "lightLevel" || call.name == "luminance") && n >= 1) {
            if (Object* function = isType(call, 0, 'A') ? call.values[0].asRef() : nullptr)
                block.lightLevel = lightLevelOf(vm, function, block.lightLevel);
        } else if (call.name == "sound" && n >= 1) {
            std::string sound = shimConstantName(call.values[0].asRef());
            if (!sound.empty()) block.sound = std::move(sound);
        }
    }
}

std::string creativeTabId(std::string const& tabName) {
    std::string name = tabName;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (name == "tools" || name == "tools_and_utilities") return "zuriredev:tools_and_utilities";
    if (name == "functional" || name == "functional_blocks") return "zuriredev:functional_blocks";
    if (name == "natural" || name == "natural_blocks") return "zuriredev:natural_blocks";
    if (name == "redstone" || name == "redstone_blocks") return "zuriredev:redstone_blocks";
    if (name == "food_and_drink" || name == "food_and_drinks") return "zuriredev:food_and_drinks";
    return "zuriredev:" + name;
}

ModContent collectContent(Vm& vm, std::string const& modId) {
    ModContent content;
    content.modId = modId;
    // The registrations as the start-up left them, read in place (a copy would make each one's
    // description text): records never move, and those a light function adds are not read.
    size_t const count = vm.registrations.size();
    auto registration = [&vm](size_t i) -> Registration const& { return vm.registrations[i]; };
    // One pass of look-ups made first, so the collection stays linear in the registrations: the
    // id of each object's last block registration (an item standing for it takes that one), and
    // of its first item or block registration (what a tab entry names).
    std::unordered_map<Object const*, std::string const*> blockIds;
    RegisteredIds registeredIds;
    blockIds.reserve(count);
    registeredIds.reserve(count);
    size_t blocks = 0, items = 0;
    for (size_t i = 0; i < count; ++i) {
        Registration const& r = registration(i);
        if (!r.object) continue;
        bool block = r.kind == "block", item = !block && r.kind == "item";
        blocks += block;
        items += item;
        if (block) blockIds[r.object] = &r.id;
        if (item || block) registeredIds.emplace(r.object, &r.id);
    }
    content.blocks.reserve(blocks);
    content.items.reserve(items);
    for (size_t i = 0; i < count; ++i) {
        Registration const& r = registration(i);
        if (r.kind != "block" || !r.object) continue;
        BlockDefinition block;
        block.id = r.id;
        block.className = r.className;
        applyBlockProperties(vm, findPropertiesArg(r.object), block);
        content.blocks.push_back(std::move(block));
    }
    for (size_t i = 0; i < count; ++i) {
        Registration const& r = registration(i);
        if (r.kind != "item" || !r.object) continue;
        ItemDefinition item;
        item.id = r.id;
        item.className = r.className;
        bool standsForBlock = false;
        if (ShimCall const* init = firstConstructorCall(r.object)) {
            for (size_t i = 0; i < init->values.size(); ++i) {
                Object* argument = isType(*init, i, 'A') ? init->values[i].asRef() : nullptr;
                if (!argument) continue;
                if (auto block = blockIds.find(argument); block != blockIds.end()) {
                    item.blockId = *block->second;
                    standsForBlock = true;
                }
            }
        }
        item.tab = standsForBlock ? "zuriredev:building_blocks" : "zuriredev:ingredients";
        applyItemProperties(vm, findPropertiesArg(r.object), item);
        content.items.push_back(std::move(item));
    }
    // Each tab entry moves the items of its id, or standing for the block of its id; a later
    // entry wins.
    std::unordered_map<std::string_view, std::vector<size_t>> itemsById;
    for (size_t i = 0; i < content.items.size(); ++i) {
        ItemDefinition const& item = content.items[i];
        itemsById[item.id].push_back(i);
        if (!item.blockId.empty() && item.blockId != item.id) itemsById[item.blockId].push_back(i);
    }
    for (auto const& entry : vm.tabEntries) {
        std::string id = itemIdOf(vm, entry.item, &registeredIds);
        auto items = itemsById.find(id);
        if (items == itemsById.end()) continue;
        std::string tab = creativeTabId(entry.tabName);
        for (size_t i : items->second) content.items[i].tab = tab;
    }
    for (Object* mapping : vm.listeners) {
        KeyDefinition key;
        if (ShimCall const* init = firstConstructorCall(mapping)) {
            bool haveCode = false;
            for (size_t i = 0; i < init->values.size() && i < init->typeChars.size(); ++i) {
                char type = init->typeChars[i];
                if (type == 'I') {
                    if (!haveCode) key.keyCode = init->values[i].asInt();
                    haveCode = true;
                    continue;
                }
                Object* argument = type == 'A' ? init->values[i].asRef() : nullptr;
                if (!argument) continue;
                if (argument->kind == kString) {
                    (key.name.empty() ? key.name : key.category) = argument->text;
                } else if (ShimData const* shim = argument->shim()) {
                    if (!argument->text.empty() && shim->className.find("Category") != std::string::npos)
                        key.category = argument->text;
                    else if (shim->data.find("MOUSE") != std::string::npos)
                        key.mouse = true;
                }
            }
        }
        if (!key.name.empty()) content.keys.push_back(std::move(key));
    }
    return content;
}

}  // namespace drovik::jvm
