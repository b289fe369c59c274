// The engine over SDL2 without a sound card: the dummy driver runs the device thread, the disk
// driver writes what was mixed to a file that python3 reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/audio/audio_engine.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/kit/kit_ogg.h"
#include "tests/client/audio/sdl_disk_driver.h"

namespace drovik {
namespace {

using testing::DiskDriver;

// Runs the engine on SDL's own device thread and takes a growing framesMixed as proof that the
// callback runs. The second test plays a known tone, lets the engine go out of scope, and only
// then measures the written file with a script. DiskDriver comes before the engine in both,
// because SDL reads its driver variables when audio starts.
TEST(AudioSdl, TheDefaultDeviceOpensAndItsCallbackRuns) {
    DiskDriver driver;
    AudioEngine engine(AudioEngine::Mode::OpenDefault, 48000);
    ASSERT_TRUE(engine.isOpen()) << engine.lastError();
    EXPECT_GT(engine.sampleRate(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return engine.stats().framesMixed > 4800; }));
    // The worker path too: listing and a switch to the default.
    const int generation = engine.deviceListGeneration.load();
    engine.refreshDevices();
    // The generation was read before the refresh, so a quick listing is not missed. The result is
    // ignored: without a new list the test goes on after the 5 s limit.
    testing::waitUntil([&] { return engine.deviceListGeneration.load() != generation; });
    engine.selectDevice("");
    const uint64_t before = engine.stats().framesMixed;
    ASSERT_TRUE(testing::waitUntil([&] { return engine.isOpen() && engine.stats().framesMixed > before + 4800; }));
}

TEST(AudioSdl, TheDiskDriverHoldsThePlayedSound) {
    DiskDriver driver;
    const std::filesystem::path& file = driver.file;
    // A 0.25 s stereo tone at 0.8, played at gain 0.5: peak about 0.4 on both channels.
    std::optional<PcmSound> tone = decodeOgg(kit::toneOgg(12000, 2, 48000, 440.0, 0.8f));
    ASSERT_TRUE(tone);
    {
        AudioEngine engine(AudioEngine::Mode::OpenDefault, 48000);
        ASSERT_TRUE(engine.isOpen()) << engine.lastError();
        // The length expected below, 12000 frames, holds only if the device runs at the tone's own
        // rate.
        ASSERT_EQ(engine.sampleRate(), 48000);
        ASSERT_TRUE(testing::waitUntil([&] { return engine.stats().framesMixed > 0; }));
        const uint64_t id = engine.play(std::make_shared<const PcmSound>(*tone), 0.5f, 1.0f);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(testing::waitUntil([&] { return !engine.isPlaying(id); }));
        // A voice ends when the mixer has used it up, which can be before its last buffer is
        // written, so the driver gets a little longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The file is read as little-endian 32-bit floats, two per frame. Halving the index of a loud
    // sample gives its frame, and the span from the first to the last loud one is the sound's
    // length.
    const std::string script =
        "import struct, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "n = len(data) // 4\n"
        "s = struct.unpack('<%df' % n, data[:n * 4])\n"
        "loud = [i // 2 for i, v in enumerate(s) if abs(v) > 0.01]\n"
        "peak = max(abs(v) for v in s)\n"
        "print('%.4f %d' % (peak, (loud[-1] - loud[0] + 1) if loud else 0))\n";
    const auto scriptPath = std::filesystem::path(::testing::TempDir()) / "drovik_read_disk_audio.py";
    std::ofstream(scriptPath) << script;
    const auto outPath = std::filesystem::path(::testing::TempDir()) / "drovik_read_disk_audio.out";
    const std::string command = "python3 '" + scriptPath.string() + "' '" + file.string() + "' > '" + outPath.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    double peak = 0;
    long frames = 0;
    std::ifstream(outPath) >> peak >> frames;
    EXPECT_NEAR(peak, 0.4, 0.03);
    // The slack covers the tone's edges, where samples under 0.01 do not count as loud.
    EXPECT_NEAR(double(frames), 12000.0, 200.0);
    std::filesystem::remove(scriptPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace drovik
