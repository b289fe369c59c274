#pragma once
// SDL's disk audio driver for one test: no sound card needed, and what was mixed lands in a file.
// SDL picks its driver once, when its audio subsystem starts, for the whole process, so every
// test of this program that reaches SDL sets the same driver (the first to run starts it).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/kit/scoped_env.h"

namespace drovik::testing {

struct DiskDriver {
    std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("drovik_sdl_audio_" + std::to_string(::getpid()) + ".raw");
    kit::ScopedEnv env;
    DiskDriver() {
        env.set("SDL_AUDIODRIVER", "disk");
        env.set("SDL_DISKAUDIOFILE", file.c_str());
    }
};

}  // namespace drovik::testing
