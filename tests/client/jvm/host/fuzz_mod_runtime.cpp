// Loads a mutated jar as a mod (a budget of 1,000,000 instructions, a 16 MiB heap, a temporary
// game folder) and calls every operation of its runtime once: each only returns, and a file beside
// the game folder keeps its content.
//
// Input: the jar's bytes.
#include "client/jvm/host/mod_runtime.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

struct Place {
    std::string root, game, jar, canary;
    Place() {
        char name[] = "/tmp/drovik-fuzz-mod-XXXXXX";
        root = mkdtemp(name);
        game = root + "/game";
        jar = root + "/mod.jar";
        canary = root + "/canary";
        std::string command = "mkdir -p '" + game + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::ofstream(canary) << "canary";
    }
    ~Place() {
        std::string command = "rm -rf '" + root + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
#ifdef DROVIK_MODAPI_JAR
    static bool api = setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0) == 0;
    (void)api;
#endif
    static Place place;
    std::ofstream(place.jar, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    drovik::jvm::ModOptions options;
    options.budget = 1000000;
    options.heapLimit = uint64_t{16} << 20;
    options.gameDir = place.game;
    options.modsDir = place.root + "/mods";
    try {
        drovik::jvm::ModRuntime r(place.jar, options);
        r.hasCommand("x");
        r.runCommand("x y");
        r.clientStarted();
        r.join();
        r.tick();
        r.renderHud(0.5f);
        r.levelRender(0.5f);
        r.takeMessages();
        r.screenTick();
        r.screenRender(1, 2, 0.5f);
        r.screenResize(3, 4);
        r.screenKeyPressed(65, 0, 0);
        r.screenKeyReleased(65, 0, 0);
        r.screenCharTyped(97, 0);
        r.screenMouseClicked(1, 2, 0, false);
        r.screenMouseReleased(1, 2, 0);
        r.screenMouseDragged(1, 2, 0, 3, 4);
        r.screenMouseScrolled(1, 2, 3, 4);
        auto buttons = r.screenInit("net/zuriredev/client/gui/screens/TitleScreen", 320, 240);
        for (auto const& b : buttons) r.pressButton(b.id);
        r.screenClose();
        r.disconnect();
    } catch (std::exception const&) {
        // A metadata value of the wrong JSON type: the mod host skips such a jar.
    }
    std::ifstream in(place.canary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    if (content != "canary") __builtin_trap();
    return 0;
}
