/*
 * Reads the variable afresh on each call; unset and empty both mean no extra file.
 */
#include "platform/trust.h"

#include <cstdlib>

namespace drovik::platform {

std::optional<std::filesystem::path> extraCaFile() {
    const char* file = std::getenv("DROVIK_EXTRA_CA_FILE");
    if (file && *file) return std::filesystem::path(file);
    return std::nullopt;
}

}  // namespace drovik::platform
