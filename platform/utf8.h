#pragma once
// Strict UTF-8 reading and the one lossy conversion of byte strings (file names, system texts)
// into well-formed UTF-8, shared by everything that shows such bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace drovik::platform {

// One character at `i`: its code point and byte count, or, for an ill-formed sequence, no code
// point and the length of its maximal ill-formed part (at least 1). Replacing each such part with
// U+FFFD follows the Unicode recommendation.
struct Utf8Step {
    bool valid;
    char32_t codePoint;
    size_t length;
};
Utf8Step readUtf8Step(std::string_view text, size_t i);

// The bytes with every maximal ill-formed part replaced by U+FFFD.
std::string lossyUtf8(std::string_view bytes);

}  // namespace drovik::platform
