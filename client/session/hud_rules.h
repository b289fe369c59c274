#pragma once
// The HUD's formulas that need no session: the mix hash of the shaking icons, the air row, the
// burning overlay's two rectangles, the portal tint, the spyglass mask's rows, the names of the
// heart sprites and the held item name's colour. The session's HUD draws with them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

// z ^= z >> 31; z *= 0x94D049BB133111EB; z ^= z >> 29 (wrapping).
uint64_t hudMix(uint64_t z);
// The mix of tick * 0x9E3779B97F4A7C15 + k * 0xBF58476D1CE4E5B9 (k counted from 1).
uint64_t hudShake(int64_t tick, int64_t k);

// The air bubbles: how many are drawn, the first `full` of them whole, the rest bursting.
struct AirRow {
    int full = 0;
    int count = 0;
};
// `testAir` is DROVIK_TEST_AIR's value when set. Nothing when the row is full and the eyes are
// out of water, or for a test value below -20.
AirRow airRow(std::optional<int> testAir, int air, bool eyesInWater);

// A rectangle of GUI pixels: x, y, width, height.
using HudRect = std::array<int, 4>;
// The burning overlay's rectangles (the left, then the right), each skipped when empty, for the
// fov option in degrees.
std::vector<HudRect> fireRectangles(int guiWidth, int guiHeight, double fovDegrees);
// The experience bar's filled width: 183 x the progress, the progress taken within 0..1 (NaN as 0;
// a saved or given progress may be anything). The sprite is 182 wide, the last column cut off.
int experienceBarWidth(float progress);
// The portal overlay's tint for the interpolated strength p (0.001 < p): white, with the alpha
// trunc((p^2 x 0.8 + 0.2) x 255) below p = 1.
uint32_t portalTint(float p);
// The spyglass's black fills: the bars beside and above the square, and without the scope picture
// the circular mask's row pieces. Corners (x0, y0, x1, y1).
std::vector<std::array<int, 4>> spyglassBars(int guiWidth, int guiHeight);
std::vector<std::array<int, 4>> spyglassMask(int guiWidth, int guiHeight);

// "hud/heart/" with "hardcore_" in a hardcore world, then `kind` ("full", "half"), then
// "_blinking" when asked.
std::string heartSprite(bool hardcore, const char* kind, bool blinking);
// The background: "hud/heart/container" or "..._hardcore", with "_blinking".
std::string heartContainer(bool hardcore, bool blinking);

// The held item name's RGB by the item's rarity byte: 1 yellow, 2 aqua, 3 light purple, else white.
uint32_t rarityColour(int rarity);

// The loading map's colour of a chunk load state (0 neither loaded nor requested, 1 requested,
// 2 loaded without light, 3 lit, 4 lit with all eight neighbours lit).
uint32_t loadingMapColour(int chunkState);

}  // namespace drovik
