// Ogg decoding over arbitrary bytes: whole-file decoding and streaming. The seeds include chained
// files (streams of different channel counts and rates one after another).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/audio/sound_decoding.h"

// libvorbisfile 1.3.7 loses the headers it read of a chained file's links when a later link does
// not open (its search for the links returns without clearing them); the stacks stop in libvorbis,
// so only its allocations can be named. The audio test program, without these, still finds a
// decoder of ours that is never cleared.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\nleak:vorbis_synthesis_headerin\nleak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    if (std::optional<drovik::PcmSound> sound = drovik::decodeOgg(bytes)) {
        if (sound->channels < 1 || sound->channels > 2 || sound->sampleRate < 1 ||
            sound->samples.size() % size_t(sound->channels) != 0)
            __builtin_trap();
    }
    if (std::unique_ptr<drovik::OggStream> stream = drovik::openOgg(std::vector<uint8_t>(bytes))) {
        std::vector<float> block(size_t(stream->channels) * 1024);
        for (int i = 0; i < 64 && stream->read(block.data(), 1024) > 0; ++i) {
        }
    }
    return 0;
}
