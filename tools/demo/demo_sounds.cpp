// Our own sounds: plucked notes, noise bursts and short melodies, made from sines and a fixed
// noise generator so the same tree comes out every time.
#include "tools/demo/demo_sounds.h"

#include <cmath>
#include <cstdint>

#include "tests/kit/kit_ogg.h"

namespace drovik::demo {

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A fixed sequence of values in [-1, 1].
struct Noise {
    // Each new Noise starts from this same state, so every burst() reads the same sequence from
    // its beginning.
    uint32_t state = 0x12345678u;
    float next() {
        // The unsigned product wraps at 32 bits, which is defined and part of the generator. The
        // low eight bits, the least random ones, are dropped below; the remaining 24 bits less
        // 2^23, divided by 2^23, give -1 up to just under 1.
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

// Mono samples of `seconds`, each from f(time in seconds).
template <class F>
std::vector<float> mono(double seconds, F f) {
    // A fraction of a sample is cut off; 0.25 seconds give 11025 samples.
    std::vector<float> s(size_t(seconds * kRate));
    // f is called once per sample in rising time, which burst() relies on because its function
    // carries state from one sample to the next.
    for (size_t i = 0; i < s.size(); ++i) s[i] = f(double(i) / kRate);
    return s;
}

// Stereo samples must be interleaved left and right, as melody() returns them, and need `channels`
// set to 2; read as mono they would last twice as long.
std::string ogg(const std::vector<float>& samples, int channels = 1, float quality = 0.2f) {
    return kit::bytesText(kit::encodeOgg(samples, channels, kRate, quality));
}

// A plucked note: a few harmonics under an exponential decay.
float pluck(double t, double hz, double decay) {
    // The second factor raises the level from zero over the first 2.5 ms, so a note does not start
    // with a click. The harmonic weights add up to 0.95, which bounds the result.
    const double env = std::exp(-t * decay) * std::min(1.0, t * 400.0);
    return float(env * (0.6 * std::sin(2 * kPi * hz * t) + 0.25 * std::sin(4 * kPi * hz * t) +
                        0.1 * std::sin(6 * kPi * hz * t)));
}

// A noise burst with a decay, lowered in pitch by averaging `smooth` draws.
std::vector<float> burst(double seconds, double decay, int smooth, float level) {
    // Both locals are captured by reference; that works because mono() calls the function to the
    // end before it returns.
    Noise n;
    float held = 0;
    return mono(seconds, [&](double t) {
        float sum = 0;
        // Averaging more draws evens the noise out, and the next line blends 70 percent of the
        // previous value in, which dulls it further. `smooth` must be at least 1, as 0 would
        // divide zero by zero.
        for (int i = 0; i < smooth; ++i) sum += n.next();
        held = held * 0.7f + sum / float(smooth) * 0.3f;
        return float(level * std::exp(-t * decay) * std::min(1.0, t * 300.0)) * held * 3.0f;
    });
}

// A short stereo melody of plucked notes (semitones above `base`), one note every `beat` seconds,
// the left and right slightly apart.
std::vector<float> melody(const std::vector<int>& notes, double base, double beat, double decay) {
    // The extra 1.5 seconds let the last note ring out: 16 notes at 0.55 seconds make 10.3
    // seconds.
    const double seconds = double(notes.size()) * beat + 1.5;
    const size_t frames = size_t(seconds * kRate);
    std::vector<float> s(frames * 2, 0.0f);
    for (size_t k = 0; k < notes.size(); ++k) {
        // Twelve semitones double the frequency, so note 9 above 261.63 Hz is about 440 Hz.
        // Negative notes lie below the base.
        const double hz = base * std::pow(2.0, notes[k] / 12.0);
        const size_t start = size_t(double(k) * beat * kRate);
        // Notes ring on under later ones, so the samples are added, not assigned. Each stops after
        // 3 seconds; at a decay of 2.0 it has by then faded to about 0.25 percent.
        for (size_t i = start; i < frames; ++i) {
            const double t = double(i - start) / kRate;
            if (t > 3.0) break;
            const float v = pluck(t, hz, decay) * 0.45f;
            // Even notes are louder on the left, odd ones on the right.
            s[i * 2] += v * (k % 2 ? 0.8f : 1.0f);
            s[i * 2 + 1] += v * (k % 2 ? 1.0f : 0.8f);
        }
    }
    return s;
}

// The sound names are the paths given to add() in demoSoundFiles(), without folder and extension;
// a sound renamed in one place must be renamed in the other.
const char* const kSoundsJson = R"({
  "ui.button.click": {"sounds": ["random/click"]},
  "music.menu": {"sounds": [{"name": "music/menu/drift", "stream": true}]},
  "music.game": {"sounds": [{"name": "music/game/clark", "stream": true}]},
  "music.creative": {"sounds": [{"name": "music/creative/bloom", "stream": true}]},
  "block.note_block.guitar": {"sounds": ["note/guitar"]},
  "entity.lightning_bolt.thunder": {"sounds": [{"name": "ambient/weather/thunder1", "volume": 0.8}]},
  "block.grass.place": {"sounds": ["dig/grass1"]},
  "entity.zombie.ambient": {"sounds": ["mob/zombie/say1"]},
  "entity.cow.ambient": {"sounds": ["mob/cow/say1"]},
  "entity.generic.eat": {"sounds": ["random/eat1"]},
  "ambient.cave": {"sounds": ["ambient/cave/cave1"]}
}
)";

}  // namespace

