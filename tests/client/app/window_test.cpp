// The real window under an X server (Xvfb with Mesa in the test run): context selection, the
// background window, scripted input state, fullscreen, cursors and real X input through xdotool.
#include "client/app/window.h"

#include "client/app/core/shell.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "tests/client/app/display_lock.h"
#include "tests/vk_harness/vk_harness.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace drovik {
namespace {

#define REQUIRE_DISPLAY()                                                     \
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display"; \
    runtest::DisplayLock displayLock

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 512> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

std::string uniqueTitle(const char* stem) {
    static int counter = 0;
    return std::string("drovik-") + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// The X window ids of windows with exactly this title; onlyVisible asks for mapped ones.
std::vector<std::string> findWindows(const std::string& title, bool onlyVisible) {
    std::string out = run(std::string("xdotool search ") + (onlyVisible ? "--onlyvisible " : "") +
                          "--name '^" + title + "$' 2>/dev/null");
    std::vector<std::string> ids;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) ids.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

// The windows with this title once a search finds any, polling the window's events for up to
// about five seconds: xdotool's walk over the window tree finds nothing now and then while other
// tests' windows come and go beside it.
std::vector<std::string> findWindowsSoon(Window& window, const std::string& title, bool onlyVisible) {
    std::vector<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        window.pollEvents();
        ids = findWindows(title, onlyVisible);
        if (!ids.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ids;
}

// Polls events until done() holds or about five seconds have passed.
template <typename Done>
bool pollUntil(Window& window, Done done) {
    for (int i = 0; i < 500; ++i) {
        window.pollEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Window, OpensAnOpenGl45CoreContextFirst) {
    REQUIRE_DISPLAY();
    Window window(320, 200, uniqueTitle("gl"), false, true, false, false);
    ASSERT_NE(window.handle(), nullptr);
    EXPECT_FALSE(window.usesVulkan);
    EXPECT_TRUE(window.graphicsNote.empty());
    ASSERT_FALSE(window.contextVersionsTried().empty());
    EXPECT_EQ(window.contextVersionsTried().front(), std::make_pair(4, 5));
    ASSERT_NE(glGetString, nullptr);
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
    EXPECT_EQ(glVersionMajor, 4);
    EXPECT_EQ(glVersionMinor, 5);
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);

    // The table works: clear to a colour and read it back.
    glViewport(0, 0, 320, 200);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(fence, nullptr);
    GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000);
    EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED);
    glDeleteSync(fence);
}

TEST(Window, StaysHiddenUntilShown) {
    REQUIRE_DISPLAY();
    const std::string title = uniqueTitle("later");
    Window window(200, 150, title, false, true, false, false);
    window.pollEvents();
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_VISIBLE), 0);
    EXPECT_TRUE(findWindows(title, true).empty());
    window.show();
    EXPECT_TRUE(pollUntil(window, [&] { return glfwGetWindowAttrib(window.handle(), GLFW_VISIBLE) == 1; }));
    EXPECT_FALSE(findWindowsSoon(window, title, true).empty());
}

// Runs in a child process started by the next test, with DROVIK_GL33 set from the start.
TEST(Window, Gl33ChildProcess) {
    if (std::getenv("DROVIK_WINDOW_TEST_GL33_CHILD") == nullptr) GTEST_SKIP() << "runs as a child only";
    REQUIRE_DISPLAY();
    Window window(160, 120, uniqueTitle("gl33"), true, true, false, false);
    ASSERT_EQ(window.contextVersionsTried().size(), 1u);
    EXPECT_EQ(window.contextVersionsTried().front(), std::make_pair(3, 3));
    EXPECT_GE(glfwGetWindowAttrib(window.handle(), GLFW_CONTEXT_VERSION_MAJOR), 3);
}

