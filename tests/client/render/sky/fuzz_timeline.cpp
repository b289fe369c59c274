// The day timeline reader: any input either fails with a message or gives a timeline whose every
// track has keyframes and whose evaluation is repeatable.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "client/render/sky/day_cycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik::daycycle;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first NUL splits the day text from the dimension text.
    const size_t split = all.find('\0');
    const std::string_view day = all.substr(0, split);
    const std::string_view dimension = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
    std::string error;
    const auto timeline = parseTimeline(day, dimension, error);
    if (!timeline) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (timeline->tracks.empty() || !(timeline->period > 0)) __builtin_trap();
    for (const auto& [name, track] : timeline->tracks) {
        if (track.keyframes.empty()) __builtin_trap();
    }
    // Evaluation is a pure function of the time: two calls give the same bits.
    for (double t : {-1.0, 0.0, 6000.0, 18000.0, 1e7, 1e300}) {
        const SkyState a = timeline->evaluate(t);
        const SkyState b = timeline->evaluate(t);
        if (std::memcmp(&a, &b, sizeof a) != 0) __builtin_trap();
        if (a.moonPhase < 0 || a.moonPhase > 7) __builtin_trap();
    }
    for (const auto* text : {"1e300d", "nan", "-7.5s"}) (void)timeByName(text);
    return 0;
}
