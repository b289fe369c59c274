#pragma once
// Ogg Vorbis sounds: decoded whole into a shared, immutable PcmSound (effects), or opened as a
// stream that decodes frames on demand (music).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct OggVorbis_File;

namespace drovik {

// A decoded sound: interleaved float frames, `channels` (1 or 2) values per frame.
struct PcmSound {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    std::vector<float> samples;

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// An Ogg Vorbis file held in memory and decoded as it is read. Files of more than two channels are
// read as their first two. A chained file (streams one after another) is read as one sound of its
// widest stream's channels, a mono section playing on both; one whose streams differ in rate does
// not open.
class OggStream {
public:
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;
    ~OggStream();

    // Decodes up to `frames` frames into out (room for frames × channels floats); the number of
    // frames written, 0 at the end and for frames <= 0.
    int read(float* out, int frames);

    int32_t sampleRate = 0;
    int32_t channels = 0;
    double lengthSeconds = 0;

private:
    friend std::unique_ptr<OggStream> openOgg(std::vector<uint8_t>&& bytes);
    explicit OggStream(std::vector<uint8_t>&& bytes);
    // The decoder reads the bytes in place, so they live as long as the stream.
    std::vector<uint8_t> bytes_;
    size_t readAt_ = 0;
    std::unique_ptr<OggVorbis_File> decoder_;
    bool opened_ = false;
};

// Null when the bytes are not an Ogg Vorbis stream.
std::unique_ptr<OggStream> openOgg(std::vector<uint8_t>&& bytes);

// The whole file decoded; empty when it cannot be opened or yields no samples.
std::optional<PcmSound> decodeOgg(const std::vector<uint8_t>& bytes);

}  // namespace drovik