TEST(Window, Gl33SwitchMakesExactlyOneAttemptWith33) {
    REQUIRE_DISPLAY();
    std::string self = run("readlink /proc/" + std::to_string(getpid()) + "/exe");
    while (!self.empty() && self.back() == '\n') self.pop_back();
    ASSERT_FALSE(self.empty());
    std::string out = run("DROVIK_GL33=1 DROVIK_WINDOW_TEST_GL33_CHILD=1 '" + self +
                          "' --gtest_filter=Window.Gl33ChildProcess 2>&1; echo \"exit=$?\"");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

// Without an X server GLFW cannot start: its error line on standard error, then the window's own.
// In a child process of its own: a GLFW that an earlier test of the process started would still
// be running.
TEST(Window, NoDisplayChildProcess) {
    if (std::getenv("DROVIK_WINDOW_TEST_NODISPLAY_CHILD") == nullptr) GTEST_SKIP() << "runs as a child only";
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    std::string message;
    ::testing::internal::CaptureStderr();
    try {
        Window window(100, 100, uniqueTitle("nodisplay"), true, true, false, false);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(message, "failed to initialise GLFW");
    EXPECT_TRUE(std::regex_search(errors, std::regex(R"(^\[glfw\] error \d+: .+\n)"))) << errors;
}

TEST(Window, NoDisplayFailsToInitialiseGlfw) {
    std::string self = run("readlink /proc/" + std::to_string(getpid()) + "/exe");
    while (!self.empty() && self.back() == '\n') self.pop_back();
    ASSERT_FALSE(self.empty());
    std::string out = run("env -u DISPLAY -u WAYLAND_DISPLAY DROVIK_WINDOW_TEST_NODISPLAY_CHILD=1 '" + self +
                          "' --gtest_filter=Window.NoDisplayChildProcess 2>&1; echo \"exit=$?\"");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

// Runs in a child process started by the next test, with a GL version below 3.3 forced on Mesa.
TEST(Window, NoCoreContextChildProcess) {
    if (std::getenv("DROVIK_WINDOW_TEST_OLD_GL_CHILD") == nullptr) GTEST_SKIP() << "runs as a child only";
    try {
        Window window(100, 100, uniqueTitle("oldgl"), true, true, false, false);
        ADD_FAILURE() << "a window was made with " << glVersionMajor << "." << glVersionMinor;
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed to create a window with an OpenGL 3.3 core context");
    }
    // GLFW was terminated before the error: it can start again.
    EXPECT_EQ(glfwInit(), GLFW_TRUE);
    glfwTerminate();
}

TEST(Window, NoCoreContextAtEitherVersionFailsWithItsMessage) {
    REQUIRE_DISPLAY();
    std::string self = run("readlink /proc/" + std::to_string(getpid()) + "/exe");
    while (!self.empty() && self.back() == '\n') self.pop_back();
    std::string out = run("MESA_GL_VERSION_OVERRIDE=3.1 DROVIK_WINDOW_TEST_OLD_GL_CHILD=1 '" + self +
                          "' --gtest_filter=Window.NoCoreContextChildProcess 2>&1; echo \"exit=$?\"");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

TEST(Window, BackgroundWindowIsNeverShownFocusedCapturedOrFullscreen) {
    REQUIRE_DISPLAY();
    const std::string title = uniqueTitle("background");
    Window window(200, 150, title, true, true, true, false);
    EXPECT_TRUE(window.isBackground());
    EXPECT_FALSE(window.isBorderless());
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_DECORATED), 1);
    window.show();
    window.setFullscreen(true);
    window.setCursorCaptured(true);
    for (int i = 0; i < 20; ++i) {
        window.pollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_VISIBLE), 0);
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_FOCUSED), 0);
    EXPECT_FALSE(window.isFocused());
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_EQ(glfwGetWindowMonitor(window.handle()), nullptr);
    EXPECT_FALSE(window.isCursorCaptured());
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    EXPECT_FALSE(findWindowsSoon(window, title, false).empty());
    EXPECT_TRUE(findWindows(title, true).empty());
}

TEST(Window, BorderlessWindowHasNoFrame) {
    REQUIRE_DISPLAY();
    Window window(200, 150, uniqueTitle("borderless"), false, true, true, false);
    EXPECT_TRUE(window.isBorderless());
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_DECORATED), 0);
}

// With Vulkan asked for and lavapipe there, the window draws with the back end: no GL context,
// the emulated GL in the table; destroying the window tears the back end down whole.
TEST(Window, VulkanWhenAskedAndAvailable) {
    REQUIRE_DISPLAY();
    vktest::VkSpy spy;
    std::string err;
    {
        Window window(200, 150, uniqueTitle("vulkan"), true, true, false, true);
        ASSERT_TRUE(window.usesVulkan) << window.graphicsNote;
        EXPECT_TRUE(window.graphicsNote.empty());
        EXPECT_TRUE(window.contextVersionsTried().empty());
        EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_CLIENT_API), GLFW_NO_API);
        EXPECT_TRUE(vulkan::isActive());
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        EXPECT_EQ(version.rfind("Vulkan 1.3.", 0), 0u) << version;
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {};
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        window.swapBuffers();  // a background window submits its frames without showing them
        window.setVsync(false);
        ::testing::internal::CaptureStderr();
    }
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_EQ(glClear, nullptr);
    EXPECT_EQ(err, "[vulkan] validation: 0 error(s)\n");
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

