/*
 * Turns the JSON of one noise definition into checked NoiseParameters. The loader reads the file
 * and hands its root to the parser, which tests the fields one after another and stops at the
 * first that fails. Later checks lean on earlier ones, since the modifier list is measured against
 * the octave count.
 */
#include "client/worldgen/noise_parameters.h"

#include <utility>

#include "client/app/core/text.h"

namespace drovik::worldgen {

namespace {

// Equals the upper limit of octave_count, as a non-empty list needs one weight per octave. The
// error text below spells out the 32 too, so the two change together.
constexpr size_t kMaxModifiers = 32;

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

}  // namespace

bool parseNoiseParameters(const JsonValue& root, NoiseParameters& out, std::string& error) {
    if (!root.isObject()) return fail(error, "noise parameters: not an object");
    // Collected apart from `out`, so a late failure leaves the caller's record alone. An absent
    // optional field keeps the struct's default.
    NoiseParameters read;

    const JsonValue* baseOctave = root.find("base_octave");
    if (!baseOctave || !baseOctave->getInt(read.baseOctave) || read.baseOctave < -32 || read.baseOctave > 32)
        return fail(error, "noise parameters: base_octave missing or out of range [-32, 32]");

    // Has to be read before amplitude_modifiers; without this key the count stays 1.
    if (const JsonValue* count = root.find("octave_count")) {
        if (!count->getInt(read.octaveCount) || read.octaveCount < 1 || read.octaveCount > 32)
            return fail(error, "noise parameters: octave_count out of range [1, 32]");
    }

    if (const JsonValue* amplitude = root.find("base_amplitude")) {
        if (!amplitude->getDouble(read.baseAmplitude)) return fail(error, "field 'base_amplitude' is not a number");
        // Written as a negated range so that NaN fails, since every comparison with NaN is false.
        if (!(read.baseAmplitude >= kMinBaseAmplitude && read.baseAmplitude <= 1e6))
            return fail(error, "noise parameters: base_amplitude out of range");
    }

    if (const JsonValue* modifiers = root.find("amplitude_modifiers")) {
        if (!modifiers->isArray() || modifiers->elements.size() > kMaxModifiers)
            return fail(error, "noise parameters: amplitude_modifiers must be a list of at most 32 numbers");
        for (const JsonValue& entry : modifiers->elements) {
            double weight = 0;
            if (!entry.getDouble(weight) || !(weight >= 0.0 && weight <= 1e6))
                return fail(error, "noise parameters: amplitude_modifiers entry out of range");
            read.amplitudeModifiers.push_back(weight);
        }
        // With octave_count 4, lists of 0 or 4 weights pass and a list of 3 fails.
        if (!read.amplitudeModifiers.empty() &&
            read.amplitudeModifiers.size() != static_cast<size_t>(read.octaveCount))
            return fail(error, "noise parameters: amplitude_modifiers size must equal octave_count");
    }

    if (const JsonValue* normalize = root.find("normalize")) {
        if (normalize->isBool()) {
            read.normalize = normalize->boolean ? NoiseNormalize::On : NoiseNormalize::Off;
        } else if (normalize->isString() && normalize->text == "legacy") {
            read.normalize = NoiseNormalize::Legacy;
        } else {
            return fail(error, "noise parameters: normalize must be true, false or \"legacy\"");
        }
    }

    out = std::move(read);
    return true;
}

bool loadNoiseParameters(const std::filesystem::path& path, NoiseParameters& out, std::string& error) {
    JsonValue root;
    if (!loadJsonFile(path, root, error)) return false;
    // Kept apart from `error` so that the path can go in front of it.
    std::string message;
    if (!parseNoiseParameters(root, out, message)) {
        error = lossyUtf8(path.native()) + ": " + message;
        return false;
    }
    return true;
}

}  // namespace drovik::worldgen
