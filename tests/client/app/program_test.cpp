// The real Drovik program, started as a child process.
#include "client/app/core/command_line.h"
#include "tests/client/app/child_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace drovik {
namespace {

// Starts the built program as a child process and judges it from outside, by its exit code, its
// two output streams and the files it leaves behind. SetUp finds the executable and makes a new
// scratch folder, the tests run the program against that folder, and TearDown deletes it with
// whatever was written. Tests that need a display, a token or no log folder call test::runChild
// themselves, because run fixes those settings. A bad command line must give exit code 1 and one
// of two forms on standard error: "[drovik] fatal: " after --background or --capture, "[drovik]
// Drovik: " otherwise.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        // The environment variable wins over the build folder fixed at compile time.
        // DROVIK_BINARY_DIR has to be a string literal, since "/bin" is joined to it by the
        // compiler.
        const char* bin = std::getenv("DROVIK_BIN_DIR");
        program_ = std::filesystem::path(bin ? bin : DROVIK_BINARY_DIR "/bin") / "Drovik";
        // A fatal failure in SetUp keeps the test body from running, so no test tries to start a
        // program that is not there.
        ASSERT_TRUE(std::filesystem::exists(program_)) << program_;
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string. The
        // unique name keeps tests running at the same time out of each other's files.
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-program-XXXXXX").string();
        scratch_ = mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    // No display (so no box can appear), logs and per-user folders in the scratch folder.
    test::ChildResult run(std::vector<std::string> args) {
        // The argument list is a copy, so the program path can be put in front, where runChild
        // gets it, without changing the caller's list.
        args.insert(args.begin(), program_.string());
        return test::runChild(args,
                              {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"DROVIK_LOG_DIR", scratch_.string()},
                               {"LOCALAPPDATA", scratch_.string()},
                               {"APPDATA", scratch_.string()},
                               {"DROVIK_ASSETS_DIR", (scratch_ / "no-assets").string()},
                               {"DROVIK_NO_MODS", "1"}},
                              scratch_);
    }

    // scratch_ is new for each test, so a file found there after a run comes from that same test.
    std::filesystem::path program_, scratch_;
};

// The lines of standard output that are not log lines echoed to the console.
std::string withoutLogLines(const std::string& out) {
    std::istringstream in(out);
    std::string kept;
    // Only a prefix at the very start of a line marks a log line. getline drops the newline and
    // the loop puts one back, so "[drovik] a\nUsage\n" becomes "Usage\n", and a last line without
    // a newline gains one.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[drovik] ", 0) != 0) kept += line + "\n";
    return kept;
}

TEST_F(ProgramTest, HelpPrintsTheUsageTextAndEndsWithZero) {
    for (const char* flag : {"--help", "-h"}) {
        test::ChildResult r = run({flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        // Equality rules out any further plain output. The filter would also rejoin a text that a
        // log line had split, hence the second check on the raw output.
        EXPECT_EQ(withoutLogLines(r.out), usageText()) << flag;
        // One piece, untouched by the log lines echoed before and after it.
        EXPECT_THAT(r.out, testing::HasSubstr(usageText())) << flag;
        EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("fatal")));
    }
}

// The help flag does not cut parsing short: a bad option after it still fails the run, and the
// usage text is then held back. "0x5" has the right WxH form, width 0 and height 5, and is refused
// for its value.
TEST_F(ProgramTest, HelpStillParsesEverything) {
    test::ChildResult r = run({"--help", "--size", "0x5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("[drovik] Drovik: --size must be positive\n"));
    EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("Usage:")));
}

