#pragma once
// Where the world-generation data lies below a data folder, and how its ids become file names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "client/app/core/text.h"

namespace drovik::worldgen {

// The world-generation folder of a data folder D: D/data/zuriredev/worldgen when that is a
// folder; else D itself when D holds a "noise_settings" folder; else D/data/zuriredev/worldgen
// all the same, so that later reads fail naming the expected place.
std::filesystem::path worldgenFolder(const std::filesystem::path& dataFolder);
inline std::filesystem::path findWorldgenFolder(const std::filesystem::path& dataFolder) {
    return worldgenFolder(dataFolder);
}

// D/data/zuriredev/worldgen, without looking at the disk.
std::filesystem::path standardWorldgenFolder(const std::filesystem::path& dataFolder);

// The world preset of a level's world type: "zuriredev:normal" (1), "zuriredev:amplified" (2);
// null for every other type (0 is a flat world, which has no generator).
const char* worldTypeName(int32_t worldType);

// The id unchanged when it holds a colon anywhere, else "zuriredev:" + id.
std::string qualifyId(std::string_view id);

// stripZuriredevPrefix ("zuriredev:" alone gives the empty text) and endsWith (an empty suffix
// always matches) are the text helpers of the client's core.
using drovik::endsWith;
using drovik::stripZuriredevPrefix;

}  // namespace drovik::worldgen
