// Ogg decoding against libvorbisfile, the reference decoder, on files the kit encodes.
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/audio/sound_decoding.h"
#include "tests/kit/kit_ogg.h"

namespace drovik {
namespace {

// The first two channels of every frame, as libvorbisfile decodes them from memory.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t readMemory(void* out, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    const size_t n = std::min(size * count, f->bytes->size() - f->at);
    std::memcpy(out, f->bytes->data() + f->at, n);
    f->at += n;
    return size ? n / size : 0;
}

std::vector<float> referenceDecode(const std::vector<uint8_t>& bytes, int& channels, long& rate) {
    MemoryFile file{&bytes};
    ov_callbacks callbacks{};
    callbacks.read_func = readMemory;
    OggVorbis_File vf;
    EXPECT_EQ(ov_open_callbacks(&file, &vf, nullptr, 0, callbacks), 0);
    vorbis_info* info = ov_info(&vf, -1);
    channels = info->channels;
    rate = info->rate;
    std::vector<float> out;
    const int kept = std::min(channels, 2);
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long f = 0; f < n; ++f)
            for (int c = 0; c < kept; ++c) out.push_back(pcm[c][f]);
    }
    ov_clear(&vf);
    return out;
}

struct FixtureCase {
    const char* what;
    int channels;
    int rate;
    int frames;
    int expectChannels;
};

