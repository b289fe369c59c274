#pragma once
// The Vulkan back end's entry points as the window and the graphics-API helpers see them: the
// probe, the start on a window made without a client API, the frame-time calls and the teardown.
// The back end runs on the main thread only.
#include <string>

struct GLFWwindow;

namespace drovik::vulkan {

// Whether the program offers the Vulkan back end: always true (the graphics-API option asks it).
bool isCompiledIn();

// Whether Vulkan can be used on this machine. Computed once per process (main thread); every
// call copies the sentence (a device description, or the refusal) into *reason when reason is not
// null.
bool probe(std::string* reason);

// Starts the back end on a window made without a client API. True at once when it already runs;
// false with the refusal's sentence in reason otherwise, and nothing of the back end left.
bool start(GLFWwindow* window, bool present, bool vsync, std::string& reason);

// Whether the back end runs (and owns the GL table's entries).
bool isActive();

// Where the window would swap buffers: ends the frame and shows it.
void present();
// Where a frame's work begins: waits for what the GPU still does of the frame that last used
// this frame's slot, which the frame's first upload would otherwise wait for inside the time
// budget of the uploads.
void beginFrameWork();
// The window's fullscreen state changed: the swapchain is remade at the next present.
void onFullscreenChanged();
void setSwapInterval(bool vsync);
// The window goes: the back end shuts down when it runs.
void teardown();

// The orderly end of a running back end: every GPU object destroyed, the GL entries null, the
// state reset; "[vulkan] validation: N error(s)" on standard error when validation was on.
void shutdown();
// Writes the emulated functions into the GL function table and sets its version to 4.5.
void installGlFunctions();

}  // namespace drovik::vulkan
