#pragma once
// The panel that slides in at the top left when a music track starts: a music-note icon in
// cycling dye colours and the track's title. It slides in for 600 ms, holds for five seconds and
// slides out for 600 ms. The client calls show from its music callback and render every frame
// after the top screen, both with its clock in milliseconds. Main thread.
#include <cstdint>
#include <string>

namespace drovik {

class GuiGraphics;

class NowPlayingToast {
public:
    std::string title;
    double start = 0;     // ms on the client's clock
    bool active = false;  // false until the first show

    // Starts (or restarts) the slide with this title.
    void show(std::string title, double nowMs);
    void render(GuiGraphics& g, double nowMs);
};

// The dye colours in turn, each holding for 750 ms while it blends into the next; the whole cycle
// takes 9 s. ARGB, opaque.
uint32_t dyeCycleColour(double nowMs);

}  // namespace drovik
