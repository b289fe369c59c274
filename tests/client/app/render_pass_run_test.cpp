// The session's render pass through the real program: a scripted camera two blocks before a
// stone block floating in the sky of a flat world targets it, and the capture shows the
// outline's darkened pixels (the sky at 0.4) along the block's edges where python3's
// perspective puts them; at
// midnight a torch given on the command line (held in the selected slot) lights the block's face
// above the capture without it. F3 + G shows the chunk borders: the chunk's own corner post in
// border blue and a neighbour's half-red post at the columns python3 gives, above the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/new_world.h"
#include "tests/client/app/client_run.h"

namespace drovik {
namespace {

using namespace runtest;

int brightness(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return int(v >> 24) + int((v >> 16) & 255) + int((v >> 8) & 255);
}

class RenderPassRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeGame("renderDistance:2\nvignette:false\nguiScale:2\nlodsEnabled:false\nchunkSectionFadeInTime:0\nfov:70\n");
        makeFlatWorld("Pass");  // the ground far below the block
    }
    // The eyes at (0.5, 100.5, 0) looking along +z at the stone block (0, 100, 2): its front face
    // two blocks ahead fills the middle of the view.
    RunResult play(const fs::path& out, const std::string& extra, double after = 1) {
        return client("--game-dir " + quote(game.string()) + " --play Pass --gamemode survival --cam 0.5,98.88,0,0,0 " +
                          "--edit 0,100,2,stone " + extra + " --capture " + quote(out.string()) + " --capture-after " +
                          std::to_string(after) + " --background");
    }
};

TEST_F(RenderPassRun, TheTargetedBlocksOutlineAndAHeldTorchAtMidnight) {
    const fs::path noon = root / "noon.png";
    RunResult run = play(noon, "--time 6000");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // python3's perspective: the face's edges (x and y +-0.5 at distance 2 from the eyes) in
    // framebuffer columns and rows from the top, for a vertical fov of 70 at 854 x 480.
    const RunResult model = runCommand(
        "python3 -S -c " + quote("import math\n"
                              "w, h, f = 854, 480, 1 / math.tan(math.radians(35))\n"
                              "a = w / h\n"
                              "nx, ny = 0.5 * f / a / 2, 0.5 * f / 2\n"
                              "print(int((0.5 - nx / 2) * w), int((0.5 + nx / 2) * w), int((0.5 - ny / 2) * h), "
                              "int((0.5 + ny / 2) * h))\n"));
    ASSERT_EQ(model.exitCode, 0) << model.output;
    std::istringstream edges(model.output);
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_TRUE(edges >> left >> right >> top >> bottom) << model.output;

    // The outline is black at alpha 0.6: along the middle row and column, a pixel within two of
    // each edge is 0.4 times the sky just outside it.
    auto rgb = [](const std::string& rgba) {
        const unsigned long v = std::stoul(rgba, nullptr, 16);
        return std::array<int, 3>{int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
    };
    auto darkened = [&](const std::string& pixel, const std::string& under) {
        const std::array<int, 3> p = rgb(pixel), u = rgb(under);
        for (int c = 0; c < 3; ++c)
            if (std::abs(p[c] - int(std::lround(u[c] * 0.4))) > 4) return false;
        return true;
    };
    // Points at `edge` - 8 (outside when `outward` is -1), edge - 2 .. edge + 2, edge + 8.
    auto checkEdge = [&](bool alongRow, int edge, int outward) {
        std::string points;
        auto point = [&](int v) { return alongRow ? " " + std::to_string(v) + ",240" : " 427," + std::to_string(v); };
        points += point(edge + 8 * outward);
        for (int v = edge - 2; v <= edge + 2; ++v) points += point(v);
        const std::vector<std::string> seen = pixelsAt(decode(noon, points));
        ASSERT_EQ(seen.size(), 6u);
        bool found = false;
        for (size_t i = 1; i < seen.size(); ++i) found = found || darkened(seen[i], seen[0]);
        std::string all;
        for (const std::string& p : seen) all += " " + p;
        EXPECT_TRUE(found) << (alongRow ? "column " : "row ") << edge << ":" << all;
    };
    checkEdge(true, left, -1);
    checkEdge(true, right, 1);
    checkEdge(false, top, -1);
    checkEdge(false, bottom, 1);

    // Midnight: the face as the night leaves it, then lit by the torch in the hand.
    const fs::path dark = root / "dark.png", lit = root / "lit.png";
    run = play(dark, "--time 18000");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = play(lit, "--time 18000 --give torch");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string middle;
    for (int dx = -20; dx <= 20; dx += 10)
        for (int dy = -20; dy <= 20; dy += 10) middle += " " + std::to_string(427 + dx) + "," + std::to_string(240 + dy);
    int darkSum = 0, litSum = 0;
    for (const std::string& rgba : pixelsAt(decode(dark, middle))) darkSum += brightness(rgba);
    for (const std::string& rgba : pixelsAt(decode(lit, middle))) litSum += brightness(rgba);
    EXPECT_GT(litSum, darkSum * 3 / 2 + 25 * 30) << "unlit " << darkSum << ", with the torch " << litSum;
}

TEST_F(RenderPassRun, TheChunkBordersAfterF3AndG) {
    const fs::path out = root / "borders.png";
    const RunResult run = play(out, "--time 6000 --key 292@1+ --key 71@1.2 --key 292@1.4-", 2);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The posts at z = 16 of the chunk's corner x = 0 (border blue, 4 pixels) and of the
    // neighbour's corner x = -16 (half red); +x is to the left looking along +z. Row 100 is sky
    // above the block.
    const RunResult model = runCommand(
        "python3 -S -c " + quote("import math\n"
                              "w, h, f = 854, 480, 1 / math.tan(math.radians(35))\n"
                              "for x in (0, -16):\n"
                              "  print(int((1 + (0.5 - x) / 16 * f / (w / h)) / 2 * w))\n"));
    ASSERT_EQ(model.exitCode, 0) << model.output;
    std::istringstream columns(model.output);
    int own = 0, neighbour = 0;
    ASSERT_TRUE(columns >> own >> neighbour) << model.output;
    auto near = [&](int column) {
        std::string points;
        for (int x = column - 4; x <= column + 4; ++x) points += " " + std::to_string(x) + ",100";
        return pixelsAt(decode(out, points));
    };
    bool blue = false, red = false;
    std::string seen;
    for (const std::string& p : near(own)) {
        const unsigned long v = std::stoul(p, nullptr, 16);
        const int r = int(v >> 24), g = int((v >> 16) & 255), b = int((v >> 8) & 255);
        blue = blue || (std::abs(r - g) < 12 && b > 200 && r < 100);  // (0.25, 0.25, 1)
        seen += " " + p;
    }
    EXPECT_TRUE(blue) << "border blue near column " << own << ":" << seen;
    seen.clear();
    for (const std::string& p : near(neighbour)) {
        const unsigned long v = std::stoul(p, nullptr, 16);
        red = red || int(v >> 24) > int((v >> 8) & 255);  // half red over the blue sky
        seen += " " + p;
    }
    EXPECT_TRUE(red) << "half red near column " << neighbour << ":" << seen;
}

}  // namespace
}  // namespace drovik
