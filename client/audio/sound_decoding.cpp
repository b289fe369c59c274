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

size_t maxSoundFrames(int32_t sampleRate, int32_t channels) {
    if (sampleRate <= 0 || channels <= 0) return 0;
    return std::min(size_t(sampleRate) * size_t(kMaxSoundSeconds), kMaxSoundBytes / sizeof(float) / size_t(channels));
}

OggDecoding::OggDecoding(std::unique_ptr<OggStream> stream, size_t maxFrames)
    : stream_(std::move(stream)), maxFrames_(maxFrames) {}

std::unique_ptr<OggDecoding> OggDecoding::start(std::vector<uint8_t>&& bytes, size_t maxFrames) {
    std::unique_ptr<OggStream> stream = openOgg(std::move(bytes));
    if (!stream || stream->channels <= 0) return nullptr;
    const size_t bound = maxSoundFrames(stream->sampleRate, stream->channels);
    return std::unique_ptr<OggDecoding>(
        new OggDecoding(std::move(stream), maxFrames > 0 ? std::min(maxFrames, bound) : bound));
}

bool OggDecoding::step(size_t frames) {
    // Blocks that double from 4096 frames up to 262,144, filled in turn: what the file declares
    // reserves nothing, and the samples never take much more than what was decoded.
    const auto channels = size_t(stream_->channels);
    while (!finished_ && frames > 0) {
        if (frames_ >= maxFrames_) {
            // Past the bound: one frame more tells a sound that ends exactly there from a longer one.
            float probe[2];
            cut_ = stream_->read(probe, 1) > 0;
            finished_ = true;
            break;
        }
        if (blocks_.empty() || blockUsed_ == blocks_.back().size() / channels) {
            const size_t blockFrames = size_t{4096} << std::min<size_t>(blocks_.size(), 6);
            blocks_.emplace_back(blockFrames * channels);
            blockUsed_ = 0;
        }
        const size_t room = blocks_.back().size() / channels - blockUsed_;
        const size_t want = std::min({frames, room, maxFrames_ - frames_, size_t{4096}});
        const int n = stream_->read(blocks_.back().data() + blockUsed_ * channels, int(want));
        if (n <= 0) {
            finished_ = true;
            break;
        }
        blockUsed_ += size_t(n);
        frames_ += size_t(n);
        frames -= std::min(frames, size_t(n));
    }
    return finished_;
}

std::optional<PcmSound> OggDecoding::take() {
    if (frames_ == 0) return std::nullopt;
    const auto channels = size_t(stream_->channels);
    PcmSound sound;
    sound.sampleRate = stream_->sampleRate;
    sound.channels = stream_->channels;
    sound.samples.reserve(frames_ * channels);
    size_t left = frames_ * channels;
    for (std::vector<float>& block : blocks_) {
        const size_t n = std::min(left, block.size());
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + ptrdiff_t(n));
        left -= n;
        std::vector<float>().swap(block);
    }
    blocks_.clear();
    frames_ = 0;
    return sound;
}

std::optional<PcmSound> decodeOgg(const std::vector<uint8_t>& bytes, bool* cut, size_t maxFrames) {
    if (cut) *cut = false;
    std::unique_ptr<OggDecoding> decoding = OggDecoding::start(std::vector<uint8_t>(bytes), maxFrames);
    if (!decoding) return std::nullopt;
    while (!decoding->step(size_t{1} << 20)) {
    }
    if (cut) *cut = decoding->cut();
    return decoding->take();
}

}  // namespace drovik
