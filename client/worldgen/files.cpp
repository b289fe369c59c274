/*
 * Finds the folder that holds the world-generation data by probing the disk, and turns level types
 * and bare ids into the namespaced names that data uses.
 */
#include "client/worldgen/files.h"

#include <system_error>

namespace drovik::worldgen {

std::filesystem::path standardWorldgenFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / "data" / "zuriredev" / "worldgen";
}

std::filesystem::path worldgenFolder(const std::filesystem::path& dataFolder) {
    std::filesystem::path standard = standardWorldgenFolder(dataFolder);
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as no folder instead of
    // throwing, so the search moves on.
    if (std::filesystem::is_directory(standard, ec)) return standard;
    if (std::filesystem::is_directory(dataFolder / "noise_settings", ec)) return dataFolder;
    return standard;
}

const char* worldTypeName(int32_t worldType) {
    switch (worldType) {
    case 1: return "zuriredev:normal";
    case 2: return "zuriredev:amplified";
    default: return nullptr;
    }
}

std::string qualifyId(std::string_view id) {
    if (id.find(':') != std::string_view::npos) return std::string(id);
    std::string qualified = "zuriredev:";
    qualified += id;
    return qualified;
}

}  // namespace drovik::worldgen
