/*
 * Opens the program's window through GLFW, with Vulkan when asked for and usable and OpenGL
 * otherwise, and passes input to the handlers stored in Window. The constructor settles the
 * graphics API once; usesVulkan then steers presenting, vertical sync and teardown. Callbacks find
 * their object through the window's user pointer, while the polling methods also consult
 * scriptedInput, so a run can be played by script. A background window stays hidden and refuses
 * fullscreen, cursor capture and pointer positions. GLFW is started in the constructor and
 * terminated in the destructor, so two Window objects must not overlap.
 */
#include "client/app/window.h"

#include "client/app/core/shell.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/vulkan_backend.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>

namespace drovik {

namespace {

#include "client/app/window_icon_png.inc"

void glfwErrorCallback(int code, const char* description) {
    // Passing null to %s is undefined, hence the empty text.
    std::fprintf(stderr, "[glfw] error %d: %s\n", code, description != nullptr ? description : "");
}

// The environment is read on the first call and the answer kept for the rest of the run. Presence
// alone counts: a value of "0" also turns it on.
bool forceGl33() {
    static const bool set = std::getenv("DROVIK_GL33") != nullptr;
    return set;
}

// Null once the destructor has cleared the pointer, which is why each callback tests the result
// before using it.
Window* windowOf(GLFWwindow* handle) {
    return static_cast<Window*>(glfwGetWindowUserPointer(handle));
}

// Presses and releases both arrive here, told apart by action; the modifier keys are not passed
// on.
void mouseButtonCallback(GLFWwindow* handle, int button, int action, int mods) {
    Window* window = windowOf(handle);
    if (window != nullptr && window->onMouseButton) window->onMouseButton(button, action);
}

// Held keys also come through as GLFW_REPEAT, so a handler that wants one reaction per press has
// to check action.
void keyCallback(GLFWwindow* handle, int key, int scancode, int action, int mods) {
    Window* window = windowOf(handle);
    if (window != nullptr && window->onKey) window->onKey(key, action, mods);
}

// GLFW delivers a Unicode code point after keyboard layout and modifiers are applied, so text
// entry belongs here and not in the key callback.
void charCallback(GLFWwindow* handle, unsigned codepoint) {
    Window* window = windowOf(handle);
    if (window != nullptr && window->onChar) window->onChar(codepoint);
}

void scrollCallback(GLFWwindow* handle, double xoffset, double yoffset) {
    Window* window = windowOf(handle);
    if (window != nullptr && window->onScroll) window->onScroll(xoffset, yoffset);
}

// The standard cursors by shape index: arrow, pointing hand, not allowed, horizontal resize,
// vertical resize, text beam. GLFW 3.3 has no "not allowed" shape; the arrow stands in for it.
constexpr int kCursorShapes[6] = {GLFW_ARROW_CURSOR,   GLFW_HAND_CURSOR,    GLFW_ARROW_CURSOR,
                                  GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR, GLFW_IBEAM_CURSOR};

}  // namespace

// A size that does not decode is left out and the others are kept. The result can be empty, in
// which case setIcon leaves the window's icon alone.
std::vector<Image> programIconImages() {
    const std::span<const unsigned char> pngs[] = {kIconPng16, kIconPng24,  kIconPng32, kIconPng48,
                                                   kIconPng64, kIconPng128, kIconPng256};
    std::vector<Image> images;
    for (const auto& png : pngs) {
        if (auto image = decodeImage(std::span<const uint8_t>(png.data(), png.size())))
            images.push_back(std::move(*image));
    }
    return images;
}

// A constructor that throws gets no destructor call, so each failure after glfwInit has to destroy
// the window and terminate GLFW itself before the exception leaves.
Window::Window(int width, int height, const std::string& title, bool background, bool showLater,
               bool borderless, bool vulkan)
    : background_(background), borderless_(borderless && !background) {
    // GLFW allows this before glfwInit, and only in this order are errors of the initialisation
    // itself printed.
    glfwSetErrorCallback(glfwErrorCallback);
    if (glfwInit() != GLFW_TRUE) throw std::runtime_error("failed to initialise GLFW");

    // Hints are global to GLFW and persist until changed, so they are reset before being set.
    glfwDefaultWindowHints();
    // The window stays hidden until show() is called.
    if (!background && showLater) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (borderless_) glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    if (background) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    }

