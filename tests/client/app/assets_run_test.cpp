// The real program's start-up up to the assets search: exit code 2 and the places tried, or on
// past the search with the folder found.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace drovik {
namespace {
namespace fs = std::filesystem;

// `status` is the raw word from waitpid. exitCode() gives -1 when a signal ended the program, so a
// crash can't pass for an ordinary exit code.
struct ProgramRun {
    int status = 0;
    std::string out, err;
    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Reads until end of file, which a pipe reports only once its write ends are closed; the caller
// must close its own copy first or this waits forever.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Starts Drovik with the arguments in a clean environment (no display, so no box and no window).
ProgramRun runDrovik(const std::vector<std::string>& arguments,
              const std::vector<std::pair<std::string, std::string>>& environment) {
    const char* bin = std::getenv("DROVIK_BIN_DIR");
    std::string program = (fs::path(bin ? bin : DROVIK_BINARY_DIR "/bin") / "Drovik").string();
    // Standard error goes to a file, not a second pipe: the parent reads one stream to its end
    // before the other, and a child blocked on a full second pipe would never finish. The process
    // id keeps test programs running side by side apart.
    std::string errFile = (fs::temp_directory_path() / ("drovik-assets-run-" + std::to_string(::getpid()))).string();
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        FILE* err = std::fopen(errFile.c_str(), "wb");
        ::dup2(::fileno(err), STDERR_FILENO);
        // Cleared first, so that nothing from the tester's own session leaks in and the values set
        // next are the ones the program sees.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DROVIK_ASSETS_DIR", "APPDATA", "LOCALAPPDATA",
                                 "XDG_DATA_HOME", "DROVIK_LOG_DIR"})
            ::unsetenv(name);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<const char*> argv{program.c_str()};
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        // execv needs the closing null. It returns only on failure, and then _exit(127) ends the
        // child without running the test program's own exit handlers.
        argv.push_back(nullptr);
        ::execv(program.c_str(), const_cast<char**>(argv.data()));
        ::_exit(127);
    }
    ::close(out[1]);
    ProgramRun run;
    // Read before waitpid: a child that fills the pipe would block on its write, and the parent
    // would wait for it in vain.
    run.out = readAll(out[0]);
    ::close(out[0]);
    ::waitpid(pid, &run.status, 0);
    // The child has ended by now, so the file holds all that it wrote.
    std::ifstream err(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    fs::remove(errFile);
    return run;
}

class AssetsRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so it needs a string it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "drovik-assets-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// Paths below an assets folder. The last test creates just these, each holding a single "x", so
// the search must accept them without looking at their contents.
const char* const menuFiles[] = {
    "zuriredev/textures/gui/title/zuriredev.png", "zuriredev/textures/gui/title/edition.png",
    "zuriredev/textures/gui/title/background/panorama_0.png", "zuriredev/textures/gui/sprites/widget/button.png",
    "zuriredev/textures/font/ascii.png", "zuriredev/font/default.json", "zuriredev/lang/en_us.json",
    "zuriredev/texts/splashes.txt",
};

// Ends the messages that are compared whole; its leading newline makes the blank line after the
// places tried.
const std::string passLine = "\nPass --assets <dir> (or set DROVIK_ASSETS_DIR) pointing at an unpacked 'assets' folder.\n";

TEST_F(AssetsRun, NoAssetsAnywhereEndsWithCodeTwoAndThePlacesTried) {
    fs::path roam = root_ / "roam";
    // Neither folder exists: the program has to name the place under APPDATA although nothing is
    // there.
    ProgramRun quiet = runDrovik({"--background"}, {{"APPDATA", roam.string()}, {"LOCALAPPDATA", (root_ / "local").string()}});
    EXPECT_EQ(quiet.exitCode(), 2);
    // The whole of standard error is compared, so one extra line of output fails the test.
    EXPECT_EQ(quiet.err, "[drovik] fatal: Could not find the Zuriredev 26.3 assets.\n\n- no valid 26.3 asset tree under " +
                             (roam / "quorvel-launcher" / "versions").string() + "\n" + passLine);
    EXPECT_FALSE(fs::exists(root_ / "local"));  // a quiet run writes no log file

    ProgramRun boxed = runDrovik({}, {{"APPDATA", roam.string()}, {"LOCALAPPDATA", (root_ / "local").string()}});
    EXPECT_EQ(boxed.exitCode(), 2);
    // rfind with position 0 can match only at the very start, which makes this a prefix check; the
    // rest of the message is left open.
    EXPECT_EQ(boxed.err.rfind("[drovik] Drovik - assets not found: Could not find the Zuriredev 26.3 assets.\n\n", 0), 0u)
        << boxed.err;
    // The normal run logs to the per-user folder and ends its log cleanly.
    bool archived = false;
    for (const auto& entry : fs::directory_iterator(root_ / "local" / "Drovik" / "logs")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        archived = text.find("end of log (exit code 2, ran ") != std::string::npos;
    }
    EXPECT_TRUE(archived);
}

