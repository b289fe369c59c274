// Compiles a pattern from the input and matches it against a text from the input: compiling
// returns or refuses, and every search ends within its step and stack bounds.
//
// Input: a flags byte, a start byte, then the pattern and the text separated by the first NUL.
#include "client/jvm/natives/pattern.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 2) return 0;
    int32_t flags = data[0];
    size_t start = data[1];
    std::string_view rest(reinterpret_cast<char const*>(data + 2), size - 2);
    size_t nul = rest.find('\0');
    std::string_view pattern = rest.substr(0, nul);
    std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    auto compiled = drovik::jvm::Pattern::compile(pattern, flags);
    if (!compiled) return 0;
    std::vector<int32_t> groups;
    uint64_t steps = 0;
    for (bool whole : {false, true}) {
        auto result = compiled->find(text, start, whole, groups, steps);
        if (steps > drovik::jvm::Pattern::kStepBudget + 1 + text.size()) __builtin_trap();
        if (result == drovik::jvm::Pattern::Result::Match) {
            if (groups.size() != 2 * (compiled->groupCount() + 1)) __builtin_trap();
            for (size_t g = 0; g < groups.size(); g += 2) {
                if ((groups[g] < 0) != (groups[g + 1] < 0)) __builtin_trap();
                if (groups[g] > groups[g + 1] || groups[g + 1] > static_cast<int32_t>(text.size())) __builtin_trap();
            }
        }
    }
    return 0;
}