// A start that fails (here the device, through the call spy) destroys the window made without a
// client API and opens an OpenGL one in its place.
TEST(Window, VulkanStartFailureDestroysTheFirstWindowAndFallsBackToOpenGl) {
    REQUIRE_DISPLAY();
    vktest::VkSpy spy;
    spy.answer("vkCreateDevice", VK_ERROR_INITIALIZATION_FAILED);
    const std::string title = uniqueTitle("vulkan-start");
    ::testing::internal::CaptureStderr();
    Window window(200, 150, title, true, true, false, true);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window.usesVulkan);
    EXPECT_EQ(window.graphicsNote,
              "vulkan could not be started (vkCreateDevice failed (VK_ERROR_INITIALIZATION_FAILED)): drawing with opengl");
    EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_CLIENT_API), GLFW_OPENGL_API);
    EXPECT_EQ(window.contextVersionsTried().front(), std::make_pair(4, 5));
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    EXPECT_FALSE(vulkan::isActive());
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    window.pollEvents();
    // The window made without a client API is gone: only the OpenGL one carries the title.
    EXPECT_EQ(findWindowsSoon(window, title, false).size(), 1u);
}

// Runs in a child process started by the next test, whose environment leaves Vulkan unusable:
// the probe refuses before any window is made, and its answer holds for the run when the
// environment changes.
TEST(Window, VulkanProbeChildProcess) {
    const char* change = std::getenv("DROVIK_WINDOW_TEST_VULKAN_CHILD");
    if (change == nullptr) GTEST_SKIP() << "runs as a child only";
    REQUIRE_DISPLAY();
    for (int round = 0; round < 2; ++round) {
        Window window(160, 120, uniqueTitle("vulkan-probe"), true, true, false, true);
        EXPECT_FALSE(window.usesVulkan);
        EXPECT_EQ(glfwGetWindowAttrib(window.handle(), GLFW_CLIENT_API), GLFW_OPENGL_API);
        EXPECT_NE(glGetString(GL_VERSION), nullptr);
        std::printf("note %d: %s\n", round, window.graphicsNote.c_str());
        // Lavapipe named again: the probe keeps its first answer.
        unsetenv(change);
        setenv("VK_ICD_FILENAMES", vktest::kLavapipeIcd, 1);
    }
}

TEST(Window, VulkanRefusedByTheProbeFallsBackToOpenGl) {
    REQUIRE_DISPLAY();
    std::string self = run("readlink /proc/" + std::to_string(getpid()) + "/exe");
    while (!self.empty() && self.back() == '\n') self.pop_back();
    ASSERT_FALSE(self.empty());
    struct Case {
        const char* variable;
        const char* value;
        const char* sentence;
    };
    for (const Case& c : {Case{"VK_ICD_FILENAMES", "/nonexistent/no_driver.json", "vkCreateInstance failed (VK_ERROR_INCOMPATIBLE_DRIVER)"},
                          Case{"DROVIK_VK_DEVICE", "no such device", "no device with that name"}}) {
        SCOPED_TRACE(c.variable);
        const std::string out = run(std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT ") +
                                    c.variable + "='" + c.value + "' DROVIK_WINDOW_TEST_VULKAN_CHILD=" + c.variable + " '" +
                                    self + "' --gtest_filter=Window.VulkanProbeChildProcess 2>&1; echo \"exit=$?\"");
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
        for (const char* round : {"note 0: ", "note 1: "})
            EXPECT_NE(out.find(round + std::string("vulkan cannot be used (") + c.sentence + "): drawing with opengl\n"),
                      std::string::npos)
                << out;
    }
}