    if (vulkan) {
        std::string reason;
        // Probed before a window is made, so on a machine without usable Vulkan the OpenGL path
        // starts with nothing to undo.
        if (!vulkan::probe(&reason)) {
            graphicsNote = "vulkan cannot be used (" + reason + "): drawing with opengl";
        } else {
            // A Vulkan surface needs a window without an OpenGL context.
            glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
            handle_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
            // Drops whatever the probe wrote, so the note below carries only what the start
            // reports. If the window itself could not be made, the reason stays empty.
            reason.clear();
            if (handle_ != nullptr && vulkan::start(handle_, !background, !background, reason)) {
                usesVulkan = true;
            } else {
                // This window was created without a context and cannot be given one later, so it
                // is discarded and the OpenGL path makes its own.
                if (handle_ != nullptr) glfwDestroyWindow(handle_);
                handle_ = nullptr;
                graphicsNote = "vulkan could not be started (" + reason + "): drawing with opengl";
            }
        }
    }

    if (!usesVulkan) {
        // Needed after a failed Vulkan start, because the no-API hint set above would still apply
        // to the next window.
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        static constexpr std::pair<int, int> kVersions[] = {{4, 5}, {3, 3}};
        for (const auto& [major, minor] : kVersions) {
            // Tries 4.5 first and falls back to 3.3; with the override set, 4.5 is skipped and 3.3
            // is the single attempt.
            if (forceGl33() && !(major == 3 && minor == 3)) continue;
            glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
            // Noted before the attempt, so the list includes versions that failed; when creation
            // succeeds, its last entry is the version that was asked for.
            contextVersionsTried_.emplace_back(major, minor);
            handle_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
            if (handle_ != nullptr) break;
        }
        if (handle_ == nullptr) {
            glfwTerminate();
            throw std::runtime_error("failed to create a window with an OpenGL 3.3 core context");
        }
        glfwMakeContextCurrent(handle_);
        // Acts on the current context, so it has to follow glfwMakeContextCurrent. A background
        // run does not wait for the display.
        glfwSwapInterval(background ? 0 : 1);
        try {
            // Function loading also needs the current context. If it throws, the window and GLFW
            // are released and the same exception goes on to the caller.
            loadGlFunctions();
        } catch (...) {
            glfwDestroyWindow(handle_);
            handle_ = nullptr;
            glfwTerminate();
            throw;
        }
    }

    // Set before the callbacks are installed so that they find their object. GLFW keeps this raw
    // address, so the Window must stay where it is in memory.
    glfwSetWindowUserPointer(handle_, this);
    glfwSetMouseButtonCallback(handle_, mouseButtonCallback);
    glfwSetKeyCallback(handle_, keyCallback);
    glfwSetCharCallback(handle_, charCallback);
    glfwSetScrollCallback(handle_, scrollCallback);

    // An entry is null when GLFW cannot provide the shape. cursors_ must not have more entries
    // than kCursorShapes.
    for (size_t i = 0; i < cursors_.size(); ++i) cursors_[i] = glfwCreateStandardCursor(kCursorShapes[i]);
}

Window::~Window() {
    for (GLFWcursor*& cursor : cursors_) {
        if (cursor != nullptr) glfwDestroyCursor(cursor);
        cursor = nullptr;
    }
    // Vulkan goes first because its surface belongs to the window destroyed below.
    if (usesVulkan) vulkan::teardown();
    if (handle_ != nullptr) {
        // Destroying a window can still trigger callbacks; with the pointer cleared they find no
        // object and do nothing.
        glfwSetWindowUserPointer(handle_, nullptr);
        glfwDestroyWindow(handle_);
    }
    handle_ = nullptr;
    glfwTerminate();
}

