/*
 * Checks how the program starts: which words of a command line make a run quiet or ask for help,
 * how the arguments are written out with identities hidden, and what runMain returns and prints.
 * The EntryTest cases call runMain inside the test process with the display variables cleared and
 * the log and asset variables aimed at a fresh scratch folder, capturing its standard streams
 * around the call. The access token is followed through the environment variable it arrives in:
 * gone after a normal start, still there after a help request or a failed parse. Clearing its
 * bytes from the process's initial environment can only be seen in a process started with the
 * token, so that check runs this binary again as a child.
 */
#include "client/app/client.h"
#include "client/app/core/graphics_api.h"
#include "client/app/entry.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "tests/client/app/child_run.h"
#include "tests/kit/scoped_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace drovik {
namespace {

// argv holds pointers into the strings of words, so words must not change once the object is
// built, and a copy would still point into the object it was copied from.
struct Args {
    std::vector<std::string> words;
    std::vector<const char*> argv;
    explicit Args(std::vector<std::string> list) : words(std::move(list)) {
        argv.push_back("Drovik");
        for (const std::string& w : words) argv.push_back(w.c_str());
    }
    // Counts the program name too: two words give 3. No null pointer follows the last entry, so
    // readers must stop at this count.
    int argc() const { return static_cast<int>(argv.size()); }
    const char* const* data() const { return argv.data(); }
};

using kit::ScopedEnv;

// A run of runMain without a display and with its log kept out of the user's folders.
class EntryTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, which is why the pattern is a modifiable
        // string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-entry-XXXXXX").string();
        scratch_ = mkdtemp(pattern.data());
        env_.set("DISPLAY", nullptr);
        env_.set("WAYLAND_DISPLAY", nullptr);
        env_.set("DROVIK_LOG_DIR", scratch_.c_str());
        env_.set("LOCALAPPDATA", scratch_.c_str());
        env_.set("APPDATA", scratch_.c_str());
        // Nothing creates this folder, so the setting names a path that does not exist.
        env_.set("DROVIK_ASSETS_DIR", (scratch_ / "no-assets").c_str());
        env_.set("DROVIK_NO_MODS", "1");
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    std::filesystem::path scratch_;
    ScopedEnv env_;
};

TEST(EntryFlags, QuietHelpAndArgumentLine) {
    struct Case {
        std::vector<std::string> args;
        bool quiet, help;
        std::string line;
    };
    // The third column is the arguments joined by single spaces, without the program name; an
    // empty argument therefore shows as two spaces in a row. A word after --username or --uuid is
    // replaced by <hidden>, but an option that comes last has no value and stays as it is. In
    // "--capture --help" the second word is the value of the first, so the run is quiet and no
    // help is asked for.
    const Case cases[] = {
        {{}, false, false, ""},
        {{"--username", "Alex", "--uuid", "0123", "--mute"}, false, false, "--username <hidden> --uuid <hidden> --mute"},
        {{"--mute", "--username"}, false, false, "--mute --username"},
        {{"--uuid"}, false, false, "--uuid"},
        // An option's value is never read as an option: a player, world or file named like one.
        {{"--username", "--capture"}, false, false, "--username <hidden>"},
        {{"--uuid", "--background", "--mute"}, false, false, "--uuid <hidden> --mute"},
        {{"--username", "--help"}, false, false, "--username <hidden>"},
        {{"--play", "-h", "--language", "--capture"}, false, false, "--play -h --language --capture"},
        {{"--seed", "--background", "--give", "--help"}, false, false, "--seed --background --give --help"},
        {{"--capture", "--help"}, true, false, "--capture --help"},
        {{"--username", "A", "--background"}, true, false, "--username <hidden> --background"},
        {{"--mute", "--capture"}, true, false, "--mute --capture"},
        {{"--capture", "shot.png"}, true, false, "--capture shot.png"},
        {{"--background"}, true, false, "--background"},
        {{"--captures"}, false, false, "--captures"},
        {{"-h"}, false, true, "-h"},
        {{"--size", "1x1", "--help"}, false, true, "--size 1x1 --help"},
        {{"--HELP"}, false, false, "--HELP"},
        {{"a", "", "b"}, false, false, "a  b"},
    };
    for (const Case& c : cases) {
        Args a(c.args);
        EXPECT_EQ(isQuietRun(a.argc(), a.data()), c.quiet) << testing::PrintToString(c.args);
        EXPECT_EQ(isHelpRequest(a.argc(), a.data()), c.help) << testing::PrintToString(c.args);
        EXPECT_EQ(argumentLine(a.argc(), a.data()), c.line) << testing::PrintToString(c.args);
    }
    // The program name itself never counts.
    const char* onlyName[] = {"--capture"};
    // With a count of 1 the array holds just the program name, so scanning has to begin at index
    // 1.
    EXPECT_FALSE(isQuietRun(1, onlyName));
}

