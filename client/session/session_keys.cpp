// The keys of the played world: the presses the window hands over while no screen is open.
#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/session/game_session.h"

namespace drovik {

bool GameSession::isKeyBound(std::string_view name, int key) const {
    const size_t index = keyBindingIndex(name);
    const KeyBindings& bindings = options().keyBindings;
    if (index >= kBuiltInKeyBindingCount || index >= bindings.size()) return false;
    const InputKey& binding = bindings[index];
    return !binding.isMouse() && binding.code == key;
}

void GameSession::keyPressed(int key, int /*mods*/) {
    if (isKeyBound("key.togglePerspective", key) && ready) perspective = (perspective + 1) % 3;
}

}  // namespace drovik
