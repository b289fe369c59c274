// Ogg Vorbis decoding over libvorbisfile, reading from memory. (stb_vorbis misreads files of more
// than two channels whose residues interleave them, such as 5.1 files: its residue bound counts two
// channels whatever the file has.)
#include "client/audio/sound_decoding.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace drovik {

namespace {

struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t* at;
};

size_t readBytes(void* out, size_t size, size_t count, void* source) {
    auto* r = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    const size_t left = r->bytes->size() - *r->at;
    const size_t n = std::min(size * count, left) / size;
    std::memcpy(out, r->bytes->data() + *r->at, n * size);
    *r->at += n * size;
    return n;
}

int seekBytes(void* source, ogg_int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(source);
    const auto size = ogg_int64_t(r->bytes->size());
    ogg_int64_t to = offset;
    if (whence == SEEK_CUR) to += ogg_int64_t(*r->at);
    else if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return -1;
    *r->at = size_t(to);
    return 0;
}

long tellBytes(void* source) { return long(*static_cast<MemoryReader*>(source)->at); }

}  // namespace

OggStream::OggStream(std::vector<uint8_t>&& bytes) : bytes_(std::move(bytes)) {}

OggStream::~OggStream() {
    if (opened_) ov_clear(decoder_.get());
}

std::unique_ptr<OggStream> openOgg(std::vector<uint8_t>&& bytes) {
    std::unique_ptr<OggStream> stream(new OggStream(std::move(bytes)));
    if (stream->bytes_.empty()) return nullptr;
    stream->decoder_ = std::make_unique<OggVorbis_File>();
    // libvorbisfile owns the reader from a successful open on and closes it in ov_clear.
    auto* reader = new MemoryReader{&stream->bytes_, &stream->readAt_};
    ov_callbacks callbacks{readBytes, seekBytes, [](void* source) {
                               delete static_cast<MemoryReader*>(source);
                               return 0;
                           },
                           tellBytes};
    if (ov_open_callbacks(reader, stream->decoder_.get(), nullptr, 0, callbacks) != 0) {
        delete reader;  // a failed open leaves the source to its caller
        return nullptr;
    }
    stream->opened_ = true;
    // A chained file is several streams one after another, each with its own channel count and
    // rate. The sound takes the widest of them (capped at 2) and every section is converted to it
    // as it is read; streams of different rates would play at the wrong speed, so such a file is
    // refused.
    const long links = ov_streams(stream->decoder_.get());
    if (links < 1) return nullptr;
    int channels = 0;
    long rate = 0;
    for (long link = 0; link < links; ++link) {
        const vorbis_info* info = ov_info(stream->decoder_.get(), int(link));
        if (!info || info->channels < 1 || info->rate < 1) return nullptr;
        if (link == 0) rate = info->rate;
        else if (info->rate != rate) return nullptr;
        channels = std::max(channels, std::min(info->channels, 2));
    }
    if (rate > INT32_MAX) return nullptr;
    stream->sampleRate = int32_t(rate);
    stream->channels = channels;
    const ogg_int64_t total = ov_pcm_total(stream->decoder_.get(), -1);
    const uint32_t length = total > 0 ? uint32_t(total) : 0;
    stream->lengthSeconds = stream->sampleRate > 0 ? double(length) / double(stream->sampleRate) : 0.0;
    return stream;
}

int OggStream::read(float* out, int frames) {
    if (frames <= 0 || channels <= 0) return 0;
    int done = 0;
    while (done < frames) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(decoder_.get(), &pcm, frames - done, &section);
        if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
        if (n <= 0) break;
        // The section just read says how many channel arrays pcm holds.
        const vorbis_info* info = ov_info(decoder_.get(), section);
        if (!info || info->channels < 1 || info->rate != sampleRate) break;
        const int have = info->channels;
        for (long f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c) *out++ = pcm[c < have ? c : have - 1][f];
        done += int(n);
    }
    return done;
}

std::optional<PcmSound> decodeOgg(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<OggStream> stream = openOgg(std::vector<uint8_t>(bytes));
    if (!stream || stream->channels <= 0) return std::nullopt;
    constexpr int kBlock = 4096;
    std::vector<float> block(size_t(stream->channels) * kBlock);
    PcmSound sound;
    for (;;) {
        const int n = stream->read(block.data(), kBlock);
        if (n <= 0) break;
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + ptrdiff_t(n) * stream->channels);
    }
    if (sound.samples.empty()) return std::nullopt;
    sound.sampleRate = stream->sampleRate;
    sound.channels = stream->channels;
    return sound;
}

}  // namespace drovik
