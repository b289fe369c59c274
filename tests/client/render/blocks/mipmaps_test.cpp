// The mip chain of block textures: the colour fills, the averaging, the coverage-keeping alpha
// rescale (against an independent Python computation), the sRGB tables and the strategy names.
#include "client/render/blocks/mipmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "client/render/gl/texture_manager.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using nlohmann::json;

Image solid(int w, int h, std::array<uint8_t, 4> rgba) {
    Image image{w, h, {}};
    for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

std::array<uint8_t, 4> at(const Image& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void put(Image& image, int x, int y, std::array<uint8_t, 4> rgba) {
    std::copy(rgba.begin(), rgba.end(), &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4]);
}

TEST(MipChain, MissingTextureCorners) {
    const Image missing = missingTexture(16);
    ASSERT_EQ(missing.width, 16);
    const std::array<uint8_t, 4> magenta{248, 0, 248, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(at(missing, 0, 0), magenta);
    EXPECT_EQ(at(missing, 15, 15), magenta);
    EXPECT_EQ(at(missing, 15, 0), black);
    EXPECT_EQ(at(missing, 0, 15), black);
    for (size_t i = 3; i < missing.pixels.size(); i += 4) ASSERT_EQ(missing.pixels[i], 255);
}

TEST(MipChain, LevelSizesAndCounts) {
    struct Case {
        int w, h, levels;
        std::vector<std::pair<int, int>> sizes;
    };
    const Case cases[] = {
        {16, 16, 4, {{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {1, 16, 4, {{1, 16}}},
        {32, 32, 4, {{32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}}},  // the count caps it
        {16, 4, 4, {{16, 4}, {8, 2}, {4, 1}}},                       // stops at a 1-high level
        {5, 5, 4, {{5, 5}, {2, 2}, {1, 1}}},
        {16, 16, 0, {{16, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto chain = generateMipmaps(solid(c.w, c.h, {90, 120, 30, 255}), c.levels, MipmapStrategy::Auto, 0.0f);
        ASSERT_EQ(chain.size(), c.sizes.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].width, c.sizes[i].first);
            EXPECT_EQ(chain[i].height, c.sizes[i].second);
            EXPECT_EQ(chain[i].pixels.size(), size_t(chain[i].width) * size_t(chain[i].height) * 4);
        }
    }
}

TEST(MipChain, OpaqueTextureIsAveragedInLinearLightAndStaysOpaque) {
    // Columns alternate black and white: linear light averages to 511 of 1023, which is sRGB 187
    // (a plain byte average would give 127).
    Image stripes = solid(16, 16, {0, 0, 0, 255});
    for (int y = 0; y < 16; ++y)
        for (int x = 1; x < 16; x += 2) put(stripes, x, y, {255, 255, 255, 255});
    const auto chain = generateMipmaps(stripes, 4, MipmapStrategy::Auto, 0.0f);
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(at(chain[1], 3, 5), (std::array<uint8_t, 4>{187, 187, 187, 255}));
    for (const Image& level : chain)
        for (size_t i = 3; i < level.pixels.size(); i += 4) ASSERT_EQ(level.pixels[i], 255);
    // Level 0 is the input, untouched by a mean chain.
    EXPECT_EQ(chain[0], stripes);
}

// Three visible texels in a 4 x 4 cut-out: red at (0, 0), green at (3, 0), blue at (3, 3), the
// rest transparent white. Worked by hand: the search starts from red, green, blue (column-major)
// and ties go to the texel queued first.
Image fourByFour() {
    Image image = solid(4, 4, {255, 255, 255, 0});
    put(image, 0, 0, {200, 10, 10, 255});
    put(image, 3, 0, {10, 200, 10, 255});
    put(image, 3, 3, {10, 10, 200, 255});
    return image;
}

TEST(MipChain, CutoutFillTakesTheNearestVisibleColour) {
    const auto chain = generateMipmaps(fourByFour(), 0, MipmapStrategy::Auto, 0.0f);
    ASSERT_EQ(chain.size(), 1u);
    const char* expected[4] = {"RRGG", "RRGG", "RRBB", "RBBB"};  // rows from the top
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto p = at(chain[0], x, y);
            const char c = expected[y][x];
            const std::array<uint8_t, 3> rgb = c == 'R' ? std::array<uint8_t, 3>{200, 10, 10}
                                               : c == 'G' ? std::array<uint8_t, 3>{10, 200, 10}
                                                          : std::array<uint8_t, 3>{10, 10, 200};
            EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), rgb) << x << ", " << y;
            EXPECT_EQ(p[3], at(fourByFour(), x, y)[3]) << "alpha is kept at " << x << ", " << y;
        }
    // Without any visible texel the transparent ones turn black.
    const auto empty = generateMipmaps(solid(2, 2, {9, 9, 9, 0}), 0, MipmapStrategy::Cutout, 0.0f);
    EXPECT_EQ(at(empty[0], 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(MipChain, DarkFillUsesThreeQuartersOfTheDarkestTexel) {
    // All three visible texels are equally dark: the first in column-major order (red) wins.
    const auto chain = generateMipmaps(fourByFour(), 0, MipmapStrategy::DarkCutout, 0.0f);
    EXPECT_EQ(at(chain[0], 1, 2), (std::array<uint8_t, 4>{150, 7, 7, 0}));
    EXPECT_EQ(at(chain[0], 3, 3), (std::array<uint8_t, 4>{10, 10, 200, 255}));
    const auto none = generateMipmaps(solid(2, 2, {9, 9, 9, 0}), 0, MipmapStrategy::DarkCutout, 0.0f);
    EXPECT_EQ(at(none[0], 0, 0), (std::array<uint8_t, 4>{191, 191, 191, 0}));
    // A mean chain fills nothing.
    EXPECT_EQ(generateMipmaps(fourByFour(), 0, MipmapStrategy::Mean, 0.0f)[0], fourByFour());
}

TEST(MipChain, CoverageAtTheStrictCutout) {
    // Alpha 0 on the left column, 255 on the right: the value across a cell is t, so at 0.5 two
    // of the four sample columns count and at 0.3 three do.
    Image half = solid(2, 2, {0, 0, 0, 0});
    put(half, 1, 0, {0, 0, 0, 255});
    put(half, 1, 1, {0, 0, 0, 255});
    EXPECT_FLOAT_EQ(alphaCoverage(half, 0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(alphaCoverage(half, 0.3f, 1.0f), 0.75f);
    // Scale 0.5 halves every value: t = 0.625 and 0.875 (0.3125, 0.4375) pass 0.3, none passes 0.5.
    EXPECT_FLOAT_EQ(alphaCoverage(half, 0.3f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(alphaCoverage(half, 0.5f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(alphaCoverage(solid(1, 8, {0, 0, 0, 255}), 0.5f, 1.0f), 0.0f);  // no cells
}

TEST(MipChain, CutoutLevelsGainTheLiftAndBias) {
    // A 2 x 2 level 0 makes a 1 x 1 level 1, which has no cells: its scale stays 1 and only the
    // lift of 0.025 and the bias act.
    struct Case {
        uint8_t alpha;
        float bias;
        uint8_t expected;
    };
    const Case cases[] = {{250, 0.0f, 255}, {100, 0.0f, 106}, {100, 0.1f, 131}, {100, -0.5f, 0}, {0, 0.0f, 6},
                          {100, std::nanf(""), 106}};  // no bias at all rather than no alpha
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alpha) + " with bias " + std::to_string(c.bias));
        const auto chain = generateMipmaps(solid(2, 2, {50, 60, 70, c.alpha}), 4, MipmapStrategy::Cutout, c.bias);
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[1].pixels[3], c.expected);
    }
    // A mean chain keeps the plain average.
    EXPECT_EQ(generateMipmaps(solid(2, 2, {50, 60, 70, 100}), 4, MipmapStrategy::Mean, 0.0f)[1].pixels[3], 100);
}

TEST(MipChain, StrategyNames) {
    const std::pair<const char*, int> cases[] = {
        {"mean", MipmapStrategy::Mean},          {"cutout", MipmapStrategy::Cutout},
        {"strict_cutout", MipmapStrategy::StrictCutout}, {"dark_cutout", MipmapStrategy::DarkCutout},
        {"Mean", MipmapStrategy::Auto},          {"auto", MipmapStrategy::Auto},
        {"", MipmapStrategy::Auto},              {"cutout ", MipmapStrategy::Auto},
    };
    for (const auto& [name, strategy] : cases) EXPECT_EQ(mipmapStrategyFromName(name), strategy) << name;
}

// Deterministic test pictures: a cut-out blob with soft or hard edges over a colour pattern.
Image pattern(int w, int h, uint32_t seed, bool soft) {
    Image image = solid(w, h, {0, 0, 0, 0});
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const double cx = w * 0.45, cy = h * 0.55, r = std::min(w, h) * 0.38;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            uint8_t a = d < 1.0 ? 255 : 0;
            if (soft && d >= 0.8 && d < 1.3) a = uint8_t(std::clamp((1.3 - d) / 0.5 * 255.0, 0.0, 255.0));
            if (next() % 11 == 0) a = uint8_t(255 - a);  // stray texels
            put(image, x, y, {uint8_t(next() & 255), uint8_t(40 + x * 9), uint8_t(next() % 90), a});
        }
    return image;
}

TEST(MipChain, CutoutChainsAgreeWithAnIndependentComputation) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        int w, h, strategy;
        float bias;
        bool soft;
    };
    const Case cases[] = {
        {16, 16, MipmapStrategy::Auto, 0.0f, false},         {16, 16, MipmapStrategy::Cutout, 0.0f, true},
        {16, 16, MipmapStrategy::StrictCutout, 0.0f, true},  {16, 16, MipmapStrategy::DarkCutout, 0.0f, true},
        {16, 16, MipmapStrategy::Cutout, 0.15f, false},      {16, 16, MipmapStrategy::StrictCutout, -0.1f, false},
        {32, 32, MipmapStrategy::Auto, 0.0f, true},          {8, 8, MipmapStrategy::DarkCutout, 0.05f, false},
        {16, 8, MipmapStrategy::Cutout, 0.0f, true},         {6, 10, MipmapStrategy::StrictCutout, 0.0f, false},
        {16, 16, MipmapStrategy::Mean, 0.0f, true},          {3, 3, MipmapStrategy::Cutout, 0.0f, false},
    };
    json request = {{"textures", json::array()}};
    std::vector<Image> inputs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        inputs.push_back(pattern(c.w, c.h, uint32_t(i + 1), c.soft));
        request["textures"].push_back({{"width", c.w}, {"height", c.h}, {"pixels", inputs.back().pixels},
                                       {"levels", 4}, {"strategy", c.strategy}, {"bias", c.bias}});
    }
    const auto folder = kit::freshFolder("mip-oracle");
    kit::writeTextFile(folder / "in.json", request.dump());
    const std::string script = std::string(DROVIK_SOURCE_DIR) + "/tests/client/render/blocks/mip_oracle.py";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + (folder / "in.json").string() + "' '" +
                           (folder / "out.json").string() + "'")
                              .c_str()),
              0);
    const json result = json::parse(kit::readTextFile(folder / "out.json"));

    // Both tables.
    const SrgbTables& srgb = srgbTables();
    ASSERT_EQ(result["toLinear"].size(), 256u);
    ASSERT_EQ(result["toSrgb"].size(), 1024u);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(srgb.toLinear[i], result["toLinear"][i].get<int>()) << i;
    for (size_t j = 0; j < 1024; ++j) EXPECT_EQ(srgb.toSrgb[j], result["toSrgb"][j].get<int>()) << j;

    size_t rescaledLevels = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                     ", strategy " + std::to_string(c.strategy));
        const auto chain = generateMipmaps(inputs[i], 4, c.strategy, c.bias);
        const json& expected = result["chains"][i];
        ASSERT_EQ(chain.size(), expected.size());
        for (size_t level = 0; level < chain.size(); ++level) {
            ASSERT_EQ(chain[level].width, expected[level]["width"].get<int>());
            ASSERT_EQ(chain[level].height, expected[level]["height"].get<int>());
            const auto pixels = expected[level]["pixels"].get<std::vector<int>>();
            ASSERT_EQ(chain[level].pixels.size(), pixels.size());
            size_t alphaDiffs = 0, colourDiffs = 0;
            for (size_t p = 0; p < pixels.size(); ++p)
                if (chain[level].pixels[p] != pixels[p]) ++(p % 4 == 3 ? alphaDiffs : colourDiffs);
            EXPECT_EQ(alphaDiffs, 0u) << "level " << level;
            EXPECT_EQ(colourDiffs, 0u) << "level " << level;
            if (level > 0 && c.strategy != MipmapStrategy::Mean) ++rescaledLevels;
        }
    }
    EXPECT_GT(rescaledLevels, 20u);
}

}  // namespace
}  // namespace drovik
