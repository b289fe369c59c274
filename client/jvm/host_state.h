#pragma once
// What the game shows a mod: the snapshot the mod host refreshes before game events and the host
// natives read. So far the translation callback that componentText uses; the mod host completes it.
#include <functional>
#include <string>

namespace drovik::jvm {

struct HostState {
    // Turns a translation key into its text; empty until the mod host sets it.
    std::function<std::string(std::string const&)> translate;
};

}  // namespace drovik::jvm
