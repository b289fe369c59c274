#pragma once
// The Vulkan back end's entry points as the window and the graphics-API helpers see them.
// This build carries no Vulkan back end: the probe says so, start refuses, and the operations
// that act on a running back end do nothing.
#include <string>

struct GLFWwindow;

namespace drovik::vulkan {

// Whether the program carries the Vulkan back end (false in this build).
bool isCompiledIn();

// Whether Vulkan can be used on this machine. The test runs once (main thread); every call copies
// the stored reason into *reason when reason is not null. False always comes with a reason.
bool probe(std::string* reason);

// Tests only: the answer and reason that probe gives from now on, so that the window's fallback
// after a failed start can be exercised. start still fails: this build has no back end.
void setProbeResultForTesting(bool usable, const std::string& reason);

// Starts the back end on a window made without a client API. True at once when it already runs;
// false with the failure's message in reason otherwise.
bool start(GLFWwindow* window, bool present, bool vsync, std::string& reason);

// Whether the back end runs.
bool isRunning();

void present();
void onFullscreenChanged();
void setSwapInterval(bool vsync);
void teardown();

}  // namespace drovik::vulkan
