// The client's sound on the demo tree: a capture run with its audio on SDL's disk driver (read
// back by python3), the muted capture, and the self-test modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/client/app/client_run.h"

using namespace drovik::runtest;

namespace {

// Adds the disk driver's settings and a reader of its output to the client fixture. The driver
// writes the mixed sound to audio.raw in the test's folder, so what was played can be measured
// without a sound card.
class AudioRun : public ClientRun {
protected:
    std::string diskDriver() {
        return "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote((root / "audio.raw").string());
    }
    // python3's figures of the disk file: frames, peak, and the first and last loud frame.
    std::string readDiskFile() {
        // The file is read as little-endian 4-byte floats in two interleaved channels: 400000
        // bytes are 100000 samples, or 50000 frames, and sample 9 lies in frame 4. A sample counts
        // as loud above 0.02, and -1 stands for no loud frame at all. A cut-off last sample is
        // dropped.
        const fs::path script = root / "read_audio.py";
        std::ofstream(script) << "import struct, sys\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "n = len(data) // 4\n"
                                 "s = struct.unpack('<%df' % n, data[:n * 4])\n"
                                 "loud = [i // 2 for i, v in enumerate(s) if abs(v) > 0.02]\n"
                                 "peak = max([abs(v) for v in s] or [0])\n"
                                 "print(n // 2, '%.3f' % peak, loud[0] if loud else -1, loud[-1] if loud else -1)\n";
        return runCommand("python3 -S " + quote(script.string()) + " " + quote((root / "audio.raw").string())).output;
    }
};

TEST_F(AudioRun, ACaptureWithAudioPlaysTheMenuMusic) {
    // The capture 4 s after the track's usual start: a loaded machine's frames can bring the 100th
    // tick nearly 2 s late.
    RunResult run = client("--capture " + quote((root / "out.png").string()) + " --audio --capture-after 9", diskDriver());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.output, m, std::regex(R"(audio: '.*' at (\d+) Hz \(ready \d+ ms after launch\))")))
        << run.output;
    // The fallback lets the later checks run and report after a failed match, where stoi on an
    // empty text would throw.
    const int rate = m.empty() ? 48000 : std::stoi(m[1]);
    EXPECT_NE(run.output.find("sounds.json: 11 events"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("music: music/menu/drift (started)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("audio: muted"), std::string::npos);
    // The track starts after 100 ticks (5 s) of frames; the disk file holds it from there.
    std::istringstream figures(readDiskFile());
    // If the script printed nothing, these don't become positive and the checks below fail.
    long frames = 0, firstLoud = 0, lastLoud = 0;
    double peak = 0;
    figures >> frames >> peak >> firstLoud >> lastLoud;
    EXPECT_GT(frames, long(rate) * 5) << figures.str();
    EXPECT_GT(peak, 0.1) << figures.str();
    EXPECT_LE(peak, 1.0);
    // At 48000 Hz the first loud frame must lie beyond 192000, one second short of the usual start
    // at 240000, so sound from the launch on fails.
    EXPECT_GT(firstLoud, long(rate) * 4) << figures.str();
    // Half a second between the first and last loud frame, 24000 frames at 48000 Hz, rules out a
    // lone click.
    EXPECT_GT(lastLoud - firstLoud, long(rate) / 2) << figures.str();
}

// With sound on, SIGTERM still ends the client (SDL's event layer must not take the signal for a
// quit event nobody reads).
TEST_F(AudioRun, AClientWithSoundEndsOnATermSignal) {
    // `exec` puts the client in the subshell's place, so $pid is the client itself and the signal
    // reaches it. The first loop waits up to 1200 * 0.1 = 120 s for the device line and stops
    // early if the client dies; the second gives it 30 s to end. KILL then makes sure that `wait`
    // returns.
    const RunResult run = runCommand(
        "cd " + quote(root.string()) + " || exit 1; (exec " + clientEnvironment(diskDriver()) + " " + clientProgram("") +
        ") > out.log 2>&1 & pid=$!;"
        " for i in $(seq 1200); do grep -q \"audio: '\" out.log && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
        " kill -TERM $pid;"
        " for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
        " if kill -0 $pid 2>/dev/null; then echo still running; kill -KILL $pid; fi;"
        " wait $pid; echo status $?; cat out.log");
    // Shows that sound was really on; without this line the signal would have tested a silent
    // client.
    EXPECT_NE(run.output.find("audio: '"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("still running"), std::string::npos) << run.output;
    // The shell reports 128 plus the signal's number, and SIGTERM is 15. A forced KILL would give
    // 137, an ordinary quit 0.
    EXPECT_NE(run.output.find("status 143"), std::string::npos) << run.output;
}

TEST_F(AudioRun, ACaptureAloneIsMuted) {
    // The disk driver is offered here too, so silence has to come from the missing --audio and not
    // from the lack of a device.
    RunResult run = client("--capture " + quote((root / "out.png").string()) + " --capture-after 1", diskDriver());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("audio: muted"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("audio: '"), std::string::npos) << run.output;
    // SDL's disk driver creates its file on opening, so no file means that no device was opened.
    EXPECT_FALSE(fs::exists(root / "audio.raw"));
}

TEST_F(AudioRun, TheSelfTestsPassOnTheDemoTree) {
    RunResult test = client("--audio-test", diskDriver());
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // Each pattern is searched for by itself, so the order of the lines isn't checked. The click's
    // peaks must stay below 1, while the mixed music may show 1.000.
    for (const char* line : {R"(\[audio-test\] click\.ogg: 44100 Hz, 1 ch, 0\.060 s, peak sample 0\.\d{3}\n)",
                             R"(\[audio-test\] device '.*' at \d+ Hz\n)",
                             R"(\[audio-test\] click mixed: peak 0\.\d{3} \(device callbacks rendered \d+ frames\)\n)",
                             R"(\[audio-test\] clark\.ogg: 44100 Hz, 2 ch, \d+\.\d s\n)",
                             R"(\[audio-test\] music mixed: peak \d\.\d{3}, still playing: yes\n)",
                             R"(\[audio-test\] clark\.ogg loudest sample in the first 40 s: 0\.\d{3}\n)"})
        EXPECT_TRUE(std::regex_search(test.output, std::regex(line))) << line << "\n" << test.output;
    RunResult devices = client("--audio-devices", diskDriver());
    EXPECT_EQ(devices.exitCode, 0) << devices.output;
    EXPECT_TRUE(std::regex_search(devices.output, std::regex(R"(\[audio-devices\] \d+ output device\(s\), listed in \d+ ms:)")))
        << devices.output;
    EXPECT_NE(devices.output.find("[audio-devices] all switches worked"), std::string::npos) << devices.output;
}

TEST_F(AudioRun, TheSelfTestsFailWithTheirCodes) {
    // A driver that opens nothing.
    RunResult none = client("--audio-test", "SDL_AUDIODRIVER=no_such_driver");
    // Code 2 stands for a device that can't be opened, in both modes; an undecodable click gives 1
    // further down.
    EXPECT_EQ(none.exitCode, 2) << none.output;
    EXPECT_NE(none.output.find("[audio-test] FAILED: could not open an audio device: "), std::string::npos) << none.output;
    RunResult noDevices = client("--audio-devices", "SDL_AUDIODRIVER=no_such_driver");
    EXPECT_EQ(noDevices.exitCode, 2) << noDevices.output;
    EXPECT_NE(noDevices.output.find("[audio-devices] FAILED: could not open an audio device: "), std::string::npos);
    // Assets without the click: 1 before any device opens.
    fs::remove(root / "demo" / "assets" / "zuriredev" / "sounds" / "random" / "click.ogg");
    // The working driver is back, so the failure can only come from the removed file.
    RunResult noClick = client("--audio-test", diskDriver());
    EXPECT_EQ(noClick.exitCode, 1) << noClick.output;
    EXPECT_NE(noClick.output.find("[audio-test] FAILED: could not decode sounds/random/click.ogg"), std::string::npos);
    EXPECT_EQ(noClick.output.find("[audio-test] device"), std::string::npos);
    // The earlier runs had no usable driver and left no file either, so this speaks for the last
    // run.
    EXPECT_FALSE(fs::exists(root / "audio.raw"));
}

}  // namespace
