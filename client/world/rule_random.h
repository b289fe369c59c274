#pragma once
// The random source of the block rules: the standard 32-bit Mersenne Twister (its output sequence
// is fixed by the C++ standard) with the rules' own draws on top, so that no library-dependent
// distribution or shuffle decides anything.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace drovik {

class RuleRandom {
public:
    explicit RuleRandom(uint32_t seed) : engine_(seed) {}

    uint32_t next() {
        ++draws_;
        return static_cast<uint32_t>(engine_());
    }
    // Outputs drawn so far.
    uint64_t draws() const { return draws_; }
    // [0, n): the next output modulo n; 0 for n of 0 or less (no draw is skipped).
    int nextInt(int n) {
        const uint32_t v = next();
        return n > 0 ? static_cast<int>(v % static_cast<uint32_t>(n)) : 0;
    }
    // [0, 1) in single precision from the top 24 bits.
    float nextFloat() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    // Fisher-Yates from the back: each position swaps with one drawn from [0, i].
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i) {
            const size_t j = static_cast<size_t>(nextInt(static_cast<int>(i)));
            std::swap(v[i - 1], v[j]);
        }
    }

private:
    std::mt19937 engine_;
    uint64_t draws_ = 0;
};

}  // namespace drovik
