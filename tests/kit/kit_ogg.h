#pragma once
// Ogg Vorbis files of our own: interleaved float samples encoded with libvorbisenc, and the test
// tones they are made from.
#include <cstdint>
#include <string>
#include <vector>

namespace drovik::kit {

// Encodes interleaved samples (channels values per frame) at a rate as one Ogg Vorbis stream, at a
// variable bit rate of the given quality (-0.1 to 1). Empty when the encoder refuses the format.
// Files joined one after another make a chained file when their serial numbers differ.
std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, int channels, int rate, float quality = 0.5f,
                               uint32_t serial = 0x44524f56);

// A tone of `frames` frames: channel c is a sine of hz × (c + 1) at the amplitude, so every channel
// can be told apart.
std::vector<float> toneSamples(int frames, int channels, int rate, double hz, float amplitude);

// encodeOgg of toneSamples.
std::vector<uint8_t> toneOgg(int frames, int channels, int rate, double hz = 440.0, float amplitude = 0.5f,
                             uint32_t serial = 0x44524f56);

// About `frames` frames of silence in a few bytes for each long block: the headers of an encoded
// silent file, then one of its long-block packets repeated, paged with the granule positions they
// decode to. A small file that decodes to very much more, as a hostile pack's sound may.
std::vector<uint8_t> repeatedSilenceOgg(int64_t frames, int channels, int rate);

// The bytes unchanged in a string (for sources that hold files as text).
inline std::string bytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace drovik::kit
