// Ogg decoding over arbitrary bytes: whole-file decoding and streaming.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/audio/sound_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    if (std::optional<drovik::PcmSound> sound = drovik::decodeOgg(bytes)) {
        if (sound->channels < 1 || sound->channels > 2 || sound->samples.size() % size_t(sound->channels) != 0)
            __builtin_trap();
    }
    if (std::unique_ptr<drovik::OggStream> stream = drovik::openOgg(std::vector<uint8_t>(bytes))) {
        std::vector<float> block(size_t(stream->channels) * 1024);
        for (int i = 0; i < 64 && stream->read(block.data(), 1024) > 0; ++i) {
        }
    }
    return 0;
}
