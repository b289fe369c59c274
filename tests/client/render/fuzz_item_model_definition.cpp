// Item model definitions on any text, for two display contexts: reading never throws or crashes,
// the same text flattens the same way twice, a missing list has no entries, and every entry's
// tint lists are parallel and hold 24-bit colours.
#include <cstdint>
#include <string>

#include "client/render/item_model_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* context : {"gui", "firstperson_righthand"}) {
        const drovik::ItemModelList a = drovik::itemModelDefinitionFromText(text, nullptr, context);
        const drovik::ItemModelList b = drovik::itemModelDefinitionFromText(text, nullptr, context);
        if (!(a == b)) __builtin_trap();
        if (a.missing && (!a.entries.empty() || a.empty)) __builtin_trap();
        if (!a.missing && a.entries.empty() && !a.empty) __builtin_trap();
        for (const drovik::ItemModelDef& entry : a.entries) {
            if (entry.model.empty() || entry.tints.size() != entry.dynamicTints.size()) __builtin_trap();
            for (int32_t tint : entry.tints)
                if (tint < 0 || tint > 0xFFFFFF) __builtin_trap();
        }
    }
    return 0;
}
