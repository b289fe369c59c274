// A mob compound from arbitrary bytes, as the session hands it over after reading a save: never
// crashes, every loaded mob has a usable position and health, and what it saves reaches a fixed
// point after one more load and save.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/entity/mobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto root = drovik::readNbtFile(std::vector<uint8_t>(data, data + size), size_t{1} << 24);
    if (!root) return 0;
    drovik::Mobs mobs(drovik::MobHooks{}, 1);
    mobs.load(*root);
    for (const drovik::Mob& m : mobs.mobs) {
        if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z) || !std::isfinite(m.yaw)) __builtin_trap();
        if (!std::isfinite(m.health) || m.health > m.definition->maxHealth) __builtin_trap();
    }
    const auto first = drovik::serializeNbt(mobs.save(), "");
    drovik::Mobs again(drovik::MobHooks{}, 2);
    const auto reread = drovik::readNbtFile(first);
    if (!reread) __builtin_trap();
    again.load(*reread);
    if (drovik::serializeNbt(again.save(), "") != first) __builtin_trap();
    return 0;
}
