// The session's HUD, drawn over the world in GUI pixels: the burning, portal and spyglass
// overlays, the dragon's bar, the crosshair, the hotbar with the held item's name, the status
// bars (armour, hearts, food, air, experience and level), the other players' name tags, the
// player list and the debug overlay; and the text spans drawer they share.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/data/item_registry.h"
#include "client/entity/mobs.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_drawing.h"
#include "client/render/player_preview.h"
#include "client/render/world/panorama.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/session/game_session.h"
#include "client/session/hud_rules.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

// True for the modes that show the status bars; the held item's name also moves up for them.
bool survivalLike(int32_t mode) { return mode == 0 || mode == 2; }

// DROVIK_TEST_AIR, read once per process.
const std::optional<int>& testAir() {
    static const std::optional<int> value = []() -> std::optional<int> {
        const char* text = std::getenv("DROVIK_TEST_AIR");
        if (!text) return std::nullopt;
        // Text that does not begin with a number reads as 0, which still counts as set; only a
        // missing variable gives nullopt.
        return std::atoi(text);
    }();
    return value;
}

}  // namespace

// Handed out by reference, so a caller can set it back to false and make the next spyglass overlay
// look for the picture again. The value belongs to the process, not to one session.
bool& spyglassScopeChecked() {
    static bool checked = false;
    return checked;
}
// Means something only once spyglassScopeChecked() is true; until then it is just the starting
// false.
bool& spyglassScopeReadable() {
    static bool readable = false;
    return readable;
}

// Draws the spans one after another on a single line. The colour is cut to its low 24 bits before
// alphaMask is put over it, so alphaMask should hold only the top byte; lower bits would tint the
// text.
void drawTextSpans(GuiGraphics& g, const std::vector<TextSpan>& spans, float x, float y, bool shadow,
                   uint32_t alphaMask) {
    for (const TextSpan& span : spans) {
        const uint32_t colour = (span.hasColour ? span.rgb & 0xFFFFFFu : 0xFFFFFFu) | alphaMask;
        g.drawString(span.text, x, y, colour, shadow, span.underlined, span.bold);
        // Measured with the same bold flag as drawn, or the next span would start at the wrong
        // place.
        x += float(g.font.width(span.text, span.bold));
    }
}

std::optional<NameTagPlace> nameTagPlace(const std::array<float, 16>& m, std::array<float, 3> a, float yawDegrees,
                                         int guiWidth, int guiHeight) {
    auto w = [&m](const std::array<float, 3>& p) { return p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15]; };
    auto screenX = [&m, guiWidth](const std::array<float, 3>& p, float pw) {
        return ((p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) / pw * 0.5f + 0.5f) * float(guiWidth);
    };
    const float wa = w(a);
    // A point behind the camera or almost level with it has no usable place: dividing by a
    // negative w would mirror it onto the screen, and a tiny one would throw it far out.
    if (wa <= 0.05f) return std::nullopt;
    const float yaw = yawDegrees * float(std::numbers::pi / 180.0);
    // The step is horizontal and at right angles to the view: at yaw 0, looking along +z, it goes
    // 0.025 along -x.
    const std::array<float, 3> b{a[0] - 0.025f * std::cos(yaw), a[1], a[2] - 0.025f * std::sin(yaw)};
    const float wb = w(b);
    if (wb <= 0.05f) return std::nullopt;
    NameTagPlace place;
    place.x = screenX(a, wa);
    // If the two points lie 0.01 apart in clip units and the GUI is 400 wide, the scale is 0.01 *
    // 0.5 * 400 = 2.
    place.scale = std::fabs(screenX(b, wb) - place.x);
    // Below this a line of nine text pixels would be less than half a GUI pixel high.
    if (place.scale < 0.05f) return std::nullopt;
    // Clip space points up and the GUI down, hence the 1 minus: clip y 1 lands on 0 and -1 on
    // guiHeight.
    place.y = (1.0f - ((a[0] * m[1] + a[1] * m[5] + a[2] * m[9] + m[13]) / wa * 0.5f + 0.5f)) * float(guiHeight);
    return place;
}