TEST_F(ProgramTest, QuietRunsReportEveryCommandLineFailureOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The messages stand without their prefix. Options and values are case-sensitive, as "--Mute",
    // "800X600" and "VULKAN" show. 4294967296 is 2^32, the first seed too large; 1e400 is beyond a
    // double, and the twenty nines are beyond 64 bits. An empty value leaves the message ending in
    // "got " and a space.
    const Case cases[] = {
        {{"--nope"}, "unknown option --nope"},
        {{"--Mute"}, "unknown option --Mute"},
        {{"--username"}, "missing value for --username"},
        {{"--size", "800X600"}, "--size expects WxH, got 800X600"},
        {{"--size", "0x5"}, "--size must be positive"},
        {{"--mouse", "1"}, "--mouse expects X,Y"},
        {{"--cam", "1,2,3,4"}, "--cam expects X,Y,Z,YAW,PITCH, got 1,2,3,4"},
        {{"--vitals", "1,2,3"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got 1,2,3"},
        {{"--packs", "a"}, "--packs expects IDS@SECONDS, got a"},
        {{"--type", "hi"}, "--type expects TEXT@SECONDS, got hi"},
        {{"--key", "256"}, "--key expects CODE@SECONDS, got 256"},
        {{"--render-distance", "8"}, "--render-distance expects N@SECONDS, got 8"},
        {{"--scroll", "1,2@3"}, "--scroll expects X,Y,DY@SECONDS, got 1,2@3"},
        {{"--press", "1@2"}, "--press expects X,Y,BUTTON@SECONDS, got 1@2"},
        {{"--release", "1,2"}, "--release expects X,Y,BUTTON@SECONDS, got 1,2"},
        {{"--move", "1@2,3"}, "--move expects X,Y@SECONDS, got 1@2,3"},
        {{"--click", "1@2,3"}, "--click expects X,Y@SECONDS, got 1@2,3"},
        {{"--gamemode", "hardcore"}, "--gamemode expects survival, creative, adventure or spectator, got hardcore"},
        {{"--graphics-api", "VULKAN"}, "--graphics-api expects opengl or vulkan"},
        // Numbers: what cannot be read, overflows, or is no finite number.
        {{"--size", "x5"}, "--size expects WxH, got x5"},
        {{"--capture-after", "later"}, "--capture-after expects SECONDS, got later"},
        {{"--vitals", "a,b,c,d"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got a,b,c,d"},
        {{"--seed", "4294967296"}, "--seed expects a number below 2^32, got 4294967296"},
        {{"--time", "noon"}, "--time expects TICKS, got noon"},
        {{"--cam", "1e400,70,0,0,0"}, "--cam expects X,Y,Z,YAW,PITCH, got 1e400,70,0,0,0"},
        {{"--capture-after", "nan"}, "--capture-after expects SECONDS, got nan"},
        {{"--hold-loading", "inf"}, "--hold-loading expects SECONDS, got inf"},
        {{"--drop-from", ""}, "--drop-from expects BLOCKS, got "},
        {{"--time", "99999999999999999999"}, "--time expects TICKS, got 99999999999999999999"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (const char* quiet : {"--background", "--capture"}) {
            // The first three cases run with both flags and the rest with --background alone, so
            // the 29 cases start 32 processes instead of 58.
            if (i >= 3 && std::string(quiet) == "--capture") continue;  // a few suffice for the second flag
            std::vector<std::string> args;
            args.push_back(quiet);
            if (std::string(quiet) == "--capture") args.push_back((scratch_ / "shot.png").string());
            // The case's arguments go last, so that a lone "--username" still ends the command
            // line and really lacks its value.
            args.insert(args.end(), c.args.begin(), c.args.end());
            test::ChildResult r = run(args);
            EXPECT_EQ(r.exitCode, 1) << testing::PrintToString(args);
            // The closing newline pins the end of the message, so extra text after it fails the
            // check too.
            EXPECT_THAT(r.err, testing::HasSubstr("[drovik] fatal: " + c.message + "\n"))
                << testing::PrintToString(args);
            EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("[drovik] Drovik: ")));
        }
    }
}

// The counterpart of the quiet runs: the same kind of failure without a quiet flag takes the
// titled form and must not take the other one as well.
TEST_F(ProgramTest, OrdinaryRunsWriteTheTitledLine) {
    test::ChildResult r = run({"--bogus"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("[drovik] Drovik: unknown option --bogus\n"));
    EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("[drovik] fatal:")));
}

TEST_F(ProgramTest, OrdinaryRunWithADisplayShowsTheMessageInABox) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none, just like an unset one.
    if (!display || !*display) GTEST_SKIP() << "needs a display";
    // The shell's status is zero only if all three tools are found; any other status skips the
    // test.
    if (std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null"))
        GTEST_SKIP() << "needs xdotool, xwininfo and xprop";

    test::ChildResult result;
    std::atomic<bool> done{false};
    // runChild returns when the program has ended, and the program waits for its box to be
    // answered, so the run needs a thread of its own while this one sends the key.
    std::thread child([&] {
        result = test::runChild({program_.string(), "--definitely-unknown"},
                                {{"DROVIK_LOG_DIR", scratch_.string()},
                                 {"LOCALAPPDATA", scratch_.string()},
                                 {"APPDATA", scratch_.string()},
                                 {"ASAN_OPTIONS", "detect_leaks=0"}},  // the X libraries keep caches to the end
                                scratch_, 60);
        done = true;
    });
    // The box is a dialog window captioned "Drovik"; it stays until it is answered.
    const std::string answer =
        "for id in $(xwininfo -root -tree 2>/dev/null | grep '\"Drovik\"' | awk '{print $1}'); do "
        "xprop -id \"$id\" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && "
        "xdotool key --window \"$id\" Return >/dev/null 2>&1 && exit 0; done; exit 1";
    // A key that reaches the box before it listens is lost: answer again until the run has ended.
    bool answered = false;
    // With 100 ms of sleep per attempt, this goes on for at least 50 s, plus the time the shell
    // commands take, unless the run ends first.
    for (int attempt = 0; attempt < 500 && !done; ++attempt) {
        // Status 0 means that a window captioned "Drovik" was also of the dialog type and that
        // xdotool sent it the key. Later attempts that find no box leave answered as it is.
        if (std::system(answer.c_str()) == 0) answered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The join makes result readable here, since the other thread writes it without a lock. It
    // must also come before any way out of the test: destroying a thread that is still joinable
    // ends the whole test program.
    child.join();
    EXPECT_TRUE(answered) << "no box appeared";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, testing::HasSubstr("[drovik] Drovik: unknown option --definitely-unknown\n"));
}

// The environment list leaves DISPLAY alone on purpose. Through run, no box could appear in any
// case, and the test would say nothing about --capture.
TEST_F(ProgramTest, QuietRunWithADisplayShowsNoBox) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display";
    // A box would wait for an answer that never comes, and the run would be ended from outside.
    test::ChildResult r = test::runChild({program_.string(), "--capture", (scratch_ / "s.png").string(), "--bogus"},
                                         {{"DROVIK_LOG_DIR", scratch_.string()},
                                          {"LOCALAPPDATA", scratch_.string()},
                                          {"APPDATA", scratch_.string()},
                                          {"ASAN_OPTIONS", "detect_leaks=0"}},
                                         scratch_, 30);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("[drovik] fatal: unknown option --bogus\n"));
}

