#pragma once
// Where the real screens put things at 427 x 240 GUI pixels with the demo tree's font and texts,
// for the client runs that read their captures: a UI context over the demo language and the demo
// font's advances (demo_reading.h), and the disconnection screen's layout for a title and a reason.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/screens/safety_screens.h"
#include "client/ui/font.h"
#include "client/ui/font_loader.h"
#include "tests/client/app/demo_reading.h"
#include "tests/client/ui/screen_test_support.h"

namespace drovik::runtest {

class DemoScreenUi : public UiContext {
public:
    DemoScreenUi(const Language& language, Font& font) : language_(language), font_(font) {}
    std::string translate(const std::string& key) override { return language_.translate(key); }
    Font& font() override { return font_; }
    void renderBackground(GuiGraphics&, int, int, float) override {}

private:
    const Language& language_;
    Font& font_;
};

struct DisconnectedLayout {
    std::string title;               // the translated title
    int titleWidth = 0;              // its width in GUI pixels, centred on x 213
    int titleY = 0;                  // its row's top
    int linesY = 0;                  // the reason's first row's top
    std::vector<std::string> lines;  // the reason as wrapped
};

inline DisconnectedLayout disconnectedLayout(const std::filesystem::path& demoAssets, const std::string& titleKey,
                                             const std::string& reason) {
    ResourceManager resources(demoAssets, {});
    Font font(demoFontAdvances(resources));
    Language language(resources, "en_us");
    DemoScreenUi ui(language, font);
    uitest::RecordingNavigator navigator(ui);
    DisconnectedScreen screen(navigator, titleKey, reason);
    screen.resize(427, 240);
    const std::string title = language.translate(titleKey);
    return {title, font.width(title), screen.titleY(), screen.linesY(), screen.lines()};
}

// Framebuffer points (GUI scale 2) at every GUI pixel's centre of a GUI rectangle.
inline std::string guiArea(int x0, int y0, int x1, int y1) {
    std::string points;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) points += " " + std::to_string(2 * x + 1) + "," + std::to_string(2 * y + 1);
    return points;
}

// How many of the decoded pixels lie within 6 of the colour on each channel.
inline size_t pixelsNear(const std::vector<std::string>& pixels, uint32_t rgb) {
    size_t n = 0;
    for (const std::string& p : pixels) {
        const unsigned long v = std::stoul(p, nullptr, 16);
        const int r = int(v >> 24), g = int((v >> 16) & 255), b = int((v >> 8) & 255);
        if (std::abs(r - int(rgb >> 16)) <= 6 && std::abs(g - int((rgb >> 8) & 255)) <= 6 &&
            std::abs(b - int(rgb & 255)) <= 6)
            ++n;
    }
    return n;
}

}  // namespace drovik::runtest
