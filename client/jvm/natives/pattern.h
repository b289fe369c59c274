#pragma once
// The pattern engine behind net/drovik/Regex: the ECMAScript pattern language over bytes (each
// byte one character, positions byte offsets, case folding for ASCII letters only), compiled to a
// small program and matched by backtracking on an explicit stack. Nothing recurses over the text,
// and every search is bounded: in steps (kStepBudget) and in backtracking entries
// (kMaxBacktrackEntries); past either it gives up as if nothing matched.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace drovik::jvm {

class Pattern {
public:
    // Flags: bit 0 case-insensitive, bit 1 multi-line anchors; other bits are ignored.
    static constexpr int32_t kIgnoreCase = 1;
    static constexpr int32_t kMultiLine = 2;
    // Compiling refuses a longer pattern, deeper nesting of groups and quantifiers, or a
    // program (repetition counts expanded) of more instructions.
    static constexpr size_t kMaxPatternBytes = 32768;
    static constexpr int32_t kMaxNesting = 200;
    static constexpr size_t kMaxInstructions = 65536;
    // What one search may spend.
    static constexpr uint64_t kStepBudget = uint64_t{1} << 22;
    static constexpr size_t kMaxBacktrackEntries = size_t{1} << 21;

    enum class Result { Match, NoMatch, OutOfBudget };

    // Null when the pattern does not compile or passes a bound.
    static std::unique_ptr<Pattern> compile(std::string_view pattern, int32_t flags);

    // Searches `text` from `start` (clamped to the text; the bytes before it still count for
    // anchors and word boundaries), or matches the whole text when `whole`. On a match `groups`
    // holds 2 * (groupCount() + 1) offsets, -1 for a group that took no part. `steps` receives the
    // steps spent.
    Result find(std::string_view text, size_t start, bool whole, std::vector<int32_t>& groups, uint64_t& steps) const;

    size_t groupCount() const { return groups_; }
    // The bytes the compiled pattern holds, for the heap limit.
    uint64_t footprint() const {
        return sizeof(Pattern) + program_.size() * sizeof(Instruction) + sets_.size() * sizeof(sets_[0]) + slots_ * 4;
    }

    struct Instruction {
        uint8_t op = 0;
        uint8_t flag = 0;
        int32_t a = 0;
        int32_t b = 0;
    };

    Pattern() = default;

private:
    friend struct PatternCompiler;
    std::vector<Instruction> program_;
    std::vector<std::array<uint64_t, 4>> sets_;
    size_t groups_ = 0;
    size_t slots_ = 0;          // captures (two per group, the whole match first) then loop marks
    int32_t firstByte_ = -1;    // a byte every match starts with (case-sensitive), else -1
    // The backtracking stack, kept between searches of this pattern (one thread uses it).
    mutable std::vector<uint64_t> stack_;
    mutable std::vector<int32_t> slotValues_;

    Result run(std::string_view text, size_t from, bool whole, uint64_t& steps) const;
};

}  // namespace drovik::jvm
