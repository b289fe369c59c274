#pragma once
// The sound categories: the index of each volume setting and of the audio code's mixer groups.
#include <cstddef>
#include <cstdint>

namespace drovik {

enum class SoundSource : uint8_t {
    Master = 0,
    Music = 1,
    Record = 2,
    Weather = 3,
    Block = 4,
    Hostile = 5,
    Neutral = 6,
    Player = 7,
    Ambient = 8,
    Voice = 9,
    Ui = 10,
};

inline constexpr size_t kSoundSourceCount = 11;

}  // namespace drovik
