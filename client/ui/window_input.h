#pragma once
// What the game session and other code below the client reads of the window: the keys and
// mouse buttons held (scripted input included), the cursor's movement and the framebuffer size.
// The client's Window implements it; tests give a scripted one. Main thread only.

namespace drovik {

class WindowInput {
public:
    virtual ~WindowInput() = default;

    // True while the key (a GLFW key code) is down, also when scripted input holds it.
    virtual bool isKeyDown(int key) const = 0;
    // True while the mouse button (0..7) is down, also when scripted input holds it.
    virtual bool isMouseButtonDown(int button) const = 0;
    // The cursor's movement in window pixels since the previous call (0, 0 on the first call, and
    // always in a background window); remembers the new position.
    virtual void cursorDelta(double& dx, double& dy) = 0;
    // The framebuffer size in pixels.
    virtual void framebufferSize(int& width, int& height) const = 0;
    // The cursor's position in window pixels; (0, 0) where the window has no cursor.
    virtual void cursorPosition(double& x, double& y) const {
        x = 0;
        y = 0;
    }
};

}  // namespace drovik
