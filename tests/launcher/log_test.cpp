/*
 * Checks what log() leaves in logs/launcher.log under the home folder that the environment names,
 * by calling it and reading the file back whole. Each test sets up a TempHome before its first
 * log() call, so its lines land in a fresh folder. The checks lean on one layout: a time prefix of
 * 24 characters, the text, then a single line break.
 */
#include "launcher/util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "tests/launcher/launcher_test_support.h"

namespace launcher {
namespace {
using testing::TempHome;
using testing::readWhole;
using testing::writeWhole;
namespace fs = std::filesystem;

TEST(LauncherLog, LinePrefixAndFolder) {
    TempHome home;
    home.env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
    log("first line");
    log("");
    // The length is passed because a string made from the bare literal would end at the zero byte:
    // 4 letters, the zero and 4 more make 9.
    log(std::string("with\0zero", 9));
    const std::string text = readWhole(home / "logs/launcher.log");
    const std::regex shape(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} first line\n)"
                           R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \n)"
                           R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} with\x00zero\n$)");
    // The match has to cover the whole file, so a fourth line or a missing prefix on the empty
    // text fails it.
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    // The local date and time of now.
    char today[16];
    const time_t now = time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(text.substr(0, 10), today);
}

// A text is one line whatever it holds: line breaks that a service put into a title, a reason or
// an address are written as "\n" and "\r", so no text forges a line of its own.
TEST(LauncherLog, ATextWithLineBreaksStaysOneLine) {
    TempHome home;
    home.env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"installed the mod X\n2026-01-01 00:00:00.000 started the client, process 1 (1.0)",
         "installed the mod X\\n2026-01-01 00:00:00.000 started the client, process 1 (1.0)"},
        {"a\r\nb\rc", "a\\r\\nb\\rc"},
        {"\n", "\\n"},
        {"tab\tand \\n stay", "tab\tand \\n stay"},
    };
    // A backslash and an n already in a text are written unchanged, so in the file they look the
    // same as an escaped line break.
    for (const auto& c : cases) log(c.text);
    const std::string text = readWhole(home / "logs/launcher.log");
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start + 24, end - start - 24));  // without the time
        start = end + 1;
    }
    // Stops the test on a wrong count, since the loop below uses the index of a line to pick its
    // case.
    ASSERT_EQ(lines.size(), std::size(cases)) << text;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written);
}

TEST(LauncherLog, RotatesAboveOneMebibyte) {
    TempHome home;
    const fs::path file = home / "logs/launcher.log";
    const fs::path old = home / "logs/launcher.old.log";
    writeWhole(old, "oldest");
    writeWhole(file, std::string(1048576, 'x'));
    // Exactly 1 MiB: still appended.
    log("appended");
    // The size before the write decides, not the size after it: 1048576 is not above the limit, so
    // the file grows to 1048609.
    EXPECT_EQ(fs::file_size(file), 1048576u + 24 + 9);
    EXPECT_EQ(readWhole(old), "oldest");
    // Now above: moved over the older file before the line.
    log("rotated");
    // The exact size shows that the older file was replaced, not appended to.
    EXPECT_EQ(fs::file_size(old), 1048576u + 24 + 9);
    EXPECT_EQ(readWhole(old).substr(1048576 + 24), "appended\n");
    EXPECT_EQ(readWhole(file).substr(24), "rotated\n");
}

TEST(LauncherLog, StandardErrorCopyWithAnEmptyVariable) {
    TempHome home;
    // Being set is enough to switch the copy on, even with no value; nullptr below switches it
    // off.
    home.env.set("DROVIK_LAUNCHER_LOG_STDERR", "");
    ::testing::internal::CaptureStderr();
    log("to both");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} to both\n)"))) << err;
    EXPECT_EQ(readWhole(home / "logs/launcher.log"), err);
    home.env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
    ::testing::internal::CaptureStderr();
    log("file only");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LauncherLog, UnwritableLogsLoseTheLineSilently) {
    TempHome home;
    log("kept");
    const std::string before = readWhole(home / "logs/launcher.log");
    // The 7 shows that log() came back in the child; an abnormal end would give -1.
    const int result = testing::runWithoutWriteAccess(home / "logs", [] {
        log("lost");
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(readWhole(home / "logs/launcher.log"), before);
    // A file where the folder should be.
    TempHome other;
    writeWhole(other / "logs", "not a folder");
    log("lost too");
    EXPECT_EQ(readWhole(other / "logs"), "not a folder");
}

}  // namespace
}  // namespace launcher