TEST(Window, ScriptedStateAnswersAfterGlfw) {
    REQUIRE_DISPLAY();
    Window window(200, 150, uniqueTitle("scripted"), true, true, false, false);
    EXPECT_FALSE(window.isKeyDown(65));
    window.scriptedInput[65] = 1;
    EXPECT_TRUE(window.isKeyDown(65));
    window.scriptedInput.fill(1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(window.isKeyDown(349));
    EXPECT_FALSE(window.isKeyDown(-1));
    EXPECT_FALSE(window.isMouseButtonDown(8));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(errors, std::regex(R"(\[glfw\] error \d+: .+\n)"))) << errors;
    EXPECT_TRUE(window.isMouseButtonDown(0));
    EXPECT_TRUE(window.isMouseButtonDown(7));
    window.scriptedInput.fill(0);
    window.scriptedInput[349 + 2] = 1;
    EXPECT_TRUE(window.isMouseButtonDown(2));
    EXPECT_FALSE(window.isMouseButtonDown(1));
    window.scriptedInput[340] = 1;
    window.scriptedInput[344] = 1;
    EXPECT_FALSE(window.isShiftDown());
    EXPECT_TRUE(window.isKeyDown(340));
}

TEST(Window, TheReadingInterfaceAnswersAsTheWindow) {
    REQUIRE_DISPLAY();
    Window window(200, 150, uniqueTitle("reading"), false, false, false, false);
    WindowInput& input = window;
    window.scriptedInput[87] = 1;
    window.scriptedInput[Window::kScriptedKeys + 1] = 1;
    EXPECT_TRUE(input.isKeyDown(87));
    EXPECT_FALSE(input.isKeyDown(83));
    EXPECT_TRUE(input.isMouseButtonDown(1));
    EXPECT_FALSE(input.isMouseButtonDown(0));
    int w = 0, h = 0, fw = 0, fh = 0;
    input.framebufferSize(w, h);
    window.framebufferSize(fw, fh);
    EXPECT_GT(w, 0);
    EXPECT_EQ(w, fw);
    EXPECT_EQ(h, fh);
    double dx = 5, dy = 5;
    input.cursorDelta(dx, dy);
    EXPECT_EQ(dx, 0);
    glfwSetCursorPos(window.handle(), 20, 30);
    input.cursorDelta(dx, dy);
    glfwSetCursorPos(window.handle(), 27, 26);
    input.cursorDelta(dx, dy);
    EXPECT_DOUBLE_EQ(dx, 7);
    EXPECT_DOUBLE_EQ(dy, -4);
}