void Window::pollEvents() { glfwPollEvents(); }

void Window::beginFrame() {
    if (usesVulkan) vulkan::beginFrameWork();
}

void Window::swapBuffers() {
    if (usesVulkan)
        vulkan::present();
    else
        glfwSwapBuffers(handle_);
}

// Sets a flag that shouldClose() reports; the window stays open and usable until the main loop
// acts on it.
void Window::requestClose() { glfwSetWindowShouldClose(handle_, GLFW_TRUE); }

void Window::setFullscreen(bool on) {
    if (background_ || on == fullscreen_) return;
    if (on) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        // Without a monitor or mode the window stays as it is and fullscreen_ remains false, so a
        // later call tries again.
        if (mode == nullptr) return;
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetWindowPos(handle_, &x, &y);
        glfwGetWindowSize(handle_, &w, &h);
        // Position and size are stored before the switch, as they are what leaving fullscreen
        // restores.
        windowedX_ = x;
        windowedY_ = y;
        windowedWidth_ = w;
        windowedHeight_ = h;
        // Uses the monitor's current mode, so its resolution and refresh rate do not change.
        glfwSetWindowMonitor(handle_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        // GLFW requires a size above zero, so an unusable stored size becomes 1. The refresh rate
        // is ignored for a windowed window.
        glfwSetWindowMonitor(handle_, nullptr, windowedX_, windowedY_,
                             windowedWidth_ > 0 ? windowedWidth_ : 1,
                             windowedHeight_ > 0 ? windowedHeight_ : 1, 0);
    }
    fullscreen_ = on;
    // The swap setting is applied again after the switch, as it may not survive the change of
    // monitor.
    if (usesVulkan)
        vulkan::onFullscreenChanged();
    else
        glfwSwapInterval(vsync_ ? 1 : 0);
}

void Window::cursorDelta(double& dx, double& dy) {
    // A background window never holds the pointer: wherever the display's pointer goes (moved by
    // the person at the screen or another program) is no turn of the view.
    if (background_) {
        dx = 0;
        dy = 0;
        return;
    }
    double x = 0, y = 0;
    glfwGetCursorPos(handle_, &x, &y);
    // Movement is measured since the previous call, so each call uses it up: from x 400 to 412
    // gives dx 12, and a second call straight after gives 0. Without a previous position the
    // answer is 0.
    if (haveLastCursor_) {
        dx = x - lastCursorX_;
        dy = y - lastCursorY_;
    } else {
        dx = 0;
        dy = 0;
    }
    haveLastCursor_ = true;
    lastCursorX_ = x;
    lastCursorY_ = y;
}

