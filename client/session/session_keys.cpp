// The game session's keyboard and mouse while the world is played: hotbar keys and the wheel,
// the debug key with its combinations, the toggle latches, pick, drop, perspective and the hand
// swap. Continuous movement, attacking and using read the held bindings elsewhere.
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "client/app/core/clipboard.h"
#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/saturate.h"
#include "client/resources/language.h"
#include "client/session/game_session.h"
#include "client/session/server_link.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

constexpr int kControl = 0x2;
constexpr int kKeyQ = 81;

// The player actions of a server: drop the whole stack, drop one item, swap the hands.
constexpr int32_t kDropStack = 3;
constexpr int32_t kDropOne = 4;
constexpr int32_t kSwapHands = 6;

}  // namespace

bool GameSession::isKeyBound(std::string_view name, int key) const {
    const size_t index = keyBindingIndex(name);
    const KeyBindings& bindings = options().keyBindings;
    if (index >= kBuiltInKeyBindingCount || index >= bindings.size()) return false;
    const InputKey& binding = bindings[index];
    // An unbound binding (-1) never matches, not even GLFW's unknown key (also -1).
    return !binding.isMouse() && binding.code >= 0 && binding.code == key;
}

void GameSession::debugMessage(const std::string& text) {
    addChatMessage("\u00a7e\u00a7l" + translation("debug.prefix") + "\u00a7r " + text);
}

void GameSession::keyPressed(int key, int mods) {
    // 1. The mods hear every key (their bindings on it, while the services hold a mod host).
    sendModKeyEvent(InputKey{InputKey::kKeyboard, key}, true);
    // 2. The hotbar keys; a later match wins.
    if (gameMode() != 3)
        for (int n = 1; n <= 9; ++n)
            if (isKeyBound("key.hotbar." + std::to_string(n), key)) inventory.selected = n - 1;
    // 3. The debug key itself.
    if (isKeyBound("key.debug.overlay", key) || isKeyBound("key.debug.modifier", key)) {
        if (!debugKeyHeld) {
            debugKeyHeld = true;
            debugComboUsed = false;
        }
    } else if (debugKeyHeld) {
        // 4. A combination while it is held.
        if (isKeyBound("key.debug.showAdvancedTooltips", key)) {
            debugComboUsed = true;
            advancedTooltips = !advancedTooltips;
            debugMessage(translation(advancedTooltips ? "debug.advanced_tooltips.on" : "debug.advanced_tooltips.off"));
        }
        if (isKeyBound("key.debug.switchGameMode", key)) {
            debugComboUsed = true;
            if (ready) {
                if (levelInfo.allowCommands) gameModeSwitcherRequested = true;
                else debugMessage(translation("debug.gamemodes.error"));
            }
        }
        if (handleDebugCombination(key)) return;
        if (isKeyBound("key.debug.spectate", key)) {
            debugComboUsed = true;
            if (ready) {
                if (!levelInfo.allowCommands) debugMessage(translation("debug.creative_spectator.error"));
                else if (gameMode() == 3) setGameMode(previousGameMode >= 0 && previousGameMode <= 2 ? previousGameMode : 1);
                else setGameMode(3);
            }
        }
    }
    // 5. The toggle latches.
    const GameOptions& o = options();
    if (o.toggleCrouch && isKeyBound("key.sneak", key)) sneakToggled = !sneakToggled;
    if (o.toggleSprint && isKeyBound("key.sprint", key)) sprintToggled = !sprintToggled;
    // 6. Pick the targeted block.
    if (isKeyBound("key.pickItem", key) && target.hit) pickBlock(worldRenderer.world.getBlock(target.x, target.y, target.z));
    // 7. Drop from the selected slot; Control throws the whole stack.
    if (isKeyBound("key.drop", key) && ready && gameMode() != 3 && !dead) {
        const bool whole = (mods & kControl) != 0;
        if (isRemote()) {
            if (!inventory.item(inventory.selected).isEmpty()) {
                if (server) server->sendPlayerAction(whole ? kDropStack : kDropOne);
                swingHand();
            }
        } else {
            const ItemStack taken = inventory.takeFromSelected(whole);
            if (!taken.isEmpty()) {
                dropItem(taken, false);
                swingHand();  // (sends nothing in a local world)
            }
        }
    }
    // 8. The camera's perspective.
    if (isKeyBound("key.togglePerspective", key) && ready) perspective = (perspective + 1) % 3;
    // 9. Swap the hands.
    if (isKeyBound("key.swapOffhand", key) && ready && gameMode() != 3) {
        if (isRemote()) {
            if (server) server->sendPlayerAction(kSwapHands);
        } else {
            std::swap(inventory.items[size_t(std::clamp(inventory.selected, 0, 8))], inventory.items[40]);
        }
    }
}