TEST(EntryFlags, FatalHeadingNamesTheDynamicType) {
    EXPECT_EQ(fatalHeading(std::invalid_argument("x")), "fatal error: std::invalid_argument");
    EXPECT_EQ(fatalHeading(std::out_of_range("x")), "fatal error: std::out_of_range");
    // The static type here is std::exception, so the expected name can only come from the object's
    // runtime type.
    const std::exception& base = std::runtime_error("x");
    EXPECT_EQ(fatalHeading(base), "fatal error: std::runtime_error");
}

TEST_F(EntryTest, CrashNoticeStartsAHealthyRunThatShowsIt) {
    // The crashed process may not allocate any more: the notice starts the program again with
    // the switch and the report's path, and that run shows the box (here: the line on standard
    // error, as there is no display).
    const std::filesystem::path seen = scratch_ / "arguments.txt";
    const std::filesystem::path program = scratch_ / "notice.sh";
    {
        // The inner block closes the stream, so the script is fully written and no longer open for
        // writing when it is started.
        std::ofstream script(program);
        // The script prints each argument followed by a bar, so the file shows where one argument
        // ends and the next begins: two arguments give "first|second|".
        script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << seen.string() << "'\n";
    }
    // A file made by ofstream has no execute permission, and the script could not be started
    // without it.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto waitForFile = [&] {
        // Waits at most about 5 seconds (500 times 10 ms). The shell creates the file before
        // printf fills it, hence the further 20 ms before reading. If the file never appears the
        // result is an empty string, and the comparison fails instead of hanging.
        for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i) ::usleep(10000);
        ::usleep(20000);
        std::ifstream in(seen);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // The quiet case goes first because it is judged by the file's absence; after the other call
    // the file would exist anyway.
    makeCrashNotice(true, program.string())("/tmp/crash-1.log");
    ::usleep(100000);
    EXPECT_FALSE(std::filesystem::exists(seen));  // a quiet run starts nothing

    makeCrashNotice(false, program.string())("/tmp/crash-1.log");
    EXPECT_EQ(waitForFile(), std::string(kCrashNoticeSwitch) + "|/tmp/crash-1.log|");
    // Collects children that have ended, without blocking: the loop stops at 0 (some still
    // running) or -1 (none left).
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }

    Args a({kCrashNoticeSwitch, "/tmp/crash-1.log"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runMain(a.argc(), a.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no log, no banner: only the notice
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[drovik] Drovik has crashed: Drovik stopped because of an error. What happened and where is "
              "written to:\n\n/tmp/crash-1.log\n");
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "latest.log"));
    EXPECT_FALSE(runningProgram().empty());
}