TEST(Window, CursorDeltaStartsAtZeroAfterEveryCaptureChange) {
    REQUIRE_DISPLAY();
    Window window(300, 200, uniqueTitle("cursor"), false, false, false, false);
    double dx = 5, dy = 5;
    window.cursorDelta(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    glfwSetCursorPos(window.handle(), 40, 50);
    window.cursorDelta(dx, dy);
    glfwSetCursorPos(window.handle(), 50, 70);
    window.cursorDelta(dx, dy);
    EXPECT_DOUBLE_EQ(dx, 10);
    EXPECT_DOUBLE_EQ(dy, 20);
    window.setCursorCaptured(true);
    EXPECT_TRUE(window.isCursorCaptured());
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_DISABLED);
    window.cursorDelta(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    window.setCursorCaptured(false);
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    window.cursorDelta(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

// The display's pointer moved by someone else (here a shown window of the same process warping
// it) while a background run plays: the background window sees the pointer move, yet its delta
// stays nothing, so a scripted walk keeps its heading, and its cursor stays off the window.
TEST(Window, ABackgroundWindowTurnsNothingWhereverThePointerGoes) {
    REQUIRE_DISPLAY();
    Window background(200, 150, uniqueTitle("background-pointer"), true, true, false, false);
    // A plain GLFW window (a Window of its own would end GLFW with its life).
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* mover = glfwCreateWindow(200, 150, uniqueTitle("pointer-mover").c_str(), nullptr, nullptr);
    ASSERT_NE(mover, nullptr);
    double dx = 5, dy = 5;
    background.cursorDelta(dx, dy);
    double before[2] = {0, 0}, after[2] = {0, 0};
    glfwSetCursorPos(mover, 10, 10);
    glfwGetCursorPos(background.handle(), &before[0], &before[1]);
    background.cursorDelta(dx, dy);
    glfwSetCursorPos(mover, 60, 90);
    glfwGetCursorPos(background.handle(), &after[0], &after[1]);
    background.cursorDelta(dx, dy);
    double x = 0, y = 0;
    background.cursorPosition(x, y);
    glfwDestroyWindow(mover);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // Nor is the pointer over it for the screens' hover.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    // The pointer did move under the background window (else the check above proves nothing).
    EXPECT_DOUBLE_EQ(after[0] - before[0], 50);
    EXPECT_DOUBLE_EQ(after[1] - before[1], 80);
}

TEST(Window, FullscreenAndBackRestoresTheWindowedSize) {
    REQUIRE_DISPLAY();
    Window window(320, 240, uniqueTitle("fullscreen"), false, false, false, false);
    glfwSetWindowPos(window.handle(), 100, 80);
    int x = 0, y = 0;
    pollUntil(window, [&] {
        glfwGetWindowPos(window.handle(), &x, &y);
        return x == 100 && y == 80;
    });
    ASSERT_EQ(x, 100);
    ASSERT_EQ(y, 80);
    int w = 0, h = 0;
    window.windowSize(w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Full screen takes the primary monitor's current mode, whatever the display is.
    const GLFWvidmode* current = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(current, nullptr);
    const int screenWidth = current->width, screenHeight = current->height;
    window.setFullscreen(true);
    EXPECT_TRUE(window.isFullscreen());
    EXPECT_NE(glfwGetWindowMonitor(window.handle()), nullptr);
    pollUntil(window, [&] {
        window.windowSize(w, h);
        return w == screenWidth && h == screenHeight;
    });
    EXPECT_EQ(w, screenWidth);
    EXPECT_EQ(h, screenHeight);
    window.setFullscreen(false);
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_EQ(glfwGetWindowMonitor(window.handle()), nullptr);
    pollUntil(window, [&] {
        window.windowSize(w, h);
        return w == 320 && h == 240;
    });
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    pollUntil(window, [&] {
        glfwGetWindowPos(window.handle(), &x, &y);
        return x == 100 && y == 80;
    });
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 80);
    // Asking again for the state it is in changes nothing.
    window.setFullscreen(false);
    EXPECT_FALSE(window.isFullscreen());
}

TEST(Window, VideoModesOfThePrimaryMonitor) {
    REQUIRE_DISPLAY();
    Window window(100, 100, uniqueTitle("modes"), true, true, false, false);
    std::vector<std::string> modes = window.videoModes();
    ASSERT_FALSE(modes.empty());
    for (const std::string& mode : modes)
        EXPECT_TRUE(std::regex_match(mode, std::regex(R"(\d+x\d+@\d+ \(\d+bit\))"))) << mode;
    // The monitor's current mode is one of them.
    const GLFWvidmode* current = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(current, nullptr);
    const std::string size = std::to_string(current->width) + "x" + std::to_string(current->height) + "@";
    EXPECT_NE(std::find_if(modes.begin(), modes.end(), [&](const std::string& m) { return m.rfind(size, 0) == 0; }),
              modes.end())
        << size;
}

TEST(Window, CursorShapesAndVsync) {
    REQUIRE_DISPLAY();
    // Every standard cursor exists in this GLFW (the newer shape names mapped onto its own):
    // neither making them nor setting them reports an error.
    ::testing::internal::CaptureStderr();
    Window window(100, 100, uniqueTitle("shapes"), false, true, false, false);
    for (int shape : {1, 2, 3, 4, 5, 0}) {
        window.setCursorShape(shape);
        EXPECT_EQ(window.cursorShape(), shape);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("[glfw] error"), std::string::npos) << errors;
    window.setVsync(false);
    EXPECT_FALSE(window.vsync());
    window.setVsync(true);
    EXPECT_TRUE(window.vsync());
}

TEST(Window, ProgramIconHasSevenSizesAndReachesTheWindow) {
    std::vector<Image> images = programIconImages();
    ASSERT_EQ(images.size(), 7u);
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].width, sizes[i]);
        EXPECT_EQ(images[i].height, sizes[i]);
        EXPECT_EQ(images[i].pixels.size(), static_cast<size_t>(sizes[i] * sizes[i] * 4));
    }
    REQUIRE_DISPLAY();
    const std::string title = uniqueTitle("icon");
    Window window(100, 100, title, false, false, false, false);
    window.setIconFromResource();
    window.setIcon({Image{}});  // nothing usable: ignored
    window.pollEvents();
    std::vector<std::string> ids = findWindowsSoon(window, title, false);
    ASSERT_EQ(ids.size(), 1u);
    std::string icon = run("xprop -len 4000000 -id " + ids[0] + " _NET_WM_ICON 2>&1 | grep -o 'Icon ([0-9]* x [0-9]*)'");
    EXPECT_EQ(icon, "Icon (16 x 16)\nIcon (24 x 24)\nIcon (32 x 32)\nIcon (48 x 48)\nIcon (64 x 64)\n"
                    "Icon (128 x 128)\nIcon (256 x 256)\n");
}

