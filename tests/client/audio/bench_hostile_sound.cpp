// A pack's hostile sound: about 90 KB of repeated silent blocks that decode to 33 minutes of
// 44.1 kHz stereo (about 700 MB of samples). Played as the button click through the sound player,
// frame by frame: the main thread's longest frame (the click's own among them), the frames until
// the sound plays, and the process's peak memory; then the same file decoded whole on the main
// thread without a bound, as every uncached sound was before.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/audio/audio_engine.h"
#include "client/audio/sound_player.h"
#include "client/audio/sound_registry.h"
#include "client/resources/resource_manager.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/client/resources/memory_source.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_ogg.h"

using namespace drovik;
using kit::residentMegabytes;

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
    const std::vector<uint8_t> hostile = kit::repeatedSilenceOgg(int64_t{33} * 60 * 44100, 2, 44100);
    std::printf("hostile sound: %.0f KB of Ogg for 33 minutes of 44.1 kHz stereo (%.0f MB decoded whole)\n",
                double(hostile.size()) / 1024.0, 33.0 * 60 * 44100 * 2 * 4 / 1e6);
    const double before = peakMegabytes();

    {
        testing::FakeBackend backend;
        AudioEngine engine(AudioEngine::Mode::Offline, 48000, backend);
        auto pack = std::make_shared<testing::MemorySource>();
        pack->files["zuriredev:sounds/random/click.ogg"] = kit::bytesText(hostile);
        ResourceManager resources(std::filesystem::temp_directory_path() / "bench-hostile-no-assets", {pack});
        GameOptions options;
        SoundPlayer player(resources, engine, options, 1u,
                           SoundRegistry::parse(R"({"ui.button.click": {"sounds": ["random/click"]}})"));
        // Frames of 16 ms: the click in the first, an update in each.
        double longest = 0, click = 0;
        int frames = 0;
        const auto start = std::chrono::steady_clock::now();
        click = kit::millis([&] { player.playClick(); });
        longest = click;
        while (player.decodingSounds() > 0 && frames < 100000) {
            longest = std::max(longest, kit::millis([&] { player.update(); }));
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("now: the click's frame %.2f ms, the longest main-thread frame %.2f ms; the sound plays after "
                    "%d frames (%.0f ms, cut at %lld s); peak memory %.0f MB (%.0f MB before)\n",
                    click, longest, frames, waited, static_cast<long long>(kMaxSoundSeconds), peakMegabytes(), before);
    }

    // A pack of several such sounds, each played once: each is cut at its bound (230 MB), and the
    // cache keeps its budget; without one (as before) it kept them all.
    {
        const std::vector<uint8_t> tenMinutes = kit::repeatedSilenceOgg(int64_t{11} * 60 * 48000, 2, 48000);
        for (const size_t budget : {SoundPlayer::kCacheBudgetBytes, SIZE_MAX}) {
            testing::FakeBackend backend;
            AudioEngine engine(AudioEngine::Mode::Offline, 48000, backend);
            auto pack = std::make_shared<testing::MemorySource>();
            std::string sounds = "{";
            for (int i = 0; i < 5; ++i) {
                pack->files["zuriredev:sounds/hostile/" + std::to_string(i) + ".ogg"] = kit::bytesText(tenMinutes);
                sounds += std::string(i ? "," : "") + "\"e" + std::to_string(i) + "\": {\"sounds\": [\"hostile/" +
                          std::to_string(i) + "\"]}";
            }
            ResourceManager resources(std::filesystem::temp_directory_path() / "bench-hostile-no-assets", {pack});
            GameOptions options;
            SoundPlayer player(resources, engine, options, 1u, SoundRegistry::parse(sounds + "}"));
            player.setCacheBudget(budget);
            const double start = residentMegabytes();
            size_t most = 0;
            for (int i = 0; i < 5; ++i) {
                // At volume 0: decoded and cached, but no voice keeps it.
                player.play("e" + std::to_string(i), SoundSource::Master, 0.0f, 1.0f);
                while (player.decodingSounds() > 0) {
                    player.update();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                most = std::max(most, player.cachedBytes());
            }
            std::printf("%s: 5 sounds of %.0f KB played in turn: the cache holds at most %.0f MB (%zu sounds at the "
                        "end), %.0f MB resident (%.0f MB at the start)\n",
                        budget == SIZE_MAX ? "before (no budget)" : "now (512 MiB budget)", double(tenMinutes.size()) / 1024.0,
                        double(most) / 1e6, player.cachedSounds(), residentMegabytes(), start);
        }
    }

    // Before: decoded whole where it was asked for, without a bound.
    std::vector<float> samples;
    const double oldMs = kit::millis([&] {
        std::unique_ptr<OggStream> stream = openOgg(std::vector<uint8_t>(hostile));
        std::vector<float> block(size_t(stream->channels) * 4096);
        for (int n; (n = stream->read(block.data(), 4096)) > 0;)
            samples.insert(samples.end(), block.begin(), block.begin() + ptrdiff_t(n) * stream->channels);
    });
    std::printf("before: the click's frame %.0f ms on the main thread, %.0f MB of samples; peak memory %.0f MB\n", oldMs,
                double(samples.size()) * 4 / 1e6, peakMegabytes());
    return 0;
}
