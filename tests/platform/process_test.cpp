/*
 * Starts real programs with startProcess and startDetached and judges them by what they leave
 * behind: files, exit statuses and the list of their open descriptors. The message box tests first
 * check how the display variables are read. The last two then work as a pair: one starts this same
 * test program again as a child that shows a box, because showErrorBox blocks until the box is
 * closed, while the parent looks for the window and presses Enter. Tests that change the
 * environment put it back, since later tests in the process share it.
 */
#include "platform/message_box.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace drovik::platform {
namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-process-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Process, ArgumentsReachTheProgramUnchangedAndNoShellSeesThem) {
    TempDir dir;
    const std::filesystem::path out = dir.path() / "args";
    const std::filesystem::path marker = dir.path() / "marker";
    // Every argument a shell would act on arrives as plain text.
    const std::vector<std::string> tricky = {"a b", "$(touch " + marker.string() + ")", "; touch " + marker.string(),
                                             "'\"", "*", "", "-n", "line\nbreak"};
    // After "sh -c script" the next argument becomes $0, here the output file, and the rest become
    // "$@". Each one is written with a NUL behind it, because an argument can hold a line break
    // but never a NUL.
    std::vector<std::string> args = {"sh", "-c", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0\"",
                                     out.string()};
    args.insert(args.end(), tricky.begin(), tricky.end());
    StartedProcess process = startProcess(args);
    ASSERT_TRUE(process.started()) << process.error;
    EXPECT_EQ(waitForExit(process.pid), 0);

    std::string expected;
    // The empty argument adds a lone NUL, so one that got lost on the way would show.
    for (const std::string& a : tricky) expected += a + '\0';
    EXPECT_EQ(readWhole(out), expected);
    // The marker would exist only if a shell had run one of the touch commands.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, OnlyTheStandardStreamsAreInherited) {
    TempDir dir;
    const std::filesystem::path held = dir.path() / "held";
    FILE* file = std::fopen(held.c_str(), "w");  // an open descriptor without close-on-exec
    ASSERT_NE(file, nullptr);
    const std::filesystem::path out = dir.path() / "fds";
    // `held` is still open in this process while the child starts, so it would be inherited if
    // nothing closed it.
    StartedProcess p = startProcess({"sh", "-c", "ls /proc/self/fd > \"$0\"", out.string()});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(waitForExit(p.pid), 0);
    std::fclose(file);
    // 0, 1, 2 and the descriptor ls itself opened to read the folder.
    std::istringstream in(readWhole(out));
    std::vector<int> fds;
    for (int fd; in >> fd;) fds.push_back(fd);
    EXPECT_LE(fds.size(), 4u);
    // A leaked descriptor would take 3 or a higher number; with 3 taken, the one ls opens would
    // become 4 and fail here.
    for (int fd : fds) EXPECT_LE(fd, 3) << fd;
}

TEST(Process, ExitStatusAndFailures) {
    StartedProcess p = startProcess({"sh", "-c", "exit 42"});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(waitForExit(p.pid), 42);

    p = startProcess({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(p.started());
    // A death by signal is reported as 128 plus the signal's number, as shells do: 137 here.
    EXPECT_EQ(waitForExit(p.pid), 128 + 9);

    p = startProcess({"drovik-no-such-program-xyz"});
    // A program that cannot be run is a failure of the start itself, with a message, and not a
    // child that exits with an error status.
    EXPECT_FALSE(p.started());
    EXPECT_THAT(p.error, ::testing::HasSubstr("Cannot start drovik-no-such-program-xyz"));
    EXPECT_FALSE(startProcess({}).started());
    EXPECT_FALSE(startProcess({""}).started());

    std::string error;
    EXPECT_FALSE(startDetached({"drovik-no-such-program-xyz"}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(Process, DetachedProgramsRunOnTheirOwn) {
    TempDir dir;
    const std::filesystem::path done = dir.path() / "done";
    ASSERT_TRUE(startDetached({"touch", done.string()}));
    // A detached program gives no pid to wait for, so its file is polled, for 500 * 10 ms = 5 s at
    // most.
    for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(done));
}

TEST(MessageBox, NothingIsShownWithoutADisplay) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied because the pointers from getenv may no longer hold once the variables are changed.
    std::string savedDisplay = display ? display : "", savedWayland = wayland ? wayland : "";
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", "", 1);  // empty counts as unset
    EXPECT_FALSE(hasDisplay());
    EXPECT_FALSE(showErrorBox("Drovik", "no display here"));
    // No such compositor has to run: the variable alone decides.
    setenv("WAYLAND_DISPLAY", "wayland-9", 1);
    EXPECT_TRUE(hasDisplay());
    // DISPLAY was only removed, so there is nothing to undo if it was not set before;
    // WAYLAND_DISPLAY was given a value and must be removed in that case.
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (wayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
    else unsetenv("WAYLAND_DISPLAY");
}

// The child half of the test below: shows the box and reports through its exit status whether it
// was shown and then closed.
TEST(MessageBox, ChildShowsABox) {
    if (!std::getenv("DROVIK_TEST_BOX_CHILD")) GTEST_SKIP() << "runs only as the child of ModalBoxClosesOnEnter";
    // Leaves at once, so the exit status is the box's result and not the test framework's.
    std::exit(showErrorBox("Drovik box test", "Something went wrong.\nSecond line.") ? 0 : 3);
}

TEST(MessageBox, ModalBoxClosesOnEnter) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display";
    if (std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") != 0)
        GTEST_SKIP() << "needs xdotool and xwininfo";

    // The child takes over the environment at its start, so the variable is set just before and
    // removed right after.
    setenv("DROVIK_TEST_BOX_CHILD", "1", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string savedAsan = asan ? asan : "";
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the X libraries keep their caches to the end
    // The link leads to the running test program itself; the filter limits the child to the one
    // test.
    StartedProcess child =
        startProcess({"/proc/self/exe", "--gtest_filter=MessageBox.ChildShowsABox"});
    unsetenv("DROVIK_TEST_BOX_CHILD");
    if (asan) setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(child.started()) << child.error;

    // The box stays until it is answered: find it by its caption and press Enter in it. A key that
    // reaches the window before the box listens is lost, so Enter is pressed again until the child
    // has ended; a loaded machine gets half a minute.
    bool pressed = false;
    int status = 0;
    pid_t ended = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        // Returns 0 while the child still runs. Once it returns the pid the child has been
        // collected and must not be waited for again.
        ended = waitpid(child.pid, &status, WNOHANG);
        if (ended != 0) break;
        // Succeeds only if a window with that caption was found and the key was sent to it.
        if (std::system("id=$(xwininfo -root -tree 2>/dev/null | grep '\"Drovik box test\"' | awk '{print $1}'); "
                        "[ -n \"$id\" ] && xdotool key --window \"$id\" Return >/dev/null 2>&1") == 0)
            pressed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        // Only a child that is still running gets here; it is ended and collected so that no box
        // stays on the screen.
        kill(child.pid, SIGKILL);
        waitForExit(child.pid);
        FAIL() << (pressed ? "the box did not close on Enter" : "no box appeared");
    }
    // Needed besides the exit status: a child that skipped its test would also end with 0, without
    // having shown a box.
    EXPECT_TRUE(pressed) << "the child ended without a box being answered";
    ASSERT_EQ(ended, child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

}  // namespace
}  // namespace drovik::platform