TEST_F(AssetsRun, HelpAndQuietRunsLogToAFileOnlyInTheNamedLogFolder) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // Help succeeds without assets, while the other two reach the search, find nothing and end
    // with 2.
    const Case cases[] = {{{"--help"}, 0}, {{"--background"}, 2}, {{"--capture", "out.png"}, 2}};
    for (const Case& c : cases) {
        fs::path local = root_ / "local", logs = root_ / "named-logs";
        std::vector<std::pair<std::string, std::string>> env{{"APPDATA", (root_ / "roam").string()},
                                                             {"LOCALAPPDATA", local.string()}};
        // First without a named log folder: the run must not even create the per-user one.
        ProgramRun plain = runDrovik(c.arguments, env);
        EXPECT_EQ(plain.exitCode(), c.exitCode) << c.arguments[0];
        EXPECT_FALSE(fs::exists(local)) << c.arguments[0];

        // The same run again, now with a folder named. runDrovik drops an inherited DROVIK_LOG_DIR
        // but applies this one afterwards.
        env.emplace_back("DROVIK_LOG_DIR", logs.string());
        ProgramRun named = runDrovik(c.arguments, env);
        EXPECT_EQ(named.exitCode(), c.exitCode) << c.arguments[0];
        EXPECT_FALSE(fs::exists(local)) << c.arguments[0];
        size_t archived = 0;
        for (const auto& entry : fs::directory_iterator(logs)) {
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            // The comparison adds 0 or 1, so the sum counts the logs that were closed with this
            // case's exit code.
            archived += text.find("end of log (exit code " + std::to_string(c.exitCode) + ", ran ") != std::string::npos;
        }
        EXPECT_EQ(archived, 1u) << c.arguments[0];
        // The last two cases both end with code 2, so a log left from the second could raise the
        // third's count from 1 to 2.
        fs::remove_all(logs);
    }
}

TEST_F(AssetsRun, AnExplicitFolderThatFailsIsTheOnePlaceTried) {
    fs::create_directories(root_ / "empty");
    // Both sources are given and both fail. The exact comparison below holds only if the option
    // wins and the variable's folder goes unmentioned.
    ProgramRun run = runDrovik({"--background", "--assets", (root_ / "empty").string()},
                        {{"DROVIK_ASSETS_DIR", (root_ / "elsewhere").string()}});
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_EQ(run.err, "[drovik] fatal: Could not find the Zuriredev 26.3 assets.\n\n- --assets: " +
                           (root_ / "empty").string() + " is missing required menu assets\n" + passLine);

    // With the option gone the variable is tried. Its folder was never created, yet the message is
    // the same as for an empty one. Only this entry is looked for, so other places may be listed
    // beside it.
    ProgramRun env = runDrovik({"--background"}, {{"DROVIK_ASSETS_DIR", (root_ / "elsewhere").string()}});
    EXPECT_EQ(env.exitCode(), 2);
    EXPECT_NE(env.err.find("\n- DROVIK_ASSETS_DIR: " + (root_ / "elsewhere").string() +
                           " is missing required menu assets\n"),
              std::string::npos);
}

TEST_F(AssetsRun, TheEightMenuFilesGetPastTheSearch) {
    fs::path assets = root_ / "assets";
    for (const char* file : menuFiles) {
        fs::create_directories((assets / file).parent_path());
        std::ofstream(assets / file) << "x";
    }
    // The path names the inner "zuriredev" folder and ends in a slash; the output must still show
    // its parent, so the program has to bring both forms down to the assets folder itself.
    ProgramRun run = runDrovik({"--background", "--assets", (assets / "zuriredev").string() + "/", "--game-dir",
                         (root_ / "game").string()},
                        {});
    // Code 2 belongs to the failed search. How a run with such dummy files ends after that is left
    // open.
    EXPECT_NE(run.exitCode(), 2);
    EXPECT_EQ(run.err.find("Could not find the Zuriredev"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("[drovik] assets: " + assets.string() + " (--assets)\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace drovik