TEST_F(ProgramTest, ArgumentLineHidesTheNameAndId) {
    test::ChildResult r = run({"--background", "--username", "SecretName", "--uuid", "SecretId", "--bogus"});
    EXPECT_EQ(r.exitCode, 1);
    // Both streams are joined so that one search covers them.
    EXPECT_THAT(r.out + r.err, testing::Not(testing::HasSubstr("SecretName")));
    EXPECT_THAT(r.out + r.err, testing::Not(testing::HasSubstr("SecretId")));
}

TEST_F(ProgramTest, NameIdAndTokenReachNoOutputAndNoFile) {
    // A failed run (log and crash report) and one that reaches the client, with the token set.
    const std::vector<std::vector<std::string>> runs = {
        {"--username", "SecretName", "--uuid", "SecretId", "--bogus"},
        {"--background", "--username", "SecretName", "--uuid", "SecretId"},
    };
    std::string printed;
    for (std::vector<std::string> args : runs) {
        args.insert(args.begin(), program_.string());
        test::ChildResult r = test::runChild(args,
                                             {{"DISPLAY", std::nullopt},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"DROVIK_LOG_DIR", scratch_.string()},
                                              {"LOCALAPPDATA", scratch_.string()},
                                              {"APPDATA", scratch_.string()},
                                              {"DROVIK_ASSETS_DIR", (scratch_ / "no-assets").string()},
                                              {"DROVIK_NO_MODS", "1"},
                                              {"DROVIK_GAME_TOKEN", "SecretToken"}},
                                             scratch_);
        // The second command line has no bad option, but without a display and an assets folder
        // that run is expected to fail as well.
        EXPECT_NE(r.exitCode, 0) << testing::PrintToString(args);
        printed += r.out + r.err;
    }
    // The masked form proves that the argument line was printed, so the search for the secrets
    // below has something to find. It is checked before the files are added, so it must come from
    // the output streams.
    EXPECT_THAT(printed, testing::HasSubstr("--username <hidden> --uuid <hidden>"));
    int files = 0;
    // The walk comes after both runs and goes into subfolders, because the log folder and the
    // per-user folders all lie under scratch_.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        printed += text.str();
    }
    EXPECT_GE(files, 3) << "two logs and a crash report";
    // The token is passed only in the environment, the name and id only on the command line; none
    // of them may show up in the streams or the files.
    for (const char* secret : {"SecretName", "SecretId", "SecretToken"})
        EXPECT_THAT(printed, testing::Not(testing::HasSubstr(secret))) << secret;
}

