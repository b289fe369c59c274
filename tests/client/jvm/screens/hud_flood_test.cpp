// The HUD mod inside the draw limits, built by javac (runmod.BenchHud: 16 centred texts of 1 MiB
// a frame), through the mod host and the painter: frame after frame the canvas is asked to lay out
// only what the screen shows and to measure none of the long lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "client/jvm/host/mod_host.h"
#include "client/jvm/screens/mod_painter.h"
#include "tests/client/jvm/runtime_mod_jar.h"
#include "tests/client/jvm/screens/text_canvas.h"

namespace drovik::jvm {
namespace {

namespace fs = std::filesystem;

class CountingTextCanvas final : public testing::TextCanvas {
public:
    size_t drawnBytes = 0, measuredBytes = 0;
    void text(std::string_view text, float, float, uint32_t, bool) override { drawnBytes += text.size(); }
    int textWidth(const std::string& text) override {
        measuredBytes += text.size();
        return TextCanvas::textWidth(text);
    }
};

TEST(ModHud, SixteenCentredTextsOfAMebibyteCostWhatTheScreenShows) {
    setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0);
    const fs::path folder = fs::temp_directory_path() / ("drovik-hud-flood-" + std::to_string(::getpid()));
    const fs::path mods = folder / "mods";
    fs::create_directories(mods);
    ASSERT_FALSE(testing::runtimeModJarWith(mods.string(), "benchhud", "{\"main\":[\"runmod.BenchHud\"]}").empty());
    {
        ModHost host(mods, folder);
        ASSERT_EQ(host.mods.size(), 1u);
        HostState state;
        state.guiWidth = 427;
        state.guiHeight = 240;
        host.updateState(state);
        CountingTextCanvas canvas;
        for (int frame = 0; frame < 3; ++frame) {
            const std::vector<DrawCommand> commands = host.renderHud();
            ASSERT_EQ(commands.size(), 16u) << frame;
            for (const DrawCommand& c : commands) ASSERT_EQ(c.text.size(), size_t{1} << 20);
            paintDrawCommands(commands, canvas, PaintRules{600, true});
        }
        // At most two glyphs a pixel of the width and 64 more a line, each line 1 MiB of 'a'.
        EXPECT_EQ(canvas.measuredBytes, 0u);
        EXPECT_GT(canvas.drawnBytes, 0u);
        EXPECT_LE(canvas.drawnBytes, size_t{3} * 16 * (2 * 427 + 64));
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace drovik::jvm
