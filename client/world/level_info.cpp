/*
 * Reduces a world's level.dat to the few values needed to open it. readLevelInfo does the file
 * work and passes the tag tree to levelInfoFromNbt, which touches no file and only picks values
 * out. Within the tree, just a wrong root or "Data" is a failure.
 */
#include "client/world/level_info.h"

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/world/world_names.h"

#include <exception>

namespace drovik {

namespace {
// level.dat is a small file; a larger one is not a world's summary.
constexpr size_t kMaxLevelDatBytes = size_t{16} << 20;
}  // namespace

std::optional<LevelInfo> levelInfoFromNbt(const NbtTag& root, const std::string& folderName) {
    if (root.type != NbtType::Compound) return std::nullopt;
    const NbtTag* data = root.find("Data");
    if (!data || data->type != NbtType::Compound) return std::nullopt;

    LevelInfo info;
    info.folderName = folderName;
    info.levelName = data->getString("LevelName", "");
    if (info.levelName.empty()) info.levelName = info.folderName;
    info.gameType = static_cast<int32_t>(data->getLong("GameType", 0));
    if (const NbtTag* difficulty = data->find("difficulty_settings")) {
        info.hardcore = difficulty->getBool("hardcore", false);
        const std::string name = difficulty->getString("difficulty", "");
        if (name == "peaceful") info.difficulty = 0;
        else if (name == "easy") info.difficulty = 1;
        else if (name == "hard") info.difficulty = 3;
    }
    // Without a stored key, game type 1 allows commands and the others do not.
    info.allowCommands = data->find("allowCommands") ? data->getBool("allowCommands", false) : info.gameType == 1;
    if (const NbtTag* settings = data->find("WorldGenSettings")) info.seed = settings->getLong("seed", 0);
    // A stored seed of 0 looks the same as a missing one, so both fall back to this key; 0 remains
    // when it is absent too.
    if (info.seed == 0) info.seed = data->getLong("RandomSeed", 0);

    const NbtTag* client = data->find("Drovik");
    // Asked only when the first key is absent: with both present, "Drovik" alone counts.
    if (!client) client = data->find("QuezClient");
    if (client) {
        info.hasClientData = true;
        const std::string type = client->getString("world_type", "");
        if (type == "zuriredev:flat") info.worldType = 0;
        else if (type == "zuriredev:amplified") info.worldType = 2;
    }
    return info;
}

std::optional<LevelInfo> readLevelInfo(const std::filesystem::path& worldFolder) {
    // A file that cannot be read, even one whose tree would exhaust the memory, is no world.
    try {
        auto bytes = readFileBytes(worldFolder / "level.dat", kMaxLevelDatBytes);
        if (!bytes) return std::nullopt;
        // The limit here is 64 MiB against 16 MiB for the file, as gzip data grows when unpacked.
        auto root = readNbtFile(*bytes, kMaxLevelDatBytes * 4);
        if (!root) return std::nullopt;
        return levelInfoFromNbt(*root, folderNameOf(worldFolder));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace drovik
