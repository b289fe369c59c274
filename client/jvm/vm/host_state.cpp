// The fill rules of the game's snapshots for mods, and the copy into a mod's machine.
#include "client/jvm/vm/host_state.h"

#include <cmath>
#include <limits>

namespace drovik::jvm {

int32_t roundedHealth(float health) {
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(health)) return 0;
    // Rounding up makes 0.2 health 1, not 0. A double holds the largest int32_t exactly, which a
    // float cannot.
    double up = std::ceil(static_cast<double>(health));
    if (up >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (up <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(up);
}

int32_t guiScaleFor(int32_t windowWidth, int32_t guiWidth) {
    if (guiWidth < 1) return 2;
    // Whole division drops the remainder: 1000 / 427 gives 2, while 400 / 427 gives 0 and is
    // raised to 1.
    int32_t scale = windowWidth / guiWidth;
    return scale < 1 ? 1 : scale;
}

int32_t playerFlags(bool crouching, bool onGround, bool inWater, bool creative, bool spectator, bool alive) {
    using namespace player_flags;
    return (crouching ? kCrouching : 0) | (onGround ? kOnGround : 0) | (inWater ? kInWater : 0) |
           (creative ? kCreative : 0) | (spectator && !creative ? kSpectator : 0) | (alive ? kAlive : 0);
}

std::string dimensionName(int32_t dimension) {
    switch (dimension) {
    case 1: return "zuriredev:the_nether";
    case 2: return "zuriredev:the_end";
    default: return "zuriredev:overworld";
    }
}

double guiMouse(double cursor, int32_t guiSize, int32_t framebufferSize) {
    // The double cursor comes first, so nothing is divided as integers: 427 * 427 / 854 gives
    // 213.5.
    return cursor * guiSize / (framebufferSize < 1 ? 1 : framebufferSize);
}

int32_t blockFlagsOf(uint32_t stateFlags) {
    // State flags 0x11 give 1 | 2 | 4 = 7.
    return static_cast<int32_t>(1u | (stateFlags & 1u) << 1 | ((stateFlags >> 4) & 1u) << 2);
}

std::string namespacedBlockId(std::string const& name) {
    return name.find(':') == std::string::npos ? "zuriredev:" + name : name;
}

void copyHostState(HostState& machine, HostState const& snapshot) {
    // The copying that can throw happens here, while machine is still untouched.
    HostState copy = snapshot;
    // A machine-owned field has to be moved across here, or the final assignment replaces it with
    // the snapshot's value.
    copy.gameDir = std::move(machine.gameDir);
    copy.modsDir = std::move(machine.modsDir);
    copy.loadedMods = std::move(machine.loadedMods);
    copy.consumeClick = std::move(machine.consumeClick);
    copy.isDown = std::move(machine.isDown);
    copy.drawTransforms = std::move(machine.drawTransforms);
    machine = std::move(copy);
}

}  // namespace drovik::jvm
