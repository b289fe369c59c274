#pragma once
// The client's one operating-system window: owns GLFW's lifetime, the GLFW window with its
// OpenGL core context (or no client API under the Vulkan back end), the standard cursors and the
// bridge from GLFW's input callbacks to the client's handlers. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/image.h"
#include "client/ui/window_input.h"

struct GLFWwindow;
struct GLFWcursor;

namespace drovik {

class Window final : public WindowInput {
public:
    // Handlers; empty until the client sets them. They run inside pollEvents.
    std::function<void(int button, int action)> onMouseButton;
    std::function<void(int key, int action, int mods)> onKey;
    std::function<void(unsigned codepoint)> onChar;
    std::function<void(double dx, double dy)> onScroll;

    // The Vulkan back end draws into this window (there is no OpenGL context).
    bool usesVulkan = false;
    // Why Vulkan was asked for and not used; empty otherwise.
    std::string graphicsNote;

    // Throws std::runtime_error when no window can be made.
    Window(int width, int height, const std::string& title, bool background, bool showLater,
           bool borderless, bool vulkan);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void pollEvents();
    void swapBuffers();
    // Before the frame's update: with Vulkan, the wait for the GPU's frame before last is done
    // here, not in the frame's first upload (nothing to do with OpenGL).
    void beginFrame();
    void requestClose();
    void setFullscreen(bool on);
    void cursorDelta(double& dx, double& dy) override;
    void setCursorCaptured(bool captured);
    // Gives the window the program's own icon (the embedded images of every size).
    void setIconFromResource();
    void show();
    void setIcon(const std::vector<Image>& images);
    void setVsync(bool on);
    void setCursorShape(int index);
    static void openExternal(const std::string& target);

    bool shouldClose() const;
    void windowSize(int& width, int& height) const;
    void framebufferSize(int& width, int& height) const override;
    // (-1, -1) in a background window, wherever the display's pointer is.
    void cursorPosition(double& x, double& y) const override;
    bool isFocused() const;
    bool isKeyDown(int key) const override;
    bool isMouseButtonDown(int button) const override;
    bool isShiftDown() const;
    std::vector<std::string> videoModes() const;

    GLFWwindow* handle() const { return handle_; }
    bool isBackground() const { return background_; }
    bool isBorderless() const { return borderless_; }
    bool isFullscreen() const { return fullscreen_; }
    bool isCursorCaptured() const { return cursorCaptured_; }
    int cursorShape() const { return cursorShape_; }
    bool vsync() const { return vsync_; }
    // The OpenGL context versions asked of GLFW, in order, while the window was made.
    const std::vector<std::pair<int, int>>& contextVersionsTried() const { return contextVersionsTried_; }

    // Synthetic held state: bytes 0..348 keys by GLFW key code, 349..356 mouse buttons 0..7.
    static constexpr int kScriptedKeys = 349;
    static constexpr int kScriptedButtons = 8;
    std::array<uint8_t, kScriptedKeys + kScriptedButtons> scriptedInput{};

private:
    GLFWwindow* handle_ = nullptr;
    bool background_ = false;
    bool borderless_ = false;
    bool fullscreen_ = false;
    bool vsync_ = true;
    bool cursorCaptured_ = false;
    bool haveLastCursor_ = false;
    double lastCursorX_ = 0;
    double lastCursorY_ = 0;
    int32_t windowedX_ = 0;
    int32_t windowedY_ = 0;
    int32_t windowedWidth_ = 0;
    int32_t windowedHeight_ = 0;
    std::array<GLFWcursor*, 6> cursors_{};
    int32_t cursorShape_ = 0;
    std::vector<std::pair<int, int>> contextVersionsTried_;
};

// The images of the program's icon, decoded from the PNGs built into the program (16, 24, 32, 48,
// 64, 128 and 256 pixels square).
std::vector<Image> programIconImages();

}  // namespace drovik
