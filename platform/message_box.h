#pragma once
// A modal error box for messages the user must see even without a console.
#include <string>

namespace drovik::platform {

// Whether a graphical session is there to show a box on (DISPLAY or WAYLAND_DISPLAY is set).
bool hasDisplay();

// Shows a modal box with an error icon, the caption `title` and the text `message` (both UTF-8),
// and returns when the user closes it. Without a display nothing is shown. Returns true when a
// box was shown; the caller has already written the message where a console can see it.
bool showErrorBox(const std::string& title, const std::string& message);

}  // namespace drovik::platform
