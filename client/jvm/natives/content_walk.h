#pragma once
// The fields of a registered block or item as the calls recorded on its properties builder give
// them: one walk shared by the registry shim, which notes them as an object is registered
// (noteRegisteredObject), and the content collection, which walks the records made without a note
// or changed since. What a walk cannot settle alone (a light function's level, which runs Java
// code; a sound or rarity constant's name; a food builder) goes to the caller's functions.
#include <algorithm>
#include <cstddef>
#include <string>

#include "client/jvm/vm/mod_records.h"
#include "client/jvm/vm/object.h"

namespace drovik::jvm {

inline bool isCallArgument(ShimCall const& call, size_t i, char type) {
    return i < call.typeChars.size() && call.typeChars[i] == type;
}

inline float floatCallArgument(ShimCall const& call, size_t i) {
    if (isCallArgument(call, i, 'F')) return call.values[i].asFloat();
    if (isCallArgument(call, i, 'D')) return static_cast<float>(call.values[i].asDouble());
    return static_cast<float>(call.values[i].asInt());
}

// The lower-cased text after the last '.' of the object's data text (all of it without a '.');
// empty for an object without shim data or data text.
std::string shimConstantName(Object const* object);

// The block's fields from the first `count` calls; `light` gets each light function, `sound`
// each sound call's object, in the calls' order (a light function may run Java code that records
// more calls: records never move, and those past `count` are not read).
template <class Light, class Sound>
void walkBlockCalls(ShimCalls const& calls, size_t count, BlockDefinition& block, Light&& light, Sound&& sound) {
    for (size_t i = 0; i < count; ++i) {
        ShimCall const& call = calls[i];
        size_t n = call.values.size();
        if (call.name == "strength" && n >= 2) {
            block.hardness = floatCallArgument(call, 0);
            block.resistance = floatCallArgument(call, 1);
        } else if (call.name == "strength" && n == 1) {
            block.hardness = block.resistance = floatCallArgument(call, 0);
        } else if ((call.name == "hardness" || call.name == "destroyTime") && n >= 1) {
            block.hardness = floatCallArgument(call, 0);
        } else if ((call.name == "resistance" || call.name == "explosionResistance") && n >= 1) {
            block.resistance = floatCallArgument(call, 0);
        } else if (call.name == "instabreak" || call.name == "breakInstantly") {
            block.instabreak = true;
            block.hardness = 0;
        } else if (call.name == "requiresTool" || call.name == "requiresCorrectToolForDrops") {
            block.requiresTool = true;
        } else if (call.name == "noOcclusion" || call.name == "nonOpaque") {
            block.noOcclusion = true;
        } else if ((call.name == "lightLevel" || call.name == "luminance") && n >= 1) {
            if (Object* function = isCallArgument(call, 0, 'A') ? call.values[0].asRef() : nullptr) light(function);
        } else if (call.name == "sound" && n >= 1) {
            sound(call.values[0].asRef());
        }
    }
}

// A sound call's effect on the block: the constant's name, unless it has none.
inline void applyBlockSound(Object const* constant, BlockDefinition& block) {
    std::string sound = shimConstantName(constant);
    if (!sound.empty()) block.sound = std::move(sound);
}

// The item's fields from its properties' calls; `rarity` gets each rarity call's object, `food`
// each food call's food object (non-null), in order. The durability's rule on the stack size is
// applied at the end.
template <class Rarity, class Food>
void walkItemCalls(ShimCalls const& calls, ItemDefinition& item, Rarity&& rarity, Food&& food) {
    for (auto const& call : calls) {
        bool hasArgument = !call.values.empty();
        if (call.name == "stacksTo" && hasArgument) {
            item.maxStackSize = std::clamp(call.values[0].asInt(), 1, 99);
        } else if (call.name == "durability" && hasArgument) {
            item.durability = std::max(call.values[0].asInt(), 0);
        } else if (call.name == "fireResistant" || call.name == "fireproof") {
            item.fireResistant = true;
        } else if (call.name == "rarity" && hasArgument) {
            rarity(call.values[0].asRef());
        } else if (call.name == "food" && hasArgument) {
            if (Object* made = isCallArgument(call, 0, 'A') ? call.values[0].asRef() : nullptr) food(made);
        }
    }
    if (item.durability > 0) item.maxStackSize = 1;
}

// A food call's effect on the item: its food builder's calls, when it has a shim record.
void applyItemFood(ShimData const& food, ItemDefinition& item);

}  // namespace drovik::jvm
