#pragma once
// The title screen's edition badge with the client's own lettering: letter pieces, colours and
// shading are taken from the assets' "gui/title/edition.png" (512 x 64) and a new badge of the
// same size is painted from them, so that it matches whatever pack supplied the source. A source
// without the expected layout is left alone. Pure image arithmetic; any thread.
#include <cstdint>
#include <optional>

#include "client/app/core/image.h"

namespace drovik {

class ResourceManager;

inline constexpr int kBadgeWidth = 512;
inline constexpr int kBadgeHeight = 64;

// The re-lettered badge of the packs' "gui/title/edition.png"; empty when it is missing, does
// not decode or fails the layout check.
std::optional<Image> loadEditionBadge(const ResourceManager& resources);
// The layout check and the new badge; empty when the check fails.
std::optional<Image> reletterEditionBadge(const Image& source);
// A cross-shaped glyph centred on that column with its edges, its 8-row shadow and its outline,
// coloured from the source; transparent elsewhere.
Image composeBadgeGlyph(const Image& source, int centreColumn);
// 512 x 64, every byte 0.
Image blankBadgeImage();
// Source over target with straight alpha, both 512 x 64; pixels of source alpha 0 are left alone.
void blendBadgeOver(Image& target, const Image& source);
// Pixel (x, y) of a 512-wide image: red in the lowest byte, alpha in the highest.
uint32_t badgePixel(const Image& image, int x, int y);

}  // namespace drovik
