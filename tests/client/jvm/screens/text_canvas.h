#pragma once
// A canvas for the painter's text alone: fills, sprites, textures, items and clips draw nothing
// (every texture is there). Text is measured glyph by glyph as the GUI's font measures it (a
// look-up per byte here, each ASCII glyph 6 wide unless `advances` says otherwise), on a 427 x 240
// screen while `screen` is set. What drawing text costs is the subclass's.
#include <array>
#include <cstdint>
#include <string>

#include "client/jvm/screens/mod_painter.h"

namespace drovik::jvm::testing {

class TextCanvas : public ModCanvas {
public:
    std::array<int, 128> advances = [] {
        std::array<int, 128> a{};
        a.fill(6);
        return a;
    }();
    bool screen = true;
    // The font stamp (ModCanvas::fontStamp): 0 keeps no measures; set one with the advances.
    uint64_t stamp = 0;

    int textWidth(const std::string& text) override {
        int width = 0;
        for (unsigned char b : text) width += advances[b & 0x7F];
        return width;
    }
    int advance(char32_t c) override { return advances[c & 0x7F]; }
    uint64_t fontStamp() override { return stamp; }
    bool screenSize(int& width, int& height) override {
        width = 427;
        height = 240;
        return screen;
    }
    void fill(int, int, int, int, uint32_t) override {}
    void sprite(const std::string&, int, int, int, int) override {}
    bool texture(const std::string&, int, int, int, int, float, float, int, int, int, int, bool) override { return true; }
    void item(const std::string&, int, int) override {}
    void setScissor(int, int, int, int) override {}
    void clearScissor() override {}
};

}  // namespace drovik::jvm::testing