// Real time rather than game ticks, from hudClock when one is set. The steady clock does not jump
// when the system time is changed, which the one-second test in drawStatusBars relies on.
double GameSession::hudMilliseconds() const {
    if (hudClock) return hudClock();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const Texture* GameSession::hudTexture(GuiGraphics& g, const std::string& name) {
    // The texture manager reads a name once and logs a file it cannot read; such a picture's
    // layer is left out instead of drawing the missing-texture pattern.
    return g.textures.find(name);
}

void GameSession::renderHud(GuiGraphics& g, int w, int h, bool chatOpen) {
    // Set before the ready test, so the font is known while the world is still loading. It is a
    // pointer into g, so that font has to outlive its use.
    hudFont = &g.font;  // 1
    if (!ready) return;
    // The hotbar's slots, the bars' icons, the list's rows and the overlay's lines share their
    // draws by picture.
    const ScopedBatchReordering reordering(g.renderer);
    // The overlays come before the hideGui test, so hiding the GUI does not remove them, and they
    // lie beneath everything drawn later.
    drawFireOverlay(g, w, h);  // 2
    drawPortalOverlay(g, w, h);
    drawSpyglassOverlay(g, w, h);
    drawDragonBossBar(g, w);
    if (!hideGui && !zooming) {  // 3
        if (perspective == 0) g.blitSprite("hud/crosshair", (w - 15) / 2, (h - 15) / 2, 15, 15, 0xFFFFFFFFu);
        // Spectators keep the crosshair but get no hotbar or bars.
        if (gameMode() != 3) {
            drawHotbar(g, w, h);
            if (survivalLike(gameMode())) drawStatusBars(g, w, h);
        }
        drawNameTags(g, w, h, frameCamera());
        drawModHud(g, w, h);
    }
    drawPlayerList(g, w);  // 4
    if (debugScreen) renderDebugOverlay(g, w);  // 5
    // An open chat is drawn even with the GUI hidden, so that the player can see what they type.
    if (!hideGui || chatOpen) chatLog.render(g, w, h, options(), chatOpen);  // 6
}

// Draws the wait for terrain: a map of 35 by 35 chunks at 2 pixels each, centred on the screen,
// with the title and a bar 200 pixels wide above it.
void GameSession::drawLoadingProgress(GuiGraphics& g, int w, int h, float frameSeconds) {
    const int cx = w / 2, cy = h / 2;
    if (services.panorama && services.options)
        drawPanoramaBackground(g, *services.panorama, *services.options, w, h, frameSeconds * 20.0f, 0);
    GuiRenderer& r = g.renderer;
    // The chunk under the player: floor before the arithmetic shift, so x = -1 is chunk -1.
    const int px = int(std::floor(player.position.x)) >> 4, pz = int(std::floor(player.position.z)) >> 4;
    for (int i = 0; i < 35; ++i)
        for (int j = 0; j < 35; ++j) {
            // Index 17 is the player's own chunk, and its square runs from cx - 1 to cx + 1, the
            // middle of the map.
            const int state = worldRenderer.chunkState(ChunkPos{px - 17 + i, pz - 17 + j});
            const float x = float(cx - 35 + 2 * i), y = float(cy - 35 + 2 * j);
            r.fillRect(x, y, x + 2, y + 2, loadingMapColour(state));
        }
    const std::string key = "multiplayer.downloadingTerrain";
    // Without a language the key itself is shown.
    const std::string title = services.language ? services.language->translate(key) : key;
    g.drawString(title, float(cx - g.font.width(title) / 2), float(cy - 61), 0xFFFFFFFFu, true);
    r.fillRect(float(cx - 100), float(cy - 49), float(cx + 100), float(cy - 47), 0xFF000000u);
    // The clamp keeps the green inside the black bar: progress 0.25 fills 50 pixels, 1.2 fills
    // 200.
    const int filled = int(std::lround(std::clamp(loadProgressShown, 0.0f, 1.0f) * 200.0f));
    if (filled > 0) r.fillRect(float(cx - 100), float(cy - 49), float(cx - 100 + filled), float(cy - 47), 0xFF00FF00u);
}

// Renders the model into a picture, stores it under one fixed name and draws it into the
// rectangle. Every call uses that name, so the put has to come before the get. The request works
// in real pixels through the GUI scale, while the blit stays in GUI pixels.
void GameSession::drawPlayerPreview(GuiGraphics& g, int x0, int y0, int x1, int y1, float scale, float mouseX,
                                    float mouseY) {
    if (!playerModel) return;
    PlayerPreviewRequest request;
    request.x0 = x0, request.y0 = y0, request.x1 = x1, request.y1 = y1;
    request.pixelScale = std::max(1, g.renderer.guiScale());
    request.modelScale = scale;
    request.lift = 0.0625f;
    request.mouseX = mouseX, request.mouseY = mouseY;
    request.age = tickCount + partialTick;
    const std::array<bool, 7>& parts = options().modelParts;  // cape, jacket, sleeves, trousers, hat
    request.layers = SkinLayers{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    const std::string name = "drovik:player_preview";
    g.textures.put(name, renderPlayerPreview(*playerModel, request));
    // Keeps the blit at one pixel or more when the rectangle is empty or turned round.
    const int w = std::max(1, x1 - x0), h = std::max(1, y1 - y0);
    g.blit(g.textures.get(name), x0, y0, 0, 0, w, h, w, h, 0xFFFFFFFFu);
}

void GameSession::drawFireOverlay(GuiGraphics& g, int w, int h) {
    if (onFireTicks <= 0 || perspective != 0 || gameMode() == 3 || h <= 0) return;
    const Texture* texture = hudTexture(g, "block/fire_1.png");
    if (!texture) return;
    const int tw = texture->width(), th = texture->height();
    // The picture is a column of square frames. Requiring th >= tw gives at least one frame, so
    // the modulo below cannot divide by zero.
    if (tw <= 0 || th < tw) return;
    const int frames = th / tw;
    // One frame a tick: a 16 by 512 picture has 32 frames, so at tick 40 frame 8 is shown,
    // starting at row 128.
    const int frame = int(double(tickCount) + partialTick) % frames;
    for (const HudRect& r : fireRectangles(w, h, options().fov))
        g.blitRegion(*texture, r[0], r[1], 0, float(tw * frame), r[2], r[3], tw, tw, tw, th, 0xE5FFFFFFu);
}

void GameSession::drawPortalOverlay(GuiGraphics& g, int w, int h) {
    // Blends the last two ticks' values so the tint changes smoothly between ticks: from 0.2 to
    // 0.4 at half a tick gives 0.3.
    float p = previousPortalEffect + (portalEffect - previousPortalEffect) * float(partialTick);
    if (p <= 0.001f || h <= 0) return;
    const Texture* texture = hudTexture(g, "block/nether_portal.png");
    if (!texture || texture->width() <= 0) return;
    p = std::min(p, 1.0f);
    const int tw = texture->width(), th = texture->height();
    // Only the top square of the picture is used, stretched over the whole screen.
    g.blitRegion(*texture, 0, 0, 0, 0, w, h, tw, tw, tw, th, portalTint(p));
}

void GameSession::drawSpyglassOverlay(GuiGraphics& g, int w, int h) {
    if (!zooming || perspective != 0 || w <= 0 || h <= 0 || gameMode() == 3) return;
    // The largest centred square: a GUI of 480 by 270 gives size 270, left 105 and top 0, and the
    // bars cover the rest.
    const int size = std::min(w, h), left = (w - size) / 2, top = (h - size) / 2;
    for (const auto& r : spyglassBars(w, h))
        g.renderer.fillRect(float(r[0]), float(r[1]), float(r[2]), float(r[3]), 0xFF000000u);
    // The file is tried once and the answer kept; otherwise it would be read again on every frame
    // of zooming.
    if (!spyglassScopeChecked()) {
        spyglassScopeChecked() = true;
        spyglassScopeReadable() = resources.read(textureLocation("misc/spyglass_scope.png")).has_value();
    }
    if (spyglassScopeReadable()) {
        const Texture& scope = g.textures.get("misc/spyglass_scope.png");
        g.blitRegion(scope, left, top, 0, 0, size, size, scope.width(), scope.height(), scope.width(), scope.height(),
                     0xFFFFFFFFu);
        return;
    }
    // Without the picture, plain black rectangles stand in for it.
    for (const auto& r : spyglassMask(w, h))
        g.renderer.fillRect(float(r[0]), float(r[1]), float(r[2]), float(r[3]), 0xFF000000u);
}

void GameSession::drawDragonBossBar(GuiGraphics& g, int w) {
    if (!mobs || dimension != 2) return;
    const Mob* dragon = findEnderDragon(*mobs);
    if (!dragon || dragon->health <= 0) return;
    const std::string key = "entity.zuriredev.ender_dragon";
    const std::string name = services.language ? services.language->translate(key) : key;
    g.drawString(name, float((w - g.font.width(name)) / 2), 3, 0xFFFFFFFFu, true);
    const int x = (w - 182) / 2;
    g.blitSprite("boss_bar/pink_background", x, 12, 182, 5, 0xFFFFFFFFu);
    // A dragon without a definition counts as having 200 health at most, so the division still has
    // a value.
    const float maxHealth = dragon->definition ? dragon->definition->maxHealth : 200.0f;
    const float fraction = std::clamp(dragon->health / maxHealth, 0.0f, 1.0f);
    const int px = int(fraction * 182);
    if (px > 0) {
        // The whole sprite is drawn and cut at px, so its pattern is not squeezed as health falls.
        // Half health shows int(0.5 * 182) = 91 pixels.
        g.pushScissor(x, 12, x + px, 17);
        g.blitSprite("boss_bar/pink_progress", x, 12, 182, 5, 0xFFFFFFFFu);
        g.popScissor();
    }
}

// The bar and its items come first and the held item's name last, because the name's tests leave
// the method; anything added after them would be skipped whenever no name is showing.
void GameSession::drawHotbar(GuiGraphics& g, int w, int h) {
    const int cx = w / 2;
    g.blitSprite("hud/hotbar", cx - 91, h - 22, 182, 22, 0xFFFFFFFFu);
    const int selected = std::clamp(inventory.selected, 0, 8);
    // The frame is 24 wide over slots of 20, so it starts a pixel left of the bar: slot 3 puts it
    // at cx - 32.
    g.blitSprite("hud/hotbar_selection", cx - 92 + 20 * selected, h - 23, 24, 23, 0xFFFFFFFFu);
    const ItemStack& offhand = inventory.items[40];
    if (!offhand.isEmpty()) g.blitSprite("hud/hotbar_offhand_left", cx - 120, h - 23, 29, 24, 0xFFFFFFFFu);
    if (itemIcons) {
        // The offhand's stack and the nine hotbar stacks: every icon, then every bar and count.
        // A slot's decorations stay within its 20 pixels, so this is the stack-by-stack picture
        // in two batches instead of two a stack.
        const int y = h - 19;
        // Index -1 stands for the offhand, so one loop covers it and the nine slots.
        auto slotX = [cx](int i) { return i < 0 ? cx - 117 : cx - 88 + 20 * i; };
        auto stackAt = [&](int i) -> const ItemStack& { return i < 0 ? offhand : inventory.items[size_t(i)]; };
        for (int i = -1; i < 9; ++i) drawItem(g, *itemIcons, stackAt(i), slotX(i), y);
        for (int i = -1; i < 9; ++i) drawItemDecorations(g, stackAt(i), slotX(i), y, std::nullopt, 0xFFFFFFFFu);
    }

    if (heldItemNameTicks <= 0 || lastHeldItem.isEmpty()) return;
    // Fades over the last ten ticks: 5 left gives 128, and 10 or more is cut to 255 below.
    int alpha = int(float(heldItemNameTicks) * 256.0f / 10.0f);
    if (alpha <= 0) return;
    alpha = std::min(alpha, 255);
    std::string text = services.language ? itemDisplayName(lastHeldItem, *services.language)
                                         : itemDisplayName(lastHeldItem, Language());
    // The formatting code makes a custom name italic. It is added before the width is measured, so
    // the centring is done on the text as drawn.
    if (!lastHeldItem.customName.empty()) text = "\u00a7o" + text;
    const int width = g.font.width(text);
    const int x = (w - width) / 2;
    // Lifted by 14 pixels where the status bars take up the space.
    const int y = survivalLike(gameMode()) ? h - 59 : h - 45;
    const GameOptions& o = options();
    if (!o.backgroundForChatOnly) {
        const int bg = int(o.textBackgroundOpacity * 255);
        // The background fades with the text: opacity 0.5 gives bg 127, and at alpha 128 the fill
        // gets 128 * 127 / 255 = 63.
        if (bg > 0)
            g.renderer.fillRect(float(x - 2), float(y - 2), float(x + width + 2), float(y + 11),
                                uint32_t(alpha * bg / 255) << 24);
    }
    int rarity = 0;
    if (items) rarity = int(items->get(lastHeldItem.id).rarity);
    g.drawString(text, float(x), float(y), (uint32_t(alpha) << 24) | rarityColour(rarity), true);
}

// Besides drawing, this keeps the health history (lastHealth, displayedHealth, healthBlinkUntil,
// lastHealthChangeMs) from one frame to the next. That history stands still while the bars are not
// drawn.
void GameSession::drawStatusBars(GuiGraphics& g, int w, int h) {
    const int left = w / 2 - 91, bottom = h - 39;
    const int64_t tick = int64_t(tickCount);
    const bool hardcore = levelInfo.hardcore;
    // 1. The rows of hearts.
    const int hearts = int(std::ceil(maxHealth / 2));
    const int rows = int(std::ceil(maxHealth / 2 / 10));
    // Rows move closer as they grow in number: 20 health is one row, 60 is three rows 9 pixels
    // apart, and the step never falls below 3.
    const int rowHeight = std::max(12 - rows, 3);
    // 2. The health tracking over frames.
    const int shown = int(std::ceil(health));
    const double now = hudMilliseconds();
    // Compared with the previous frame's health. Only a change while the player is invulnerable
    // starts blinking, 20 ticks for a loss and 10 for a gain.
    if (shown < lastHealth && invulnerableTicks > 0) {
        healthBlinkUntil = tick + 20;
        lastHealthChangeMs = now;
    } else if (shown > lastHealth && invulnerableTicks > 0) {
        healthBlinkUntil = tick + 10;
        lastHealthChangeMs = now;
    }
    // A second after the last noted change displayedHealth catches up; until then it keeps the
    // older value that the blinking hearts show.
    if (now - lastHealthChangeMs > 1000) {
        displayedHealth = shown;
        lastHealthChangeMs = now;
    }
    // Must follow both comparisons above, or no change would ever be seen.
    lastHealth = shown;
    // Turns over every three ticks: with 20 left 20 / 3 = 6 is even and off, with 17 left 5 is odd
    // and on. The last ticks give 0, so it ends off.
    const bool blinking = healthBlinkUntil > tick && ((healthBlinkUntil - tick) / 3) % 2 == 1;
    // 3. The armour row.
    const int armour = int(armorPoints());
    if (armour > 0) {
        // One step above the topmost row of hearts: 10 pixels over bottom with one row, 20 with
        // two.
        const int y = bottom - rowHeight * (rows - 1) - 10;
        for (int i = 0; i < 10; ++i) {
            const int j = 2 * i + 1;
            // Each icon is worth two points. With armour 7, j = 1, 3 and 5 are full, 7 is half and
            // the rest are empty.
            const char* sprite = j < armour ? "hud/armor_full" : j == armour ? "hud/armor_half" : "hud/armor_empty";
            g.blitSprite(sprite, left + 8 * i, y, 9, 9, 0xFFFFFFFFu);
        }
    }
    // 4. The hearts, the last first.
    for (int i = hearts - 1; i >= 0; --i) {
        const int x = left + (i % 10) * 8;
        // From four rows on the step is under 9 pixels and the rows overlap; counting down lets
        // the lower rows cover the upper ones.
        int y = bottom - rowHeight * (i / 10);
        // At 4 health or less the hearts tremble, each by its own index, so they do not move
        // together.
        if (shown <= 4) y += int(hudShake(tick, i + 1) & 1);
        g.blitSprite(heartContainer(hardcore, blinking), x, y, 9, 9, 0xFFFFFFFFu);
        // The older health goes under the current hearts, so what stays visible of it is the part
        // just lost.
        if (blinking && displayedHealth > 2 * i)
            g.blitSprite(heartSprite(hardcore, displayedHealth == 2 * i + 1 ? "half" : "full", true), x, y, 9, 9,
                         0xFFFFFFFFu);
        // With 7 health, hearts 0 to 2 are full, heart 3 is half and the others keep the bare
        // container.
        if (2 * i + 1 < shown) g.blitSprite(heartSprite(hardcore, "full", false), x, y, 9, 9, 0xFFFFFFFFu);
        else if (2 * i + 1 == shown) g.blitSprite(heartSprite(hardcore, "half", false), x, y, 9, 9, 0xFFFFFFFFu);
    }
    // 5. The food row.
    for (int k = 0; k < 10; ++k) {
        const int x = w / 2 + 82 - 8 * k, j = 2 * k + 1;
        int y = bottom;
        // With no saturation the row jolts more often the hungrier the player is: every 19 ticks
        // at food 6, every tick at 0. The + 1 keeps the divisor from being zero.
        if (saturation <= 0 && tick % (3 * int64_t(foodLevel) + 1) == 0) y = bottom + int(hudShake(tick, k + 1) % 3) - 1;
        g.blitSprite("hud/food_empty", x, y, 9, 9, 0xFFFFFFFFu);
        if (foodLevel > j) g.blitSprite("hud/food_full", x, y, 9, 9, 0xFFFFFFFFu);
        else if (foodLevel == j) g.blitSprite("hud/food_half", x, y, 9, 9, 0xFFFFFFFFu);
    }
    // 6. The air bubbles.
    const AirRow bubbles = airRow(testAir(), air, player.eyesInWater);
    for (int n = 0; n < bubbles.count; ++n)
        g.blitSprite(n < bubbles.full ? "hud/air" : "hud/air_bursting", w / 2 + 82 - 8 * n, h - 49, 9, 9, 0xFFFFFFFFu);
    // 7. The experience bar.
    const int bx = (w - 182) / 2, by = h - 29;
    g.blitSprite("hud/experience_bar_background", bx, by, 182, 5, 0xFFFFFFFFu);
    const int px = experienceBarWidth(xpProgress);
    if (px > 0) {
        const GuiSprite& bar = g.sprites.get("hud/experience_bar_progress");
        if (bar.atlasPage && bar.kind == ScalingKind::Stretch && bar.atlasWidth == 182 && bar.atlasHeight == 5) {
            // Drawn texel for pixel: the bar's first px columns are the scissored sprite, without
            // the scissor's draw of everything queued before it.
            const float size = float(bar.atlasPage->width());
            const int shown = std::min(px, 182);
            // The page's width divides the vertical coordinates too, so the page has to be square.
            g.renderer.addQuad(*bar.atlasPage, float(bx), float(by), float(bx + shown), float(by + 5),
                               float(bar.atlasX) / size, float(bar.atlasY) / size, float(bar.atlasX + shown) / size,
                               float(bar.atlasY + 5) / size, 0xFFFFFFFFu);
        } else {
            g.pushScissor(bx, by, bx + std::min(px, 182), h - 24);
            g.blitSprite("hud/experience_bar_progress", bx, by, 182, 5, 0xFFFFFFFFu);
            g.popScissor();
        }
    }
    // 8. The level, outlined in black.
    if (xpLevel > 0) {
        const std::string text = std::to_string(xpLevel);
        const float tx = float((w - g.font.width(text)) / 2), ty = float(h - 35);
        // Four black copies, each a pixel off, make the outline; the green text must come after
        // them.
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
            g.drawString(text, tx + float(dx), ty + float(dy), 0xFF000000u, false);
        g.drawString(text, tx, ty, 0xFF80FF20u, false);
    }
}

void GameSession::drawNameTags(GuiGraphics& g, int guiWidth, int guiHeight, const Camera& camera) {
    if (!isRemote()) return;
    const double t = partialTick;
    for (const RemotePlayerTag& other : remotePlayers) {
        if (!other.nameTagVisible) continue;
        const double px = other.previousPosition.x + (other.position.x - other.previousPosition.x) * t;
        const double py = other.previousPosition.y + (other.position.y - other.previousPosition.y) * t;
        const double pz = other.previousPosition.z + (other.position.z - other.previousPosition.z) * t;
        const double dx = px - camera.x, dy = py - camera.y, dz = pz - camera.z;
        // 4096 is 64 squared, so tags further than 64 blocks away are left out without taking a
        // root.
        if (dx * dx + dy * dy + dz * dz > 4096.0) continue;
        if (other.displayName.empty()) continue;
        const float h = other.crouching ? 1.5f : 1.8f;
        // The subtraction is done in doubles before the cast, because floats are too coarse far
        // from the origin. The tag sits half a block over the head: 2.3 above the feet when
        // standing, 2.0 when crouching.
        const std::array<float, 3> a{float(px - camera.x), float(py + h + 0.5 - camera.y), float(pz - camera.z)};
        const std::optional<NameTagPlace> place = nameTagPlace(worldRenderer.viewProj, a, camera.yaw, guiWidth, guiHeight);
        if (!place) continue;
        int textWidth = 0;
        for (const TextSpan& span : other.displayName) textWidth += g.font.width(span.text, span.bold);
        const int half = textWidth / 2;
        GuiRenderer& r = g.renderer;
        r.pushPose();
        // From here to popPose the coordinates are text pixels around the anchor, so a name 40
        // wide gets a background from -21 to 21.
        r.pose.translate(place->x, place->y).scale(place->scale);
        r.fillRect(float(-half - 1), -1.0f, float(half + 1), 9.0f, 0x40000000);
        drawTextSpans(g, other.displayName, float(-half), 0.0f, false, 0xFF000000u);
        r.popPose();
    }
}

}  // namespace drovik