std::vector<std::pair<std::string, std::string>> demoSoundFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    const auto add = [&files](const std::string& path, std::string bytes) {
        files.emplace_back("zuriredev/sounds/" + path + ".ogg", std::move(bytes));
    };
    files.emplace_back("zuriredev/sounds.json", kSoundsJson);
    add("random/click", ogg(mono(0.06, [](double t) {
            return float(0.7 * std::exp(-t * 90.0) * std::sin(2 * kPi * 2200.0 * t) * std::min(1.0, t * 2000.0));
        })));
    // The three tracks: a pentatonic line each, the game's in minor.
    add("music/menu/drift", ogg(melody({0, 4, 7, 9, 12, 9, 7, 4, 2, 4, 7, 4, 0, -3, 0, 4}, 261.63, 0.55, 2.5), 2));
    add("music/game/clark", ogg(melody({0, 3, 7, 10, 12, 10, 7, 3, 5, 8, 12, 8, 7, 3, 0, -2}, 220.0, 0.6, 2.0), 2));
    add("music/creative/bloom", ogg(melody({0, 2, 4, 7, 9, 7, 4, 2, 4, 7, 9, 12, 9, 7, 4, 0}, 293.66, 0.5, 3.0), 2));
    add("note/guitar", ogg(mono(1.2, [](double t) { return pluck(t, 196.0, 3.5) * 0.8f; })));
    add("ambient/weather/thunder1", ogg(burst(2.5, 1.6, 12, 0.9f)));
    add("dig/grass1", ogg(burst(0.25, 14.0, 2, 0.6f)));
    add("mob/zombie/say1", ogg(mono(0.9, [](double t) {
            const double wobble = 95.0 + 12.0 * std::sin(2 * kPi * 3.0 * t);
            // The last factor fades the final eighth of a second to zero, so the 0.9 here must
            // match the length passed to mono().
            const double env = std::min(1.0, t * 20.0) * std::min(1.0, (0.9 - t) * 8.0);
            return float(0.5 * env * (std::sin(2 * kPi * wobble * t) + 0.5 * std::sin(6 * kPi * wobble * t)));
        })));
    add("mob/cow/say1", ogg(mono(1.0, [](double t) {
            // The phase is hz * t, so the pitch heard slides from 140 to 80 Hz over the second,
            // twice the fall of this expression.
            const double hz = 140.0 - 30.0 * t;
            const double env = std::min(1.0, t * 10.0) * std::min(1.0, (1.0 - t) * 6.0);
            return float(0.5 * env * (std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t)));
        })));
    add("random/eat1", ogg(burst(0.18, 20.0, 1, 0.5f)));
    add("ambient/cave/cave1", ogg(mono(2.0, [](double t) {
            // Half a sine wave: silent at both ends and loudest after one second, for a length of
            // 2 seconds. The inner sine below sways the 70 Hz tone by up to 1.4 Hz.
            const double env = std::sin(kPi * t / 2.0);
            return float(0.35 * env * std::sin(2 * kPi * 70.0 * t + 2.0 * std::sin(2 * kPi * 0.7 * t)));
        })));
    return files;
}

}  // namespace drovik::demo
