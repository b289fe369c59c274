// level.dat from arbitrary bytes, as readLevelInfo takes it after reading the file: never
// crashes, and a file it accepts gives the same LevelInfo after our writer stores it again. The
// same bytes also go through the world list's reader, which must always give a row.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/world/level_info.h"
#include "client/world/world_list.h"

namespace {

// One world folder per fuzzing process, its level.dat rewritten for every input; removed at exit.
char tempRoot[4096];

const std::filesystem::path& worldFolder() {
    // Never destroyed, so that the exit handler can still use it.
    static const std::filesystem::path* folder = [] {
        const std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_level_info.XXXXXX").string();
        if (pattern.size() >= sizeof tempRoot) std::abort();
        pattern.copy(tempRoot, pattern.size());
        if (!::mkdtemp(tempRoot)) std::abort();
        auto* world = new std::filesystem::path(std::filesystem::path(tempRoot) / "World");
        std::filesystem::create_directories(*world);
        std::ofstream(*world / "session.lock", std::ios::binary) << "lock";
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(tempRoot, ignored);
        });
        return world;
    }();
    return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(worldFolder() / "level.dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto summary = drovik::readLevelSummary(worldFolder());
    if (!summary || summary->folderName != "World") __builtin_trap();
    if (summary->kind == drovik::LevelSummaryKind::Normal && (summary->gameType < 0 || summary->gameType > 3))
        __builtin_trap();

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
