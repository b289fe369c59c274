/*
 * Keeps one index, `selection`, into a table of four game modes and lets the switch key and the
 * pointer both move it. The index stays within 0 to 3, because it is set by table lookup, modulo 4
 * or the slot loop. Rendering also does the hover test, so pointer movement takes effect there and
 * not in a mouse handler. Releasing the modifier key sends the mode at that index to the session
 * and closes the screen.
 */
#include "client/screens/game_mode_switcher_screen.h"

#include <string>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/key_names.h"
#include "client/data/item_registry.h"
#include "client/data/item_stack.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "client/session/game_session.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {
constexpr int kF3 = 292, kF4 = 293;
}  // namespace

// The position here is the slot index, which differs from the mode number: survival is mode 0 but
// slot 1.
const std::array<GameModeSlot, 4> kGameModeSlots = {{
    {1, "gameMode.creative", "grass_block"},
    {0, "gameMode.survival", "iron_sword"},
    {2, "gameMode.adventure", "buried_treasure_map"},
    {3, "gameMode.spectator", "ender_eye"},
}};

int gameModeSlot(int gameMode) {
    for (size_t i = 0; i < kGameModeSlots.size(); ++i)
        if (kGameModeSlots[i].gameMode == gameMode) return int(i);
    return 0;
}

GameModeSwitcherScreen::GameModeSwitcherScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services_(services) {
    if (const GameSession* session = services.session) {
        // A negative previous mode means there is none. A creative player without one starts on
        // gameModeSlot(0), which is slot 1.
        if (session->previousGameMode >= 0) selection = gameModeSlot(session->previousGameMode);
        else selection = session->gameMode() == 1 ? gameModeSlot(0) : gameModeSlot(1);
    }
}

bool GameModeSwitcherScreen::bindingMatches(const char* name, int fallback, int key) const {
    const size_t index = keyBindingIndex(name);
    // The fallback key applies when the name is not a built-in binding or the options hold no
    // entry for it.
    if (index >= kBuiltInKeyBindingCount || !services_.options || index >= services_.options->keyBindings.size())
        return key == fallback;
    const InputKey& binding = services_.options->keyBindings[index];
    // A binding moved to a mouse button matches no key at all; the fallback is not consulted then.
    return !binding.isMouse() && binding.code == key;
}

bool GameModeSwitcherScreen::isSwitchKey(int key) const { return bindingMatches("key.debug.switchGameMode", kF4, key); }
bool GameModeSwitcherScreen::isModifierKey(int key) const { return bindingMatches("key.debug.modifier", kF3, key); }

bool GameModeSwitcherScreen::keyPressed(int key, int mods) {
    if (isSwitchKey(key)) {
        // Makes the next render note the pointer's place afresh, so a pointer resting on a slot
        // does not undo this step.
        mouseRecorded = false;
        selection = (selection + 1) % 4;
        return true;
    }
    return Screen::keyPressed(key, mods);
}

void GameModeSwitcherScreen::keyReleased(int key, int) {
    if (!isModifierKey(key)) return;
    // Without a session the screen just closes.
    if (services_.session) services_.session->requestGameMode(kGameModeSlots[size_t(selection)].gameMode);
    navigator.closeScreen();
}

void GameModeSwitcherScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    g.timeMs = frame.timeMs;
    GameSession* session = services_.session;
    // Drawn first, so that the switcher's panel lies over the HUD.
    if (session) session->renderHud(g, width, height, false);
    const int cx = width / 2, cy = height / 2;
    UiContext& ui = navigator.uiContext();
    Font& font = g.font;
    // The panel is the 125 x 75 corner of a 128 x 128 texture, and 62 is half its width.
    g.blit(g.textures.get("gui/container/gamemode_switcher.png"), cx - 62, cy - 58, 0, 0, 125, 75, 128, 128,
           0xFFFFFFFFu);
    const std::string title = ui.translate(kGameModeSlots[size_t(selection)].nameKey);
    g.drawString(title, float(cx - font.width(title) / 2), float(cy - 51), 0xFFFFFFFFu, true);

    // The hint: the text around its "%s", with the switch key's name in aqua.
    std::string keyText = "F4";
    const size_t switchIndex = keyBindingIndex("key.debug.switchGameMode");
    if (switchIndex < kBuiltInKeyBindingCount && services_.options && switchIndex < services_.options->keyBindings.size())
        keyText = keyDisplayName(services_.options->keyBindings[switchIndex],
                                 TranslateFunction([&ui](const std::string& key) { return ui.translate(key); }));
    const std::string hint = ui.translate("debug.gamemodes.select_next");
    std::string before, after = hint;
    // A translation without "%s" leaves `before` empty, so the key's name stands in front of the
    // whole text.
    if (const size_t at = hint.find("%s"); at != std::string::npos) {
        before = hint.substr(0, at);
        after = hint.substr(at + 2);
    }
    // The three parts are centred as one line, then drawn one after another with x advanced by
    // each width.
    float x = float(cx - (font.width(before) + font.width(keyText) + font.width(after)) / 2);
    const float hintY = float(cy + 5);
    g.drawString(before, x, hintY, 0xFFFFFFFFu, true);
    x += float(font.width(before));
    g.drawString(keyText, x, hintY, 0xFF55FFFFu, true);
    x += float(font.width(keyText));
    g.drawString(after, x, hintY, 0xFFFFFFFFu, true);

    // The pointer counts once it left the place noted when hovering was last disarmed.
    bool moved = false;
    if (!mouseRecorded) {
        recordedMouseX = mouseX;
        recordedMouseY = mouseY;
        mouseRecorded = true;
    } else {
        // Compared with the noted place, not with the previous frame, so a pointer that moved away
        // and then rests on a slot keeps counting.
        moved = mouseX != recordedMouseX || mouseY != recordedMouseY;
    }
    for (int i = 0; i < 4; ++i) {
        // Slots are 31 apart and 26 wide: they start at cx - 59, -28, +3 and +34, and the last
        // ends at cx + 59, which centres the row.
        const int sx = cx + 31 * i - 59, sy = cy - 31;
        g.blitSprite("gamemode_switcher/slot", sx, sy, 26, 26, 0xFFFFFFFFu);
        if (i == selection) g.blitSprite("gamemode_switcher/selection", sx, sy, 26, 26, 0xFFFFFFFFu);
        // An unknown item or a session without icons leaves the slot's frame empty; the mode can
        // still be chosen.
        if (session && session->itemIcons)
            if (const std::optional<uint16_t> item = itemRegistry().findItem(kGameModeSlots[size_t(i)].iconItem))
                drawItem(g, *session->itemIcons, ItemStack(*item, 1), sx + 5, sy + 5);
        // Tested after this slot was drawn, so a newly hovered slot shows its highlight from the
        // next frame.
        if (moved && mouseX >= sx && mouseX <= sx + 25 && mouseY >= sy && mouseY <= cy - 6) selection = i;
    }
}

}  // namespace drovik
