// The HUD mod inside the draw limits, built by javac (runmod.BenchHud: 16 centred texts of 1 MiB
// a frame), through the mod host and the painter: frame after frame the canvas is asked to lay out
// only what the screen shows and to measure none of the long lines, and the painter reads the
// mod's long String once per font.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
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

// The HUD mod alone in a mods folder of its own, run by a mod host on a 427 x 240 screen.
class ModHud : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0);
        const fs::path mods = folder / "mods";
        fs::create_directories(mods);
        ASSERT_FALSE(testing::runtimeModJarWith(mods.string(), "benchhud", "{\"main\":[\"runmod.BenchHud\"]}").empty());
        host = std::make_unique<ModHost>(mods, folder);
        ASSERT_EQ(host->mods.size(), 1u);
        HostState state;
        state.guiWidth = 427;
        state.guiHeight = 240;
        host->updateState(state);
    }
    void TearDown() override {
        host.reset();
        fs::remove_all(folder);
    }

    const fs::path folder = fs::temp_directory_path() /
                            ("drovik-hud-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<ModHost> host;
};

TEST_F(ModHud, SixteenCentredTextsOfAMebibyteCostWhatTheScreenShows) {
    {
        ModHost& host = *this->host;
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
}

// The same mod's one String, drawn 16 times a frame: the painter reads it once in a font, on the
// first frame, and the frames after read none of it (its measures are kept with the String: a
// mark per 4 KiB, at most a few fonts' worth); a canvas of another font reads it once more.
TEST_F(ModHud, ALongStringIsMeasuredOnceForEveryFrame) {
    {
        ModHost& host = *this->host;
        CountingTextCanvas canvas, other;
        canvas.stamp = 1;
        other.stamp = 2;
        other.advances['a'] = 7;
        const size_t mib = size_t{1} << 20;
        struct Frame {
            CountingTextCanvas* canvas;
            size_t bytesRead;
        };
        const Frame frames[] = {{&canvas, mib}, {&canvas, 0}, {&canvas, 0}, {&other, mib}, {&other, 0}, {&canvas, 0}};
        size_t drawn = 0;
        for (size_t f = 0; f < std::size(frames); ++f) {
            const std::vector<DrawCommand> commands = host.renderHud();
            ASSERT_EQ(commands.size(), 16u) << f;
            ASSERT_TRUE(commands[0].measures) << f;
            for (const DrawCommand& c : commands) ASSERT_EQ(c.measures, commands[0].measures) << f;
            const size_t before = longTextBytesMeasured();
            frames[f].canvas->drawnBytes = 0;
            paintDrawCommands(commands, *frames[f].canvas, PaintRules{600, true});
            EXPECT_EQ(longTextBytesMeasured() - before, frames[f].bytesRead) << f;
            EXPECT_GT(frames[f].canvas->drawnBytes, 0u) << f;
            EXPECT_LE(frames[f].canvas->drawnBytes, size_t{16} * (2 * 427 + 64)) << f;
            if (f == 0) drawn = canvas.drawnBytes;
            if (frames[f].canvas == &canvas) EXPECT_EQ(canvas.drawnBytes, drawn) << f;
            if (f + 1 == std::size(frames)) {
                const TextMeasures& measures = *commands[0].measures;
                ASSERT_EQ(measures.fonts.size(), 2u);
                EXPECT_EQ(measures.fonts[0].width, int64_t(6 * mib));
                EXPECT_EQ(measures.fonts[1].width, int64_t(7 * mib));
                for (const TextMeasure& m : measures.fonts) EXPECT_LE(m.marks.size(), mib / 4096);
            }
        }
        EXPECT_EQ(canvas.measuredBytes + other.measuredBytes, 0u);
    }
}

}  // namespace
}  // namespace drovik::jvm