class DecodeAgainstReference : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DecodeAgainstReference, SamplesMatchTheReferenceDecoder) {
    const FixtureCase& c = GetParam();
    const std::vector<uint8_t> bytes = kit::toneOgg(c.frames, c.channels, c.rate, 330.0, 0.6f);
    ASSERT_FALSE(bytes.empty());
    std::optional<PcmSound> sound = decodeOgg(bytes);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, c.expectChannels);
    EXPECT_EQ(sound->sampleRate, c.rate);
    EXPECT_EQ(sound->frames(), size_t(c.frames));
    EXPECT_EQ(sound->samples.size(), size_t(c.frames) * size_t(c.expectChannels));

    int refChannels = 0;
    long refRate = 0;
    const std::vector<float> ref = referenceDecode(bytes, refChannels, refRate);
    EXPECT_EQ(refChannels, c.channels);
    ASSERT_EQ(ref.size(), sound->samples.size());
    float worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(ref[i] - sound->samples[i]));
    EXPECT_LE(worst, 1e-4f);
    // And the tone is what was encoded: the kept channels follow the source within the codec's
    // error (the six-channel file's first two are its 1x and 2x tones).
    const std::vector<float> source = kit::toneSamples(c.frames, c.channels, c.rate, 330.0, 0.6f);
    float codecError = 0;
    for (size_t f = 0; f < size_t(c.frames); ++f)
        for (int ch = 0; ch < c.expectChannels; ++ch)
            codecError = std::max(codecError, std::fabs(sound->samples[f * size_t(c.expectChannels) + size_t(ch)] -
                                                        source[f * size_t(c.channels) + size_t(ch)]));
    EXPECT_LT(codecError, 0.05f);

    std::unique_ptr<OggStream> stream = openOgg(std::vector<uint8_t>(bytes));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->channels, c.expectChannels);
    EXPECT_NEAR(stream->lengthSeconds, double(c.frames) / double(c.rate), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeAgainstReference,
                         ::testing::Values(FixtureCase{"mono", 1, 44100, 44100, 1},
                                           FixtureCase{"stereo", 2, 44100, 44100, 2},
                                           FixtureCase{"six", 6, 48000, 9000, 2},
                                           FixtureCase{"fast", 2, 96000, 20000, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

// libvorbisfile reading a chained file section by section: each section's frames in `channels`
// values, its own channel count taken from ov_info of the section just read (a mono section's one
// channel on every output channel). The file is seekable, so that libvorbisfile reads the links
// one after another (read as a stream it stops at the end of the first).
std::vector<float> referenceChainDecode(const std::vector<uint8_t>& bytes, int channels) {
    MemoryFile file{&bytes};
    ov_callbacks callbacks{};
    callbacks.read_func = readMemory;
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* f = static_cast<MemoryFile*>(source);
        const auto size = ogg_int64_t(f->bytes->size());
        const ogg_int64_t to = offset + (whence == SEEK_CUR ? ogg_int64_t(f->at) : whence == SEEK_END ? size : 0);
        if (to < 0 || to > size) return -1;
        f->at = size_t(to);
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long { return long(static_cast<MemoryFile*>(source)->at); };
    OggVorbis_File vf;
    EXPECT_EQ(ov_open_callbacks(&file, &vf, nullptr, 0, callbacks), 0);
    std::vector<float> out;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        const int have = ov_info(&vf, section)->channels;
        for (long f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c) out.push_back(pcm[std::min(c, have - 1)][f]);
    }
    ov_clear(&vf);
    return out;
}

struct ChainCase {
    const char* what;
    int firstChannels, firstRate, firstFrames;
    int secondChannels, secondRate, secondFrames;
    int expectChannels;  // 0: refused
};

class ChainedFiles : public ::testing::TestWithParam<ChainCase> {};

// Two streams joined in one file (distinct serial numbers): valid Ogg, and libvorbisfile reads it
// as one run of samples whose channel count changes at the join. (Each first stream spans several
// pages, a mono one more frames for that: libvorbisfile 1.3.7 reads nothing of a first link whose
// sound is all on its last page.)
TEST_P(ChainedFiles, DecodeAsTheReferenceOrAreRefused) {
    const ChainCase& c = GetParam();
    const std::vector<uint8_t> first = kit::toneOgg(c.firstFrames, c.firstChannels, c.firstRate, 330.0, 0.6f, 11);
    const std::vector<uint8_t> second = kit::toneOgg(c.secondFrames, c.secondChannels, c.secondRate, 520.0, 0.4f, 22);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::vector<uint8_t> chained = first;
    chained.insert(chained.end(), second.begin(), second.end());

    std::optional<PcmSound> sound = decodeOgg(chained);
    std::unique_ptr<OggStream> stream = openOgg(std::vector<uint8_t>(chained));
    if (c.expectChannels == 0) {
        EXPECT_FALSE(sound);
        EXPECT_EQ(stream, nullptr);
        return;
    }
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, c.expectChannels);
    EXPECT_EQ(sound->sampleRate, c.firstRate);
    ASSERT_EQ(sound->frames(), size_t(c.firstFrames + c.secondFrames));
    const std::vector<float> ref = referenceChainDecode(chained, c.expectChannels);
    ASSERT_EQ(ref.size(), sound->samples.size());
    float worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(ref[i] - sound->samples[i]));
    EXPECT_LE(worst, 1e-4f);

    // Each section is the stream it came from, decoded alone.
    std::optional<PcmSound> alone = decodeOgg(second);
    ASSERT_TRUE(alone);
    const size_t at = size_t(c.firstFrames) * size_t(c.expectChannels);
    float sectionError = 0;
    for (size_t f = 0; f < alone->frames(); ++f)
        for (int ch = 0; ch < c.expectChannels; ++ch)
            sectionError = std::max(sectionError,
                                    std::fabs(sound->samples[at + f * size_t(c.expectChannels) + size_t(ch)] -
                                              alone->samples[f * size_t(alone->channels) +
                                                             size_t(std::min(ch, alone->channels - 1))]));
    EXPECT_LE(sectionError, 1e-4f);

    // Streamed in small blocks (across the join) it gives the same samples.
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->channels, c.expectChannels);
    std::vector<float> streamed;
    std::vector<float> block(size_t(c.expectChannels) * 1000);
    for (int n; (n = stream->read(block.data(), 1000)) > 0;)
        streamed.insert(streamed.end(), block.begin(), block.begin() + ptrdiff_t(n) * c.expectChannels);
    EXPECT_EQ(streamed, sound->samples);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainedFiles,
                         ::testing::Values(ChainCase{"stereoThenMono", 2, 44100, 90000, 1, 44100, 20000, 2},
                                           ChainCase{"monoThenStereo", 1, 44100, 300000, 2, 44100, 30000, 2},
                                           ChainCase{"monoThenMono", 1, 22050, 300000, 1, 22050, 7000, 1},
                                           ChainCase{"sixThenMono", 6, 48000, 60000, 1, 48000, 5000, 2},
                                           ChainCase{"stereoThenMonoAtAnotherRate", 2, 44100, 30000, 1, 22050, 20000, 0},
                                           ChainCase{"monoThenStereoAtAnotherRate", 1, 48000, 9000, 2, 44100, 9000, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(SoundDecoding, ADecodedSoundIsBounded) {
    // 10 minutes at the file's rate, and no more bytes than 10 minutes of 48 kHz stereo.
    EXPECT_EQ(maxSoundFrames(44100, 2), size_t{26460000});
    EXPECT_EQ(maxSoundFrames(8000, 1), size_t{4800000});
    EXPECT_EQ(maxSoundFrames(192000, 2), size_t{28800000});
    EXPECT_EQ(maxSoundFrames(192000, 2) * 2 * sizeof(float), kMaxSoundBytes);
    EXPECT_EQ(maxSoundFrames(0, 2), size_t{0});

    // A small file of repeated silent blocks that decodes to far more: cut at the bound given, or
    // whole when it fits.
    const std::vector<uint8_t> silence = kit::repeatedSilenceOgg(400000, 2, 44100);
    ASSERT_FALSE(silence.empty());
    EXPECT_LT(silence.size(), size_t{8000});
    const std::optional<PcmSound> whole = decodeOgg(silence, nullptr, 5000000);
    ASSERT_TRUE(whole);
    const size_t all = whole->frames();
    EXPECT_NEAR(double(all), 400000.0, 2048.0);
    struct Case {
        size_t maxFrames;
        size_t expectFrames;
        bool expectCut;
    };
    for (const Case& c : {Case{100000, 100000, true}, Case{1, 1, true}, Case{all, all, false},
                          Case{all - 1, all - 1, true}, Case{5000000, all, false}}) {
        bool cut = !c.expectCut;
        std::optional<PcmSound> sound = decodeOgg(silence, &cut, c.maxFrames);
        ASSERT_TRUE(sound) << c.maxFrames;
        EXPECT_EQ(sound->frames(), c.expectFrames) << c.maxFrames;
        EXPECT_EQ(sound->samples.size(), c.expectFrames * 2) << c.maxFrames;
        EXPECT_EQ(cut, c.expectCut) << c.maxFrames;
        EXPECT_TRUE(std::all_of(sound->samples.begin(), sound->samples.end(), [](float v) { return v == 0.0f; }));
    }

    // The default bound on a hostile file: 12 minutes of 8 kHz mono in about 50 KB keeps 10.
    const std::vector<uint8_t> hostile = kit::repeatedSilenceOgg(int64_t{12} * 60 * 8000, 1, 8000);
    EXPECT_LT(hostile.size(), size_t{60000});
    bool cut = false;
    std::optional<PcmSound> sound = decodeOgg(hostile, &cut);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(cut);
    EXPECT_EQ(sound->frames(), size_t{4800000});
    EXPECT_EQ(sound->samples.capacity(), sound->samples.size());  // joined once, to its size
}

TEST(SoundDecoding, RejectsWhatIsNotOggVorbis) {
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {'O', 'g', 'g', 'S'},
        std::vector<uint8_t>(1000, 0x55),
    };
    for (const auto& bytes : bad) {
        EXPECT_EQ(openOgg(std::vector<uint8_t>(bytes)), nullptr);
        EXPECT_FALSE(decodeOgg(bytes));
    }
    // A real file cut in half still opens when its headers are whole, and decodes what is there.
    std::vector<uint8_t> cut = kit::toneOgg(44100, 1, 44100);
    cut.resize(cut.size() / 2);
    std::optional<PcmSound> half = decodeOgg(cut);
    if (half) EXPECT_LT(half->frames(), size_t(44100));
}

TEST(SoundDecoding, ReadOfNoFramesWritesNothing) {
    std::unique_ptr<OggStream> stream = openOgg(kit::toneOgg(4410, 2, 44100));
    ASSERT_TRUE(stream);
    float guard[4] = {7, 7, 7, 7};
    EXPECT_EQ(stream->read(guard, 0), 0);
    EXPECT_EQ(stream->read(guard, -5), 0);
    EXPECT_EQ(guard[0], 7);
    std::vector<float> all((4410 + 512) * 2);
    int total = 0;
    for (int n; (n = stream->read(all.data() + total * 2, 512)) > 0;) total += n;
    EXPECT_EQ(total, 4410);
    EXPECT_EQ(stream->read(all.data(), 512), 0);
}

}  // namespace
}  // namespace drovik
