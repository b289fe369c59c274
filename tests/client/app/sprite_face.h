#pragma once
// The face colour of a demo widget sprite (its centre pixel, 0xRRGGBB), for the runs that read
// widgets back from their captures.
#include <cstdint>
#include <span>
#include <string>

#include "client/app/core/image.h"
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

}  // namespace drovik::runtest
