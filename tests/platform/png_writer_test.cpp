/*
 * Writes small images with writePngFile and has a separate Python script decode them, so a mistake
 * in the encoder cannot be cancelled out by the same mistake in a reader. The other tests make the
 * write fail in different ways: a missing folder, impossible sizes, a target that cannot be
 * replaced, a read-only folder and a file-size limit. They check that the call returns false, that
 * whatever stood at the target is still there, or that no extra file remains. Each test works in a
 * TempFolder that is deleted when the test ends.
 */
#include "platform/png_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using drovik::platform::writePngFile;

namespace {

// The process id in the name keeps test processes running side by side apart. Within one process
// the path is the same each time, so only one TempFolder may exist at once.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("drovik-png-" + std::to_string(::getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// The independent reader's line for a file and the pixels at the given places.
std::string decode(const fs::path& file, const std::string& places) {
    // The places stay unquoted so that the shell splits "0,0 36,0" into separate arguments. Error
    // output is merged in, so a failing script shows its message in the mismatch.
    std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/ui/png_decode.py' '" +
                          file.string() + "' " + places + " 2>&1";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Gives an empty string when the file cannot be opened, which fails the comparisons with
// "precious".
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PngWriter, OnePixelAndAGradientDecodeToTheSamePixels) {
    TempFolder dir;
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(writePngFile(dir.path / "red.png", 1, 1, red));
    EXPECT_EQ(decode(dir.path / "red.png", "0,0"), "1 1 6 8 255 255 ff0000ff");

    // 37 x 5 with varying alpha: rows stay in order, top first.
    const int w = 37, h = 5;
    std::vector<uint8_t> pixels(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel, rows from the top: x = 5, y = 4 starts at (4 * 37 + 5) * 4 =
            // 612.
            uint8_t* p = &pixels[(y * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 50);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(10 + x);
        }
    ASSERT_TRUE(writePngFile(dir.path / "gradient.png", w, h, pixels.data()));
    // The 10 and 46 are the lowest and highest alpha, 10 + 0 and 10 + 36. The pixel 5,4 is 35,
    // 200, 5 ^ 4 = 1 and 15, hence 23c8010f; colours must not be multiplied by alpha.
    EXPECT_EQ(decode(dir.path / "gradient.png", "0,0 36,0 5,4"), "37 5 6 8 10 46 0000000a fc00242e 23c8010f");
}

TEST(PngWriter, ReplacesAnExistingFileAndLeavesNoTemporary) {
    TempFolder dir;
    const fs::path target = dir.path / "shot.png";
    // The unnamed stream closes at the end of this statement, so the old contents are on disk
    // before the write.
    std::ofstream(target) << "old contents";
    const uint8_t blue[4] = {0, 0, 255, 255};
    ASSERT_TRUE(writePngFile(target, 1, 1, blue));
    EXPECT_EQ(decode(target, "0,0"), "1 1 6 8 255 255 0000ffff");
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.path)) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST(PngWriter, FailuresReturnFalseAndKeepWhatWasThere) {
    TempFolder dir;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // A folder that does not exist: false, nothing made.
    EXPECT_FALSE(writePngFile(dir.path / "missing" / "a.png", 1, 1, pixel));
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
    // Sizes the encoder cannot take.
    EXPECT_FALSE(writePngFile(dir.path / "zero.png", 0, 4, pixel));
    EXPECT_FALSE(writePngFile(dir.path / "negative.png", 4, -1, pixel));
    EXPECT_FALSE(fs::exists(dir.path / "zero.png"));
    // A target that cannot be replaced (a non-empty folder of that name) keeps its contents.
    fs::create_directories(dir.path / "busy.png" / "inside");
    // A plain file cannot be renamed over a folder, so this failure can come as late as the last
    // step, after the image itself was written.
    EXPECT_FALSE(writePngFile(dir.path / "busy.png", 1, 1, pixel));
    EXPECT_TRUE(fs::exists(dir.path / "busy.png" / "inside"));
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.path)) entries += e.is_regular_file() ? 1 : 0;
    // busy.png is a folder and is not counted, so 0 means no regular file at all.
    EXPECT_EQ(entries, 0) << "a temporary file was left behind";
}

TEST(PngWriter, AFailedWriteNeverDestroysTheExistingFile) {
    // Root passes over the permission bits, so the write would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder dir;
    const fs::path sub = dir.path / "ro";
    fs::create_directories(sub);
    const fs::path target = sub / "keep.png";
    std::ofstream(target) << "precious";
    // Without write permission no new file can be made in the folder, but keep.png itself stays
    // writable. A writer that opened the target in place would succeed here and fail the test.
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(writePngFile(target, 1, 1, pixel));
    // Given back so that TempFolder can delete the contents.
    fs::permissions(sub, fs::perms::owner_all);
    EXPECT_EQ(readAll(target), "precious");
}

TEST(PngWriter, AWriteCutShortKeepsTheExistingFileAndLeavesNoTemporary) {
    // Also as root: a file-size limit makes the write itself fail part-way.
    TempFolder dir;
    const fs::path target = dir.path / "keep.png";
    std::ofstream(target) << "precious";
    std::vector<uint8_t> noise(64 * 64 * 4);
    uint32_t state = 12345;
    // Takes the top byte of a linear congruential generator, with unsigned wrap-around. Such noise
    // hardly compresses, so the file is sure to outgrow the 64 bytes allowed below.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    // The limit holds for a whole process, so it is set in a child and the test process keeps its
    // own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process at the limit; ignored, the write returns an
        // error that writePngFile has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writePngFile(target, 64, 64, noise.data()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child exits with 0 when writePngFile returned false, the result wanted here.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short write was reported as written";
    EXPECT_EQ(readAll(target), "precious");
    int entries = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}
