// The noise file reader: accepted definitions with their defaults, one broken file per message,
// and the path prefix of the file reader.
#include "client/worldgen/noise_parameters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/kit.h"
#include "tests/kit/kit_noises.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

bool parseText(const std::string& text, NoiseParameters& out, std::string& error) {
    JsonValue root;
    if (!parseJson(text, root, error)) {
        ADD_FAILURE() << "fixture does not parse: " << text << ": " << error;
        return false;
    }
    return parseNoiseParameters(root, out, error);
}

TEST(NoiseParameters, AcceptedDefinitionsAndTheirDefaults) {
    struct Case {
        const char* text;
        int32_t baseOctave;
        int32_t octaveCount;
        double baseAmplitude;
        std::vector<double> modifiers;
        NoiseNormalize normalize;
    };
    const Case cases[] = {
        {R"({"base_octave": -7, "octave_count": 2, "amplitude_modifiers": [1, 1]})", -7, 2, 1.0, {1, 1},
         NoiseNormalize::On},
        {R"({"base_octave": 0})", 0, 1, 1.0, {}, NoiseNormalize::On},
        // Whole numbers written with a fraction or an exponent are integral.
        {R"({"base_octave": 2.0, "octave_count": 3e0})", 2, 3, 1.0, {}, NoiseNormalize::On},
        {R"({"base_octave": -32, "octave_count": 32, "normalize": false})", -32, 32, 1.0, {}, NoiseNormalize::Off},
        {R"({"base_octave": 32, "normalize": "legacy"})", 32, 1, 1.0, {}, NoiseNormalize::Legacy},
        {R"({"base_octave": 1, "normalize": true})", 1, 1, 1.0, {}, NoiseNormalize::On},
        // An empty weight list goes with any count.
        {R"({"base_octave": -4, "octave_count": 5, "amplitude_modifiers": []})", -4, 5, 1.0, {}, NoiseNormalize::On},
        // The range ends of the amplitude and the weights are inside; 1e-5 passes against the
        // single-precision bound.
        {R"({"base_octave": 0, "base_amplitude": 1e-5})", 0, 1, 1e-5, {}, NoiseNormalize::On},
        {R"({"base_octave": 0, "base_amplitude": 9.999999747378752e-06})", 0, 1, kMinBaseAmplitude, {},
         NoiseNormalize::On},
        {R"({"base_octave": 0, "base_amplitude": 1e6, "octave_count": 3, "amplitude_modifiers": [0, 1e6, 0.5]})", 0, 3,
         1e6, {0, 1e6, 0.5}, NoiseNormalize::On},
        // Other keys are ignored; of duplicate keys the first counts.
        {R"({"base_octave": 3, "base_octave": 99, "type": "anything", "normalize": false, "normalize": 5})", 3, 1, 1.0,
         {}, NoiseNormalize::Off},
        {R"({"base_amplitude": 2.5, "base_octave": -1})", -1, 1, 2.5, {}, NoiseNormalize::On},
    };
    for (const Case& c : cases) {
        NoiseParameters p;
        std::string error = "left from before";
        ASSERT_TRUE(parseText(c.text, p, error)) << c.text << ": " << error;
        EXPECT_EQ(p.baseOctave, c.baseOctave) << c.text;
        EXPECT_EQ(p.octaveCount, c.octaveCount) << c.text;
        EXPECT_EQ(p.baseAmplitude, c.baseAmplitude) << c.text;
        EXPECT_EQ(p.amplitudeModifiers, c.modifiers) << c.text;
        EXPECT_EQ(p.normalize, c.normalize) << c.text;
    }
    // The single-precision lower bound lies below the double 1e-5.
    EXPECT_LT(kMinBaseAmplitude, 1e-5);
    EXPECT_EQ(kMinBaseAmplitude, static_cast<double>(1e-5f));
}

TEST(NoiseParameters, EveryBrokenFileGivesItsMessageAndLeavesTheRecordAlone) {
    for (const kit::BadNoiseFile& bad : kit::badNoiseFiles()) {
        NoiseParameters p;
        p.baseOctave = 5;
        p.octaveCount = 2;
        p.baseAmplitude = 3;
        p.amplitudeModifiers = {0.25, 0.5};
        p.normalize = NoiseNormalize::Legacy;
        std::string error = "an earlier message";
        EXPECT_FALSE(parseText(bad.text, p, error)) << bad.name;
        EXPECT_EQ(error, bad.message) << bad.name;
        EXPECT_EQ(p.baseOctave, 5) << bad.name;
        EXPECT_EQ(p.octaveCount, 2) << bad.name;
        EXPECT_EQ(p.baseAmplitude, 3) << bad.name;
        EXPECT_EQ(p.amplitudeModifiers, (std::vector<double>{0.25, 0.5})) << bad.name;
        EXPECT_EQ(p.normalize, NoiseNormalize::Legacy) << bad.name;
    }
}

TEST(NoiseParameters, LoadingPrefixesParameterErrorsWithThePath) {
    const fs::path folder = kit::freshFolder("noise-load");
    const fs::path good = folder / "good.json";
    kit::writeTextFile(good, R"({"base_octave": -3, "octave_count": 2, "normalize": "legacy"})");
    NoiseParameters p;
    std::string error;
    ASSERT_TRUE(loadNoiseParameters(good, p, error)) << error;
    EXPECT_EQ(p.baseOctave, -3);
    EXPECT_EQ(p.normalize, NoiseNormalize::Legacy);

    const fs::path bad = folder / "sub dir" / "bad.json";
    kit::writeTextFile(bad, R"({"base_octave": 0, "normalize": "Legacy"})");
    EXPECT_FALSE(loadNoiseParameters(bad, p, error));
    EXPECT_EQ(error, bad.string() + ": noise parameters: normalize must be true, false or \"legacy\"");

    // The file reader's own messages pass unchanged.
    EXPECT_FALSE(loadNoiseParameters(folder / "missing.json", p, error));
    EXPECT_EQ(error, "cannot open " + (folder / "missing.json").string());
    const fs::path broken = folder / "broken.json";
    kit::writeTextFile(broken, "{\"base_octave\": ");
    EXPECT_FALSE(loadNoiseParameters(broken, p, error));
    EXPECT_EQ(error.rfind(broken.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find("noise parameters"), std::string::npos) << error;
    EXPECT_EQ(p.baseOctave, -3);
}

}  // namespace
}  // namespace drovik::worldgen
