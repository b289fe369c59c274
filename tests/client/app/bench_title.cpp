// The title screen's costs:
// - the time from the process's start to its first title frame: the Drovik program run on the
//   demo tree in the background with "--mem-report", whose "first frame" mark gives the
//   milliseconds since the process started (best and median of the runs), split at the "window +
//   GL context" mark into the context's making and the rest (goal: the rest at most 40 ms), with
//   the machine's load;
// - one title frame at 854 x 480 (GUI scale 2) drawn as the main loop draws it (vignette, the
//   panorama with its overlay, the buttons, logo, badge and texts) on the machine's GL (Mesa
//   under Xvfb here): its draw calls, and its CPU milliseconds (the calling thread's CPU time,
//   and the wall time up until the GPU is done);
// - both again with a language file whose "menu.singleplayer" is 200,000 characters long (a
//   pack's or a language file's label that the Singleplayer button shortens every frame).
//
//   bench_title [runs] [frames]     (DROVIK_BIN_DIR names the folder of Drovik and drovik-make-demo)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/main_loop.h"
#include "client/app/screen_services.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/world/panorama.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/screens/title_screen.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"

namespace {

using namespace drovik;
namespace fs = std::filesystem;

fs::path binDir() {
    if (const char* dir = std::getenv("DROVIK_BIN_DIR")) return fs::absolute(dir);
    return fs::path(DROVIK_SOURCE_DIR) / "build" / "bin";
}

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The milliseconds of one "[mem] <name> ... t=  123 ms  (+45)" line and the part since the mark
// before it; negative when the line is missing.
struct Mark {
    double at = -1, since = -1;
};
Mark markOf(const std::string& text, const char* name) {
    const size_t line = text.find(std::string("[mem] ") + name);
    if (line == std::string::npos) return {};
    const size_t t = text.find("t=", line), plus = text.find("(+", t == std::string::npos ? line : t);
    if (t == std::string::npos || plus == std::string::npos) return {};
    return {std::atof(text.c_str() + t + 2), std::atof(text.c_str() + plus + 2)};
}

// One run's marks: the first frame since the process started, the context's making (the window
// mark's part) and the first frame after the context.
struct StartRun {
    double firstFrame = -1, context = -1, rest = -1;
};
StartRun startRun(const fs::path& root) {
    const std::string text =
        output("cd " + quote(root.string()) + " && env ASAN_OPTIONS=detect_leaks=0 DROVIK_LOG_DIR=" +
               quote((root / "logs").string()) + " APPDATA=" + quote((root / "roaming").string()) + " " +
               quote((binDir() / "Drovik").string()) + " --assets " + quote((root / "demo" / "assets").string()) +
               " --mem-report --background --capture " + quote((root / "frame.png").string()) + " --capture-after 0");
    const Mark window = markOf(text, "window + GL context"), first = markOf(text, "first frame");
    if (window.at < 0 || first.at < 0) return {};
    return {first.at, window.since, first.at - window.at};
}

// Process starts to the first title frame: best and median over the runs, and the two parts;
// false when a run gave no mark.
bool startFigures(const fs::path& root, int runs, const char* what) {
    std::vector<double> starts, contexts, rests;
    for (int i = 0; i < runs; ++i) {
        const StartRun run = startRun(root);
        if (run.firstFrame < 0) {
            std::fprintf(stderr, "bench_title: no first-frame or context mark from %s\n", (binDir() / "Drovik").c_str());
            return false;
        }
        starts.push_back(run.firstFrame);
        contexts.push_back(run.context);
        rests.push_back(run.rest);
    }
    for (std::vector<double>* v : {&starts, &contexts, &rests}) std::sort(v->begin(), v->end());
    double load[3] = {0, 0, 0};
    const int loads = getloadavg(load, 3);
    std::printf("process start to the first title frame%s: best %.0f ms, median %.0f ms (%d runs, load %.1f)\n", what,
                starts.front(), starts[starts.size() / 2], runs, loads > 0 ? load[0] : -1.0);
    std::printf("  making the window and its GL context: best %.0f ms, median %.0f ms; from the context to the first frame: "
                "best %.0f ms, median %.0f ms (goal at most 40 ms: %.2f x)\n",
                contexts.front(), contexts[contexts.size() / 2], rests.front(), rests[rests.size() / 2],
                rests[rests.size() / 2] / 40.0);
    return true;
}

void frameFigures(const fs::path& root, int frames, const char* what) {
    gltest::GlContext context(854, 480);
    ResourceManager resources(root / "demo" / "assets", {});
    const Language language(resources, "en_us");
    Font font(resources, "default");
    TextureManager textures(resources);
    SpriteManager sprites(resources);
    GuiRenderer renderer;
    PanoramaRenderer panoramaRenderer(resources);
    Panorama panorama(panoramaRenderer);
    GuiGraphics graphics(renderer, sprites, textures, font);
    GameOptions options;
    ScreenServices services;
    services.language = &language;
    services.font = &font;
    services.panorama = &panorama;
    services.options = &options;
    GameUiContext ui(services);
    ClientNavigator navigator({}, {}, false);
    navigator.setUiContext(&ui);
    TitleScreen title(navigator, services, TitleScreenOptions{{}, false, false, "Zuriredev 26.3"});
    title.resize(427, 240);
    const auto frame = [&](double ms) {
        glViewport(0, 0, 854, 480);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer.beginFrame(854, 480, 2);
        graphics.beginFrame(427, 240, 854, 480);
        drawVignette(renderer, 427, 240);
        title.render(graphics, 200, 100, FrameTime{ms, 1.0f});
        renderer.endFrame();
    };
    const double firstStart = kit::threadCpuMs();
    frame(0);  // textures and sprites load on first use
    gltest::finishGpu();
    const double first = kit::threadCpuMs() - firstStart;
    size_t draws = 0;
    {
        gltest::GlSpy spy;
        spy.wrap<glDrawArrays>();
        spy.wrap<glDrawElements>();
        frame(50);
        draws = spy.count("glDrawArrays") + spy.count("glDrawElements");
    }
    gltest::finishGpu();
    const double cpuStart = kit::threadCpuMs();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame(100.0 + i * 16.0);
    gltest::finishGpu();
    const double cpu = (kit::threadCpuMs() - cpuStart) / frames;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count() / frames;
    std::printf("title frame at 854x480%s: %zu draw calls, %.3f ms CPU, %.3f ms until the GPU is done (%d frames; the first "
                "%.1f ms CPU)\n",
                what, draws, cpu, wall, frames, first);
}

// Gives "menu.singleplayer" of the demo's English a label of `length` characters.
bool lengthenSingleplayerLabel(const fs::path& root, size_t length) {
    const fs::path file = root / "demo" / "assets" / "zuriredev" / "lang" / "en_us.json";
    std::string text;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
        std::fclose(in);
    }
    const size_t key = text.find("\"menu.singleplayer\"");
    if (key == std::string::npos) return false;
    const size_t open = text.find('"', text.find(':', key));
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) return false;
    std::string label;
    while (label.size() < length) label += "Singleplayer ";
    label.resize(length);
    text.replace(open + 1, close - open - 1, label);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const fs::path root = fs::temp_directory_path() / ("drovik-bench-title-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string made = output(quote((binDir() / "drovik-make-demo").string()) + " " + quote((root / "demo").string()));
    if (!fs::is_directory(root / "demo" / "assets")) {
        std::fprintf(stderr, "bench_title: no demo tree (%s)\n", made.c_str());
        return 1;
    }
    if (!startFigures(root, runs, "")) return 1;
    frameFigures(root, frames, "");
    if (!lengthenSingleplayerLabel(root, 200000)) {
        std::fprintf(stderr, "bench_title: no menu.singleplayer in the demo's en_us.json\n");
        return 1;
    }
    const char* longLabel = " (a 200,000-character Singleplayer label)";
    if (!startFigures(root, runs, longLabel)) return 1;
    frameFigures(root, frames, longLabel);
    fs::remove_all(root);
    return 0;
}
