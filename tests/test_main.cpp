// The main of every test program. CTest runs a program as several shards through GoogleTest's
// GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX; a test that starts its own program again as a child
// with an explicit --gtest_filter must not have that child sharded too, or the one test it asks
// for may fall into another shard and never run.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// Memory that others keep on purpose until the process ends, which LeakSanitizer would report at
// the exit of every test program: the C library's locale search list (built by newlocale() with
// LOCPATH set), and Mesa's and the GL dispatch library's caches (a GL test's context is gone long
// before the exit), and libvorbisenc's setup of a file of more than two channels, which loses one
// block of its own, and SDL2's error texts of threads it did not start (kept for the process).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n"
           "leak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libGL.so\n"
           "leak:vorbis_encode_setup_init\nleak:libSDL2\n";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_filter", 14) == 0) {
            ::unsetenv("GTEST_TOTAL_SHARDS");
            ::unsetenv("GTEST_SHARD_INDEX");
        }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
