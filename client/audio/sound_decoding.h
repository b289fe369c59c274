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

// A decoded sound keeps at most 10 minutes at its own rate and at most 230,400,000 bytes of
// samples (10 minutes of 48 kHz stereo): longer than any music track or record the game ships, and
// a small file that decodes to more (silence compresses to a few bytes a second) stops there.
inline constexpr int64_t kMaxSoundSeconds = 600;
inline constexpr size_t kMaxSoundBytes = size_t{600} * 48000 * 2 * sizeof(float);
// The frames a decoded sound of that rate and channel count keeps at most.
size_t maxSoundFrames(int32_t sampleRate, int32_t channels);

// A whole file decoded a step at a time, so that a long one can be finished elsewhere (another
// thread) or over several frames. The samples grow in blocks as they are decoded, up to the bound.
class OggDecoding {
public:
    // Null when the bytes are not an Ogg Vorbis stream.
    static std::unique_ptr<OggDecoding> start(std::vector<uint8_t>&& bytes, size_t maxFrames = 0);
    // Decodes up to `frames` more frames; true once the decoding is over (the file's end or the
    // bound).
    bool step(size_t frames);
    bool finished() const { return finished_; }
    // The bound stopped it before the file's end.
    bool cut() const { return cut_; }
    size_t frames() const { return frames_; }
    int32_t sampleRate() const { return stream_->sampleRate; }
    // The sound so far (the whole sound once finished); empty when nothing was decoded.
    std::optional<PcmSound> take();

private:
    explicit OggDecoding(std::unique_ptr<OggStream> stream, size_t maxFrames);
    std::unique_ptr<OggStream> stream_;
    size_t maxFrames_;
    size_t frames_ = 0;
    size_t blockUsed_ = 0;  // frames in the last block
    bool finished_ = false;
    bool cut_ = false;
    std::vector<std::vector<float>> blocks_;
};

// The whole file decoded (up to the bound, and `cut` tells whether it stopped there); empty when
// it cannot be opened or yields no samples. maxFrames 0 is maxSoundFrames of the file.
std::optional<PcmSound> decodeOgg(const std::vector<uint8_t>& bytes, bool* cut = nullptr, size_t maxFrames = 0);

}  // namespace drovik