void GameSession::keyReleased(int key) {
    // 1. The mods hear releases too.
    sendModKeyEvent(InputKey{InputKey::kKeyboard, key}, false);
    // 2. The debug key let go: the overlay flips unless a combination was used meanwhile.
    if ((isKeyBound("key.debug.overlay", key) || isKeyBound("key.debug.modifier", key)) && debugKeyHeld) {
        debugKeyHeld = false;
        if (!debugComboUsed) debugScreen = !debugScreen;
        debugComboUsed = false;
    }
}

bool GameSession::handleDebugCombination(int key) {
    const bool remembered = debugComboUsed;
    debugComboUsed = false;
    if (isKeyBound("key.debug.showHitboxes", key)) {
        debugComboUsed = true;
        showHitboxes = !showHitboxes;
        debugMessage(translation(showHitboxes ? "debug.show_hitboxes.on" : "debug.show_hitboxes.off"));
    }
    if (isKeyBound("key.debug.showChunkBorders", key)) {
        debugComboUsed = true;
        showChunkBorders = !showChunkBorders;
        debugMessage(translation(showChunkBorders ? "debug.chunk_boundaries.on" : "debug.chunk_boundaries.off"));
    }
    if (isKeyBound("key.debug.clearChat", key)) {
        debugComboUsed = true;
        chatLog.lines.clear();
        chatLog.scrollOffset = 0;
    }
    if (isKeyBound("key.debug.reloadChunk", key)) {
        debugComboUsed = true;
        worldRenderer.remeshAll();
        debugMessage(translation("debug.reload_chunks.message"));
    }
    if (isKeyBound("key.debug.copyLocation", key)) {
        debugComboUsed = true;
        static constexpr std::array<const char*, 3> kDimensions = {"zuriredev:overworld", "zuriredev:the_nether",
                                                                    "zuriredev:the_end"};
        char text[512];
        std::snprintf(text, sizeof text, "/execute in %s run tp @s %.2f %.2f %.2f %.2f %.2f",
                      kDimensions[size_t(std::clamp(dimension, 0, 2))], player.position.x, player.position.y,
                      player.position.z, double(player.yaw), double(player.pitch));
        setClipboardText(text);
        debugMessage(translation("debug.copy_location.message"));
    }
    if (key == kKeyQ) {
        debugComboUsed = true;
        debugMessage(translation("debug.help.message"));
        for (const char* help : {"debug.reload_chunks.help", "debug.show_hitboxes.help", "debug.chunk_boundaries.help",
                                 "debug.clear_chat.help", "debug.copy_location.help", "debug.advanced_tooltips.help",
                                 "debug.creative_spectator.help", "debug.gamemodes.help", "debug.help.help"})
            addChatMessage(translation(help));
    }
    const bool handled = debugComboUsed;
    debugComboUsed = handled || remembered;
    return handled;
}

void GameSession::mouseReleased(int button) { sendModKeyEvent(InputKey{InputKey::kMouse, button}, false); }

void GameSession::mousePressed(int button) {
    // 1. The mods hear the press (and mouseReleased the release).
    sendModKeyEvent(InputKey{InputKey::kMouse, button}, true);
    // 2. Pick with a mouse binding.
    const size_t index = keyBindingIndex("key.pickItem");
    const KeyBindings& bindings = options().keyBindings;
    if (index >= bindings.size()) return;
    const InputKey& pick = bindings[index];
    if (pick.isMouse() && pick.code == button && ready && target.hit)
        pickBlock(worldRenderer.world.getBlock(target.x, target.y, target.z));
}

void GameSession::scrollHotbar(double delta) {
    if (delta == 0 || gameMode() == 3) return;
    const GameOptions& o = options();
    if (o.discreteMouseScroll) delta = delta > 0 ? 1.0 : -1.0;
    delta *= o.mouseWheelSensitivity;
    double sum = delta;
    if (scrollAccumulator == 0 || (scrollAccumulator > 0) == (delta > 0)) sum += scrollAccumulator;
    const int steps = truncToInt(sum);
    if (steps == 0) {
        scrollAccumulator = sum;
        return;
    }
    scrollAccumulator = sum - steps;
    const int selected = std::clamp(inventory.selected, 0, 8) + (steps > 0 ? -1 : 1);
    inventory.selected = (selected + 9) % 9;
}

}  // namespace drovik
