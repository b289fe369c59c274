// A GUI sprite's ".png.mcmeta" over arbitrary text: the scaling is always one of the three kinds,
// and a text that cannot name a "scaling" member leaves the image's size.
#include <cstdint>
#include <string_view>

#include "client/ui/gui_sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SpriteScaling scaling = readSpriteScaling(text, 17, 9);
    if (scaling.kind != ScalingKind::Stretch && scaling.kind != ScalingKind::Tile && scaling.kind != ScalingKind::NineSlice)
        __builtin_trap();
    const bool named = text.find("scaling") != std::string_view::npos || text.find('\\') != std::string_view::npos;
    if (!named && (scaling.width != 17 || scaling.height != 9)) __builtin_trap();
    return 0;
}
