#pragma once
// The one extra certificate authority both programs trust besides the system's, for test
// services on this machine: DROVIK_EXTRA_CA_FILE names its PEM file.
#include <filesystem>
#include <optional>

namespace drovik::platform {

// The extra authority's PEM file: DROVIK_EXTRA_CA_FILE when set and not empty.
std::optional<std::filesystem::path> extraCaFile();

}  // namespace drovik::platform