TEST(Window, OpenExternalHandsTheTargetToTheShell) {
    std::vector<std::vector<std::string>> started;
    ProcessLauncher previous = setProcessLauncher([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    Window::openExternal("https://example.invalid/page?q=1");
    setProcessLauncher(previous);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].back(), "https://example.invalid/page?q=1");
}

TEST(Window, RealXInputReachesTheHandlers) {
    REQUIRE_DISPLAY();
    const std::string title = uniqueTitle("input");
    Window window(300, 200, title, false, true, false, false);
    struct KeyEvent { int key, action, mods; };
    std::vector<KeyEvent> keys;
    std::vector<unsigned> chars;
    std::vector<std::pair<int, int>> buttons;
    std::vector<std::pair<double, double>> scrolls;
    window.onKey = [&](int key, int action, int mods) { keys.push_back({key, action, mods}); };
    window.onChar = [&](unsigned c) { chars.push_back(c); };
    window.onMouseButton = [&](int button, int action) { buttons.emplace_back(button, action); };
    window.onScroll = [&](double dx, double dy) { scrolls.emplace_back(dx, dy); };
    window.show();
    ASSERT_TRUE(pollUntil(window, [&] { return !findWindows(title, true).empty(); }));
    const std::string id = findWindows(title, true).front();
    run("xdotool windowfocus --sync " + id + " 2>&1");
    ASSERT_TRUE(pollUntil(window, [&] { return window.isFocused(); }));

    run("xdotool key --clearmodifiers a");
    ASSERT_TRUE(pollUntil(window, [&] { return keys.size() >= 2 && !chars.empty(); }));
    EXPECT_EQ(keys[0].key, GLFW_KEY_A);
    EXPECT_EQ(keys[0].action, GLFW_PRESS);
    EXPECT_EQ(keys[1].key, GLFW_KEY_A);
    EXPECT_EQ(keys[1].action, GLFW_RELEASE);
    EXPECT_EQ(chars[0], unsigned('a'));

    keys.clear();
    chars.clear();
    run("xdotool key shift+F3");
    ASSERT_TRUE(pollUntil(window, [&] {
        for (const KeyEvent& e : keys)
            if (e.key == GLFW_KEY_F3 && e.action == GLFW_PRESS) return true;
        return false;
    }));
    for (const KeyEvent& e : keys) {
        if (e.key == GLFW_KEY_F3 && e.action == GLFW_PRESS) {
            EXPECT_TRUE(e.mods & GLFW_MOD_SHIFT);
        }
    }
    EXPECT_TRUE(chars.empty());

    chars.clear();
    run("xdotool type --delay 20 'Hi!'");
    ASSERT_TRUE(pollUntil(window, [&] { return chars.size() >= 3; }));
    EXPECT_EQ(chars, (std::vector<unsigned>{'H', 'i', '!'}));

    run("xdotool mousemove --window " + id + " 50 60 click 1 click 3");
    ASSERT_TRUE(pollUntil(window, [&] { return buttons.size() >= 4; }));
    EXPECT_EQ(buttons[0], std::make_pair(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS));
    EXPECT_EQ(buttons[1], std::make_pair(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE));
    EXPECT_EQ(buttons[2], std::make_pair(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS));
    EXPECT_EQ(buttons[3], std::make_pair(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE));
    double x = 0, y = 0;
    window.cursorPosition(x, y);
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 60);

    run("xdotool click 4 click 5");
    ASSERT_TRUE(pollUntil(window, [&] { return scrolls.size() >= 2; }));
    EXPECT_EQ(scrolls[0], std::make_pair(0.0, 1.0));
    EXPECT_EQ(scrolls[1], std::make_pair(0.0, -1.0));

    // Held state comes from the real keyboard first.
    run("xdotool keydown b");
    EXPECT_TRUE(pollUntil(window, [&] { return window.isKeyDown(GLFW_KEY_B); }));
    run("xdotool keyup b");
    EXPECT_TRUE(pollUntil(window, [&] { return !window.isKeyDown(GLFW_KEY_B); }));

    window.requestClose();
    EXPECT_TRUE(window.shouldClose());
}

}  // namespace
}  // namespace drovik

// Mesa kept loaded, the X display held and the leak checker's suppressions for Mesa come with
// the GL test harness that this program links.