void Window::setCursorCaptured(bool captured) {
    if (background_) {
        // A background window never captures; it only lets go of a capture.
        if (captured || !cursorCaptured_) return;
    } else if (captured == cursorCaptured_) {
        return;
    }
    cursorCaptured_ = captured;
    // GLFW changes to a virtual cursor position while captured, so a difference across the switch
    // would turn the view with a jump. Forgetting the old position makes the next delta zero.
    haveLastCursor_ = false;
    glfwSetInputMode(handle_, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    // Raw motion skips the desktop's pointer acceleration. Setting it where it is unsupported is a
    // GLFW error, hence the query.
    if (glfwRawMouseMotionSupported() == GLFW_TRUE)
        glfwSetInputMode(handle_, GLFW_RAW_MOUSE_MOTION, captured ? GLFW_TRUE : GLFW_FALSE);
}

void Window::setIconFromResource() {
    if (handle_ == nullptr) return;
    setIcon(programIconImages());
}

void Window::show() {
    if (!background_) glfwShowWindow(handle_);
}

void Window::setIcon(const std::vector<Image>& images) {
    std::vector<GLFWimage> glfwImages;
    for (const Image& image : images) {
        if (image.width <= 0 || image.height <= 0) continue;
        // Four bytes per pixel are needed: a 16x16 image must hold at least 1024. The casts come
        // before the product so it is not computed in int. A shorter buffer would let GLFW read
        // past its end.
        if (image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
            continue;
        GLFWimage entry;
        entry.width = image.width;
        entry.height = image.height;
        // GLFW's struct takes a non-const pointer, but the pixels are only read and are copied
        // during the call below; images has to stay alive until then.
        entry.pixels = const_cast<unsigned char*>(image.pixels.data());
        glfwImages.push_back(entry);
    }
    // A count of zero would tell GLFW to go back to the default icon.
    if (glfwImages.empty()) return;
    glfwSetWindowIcon(handle_, static_cast<int>(glfwImages.size()), glfwImages.data());
}

void Window::setVsync(bool on) {
    // Stored even for a background window; setFullscreen uses the value to restore the interval
    // under OpenGL.
    vsync_ = on;
    if (background_) return;
    if (usesVulkan)
        vulkan::setSwapInterval(on);
    else
        glfwSwapInterval(on ? 1 : 0);
}

void Window::setCursorShape(int index) {
    if (index == cursorShape_) return;
    // An index outside the table is remembered too but leaves the shown cursor unchanged. Within
    // the table, a null entry makes GLFW show its default arrow.
    cursorShape_ = index;
    if (index >= 0 && index < static_cast<int>(cursors_.size())) glfwSetCursor(handle_, cursors_[index]);
}

void Window::openExternal(const std::string& target) { shellOpen(target); }

bool Window::shouldClose() const { return glfwWindowShouldClose(handle_) != 0; }

// In screen coordinates, like the cursor position. On a scaled display this can differ from
// framebufferSize, which is in pixels and is the one to draw with.
void Window::windowSize(int& width, int& height) const { glfwGetWindowSize(handle_, &width, &height); }

void Window::framebufferSize(int& width, int& height) const {
    glfwGetFramebufferSize(handle_, &width, &height);
}

void Window::cursorPosition(double& x, double& y) const {
    // A background window is never under the pointer: it answers a point left of and above it, so
    // no widget shows the hover of wherever the display's pointer happens to be ("--mouse" and the
    // scripted pointer events place the cursor of such a run).
    if (background_) {
        x = -1;
        y = -1;
        return;
    }
    glfwGetCursorPos(handle_, &x, &y);
}

bool Window::isFocused() const { return glfwGetWindowAttrib(handle_, GLFW_FOCUSED) == 1; }

// A key counts as down when either the real keyboard or the script holds it, so a script can add
// presses but not release a real one. The range check guards the array access.
bool Window::isKeyDown(int key) const {
    if (glfwGetKey(handle_, key) == GLFW_PRESS) return true;
    if (key >= 0 && key < kScriptedKeys) return scriptedInput[static_cast<size_t>(key)] != 0;
    return false;
}

bool Window::isMouseButtonDown(int button) const {
    if (glfwGetMouseButton(handle_, button) == GLFW_PRESS) return true;
    // Buttons share the array with the keys and start behind them: button 1 is at kScriptedKeys +
    // 1.
    if (button >= 0 && button < kScriptedButtons)
        return scriptedInput[static_cast<size_t>(kScriptedKeys + button)] != 0;
    return false;
}

bool Window::isShiftDown() const {
    return glfwGetKey(handle_, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS ||
           glfwGetKey(handle_, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
}

std::vector<std::string> Window::videoModes() const {
    std::vector<std::string> result;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return result;
    int count = 0;
    // GLFW owns this array and may replace it later, so the entries are copied into strings and
    // nothing is freed.
    const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
    if (modes == nullptr) return result;
    for (int i = 0; i < count; ++i) {
        char text[64];
        // Colour depth is the sum of the three channels: 8 + 8 + 8 at 1920 by 1080 and 60 Hz reads
        // "1920x1080@60 (24bit)".
        std::snprintf(text, sizeof text, "%dx%d@%d (%dbit)", modes[i].width, modes[i].height,
                      modes[i].refreshRate, modes[i].redBits + modes[i].greenBits + modes[i].blueBits);
        result.emplace_back(text);
    }
    return result;
}

}  // namespace drovik
