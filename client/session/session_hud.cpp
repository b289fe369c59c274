// The session's HUD: the text spans drawer shared by the name tags, the player list and the
// debug overlay, and the name tags of the other players on a server.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "client/render/gl/matrices.h"
#include "client/session/game_session.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {

void drawTextSpans(GuiGraphics& g, const std::vector<TextSpan>& spans, float x, float y, bool shadow,
                   uint32_t alphaMask) {
    for (const TextSpan& span : spans) {
        const uint32_t colour = (span.hasColour ? span.rgb & 0xFFFFFFu : 0xFFFFFFu) | alphaMask;
        g.drawString(span.text, x, y, colour, shadow, span.underlined, span.bold);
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
    if (wa <= 0.05f) return std::nullopt;
    const float yaw = yawDegrees * float(std::numbers::pi / 180.0);
    const std::array<float, 3> b{a[0] - 0.025f * std::cos(yaw), a[1], a[2] - 0.025f * std::sin(yaw)};
    const float wb = w(b);
    if (wb <= 0.05f) return std::nullopt;
    NameTagPlace place;
    place.x = screenX(a, wa);
    place.scale = std::fabs(screenX(b, wb) - place.x);
    if (place.scale < 0.05f) return std::nullopt;
    place.y = (1.0f - ((a[0] * m[1] + a[1] * m[5] + a[2] * m[9] + m[13]) / wa * 0.5f + 0.5f)) * float(guiHeight);
    return place;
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
        if (dx * dx + dy * dy + dz * dz > 4096.0) continue;
        if (other.displayName.empty()) continue;
        const float h = other.crouching ? 1.5f : 1.8f;
        const std::array<float, 3> a{float(px - camera.x), float(py + h + 0.5 - camera.y), float(pz - camera.z)};
        const std::optional<NameTagPlace> place = nameTagPlace(worldRenderer.viewProj, a, camera.yaw, guiWidth, guiHeight);
        if (!place) continue;
        int textWidth = 0;
        for (const TextSpan& span : other.displayName) textWidth += g.font.width(span.text, span.bold);
        const int half = textWidth / 2;
        GuiRenderer& r = g.renderer;
        r.pushPose();
        r.pose.translate(place->x, place->y).scale(place->scale);
        r.fillRect(float(-half - 1), -1.0f, float(half + 1), 9.0f, 0x40000000);
        drawTextSpans(g, other.displayName, float(-half), 0.0f, false, 0xFF000000u);
        r.popPose();
    }
}

}  // namespace drovik
