// The self-test modes: their report lines and exit codes, on SDL's disk driver and on scripted
// backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "client/audio/audio_self_test.h"
#include "client/resources/resource_manager.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/client/audio/sdl_disk_driver.h"
#include "tests/client/resources/memory_source.h"
#include "tests/kit/kit_ogg.h"

namespace drovik {
namespace {

// Runs the two self-test entry points with stdout captured, then checks the exit code and the
// report text. Assets serves the sound files from memory, and leaving one out provokes the
// matching failure. With the disk driver SDL calls the mixer by itself; with FakeBackend nothing
// is mixed unless a thread calls render.
struct Assets {
    std::shared_ptr<testing::MemorySource> pack = std::make_shared<testing::MemorySource>();
    // Members are initialised in the order of declaration, so pack must stay above resources,
    // which is built from it.
    ResourceManager resources{std::filesystem::path(::testing::TempDir()) / "no_such_assets", {pack}};
    Assets(bool click = true, bool music = true) {
        // The pack is filled after resources was built on it; both hold the same object through
        // the shared pointer.
        if (click) pack->files["zuriredev:sounds/random/click.ogg"] = kit::bytesText(kit::toneOgg(2205, 1, 44100, 1000.0, 0.7f));
        if (music) pack->files["zuriredev:sounds/music/game/clark.ogg"] = kit::bytesText(kit::toneOgg(96000, 2, 48000, 220.0, 0.4f));
    }
};

// Every line of the report matches one of the patterns.
void expectLines(const std::string& out, const std::vector<std::string>& patterns) {
    std::istringstream in(out);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        bool matched = false;
        // regex_match needs the whole line to fit, not a part of it. A pattern that no line
        // matches goes unnoticed here, and so does the order of the lines.
        for (const std::string& p : patterns) matched = matched || std::regex_match(line, std::regex(p));
        EXPECT_TRUE(matched) << "unexpected line: " << line;
    }
    // Without this, an empty report would pass, since the loop would have nothing to check.
    EXPECT_GT(lines, 0);
}

TEST(AudioSelfTest, PassesOnTheDiskDriver) {
    testing::DiskDriver driver;
    Assets a;
    ::testing::internal::CaptureStdout();
    const int code = runAudioTest(a.resources);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    // Measured values are matched by their shape, as they vary from run to run. The fixed ones
    // follow from the assets: 2205 frames / 44100 Hz = 0.050 s and 96000 / 48000 = 2.0 s.
    expectLines(out, {
        R"(\[audio-test\] click\.ogg: 44100 Hz, 1 ch, 0\.050 s, peak sample 0\.\d{3})",
        R"(\[audio-test\] device '.*' at \d+ Hz)",
        R"(\[audio-test\] click mixed: peak 0\.\d{3} \(device callbacks rendered \d+ frames\))",
        R"(\[audio-test\] clark\.ogg: 48000 Hz, 2 ch, 2\.0 s)",
        R"(\[audio-test\] music mixed: peak 0\.\d{3}, still playing: (yes|no))",
        R"(\[audio-test\] clark\.ogg loudest sample in the first 40 s: 0\.\d{3})",
    });
    // DiskDriver only names the file and has no clean-up of its own, so the test removes it.
    std::filesystem::remove(driver.file);
}

TEST(AudioSelfTest, FailuresHaveTheirCodes) {
    {
        // No click: 1 before any device opens.
        testing::FakeBackend backend;
        backend.devices = {{"Speakers", 48000, true}};
        Assets a(false, true);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runAudioTest(a.resources, backend), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "[audio-test] FAILED: could not decode sounds/random/click.ogg\n");
        // The fake records a name even when the open then fails, so an empty list shows that no
        // open was tried.
        EXPECT_TRUE(backend.opened.empty());
    }
    {
        // No device at all: 2 with the engine's error.
        testing::FakeBackend none;
        Assets a;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runAudioTest(a.resources, none), 2);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The reason at the end of the message is the text FakeBackend::open sets when no device
        // matches. It is searched for, not compared whole, because the click's own line may come
        // first.
        EXPECT_NE(out.find("[audio-test] FAILED: could not open an audio device: no such device\n"), std::string::npos)
            << out;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runAudioDeviceTest(none), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "[audio-devices] FAILED: could not open an audio device: no such device\n");
    }
    {
        // No music file: 3. (The fake device's callback never runs here: nothing is heard.)
        testing::FakeBackend backend;
        backend.devices = {{"Speakers", 48000, true}};
        Assets a(true, false);
        ::testing::internal::CaptureStdout();
        // Code 3 also shows that a click nobody heard does not end the run earlier with another
        // code.
        EXPECT_EQ(runAudioTest(a.resources, backend), 3);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[audio-test] FAILED: could not open music/game/clark.ogg\n"), std::string::npos) << out;
    }
}

TEST(AudioSelfTest, DeviceTestSwitchesToEachDeviceAndTheDefault) {
    testing::FakeBackend backend;
    backend.devices = {{"Speakers", 48000, true}};
    // The fake device mixes only when asked: a thread plays the device's part.
    std::atomic<bool> done{false};
    // render's false result while no output is running is ignored. Each call asks for 480 frames,
    // 10 ms of sound at 48 kHz, after a pause of about 1 ms, so the fake device runs faster than
    // real time and keeps the waits short.
    std::thread device([&] {
        std::vector<float> out(480 * 2);
        while (!done.load()) {
            backend.render(out.data(), 480);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ::testing::internal::CaptureStdout();
    const int code = runAudioDeviceTest(backend);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The device thread has to run until the self-test returns, as that waits for playback after
    // each switch. It is joined before backend and out of scope locals go away.
    done = true;
    device.join();
    EXPECT_EQ(code, 0) << out;
    // One device gives two switches: by name, then to the system default, which the fake resolves
    // to the same Speakers through isDefault.
    expectLines(out, {
        R"(\[audio-devices\] opened 'Speakers' at 48000 Hz)",
        R"(\[audio-devices\] 1 output device\(s\), listed in \d+ ms:)",
        R"(    Speakers  \(default\))",
        R"(\[audio-devices\] select 'Speakers': call returned in \d+ us, playing 'Speakers' at 48000 Hz after \d+ ms  OK)",
        R"(\[audio-devices\] select '\(system default\)': call returned in \d+ us, playing 'Speakers' at 48000 Hz after \d+ ms  OK)",
        R"(\[audio-devices\] all switches worked)",
    });
    // Six patterns and exactly six lines: expectLines alone would accept a report with a line
    // missing.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6);
}

TEST(AudioSelfTest, DeviceTestPassesOnTheDiskDriver) {
    testing::DiskDriver driver;
    ::testing::internal::CaptureStdout();
    const int code = runAudioDeviceTest();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    // Only the closing line is looked for, since the device names and their number come from SDL's
    // driver.
    EXPECT_NE(out.find("[audio-devices] all switches worked\n"), std::string::npos) << out;
    std::filesystem::remove(driver.file);
}

}  // namespace
}  // namespace drovik
