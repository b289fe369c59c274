#pragma once
// What the game shows a mod: the snapshot the game fills before each call into the mods and the
// mod host copies into every mod's Vm; the host natives and the game shims answer from it. Its
// callables call back into whatever made them (the game session, the client, the mod host) and
// are valid only while that lives.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace drovik::jvm {

// One entry of the 2D transform stack of a mod's drawing calls: a point (x, y) is drawn at
// (scaleX * x + translateX, scaleY * y + translateY).
struct PoseEntry {
    float translateX = 0;
    float translateY = 0;
    float scaleX = 1;
    float scaleY = 1;
};

// Bits of HostState::flags.
namespace player_flags {
inline constexpr int32_t kCrouching = 1;
inline constexpr int32_t kOnGround = 2;
inline constexpr int32_t kInWater = 4;
inline constexpr int32_t kCreative = 8;
inline constexpr int32_t kSpectator = 16;
inline constexpr int32_t kAlive = 32;
}  // namespace player_flags

struct HostState {
    double playerX = 0, playerY = 0, playerZ = 0;  // the player's feet, in blocks
    float playerYaw = 0, playerPitch = 0;          // degrees
    int32_t guiWidth = 427, guiHeight = 240;       // GUI units
    int32_t health = 20;                           // rounded up
    int32_t food = 20;
    double eyeHeight = 1.62;                       // camera y minus player y
    int32_t flags = player_flags::kAlive;
    double cameraX = 0, cameraY = 0, cameraZ = 0;
    double cameraYaw = 0, cameraPitch = 0;
    double fov = 70.0;
    int32_t windowWidth = 854, windowHeight = 480;  // framebuffer pixels
    int32_t guiScale = 2;
    double mouseX = 0, mouseY = 0;                 // GUI units
    double ticks = 0;                              // game ticks the session has run
    std::string gameDir;                           // UTF-8
    std::string modsDir;
    std::vector<std::string> loadedMods;           // "id\0version\0name" per mod jar found
    std::string dimension;                         // "zuriredev:overworld", "zuriredev:the_nether", "zuriredev:the_end"
    std::string worldName;
    std::string playerName;
    std::string playerUuid;
    int32_t worldKind = 0;                         // 1 on a server
    // Each empty when the service is not available.
    std::function<std::string(int32_t x, int32_t y, int32_t z)> blockAt;  // namespaced block id
    std::function<int32_t(int32_t x, int32_t y, int32_t z)> blockFlags;   // bit 0 always set
    std::function<bool(int32_t key)> keyDown;                             // a GLFW key code
    std::function<void(std::string const& text)> sendChat;
    std::function<void(std::string const& command)> sendCommand;
    std::function<int32_t(std::string const& text)> textWidth;            // GUI units
    std::function<bool(std::string const& name)> consumeClick;            // a mod key binding's press taken
    std::function<bool(std::string const& name)> isDown;
    std::function<std::string(std::string const& key)> translate;
    std::vector<PoseEntry> drawTransforms{PoseEntry{}};  // never empty; the last entry is current
};

// The fill rules of the snapshots the game makes.
// Health as the record holds it: rounded up to a whole number.
int32_t roundedHealth(float health);
// The GUI scale: 2 for a GUI width below 1, else the window width over the GUI width, at least 1.
int32_t guiScaleFor(int32_t windowWidth, int32_t guiWidth);
// The player state bits (spectator only when not creative).
int32_t playerFlags(bool crouching, bool onGround, bool inWater, bool creative, bool spectator, bool alive);
// The dimension's name: 1 the nether, 2 the end, anything else the overworld.
std::string dimensionName(int32_t dimension);
// A cursor coordinate in window pixels as GUI units (the framebuffer size taken as at least 1).
double guiMouse(double cursor, int32_t guiSize, int32_t framebufferSize);
// The block's property bits for a mod: bit 0 always, bit 1 from bit 0 of the state's flags, bit 2
// from bit 4.
int32_t blockFlagsOf(uint32_t stateFlags);
// A block name as a namespaced id ("zuriredev:" put in front of a name without ':').
std::string namespacedBlockId(std::string const& name);

// Copies a snapshot into a machine's record, keeping the six fields that belong to the machine:
// gameDir, modsDir, loadedMods (set when the mod is loaded), consumeClick and isDown (set by the
// mod host) and drawTransforms (kept by the drawing calls). Callables are copied as they are, an
// empty one replacing a set one.
void copyHostState(HostState& machine, HostState const& snapshot);

}  // namespace drovik::jvm
