#pragma once
// Helpers of the UI toolkit's tests: pictures, an off-screen target to draw the GUI into and read
// back, and log lines.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/app/core/image.h"
#include "client/app/core/log.h"
#include "client/render/gl/gl_resources.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik::uitest {

inline Image solidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        for (uint8_t byte : {r, g, b, a}) image.pixels.push_back(byte);
    return image;
}

// An RGBA8 target of the framebuffer's size, bound and cleared to transparent black; pixels are
// read with the GUI's y (row 0 at the top).
class DrawTarget {
public:
    DrawTarget(int width, int height) : width_(width), height_(height) {
        target_.resize(width, height);
        target_.bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The whole target, rows from the top, 4 bytes a pixel.
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> bottomUp = gltest::readPixels(0, 0, width_, height_);
        std::vector<uint8_t> topDown(bottomUp.size());
        const size_t row = static_cast<size_t>(width_) * 4;
        for (int y = 0; y < height_; ++y)
            std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(height_ - 1 - y)), row,
                        topDown.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
        return topDown;
    }
    static uint32_t rgba(const std::vector<uint8_t>& pixels, int width, int x, int y) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    RenderTarget target_;
    int width_;
    int height_;
};

inline size_t logLinesWith(const std::string& text) {
    std::vector<std::string> lines = log::recentLines(log::RecentLineCount);
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace drovik::uitest
