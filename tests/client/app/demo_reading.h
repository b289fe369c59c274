#pragma once
// What the runs read of the demo tree in the test itself: the face colour of a widget sprite
// (its centre pixel, 0xRRGGBB) to find widgets in captures, and the font's advances without its
// sheets (no GL here) to work out where a screen puts its widgets.
#include <cstdint>
#include <span>
#include <string>

#include "client/app/core/image.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "tools/demo/demo_widgets.h"

namespace drovik::runtest {

inline uint32_t demoSpriteFace(const std::string& name) {
    for (const auto& [path, bytes] : demo::demoWidgetFiles())
        if (path == "zuriredev/textures/gui/sprites/" + name + ".png") {
            auto image = decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            const uint8_t* p = &image->pixels[(size_t(image->height / 2) * size_t(image->width) + size_t(image->width / 2)) * 4];
            return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    return 0;
}

inline FontData demoFontAdvances(const ResourceManager& resources) {
    FontData data = Font::loadData(resources, "default");
    data.pages.clear();
    data.unihexSources.clear();
    for (auto& [codePoint, glyph] : data.glyphs) glyph.page = -1;
    return data;
}

}  // namespace drovik::runtest
