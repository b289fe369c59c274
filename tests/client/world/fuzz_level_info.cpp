// level.dat from arbitrary bytes, as readLevelInfo takes it after reading the file: never
// crashes, and a file it accepts gives the same LevelInfo after our writer stores it again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/world/level_info.h"
#include "client/world/world_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto root = drovik::readNbtFile(std::vector<uint8_t>(data, data + size), size_t{1} << 20);
    if (!root) return 0;
    auto info = drovik::levelInfoFromNbt(*root, "folder");
    if (!info) return 0;
    auto again = drovik::readNbtFile(drovik::gzipEncode(drovik::serializeNbt(*root, "")));
    if (!again) __builtin_trap();
    auto second = drovik::levelInfoFromNbt(*again, "folder");
    if (!second || second->levelName != info->levelName || second->seed != info->seed ||
        second->worldType != info->worldType || second->gameType != info->gameType ||
        second->allowCommands != info->allowCommands || second->hardcore != info->hardcore)
        __builtin_trap();
    return 0;
}
