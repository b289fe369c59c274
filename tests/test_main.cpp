// The main of every test program. CTest runs a program as several shards through GoogleTest's
// GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX; a test that starts its own program again as a child
// with an explicit --gtest_filter must not have that child sharded too, or the one test it asks
// for may fall into another shard and never run.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/own_temp_folder.h"

// Memory that others keep on purpose until the process ends, which LeakSanitizer would report at
// the exit of every test program: the C library's locale search list (built by newlocale() with
// LOCPATH set), and Mesa's and the GL dispatch library's caches (a GL test's context is gone long
// before the exit), and libvorbisenc's setup of a file of more than two channels, which loses one
// block of its own, SDL2's error texts of threads it did not start (kept for the process), and
// the D-Bus connection SDL2 opens and keeps. Lavapipe loses about a megabyte of its compiled shader
// code with each world-pass pipeline it destroys; the Vulkan tests' ledger and the validation
// layer's report at device destruction account for every object of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n"
           "leak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libGL.so\nleak:libvulkan_lvp.so\n"
           "leak:vorbis_encode_setup_init\nleak:libSDL2\nleak:libdbus-1.so\n";
}

// Mesa's software rasteriser is not instrumented: ThreadSanitizer sees some of the ways its own
// worker threads hand work to each other (a fence's mutex destroyed after its last waiter) as
// races. They lie wholly inside Mesa; a race with one of our frames in both stacks is still shown.
extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\nrace:libgallium\n";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_filter", 14) == 0) {
            ::unsetenv("GTEST_TOTAL_SHARDS");
            ::unsetenv("GTEST_SHARD_INDEX");
        }
    // Every file the tests make goes under a folder of this process in the temporary folder
    // (their children inherit it), removed when every test passed; a failing run leaves it for a
    // look, and DROVIK_KEEP_TEST_FILES=1 keeps it always. Runs would otherwise fill the disk.
    const std::filesystem::path own = drovik::testing::takeOwnTempFolder("drovik-test-" + std::to_string(::getpid()));
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const char* keep = std::getenv("DROVIK_KEEP_TEST_FILES");
    std::error_code error;
    if (!own.empty() && result == 0 && !(keep && std::strcmp(keep, "1") == 0)) std::filesystem::remove_all(own, error);
    return result;
}