// The files a run leaves in the per-user folder when no log folder is named, by file name.
std::vector<std::string> perUserLogFiles(const std::filesystem::path& localData) {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception. The names
    // come in no particular order.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(localData / "Drovik" / "logs", error))
        names.push_back(entry.path().filename().string());
    return names;
}

// These runs remove DROVIK_LOG_DIR, which run would set, so that the per-user folder is the place
// left for a log.
TEST_F(ProgramTest, HelpAndQuietRunsWriteNoLogWithoutALogFolder) {
    struct Case {
        std::vector<std::string> args;
        bool perUserLog;
    };
    const Case cases[] = {
        {{"--help"}, false},
        {{"-h", "--mute"}, false},
        {{"--background", "--bogus"}, false},
        {{"--capture", "x.png", "--bogus"}, false},
        {{"--bogus"}, true},
    };
    for (const Case& c : cases) {
        const std::filesystem::path local = scratch_ / "local";
        // Each case starts with an empty folder, or the files of an earlier case would count for
        // this one.
        std::filesystem::remove_all(local);
        std::filesystem::create_directories(local);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), program_.string());
        test::ChildResult r = test::runChild(args,
                                             {{"DISPLAY", std::nullopt},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"DROVIK_LOG_DIR", std::nullopt},
                                              {"LOCALAPPDATA", local.string()},
                                              {"APPDATA", local.string()},
                                              {"DROVIK_ASSETS_DIR", (scratch_ / "no-assets").string()},
                                              {"DROVIK_NO_MODS", "1"}},
                                             scratch_);
        const std::string label = testing::PrintToString(c.args);
        // The help flag comes first in its cases, so the first argument decides the expected code:
        // "-h --mute" gives 0, "--background --bogus" gives 1.
        EXPECT_EQ(r.exitCode, c.args[0] == "--help" || c.args[0] == "-h" ? 0 : 1) << label;
        std::vector<std::string> files = perUserLogFiles(local);
        if (!c.perUserLog) {
            // Even the program's own folder must be absent, not merely empty.
            EXPECT_FALSE(std::filesystem::exists(local / "Drovik")) << label;
            continue;
        }
        // An ordinary run logs there, and its bad command line leaves a crash report naming the
        // exception's type and message.
        auto report = std::find_if(files.begin(), files.end(),
                                   [](const std::string& name) { return name.rfind("crash-", 0) == 0; });
        // This check must be fatal, because the iterator is dereferenced right after it.
        ASSERT_NE(report, files.end()) << label << testing::PrintToString(files);
        std::ifstream in(local / "Drovik" / "logs" / *report);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_THAT(text.str(), testing::HasSubstr("fatal error: std::invalid_argument: unknown option --bogus"));
        EXPECT_GE(files.size(), 2u) << testing::PrintToString(files);  // the run's own log beside it
    }
}

TEST_F(ProgramTest, RunStartsWithTheBanner) {
    test::ChildResult r = run({"--background"});
    // The banner must be the first output that is not a log line. The text contains the version,
    // so a new version has to be entered here too.
    EXPECT_THAT(withoutLogLines(r.out), testing::StartsWith("Drovik v1.4.0 (targeting Zuriredev Java 26.3)\n"));
}

}  // namespace
}  // namespace drovik
