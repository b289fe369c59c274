#pragma once
// Noise definitions: the small JSON files of the worldgen folder's "noise" folder, read and
// checked into a NoiseParameters record.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/worldgen/json.h"

namespace drovik::worldgen {

// How a noise's octave weights are scaled: On and Legacy divide them so that they add up to the
// base amplitude (2^(n-1) / (2^n - 1)); Legacy also swaps the statistical output factor for the
// older fixed one.
enum class NoiseNormalize : uint8_t { On = 0, Off = 1, Legacy = 2 };

struct NoiseParameters {
    int32_t baseOctave = 0;                  // octave number of the lowest frequency, -32..32
    int32_t octaveCount = 1;                 // 1..32
    double baseAmplitude = 1.0;              // the single-precision 1e-5 (widened) .. 1e6
    std::vector<double> amplitudeModifiers;  // empty, or octaveCount weights 0..1e6 (0 drops one)
    NoiseNormalize normalize = NoiseNormalize::On;
};

// The smallest base amplitude: 1e-5 rounded to single precision and widened, so that a file
// writing 1e-5 passes.
inline constexpr double kMinBaseAmplitude = 9.999999747378752e-06;

// Checks a noise definition and fills `out`. On failure: false, the message of the first failing
// check in `error` (replacing its text), and `out` untouched.
bool parseNoiseParameters(const JsonValue& root, NoiseParameters& out, std::string& error);

// Reads a noise file and parses it. The file reader's messages pass unchanged; a parameter
// message is prefixed with the path (as UTF-8) and ": ".
bool loadNoiseParameters(const std::filesystem::path& path, NoiseParameters& out, std::string& error);

}  // namespace drovik::worldgen
