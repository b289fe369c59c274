// The mods' view of the session: the state the mod host copies into every mod before it runs
// them, their tick, commands, key events, join and leave, and their world shapes.
#include "client/session/game_session.h"

#include <cmath>
#include <string>
#include <utility>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/log.h"
#include "client/data/block_registry.h"
#include "client/jvm/host/mod_host.h"
#include "client/jvm/screens/mod_painter.h"
#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "client/resources/language.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/window_input.h"

namespace drovik {

// Hands the mod host a snapshot of the session, lets the mods run and applies what they give back.
// Ticks, commands, joining, the HUD pass and the world-shape pass push a new record through
// updateState before calling the host, so the mods see the current pose, camera and cursor. Chat
// lines, draw commands and shapes return as values and become chat messages, GUI painting and
// renderer records. The two drawing passes also store the sizes they receive, which later
// snapshots read. Joining and leaving share modsJoined, which pairs a disconnect with an earlier
// join.
bool GameSession::modsActive() const {
    return services.modHost && !jvm::modsDisabled() && !services.modHost->mods.empty();
}

jvm::HostState GameSession::modHostState(int guiWidth_, int guiHeight_) const {
    jvm::HostState state;
    state.playerX = player.position.x;
    state.playerY = player.position.y;
    state.playerZ = player.position.z;
    state.playerYaw = player.yaw;
    state.playerPitch = player.pitch;
    state.guiWidth = guiWidth_;
    state.guiHeight = guiHeight_;
    state.health = jvm::roundedHealth(health);
    // The food level the HUD shows (the session's, not the body's record).
    state.food = foodLevel;
    // Eye height is the camera's height above the player's position: a camera at y 65.62 over a
    // player at y 64 gives 1.62.
    const Camera camera = frameCamera();
    state.eyeHeight = camera.y - player.position.y;
    state.flags = jvm::playerFlags(player.crouching, player.onGround, player.inWater, gameMode() == 1,
                                   gameMode() == 3, !dead);
    state.cameraX = camera.x;
    state.cameraY = camera.y;
    state.cameraZ = camera.z;
    state.cameraYaw = camera.yaw;
    state.cameraPitch = camera.pitch;
    state.fov = camera.fov;
    state.windowWidth = windowWidth;
    state.windowHeight = windowHeight;
    state.guiScale = jvm::guiScaleFor(windowWidth, guiWidth_);
    // Zero initial values keep the mouse conversion on defined numbers even if the window writes
    // nothing.
    double cursorX = 0, cursorY = 0;
    window.cursorPosition(cursorX, cursorY);
    int framebufferW = 0, framebufferH = 0;
    window.framebufferSize(framebufferW, framebufferH);
    state.mouseX = jvm::guiMouse(cursorX, guiWidth_, framebufferW);
    state.mouseY = jvm::guiMouse(cursorY, guiHeight_, framebufferH);
    state.ticks = tickCount;
    state.dimension = jvm::dimensionName(dimension);
    state.worldName = levelInfo.levelName.empty() ? levelInfo.folderName : levelInfo.levelName;
    state.worldKind = isRemote() ? 1 : 0;
    state.playerName = services.playerName;
    state.playerUuid = services.playerUuid;
    // The lookups below hold a pointer to the session, not copies: they read the live world and
    // keys when called, while the plain fields stay as they were at the snapshot. The record must
    // therefore not be used after the session is gone.
    const GameSession* self = this;
    state.blockAt = [self](int32_t x, int32_t y, int32_t z) {
        const Block block = self->worldRenderer.world.getBlock(x, y, z);
        return jvm::namespacedBlockId(self->blockRegistry->blockOf(block).name);
    };
    state.blockFlags = [self](int32_t x, int32_t y, int32_t z) {
        return jvm::blockFlagsOf(self->blockRegistry->stateInfo(self->worldRenderer.world.getBlock(x, y, z)).flags);
    };
    state.keyDown = [self](int32_t key) { return self->window.isKeyDown(key); };
    // Without a font each text measures 0 wide.
    state.textWidth = [self](const std::string& text) {
        return self->services.font ? self->services.font->width(text, false) : 0;
    };
    state.translate = [self](const std::string& key) {
        return self->services.language ? self->services.language->translate(key) : key;
    };
    return state;
}

void GameSession::tickMods() {
    // A remote session neither ticks nor joins the mods, but commands, key events and drawing have
    // no such check.
    if (!modsActive() || isRemote()) return;
    jvm::ModHost& host = *services.modHost;
    host.updateState(modHostState(guiWidth, guiHeight));
    // The literal is split after the section sign because a hex escape swallows following hex
    // digits, so the colour digit 7 would become part of it.
    for (const jvm::ModChatLine& line : host.tick())
        addChatMessage("\xC2\xA7" "7[" + line.modLabel + "]\xC2\xA7" "r " + line.text);
}

bool GameSession::runModCommand(const std::string& line) {
    if (!modsActive()) return false;
    jvm::ModHost& host = *services.modHost;
    host.updateState(modHostState(guiWidth, guiHeight));
    const bool taken = host.runCommand(line);
    // Replies are collected only for a command a mod took, and are shown without the mod label
    // that tick lines carry.
    if (taken)
        for (const jvm::ModChatLine& reply : host.takeMessages()) addChatMessage(reply.text);
    return taken;
}

void GameSession::sendModKeyEvent(const InputKey& key, bool pressed) {
    if (!modsActive()) return;
    const KeyBindings& keys = options().keyBindings;
    // Mod bindings follow the built-in ones; the index must stay inside both the binding table and
    // the saved options.
    for (size_t i = kBuiltInKeyBindingCount; i < keyBindingCount() && i < keys.size(); ++i) {
        // The loop goes on after a match, so two mod bindings on the same key both get the event.
        if (!(keys[i] == key)) continue;
        const char* name = keyBindingAt(i).name;
        log::logMessage("[mod] key event: '%s' pressed=%d\n", jvm::logLineText(name).c_str(), pressed ? 1 : 0);
        services.modHost->keyEvent(name, pressed);
    }
}

void GameSession::joinMods() {
    if (modsJoined || isRemote() || !modsActive()) return;
    // Set before the host call, so a repeated joinMods does nothing until leaveMods clears it.
    modsJoined = true;
    services.modHost->updateState(modHostState(guiWidth, guiHeight));
    services.modHost->join();
}

void GameSession::leaveMods() {
    if (!services.modHost) return;
    // Disconnect comes first, while the mods still hold the session's record; it is replaced
    // below.
    if (modsJoined && modsActive()) services.modHost->disconnect();
    modsJoined = false;
    // The mods' machines keep the last record pushed: from here on the client's own.
    if (services.restoreModState)
        services.restoreModState();
    else
        services.modHost->updateState(jvm::HostState{});
}

void GameSession::drawModHud(GuiGraphics& g, int guiWidth_, int guiHeight_) {
    if (!modsActive()) return;
    guiWidth = guiWidth_;
    guiHeight = guiHeight_;
    jvm::ModHost& host = *services.modHost;
    host.updateState(modHostState(guiWidth_, guiHeight_));
    const std::vector<jvm::DrawCommand> commands = host.renderHud();
    if (commands.empty()) return;
    // An item id the registry does not know draws nothing.
    jvm::GuiCanvas canvas(g, &resources, [this, &g](const std::string& id, int x, int y) {
        if (!items || !itemIcons) return;
        if (const std::optional<uint16_t> item = items->findItem(id)) drawItemStack(g, *itemIcons, ItemStack(*item, 1), x, y);
    });
    jvm::paintDrawCommands(commands, canvas, jvm::PaintRules{600, true});
}

void GameSession::renderModShapes(const Camera& camera, int width, int height) {
    if (!modsActive()) return;
    // Stored before the snapshot, which takes the window size and GUI scale from these members.
    windowWidth = width;
    windowHeight = height;
    jvm::ModHost& host = *services.modHost;
    host.updateState(modHostState(guiWidth, guiHeight));
    std::vector<jvm::ModShape> shapes = host.levelRender(float(partialTick));
    if (shapes.empty()) return;
    std::vector<ModShape> records;
    records.reserve(shapes.size());
    // The vertices are moved out, so the host's shapes are spent after this loop.
    for (jvm::ModShape& shape : shapes) {
        ModShape record;
        record.vertices = std::move(shape.vertices);
        record.mode = shape.mode;
        record.flags = shape.flags;
        record.width = shape.lineWidth;
        records.push_back(std::move(record));
    }
    worldRenderer.drawModShapes(camera, width, height, records);
}

}  // namespace drovik
