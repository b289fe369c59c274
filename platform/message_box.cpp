/*
 * Shows an error box through SDL once the environment suggests a graphical session.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdlib>

namespace drovik::platform {

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool showErrorBox(const std::string& title, const std::string& message) {
    if (!hasDisplay()) return false;
    // Keeps SDL from putting its own handlers on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
}

}  // namespace drovik::platform
