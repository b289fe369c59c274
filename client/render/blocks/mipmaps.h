#pragma once
// The mip chain of a block texture, computed on the CPU when the texture is loaded: the colour
// of fully transparent texels is filled in first so that it does not bleed dark edges into the
// smaller levels, texels are averaged in linear light, and the alpha of cut-out textures is
// rescaled per level so that the visible share of the texture stays what it was at full size.
// Pure functions of their inputs: any thread.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/app/core/image.h"

namespace drovik {

// How a texture's chain is made (its ".png.mcmeta" "texture" object may choose one by name).
namespace MipmapStrategy {
inline constexpr int Auto = 0;  // cut-out when any texel is fully transparent, else mean
inline constexpr int Mean = 1;
inline constexpr int Cutout = 2;
inline constexpr int StrictCutout = 3;  // coverage measured at alpha 0.3 instead of 0.5
inline constexpr int DarkCutout = 4;    // transparent texels dark; averages count them as black
}  // namespace MipmapStrategy

// "mean", "cutout", "strict_cutout", "dark_cutout" (exact case); anything else is Auto.
int mipmapStrategyFromName(std::string_view name);

// The conversion tables the averaging works with: an sRGB byte to linear light 0..1023, and
// linear light 0..1023 back to an sRGB byte. Built once, on first use, from any thread.
struct SrgbTables {
    std::array<uint16_t, 256> toLinear{};
    std::array<uint8_t, 1024> toSrgb{};
};
const SrgbTables& srgbTables();

// The share of an image that shows at an alpha cutoff, each alpha taken as alpha / 255 x scale
// (clamped to 0..1): bilinear samples, 16 per cell between four texel centres, counted when above
// the cutoff. An image less than 2 texels wide or high has no cells and gives 0.
float alphaCoverage(const Image& image, float cutoff, float scale);

// Level 0 (the image, after the colour fill of cut-out strategies) and up to `levels` smaller
// levels, each half the size of the one before (rounded down), stopping before a level would be
// made from one less than 2 texels wide or high. `bias` raises the alpha of cut-out levels.
std::vector<Image> generateMipmaps(Image image, int levels, int strategy, float bias);

}  // namespace drovik
