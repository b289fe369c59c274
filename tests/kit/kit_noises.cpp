/*
 * Supplies noise definition files as in-memory data: one table pairs paths with good JSON texts,
 * the other pairs broken texts with the message each has to bring up. Both functions build their
 * vector anew on each call and touch no disk, so writing the files is left to the caller. The
 * tables complement one another, since the good one holds accepted edge values and spellings and
 * the broken one holds values just past them. A change to the reader's limits, defaults or wording
 * has to be followed in both.
 */
#include "tests/kit/kit_noises.h"

namespace drovik::kit {

// Where a file gives both octave_count and amplitude_modifiers, the two agree: continentalness has
// 9 octaves and 9 weights, and zero weights count as entries too. Either key may be absent:
// erosion has 5 octaves and no weights, aquifer_barrier one weight and no count. In
// cave/layer/spaghetti, -7.0 and 1.0 are whole numbers written with a decimal point, and 1e-5 lies
// just above the 9.9999997e-6 that badNoiseFiles expects to be refused.
std::vector<std::pair<std::string, std::string>> noiseKitFiles() {
    return {
        // The lowest octave, the octave count, the weights and the scaling.
        {"noise/surface.json", "{\"base_octave\": -6, \"octave_count\": 3, \"amplitude_modifiers\": [1, 1, 1]}\n"},
        // The material system's noises.
        {"noise/surface_secondary.json", "{\"base_octave\": -6, \"octave_count\": 4, \"amplitude_modifiers\": [1, 1, 0, 1]}\n"},
        {"noise/clay_bands_offset.json", "{\"base_octave\": -8, \"octave_count\": 1, \"amplitude_modifiers\": [1]}\n"},
        {"noise/badlands_surface.json", "{\"base_octave\": -6, \"octave_count\": 3, \"amplitude_modifiers\": [1, 1, 1]}\n"},
        {"noise/badlands_pillar.json", "{\"base_octave\": -2, \"octave_count\": 4, \"amplitude_modifiers\": [1, 1, 1, 1]}\n"},
        {"noise/badlands_pillar_roof.json", "{\"base_octave\": -8, \"octave_count\": 1, \"amplitude_modifiers\": [1]}\n"},
        {"noise/iceberg_surface.json", "{\"base_octave\": -6, \"octave_count\": 3, \"amplitude_modifiers\": [1, 1, 1]}\n"},
        {"noise/iceberg_pillar.json", "{\"base_octave\": -6, \"octave_count\": 4, \"amplitude_modifiers\": [1, 1, 1, 1]}\n"},
        {"noise/iceberg_pillar_roof.json", "{\"base_octave\": -3, \"octave_count\": 1, \"amplitude_modifiers\": [1]}\n"},
        {"noise/offset.json",
         "{\"base_octave\": -3, \"octave_count\": 4, \"amplitude_modifiers\": [1.0, 1.0, 1.0, 0.0]}\n"},
        {"noise/continentalness.json",
         "{\"base_octave\": -9, \"octave_count\": 9, \"base_amplitude\": 1.5,\n"
         " \"amplitude_modifiers\": [1, 1, 2, 2, 2, 1, 1, 1, 1], \"normalize\": true}\n"},
        {"noise/aquifer_barrier.json", "{\"base_octave\": -3, \"amplitude_modifiers\": [1.0], \"normalize\": false}\n"},
        {"noise/nether/temperature.json",
         "{\"base_octave\": -7, \"octave_count\": 2, \"amplitude_modifiers\": [1.0, 1.0], \"normalize\": \"legacy\"}\n"},
        {"noise/nether/vegetation.json",
         "{\"base_octave\": -7, \"octave_count\": 2, \"amplitude_modifiers\": [1.0, 1.0], \"normalize\": \"legacy\"}\n"},
        // Climate noises of the overworld: a gap in the weights, a raw scale, an unknown key.
        {"noise/temperature.json",
         "{\"base_octave\": -10, \"octave_count\": 6, \"amplitude_modifiers\": [1.5, 0, 1, 0, 0, 0]}\n"},
        {"noise/vegetation.json",
         "{\"base_octave\": -8, \"octave_count\": 6, \"amplitude_modifiers\": [1, 1, 0, 0, 0, 0],\n"
         " \"comment\": \"keys the reader does not know are ignored\"}\n"},
        {"noise/erosion.json",
         "{\"base_octave\": -9, \"octave_count\": 5, \"base_amplitude\": 0.75, \"normalize\": false}\n"},
        {"noise/ridge.json",
         "{\"base_octave\": -7, \"octave_count\": 6, \"amplitude_modifiers\": [1, 2, 1, 0, 0, 0],"
         " \"normalize\": \"legacy\"}\n"},
        // Ids with folders: "zuriredev:cave/cheese", "zuriredev:cave/layer/spaghetti".
        {"noise/cave/cheese.json", "{\"base_octave\": -8, \"octave_count\": 2, \"base_amplitude\": 0.5}\n"},
        {"noise/cave/layer/spaghetti.json", "{\"base_octave\": -7.0, \"octave_count\": 1.0, \"base_amplitude\": 1e-5}\n"},
    };
}

// A case should trip over the one check it names, so its other keys are kept valid:
// bad/modifier_negative gives octave_count 2 for its two entries, which leaves only the -1 to
// refuse. In bad/first_wins three keys are wrong at once, and the base_octave message is expected
// although normalize comes first in the text, so the order of the checks decides, not the order of
// the keys.
std::vector<BadNoiseFile> badNoiseFiles() {
    // A message shared by several cases is held in one string, so they cannot drift apart in
    // wording. This one serves a missing key, a fraction, a string, null, and 33 and -33, one step
    // outside the range.
    const std::string octave = "noise parameters: base_octave missing or out of range [-32, 32]";
    const std::string count = "noise parameters: octave_count out of range [1, 32]";
    // For numbers out of range only; a string or a bool brings a differently worded message
    // without this prefix. The values of bad/amplitude_below and bad/amplitude_above round to 1e-5
    // and 1000000 as floats, so they are told apart from those only if the check runs in double
    // precision.
    const std::string amplitude = "noise parameters: base_amplitude out of range";
    const std::string list = "noise parameters: amplitude_modifiers must be a list of at most 32 numbers";
    const std::string entry = "noise parameters: amplitude_modifiers entry out of range";
    // Also expected for two weights without an octave_count, which pins down that the default
    // count is not two.
    const std::string size = "noise parameters: amplitude_modifiers size must equal octave_count";
    const std::string normalize = "noise parameters: normalize must be true, false or \"legacy\"";
    // Makes a list one entry over the limit. Its negative entries would bring the entry message,
    // and 33 does not match the octave_count of 32 beside it, so the list message appears only if
    // the length is checked before both.
    std::string thirtyThree = "[";
    for (int i = 0; i < 33; ++i) thirtyThree += i ? ", -1" : "-1";  // refused before any entry is read
    thirtyThree += "]";
    return {
        {"bad/array", "[{\"base_octave\": 0}]", "noise parameters: not an object"},
        {"bad/number", "7", "noise parameters: not an object"},
        {"bad/base_octave_missing", "{\"octave_count\": 2}", octave},
        {"bad/base_octave_fraction", "{\"base_octave\": 2.5}", octave},
        {"bad/base_octave_text", "{\"base_octave\": \"2\"}", octave},
        {"bad/base_octave_high", "{\"base_octave\": 33}", octave},
        {"bad/base_octave_low", "{\"base_octave\": -33}", octave},
        {"bad/base_octave_null", "{\"base_octave\": null}", octave},
        {"bad/octave_count_zero", "{\"base_octave\": 0, \"octave_count\": 0}", count},
        {"bad/octave_count_high", "{\"base_octave\": 0, \"octave_count\": 33}", count},
        {"bad/octave_count_fraction", "{\"base_octave\": 0, \"octave_count\": 1.5}", count},
        {"bad/octave_count_text", "{\"base_octave\": 0, \"octave_count\": \"3\"}", count},
        {"bad/amplitude_text", "{\"base_octave\": 0, \"base_amplitude\": \"1\"}", "field 'base_amplitude' is not a number"},
        {"bad/amplitude_bool", "{\"base_octave\": 0, \"base_amplitude\": true}", "field 'base_amplitude' is not a number"},
        {"bad/amplitude_zero", "{\"base_octave\": 0, \"base_amplitude\": 0}", amplitude},
        {"bad/amplitude_negative", "{\"base_octave\": 0, \"base_amplitude\": -1}", amplitude},
        {"bad/amplitude_below", "{\"base_octave\": 0, \"base_amplitude\": 9.9999997e-6}", amplitude},
        {"bad/amplitude_above", "{\"base_octave\": 0, \"base_amplitude\": 1000000.0000001}", amplitude},
        {"bad/modifiers_object", "{\"base_octave\": 0, \"amplitude_modifiers\": {\"0\": 1}}", list},
        {"bad/modifiers_number", "{\"base_octave\": 0, \"amplitude_modifiers\": 1}", list},
        {"bad/modifiers_33", "{\"base_octave\": 0, \"octave_count\": 32, \"amplitude_modifiers\": " + thirtyThree + "}",
         list},
        {"bad/modifier_negative", "{\"base_octave\": 0, \"octave_count\": 2, \"amplitude_modifiers\": [1, -1]}", entry},
        {"bad/modifier_text", "{\"base_octave\": 0, \"octave_count\": 2, \"amplitude_modifiers\": [\"1\", 1]}", entry},
        {"bad/modifier_above", "{\"base_octave\": 0, \"octave_count\": 2, \"amplitude_modifiers\": [1, 1000001]}",
         entry},
        {"bad/modifiers_default_count", "{\"base_octave\": 0, \"amplitude_modifiers\": [1, 1]}", size},
        {"bad/modifiers_short", "{\"base_octave\": 0, \"octave_count\": 3, \"amplitude_modifiers\": [1, 1]}", size},
        {"bad/normalize_capital", "{\"base_octave\": 0, \"normalize\": \"Legacy\"}", normalize},
        {"bad/normalize_number", "{\"base_octave\": 0, \"normalize\": 1}", normalize},
        {"bad/normalize_null", "{\"base_octave\": 0, \"normalize\": null}", normalize},
        // The first failing check wins.
        {"bad/first_wins", "{\"normalize\": 7, \"octave_count\": 99, \"base_octave\": 40}", octave},
    };
}

}  // namespace drovik::kit