TEST_F(EntryTest, TokenLeavesTheEnvironmentBeforeTheClientRuns) {
    env_.set("DROVIK_GAME_TOKEN", "secret-token");
    Args a({"--background"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runMain(a.argc(), a.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::getenv("DROVIK_GAME_TOKEN"), nullptr);
    EXPECT_THAT(out, testing::HasSubstr("Drovik v1.4.0 (targeting Zuriredev Java 26.3)\n"));
    // The start announced whether the program carries the Vulkan back end.
    EXPECT_EQ(vulkanBackEndCompiledIn(), vulkan::isCompiledIn());
    // Whether Vulkan is there depends on the build, so the expectation follows the build and is
    // not a fixed value.
    EXPECT_EQ(isGraphicsApiAvailable(GraphicsApi::Vulkan), vulkan::isCompiledIn());
    EXPECT_THAT(out + err, testing::Not(testing::HasSubstr("secret-token")));

    // The run's own result is the exit code (1 when the run throws).
    Client client(parseOptions(a.argc(), a.data()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Starts at 1 so that a throwing run leaves the same value that runMain returns for one. The
    // two results are compared with each other, as the outcome itself is not what this test fixes.
    int direct = 1;
    try {
        direct = client.run();
    } catch (const std::exception&) {
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, direct);
}

// Run only as the child of the test below, with the token in the environment it was started
// with: what a reader of its own /proc/self/environ finds once the token is taken.
TEST(EntryChild, DISABLED_ReadsItsOwnEnvironmentAfterTheToken) {
    // The token has to be taken before the file is opened, since the check is about what remains
    // afterwards.
    const std::string token = takeAccessToken();
    std::ifstream in("/proc/self/environ", std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("token: %s\n", token.c_str());
    // An empty token would be found at position 0 of any text, so it is ruled out first.
    std::printf("environ holds it: %s\n", !token.empty() && environment.find(token) != std::string::npos ? "yes" : "no");
    std::printf("variable: %s\n", std::getenv("DROVIK_GAME_TOKEN") ? "set" : "gone");
    std::fflush(stdout);
}

// The environment a process started with stays readable in /proc/<pid>/environ for its whole run,
// whatever unsetenv does: the token's bytes there are cleared.
TEST_F(EntryTest, TheTokensBytesLeaveTheProcesssEnvironment) {
    const std::string token = "tok-7d3e-5c1a-secret";
    // /proc/self/exe is this test binary, and the switch for disabled tests is needed because of
    // the child's DISABLED_ prefix. The GTEST_ variables get no value: inherited sharding could
    // leave out the one chosen test, and an inherited output setting could make the child write
    // over this run's report.
    const test::ChildResult child =
        test::runChild({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                        "--gtest_filter=EntryChild.DISABLED_ReadsItsOwnEnvironmentAfterTheToken"},
                       {{"DROVIK_GAME_TOKEN", token}, {"GTEST_FILTER", std::nullopt}, {"GTEST_TOTAL_SHARDS", std::nullopt},
                        {"GTEST_SHARD_INDEX", std::nullopt}, {"GTEST_OUTPUT", std::nullopt}},
                       scratch_);
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    // Proves that the child received the token. Without this, a child that got none would also
    // print "no" and "gone" and the checks below would mean nothing.
    EXPECT_THAT(child.out, testing::HasSubstr("token: " + token + "\n"));
    EXPECT_THAT(child.out, testing::HasSubstr("environ holds it: no\n"));
    EXPECT_THAT(child.out, testing::HasSubstr("variable: gone\n"));
}

TEST_F(EntryTest, AbsentTokenIsRemovedToo) {
    env_.set("DROVIK_GAME_TOKEN", nullptr);
    Args a({"--background"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    runMain(a.argc(), a.data());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::getenv("DROVIK_GAME_TOKEN"), nullptr);
}

TEST_F(EntryTest, HelpLeavesTheTokenAlone) {
    env_.set("DROVIK_GAME_TOKEN", "kept");
    Args a({"-h"});
    testing::internal::CaptureStdout();
    const int code = runMain(a.argc(), a.data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    // Stops the test here if the variable is gone, before its text is compared.
    ASSERT_NE(std::getenv("DROVIK_GAME_TOKEN"), nullptr);
    EXPECT_STREQ(std::getenv("DROVIK_GAME_TOKEN"), "kept");
    EXPECT_THAT(out, testing::HasSubstr(usageText()));
}

TEST_F(EntryTest, BadCommandLineEndsWithOneAndTheMessage) {
    env_.set("DROVIK_GAME_TOKEN", "untouched");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // A quiet run reports with "fatal:", the others with "Drovik:". In the last row the width of 0
    // is refused although --help is present, so the options are parsed before help is printed and
    // no usage text appears.
    const Case cases[] = {
        {{"--background", "--bogus"}, "[drovik] fatal: unknown option --bogus\n"},
        {{"--bogus"}, "[drovik] Drovik: unknown option --bogus\n"},  // no display: the line, no box
        {{"--help", "--size", "0x5"}, "[drovik] Drovik: --size must be positive\n"},
    };
    for (const Case& c : cases) {
        Args a(c.args);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runMain(a.argc(), a.data());
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1) << testing::PrintToString(c.args);
        EXPECT_THAT(err, testing::HasSubstr(c.line));
        EXPECT_THAT(out, testing::Not(testing::HasSubstr("Usage:")));
    }
    // A failed parse never reaches the token.
    EXPECT_STREQ(std::getenv("DROVIK_GAME_TOKEN"), "untouched");
}

TEST(ClientConstruction, TakesTheRecordOverUnchanged) {
    const char* argv[] = {"Drovik", "--size", "640x360", "--give", "stone", "--username", "Alex"};
    // The 7 counts the program name and the six words after it.
    ClientOptions parsed = parseOptions(7, argv);
    // Set by hand, as no word in argv carries a token.
    parsed.accessToken = "tok";
    Client client(std::move(parsed));
    const ClientOptions& o = client.options();
    EXPECT_EQ(o.windowWidth, 640);
    EXPECT_EQ(o.windowHeight, 360);
    EXPECT_EQ(o.username, "Alex");
    EXPECT_EQ(o.accessToken, "tok");
    EXPECT_EQ(o.giveItems, std::vector<std::string>{"stone"});
    // Nothing is filled in: absent stays absent and defaults stay defaults.
    EXPECT_FALSE(o.uuid.has_value());
    // These options were not on the command line, so a value here would mean that the constructor
    // had added one.
    EXPECT_FALSE(o.assetsDir.has_value());
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_EQ(o.captureAfter, 4.0);
}

}  // namespace
}  // namespace drovik
