// The resource reload of a ZIP pack (made by `zip`) of 500 textures (64 x 64) and 200 GUI sprites
// (32 x 32), all loaded before the request, on the machine's GL (Mesa under Xvfb here): the
// background milliseconds, the frames to apply, the longest upload frame (goal: within 2 ms plus
// one upload), the apply frame, and the peak bytes of decoded pixels the prepared result holds.
// The frames are timed on the steady clock, as the uploads' deadline is, and by the main thread's
// own CPU time, which leaves out the time a loaded machine gave other threads.
//
//   bench_reload [runs]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/resource_reloader.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_sprites.h"
#include "platform/png_writer.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace {

using namespace drovik;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes a square, opaque grey PNG and makes its folders first. Each pixel has four bytes, so a
// size of 64 fills 64 * 64 * 4 = 16384 of them.
void png(const fs::path& path, int size, uint8_t shade) {
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, shade);
    // Byte 3 of each pixel is its alpha. The fill above gave it the shade too, which would make
    // the dark images nearly transparent.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    fs::create_directories(path.parent_path());
    platform::writePngFile(path, size, size, pixels.data());
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    // A count that is not a number reads as 0 and is raised to 1, so at least one run is made.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path root = kit::freshFolder("bench-reload");
    const fs::path assets = root / "assets", game = root / "game", packFolder = root / "pack";
    // The base assets hold only a language and a font file. The textures and sprites exist in the
    // pack alone, so their pixels can come only from the ZIP.
    kit::writeTextFile(assets / "zuriredev/lang/en_us.json", R"({"a": "b"})");
    kit::writeTextFile(assets / "zuriredev/font/default.json", R"({"providers": []})");
    kit::writeTextFile(packFolder / "pack.mcmeta", R"({"pack": {"pack_format": 97, "description": "bench"}})");
    std::vector<std::string> textureNames, spriteNames;
    for (int i = 0; i < 500; ++i) {
        textureNames.push_back("bench/t" + std::to_string(i) + ".png");
        // The shade wraps at 256, so texture 256 has the same pixels as texture 0; the names stay
        // distinct.
        png(packFolder / "assets/zuriredev/textures" / textureNames.back(), 64, uint8_t(i));
    }
    for (int i = 0; i < 200; ++i) {
        spriteNames.push_back("bench/s" + std::to_string(i));
        png(packFolder / "assets/zuriredev/textures/gui/sprites" / (spriteNames.back() + ".png"), 32, uint8_t(i));
    }
    fs::create_directories(game / "resourcepacks");
    // Zipping from inside the pack's folder puts pack.mcmeta at the archive's root instead of
    // under a folder.
    const std::string zip = "cd '" + packFolder.string() + "' && zip -q -r '" + (game / "resourcepacks/bench.zip").string() + "' .";
    if (std::system(zip.c_str()) != 0) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }

    gltest::GlContext context(64, 64);
    std::printf("bench_reload: 500 textures (64 x 64) and 200 sprites (32 x 32) from a ZIP pack, %d runs, %s\n", runs,
                context.renderer().c_str());
    std::printf("%4s %14s %8s %18s %15s %19s %14s %12s %16s %14s\n", "run", "background ms", "frames",
                "longest upload ms", "one upload ms", "longest one upload", "apply ms", "peak bytes", "longest CPU ms",
                "apply CPU ms");
    bool goalMet = true;
    for (int run = 0; run < runs; ++run) {
        // The managers are made anew for each run, so a run does not start with the pack of the
        // one before applied.
        ResourceManager resources(assets, {});
        Language language;
        Font font;
        TextureManager textures(resources);
        SpriteManager sprites(resources);
        for (const std::string& name : textureNames) textures.get(name);
        for (const std::string& name : spriteNames) sprites.get(name);
        const PackRepository packs = PackRepository::load(language, assets, game, {});
        ReloadLoaders loaders = ReloadLoaders::standard();
        // Sums the pixel bytes the loaders return, atomically since they may be called off the
        // main thread. If each image is decoded once to four bytes a pixel, that is 500 * 16384 +
        // 200 * 4096 = 9,011,200.
        std::atomic<uint64_t> bytes{0};
        // The wrappers below call this copy; calling through `loaders` itself would make them call
        // themselves without end.
        const ReloadLoaders real = loaders;
        loaders.texture = [&bytes, real](const ResourceManager& m, const std::string& name) {
            std::optional<Image> image = real.texture(m, name);
            if (image) bytes += image->pixels.size();
            return image;
        };
        loaders.sprite = [&bytes, real](const ResourceManager& m, const std::string& name) {
            std::optional<GuiSpriteData> sprite = real.sprite(m, name);
            if (sprite) bytes += sprite->image.pixels.size();
            return sprite;
        };
        // The targets are plain pointers to this run's locals. The reloader is declared after
        // them, and after `bytes`, so it is destroyed before anything it refers to.
        ReloadTargets targets;
        targets.resources = &resources;
        targets.packs = &packs;
        targets.language = &language;
        targets.font = &font;
        targets.textures = &textures;
        targets.sprites = &sprites;
        ResourceReloader reloader(std::move(targets), loaders);
        reloader.request({"file/bench.zip"}, "en_us");
        // Frames as the main loop makes them, 1 ms apart; the frames that found work are timed.
        std::vector<double> frames, cpu;
        // The cap ends the loop if the reload is never applied; with 1 ms of sleep a frame that
        // takes at least 100 s.
        for (int frame = 0; frame < 100000; ++frame) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = kit::threadCpuMs();
            const bool applied = reloader.update();
            const double took = ms(Clock::now() - start), cpuTook = kit::threadCpuMs() - cpuStart;
            // Frames of 0.05 ms or less count as idle and are dropped. The applying frame is kept
            // however short it is, because the figures below take the last entry for it.
            if (took > 0.05 || applied) {
                frames.push_back(took);
                cpu.push_back(cpuTook);
            }
            if (applied) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Waits for the GL work of this run, so that it does not spill into the next run's times.
        gltest::finishGpu();
        std::string summary;
        {
            log::Logger& logger = log::logger();
            std::lock_guard<std::mutex> lock(logger.mutex);
            // Earlier runs log in the same process, so there is no break at the first match: the
            // last matching line is taken.
            for (const std::string& line : logger.recent)
                if (line.find("resource packs applied:") != std::string::npos) summary = line;
        }
        double background = 0;
        // "background " is 11 characters long, so the number is read right behind it. Without the
        // line the figure stays 0.
        if (const size_t at = summary.find("background "); at != std::string::npos)
            background = std::atof(summary.c_str() + at + 11);
        const double apply = frames.empty() ? 0 : frames.back();
        // The last frame is the apply, the ones before it are uploads: 1.9, 2.1 and 5.0 ms give an
        // apply of 5.0 and a longest upload of 2.1. With a single frame the range would be empty
        // and max_element would return the apply frame itself, hence the size check.
        const double longest = frames.size() > 1 ? *std::max_element(frames.begin(), frames.end() - 1) : 0;
        const double applyCpu = cpu.empty() ? 0 : cpu.back();
        // Found separately from the wall time, so it may belong to another frame than `longest`.
        const double longestCpu = cpu.size() > 1 ? *std::max_element(cpu.begin(), cpu.end() - 1) : 0;
        double uploadTotal = 0;
        // Written as i + 1 < size because size() - 1 would wrap around on an empty list.
        for (size_t i = 0; i + 1 < frames.size(); ++i) uploadTotal += frames[i];
        const double longestOne = reloader.lastLongestUploadMs();
        // The 700 is the 500 textures and 200 sprites, so "one upload ms" is a mean that includes
        // the upload frames' other work.
        std::printf("%4d %14.1f %8zu %18.2f %15.3f %19.3f %14.2f %12llu %16.2f %14.2f\n", run + 1, background,
                    frames.size(), longest, uploadTotal / 700.0, longestOne, apply,
                    static_cast<unsigned long long>(bytes.load()), longestCpu, applyCpu);
        // With a longest single upload of 0.4 ms, upload frames may take up to 2.4 ms. The apply
        // frame is not judged, and one run over the limit makes the whole result "missed".
        goalMet = goalMet && longest <= 2.0 + longestOne;
    }
    // The result is only printed; the exit status is 0 either way.
    std::printf("goal: every upload frame within 2 ms plus its longest single upload: %s\n", goalMet ? "met" : "missed");
    fs::remove_all(root);
    return 0;
}
