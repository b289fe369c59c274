// The session's frame drawing: the sky and the terrain seen from the player's eyes, with the
// day cycle's sky and light and the underwater fog.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/light_map.h"
#include "client/session/game_session.h"

namespace drovik {

Camera GameSession::viewCamera() const {
    // The eyes between the previous and the current tick; the field of view with its factor.
    const double t = std::clamp(partialTick, 0.0, 1.0);
    Camera camera;
    camera.x = player.previousPosition.x + (player.position.x - player.previousPosition.x) * t;
    camera.y = player.previousPosition.y + (player.position.y - player.previousPosition.y) * t + player.eyeHeight;
    camera.z = player.previousPosition.z + (player.position.z - player.previousPosition.z) * t;
    camera.yaw = float(player.previousYaw + (player.yaw - player.previousYaw) * t);
    camera.pitch = float(player.previousPitch + (player.pitch - player.previousPitch) * t);
    const double factor = previousFovFactor + (fovFactor - previousFovFactor) * t;
    camera.fov = float(options().fov * factor);
    return camera;
}

void GameSession::render(int width, int height) {
    if (width <= 0 || height <= 0) return;
    aspectRatio = float(width) / float(height);
    const GameOptions& o = options();
    WorldRenderer& r = worldRenderer;
    const Camera camera = viewCamera();

    // The eyes in water take the water fog of the default biome record.
    const Block eyeBlock =
        r.world.getBlock(int(std::floor(camera.x)), int(std::floor(camera.y)), int(std::floor(camera.z)));
    r.underWater = ready && (blockRegistry->stateInfo(eyeBlock).flags & BlockStateFlag::Water) != 0;
    if (r.underWater) {
        const BiomeVisual& visual = biomeVisuals.defaultRecord;
        const float vision = waterVision(underwaterTicks, true);
        r.waterFogColour = brightenColor(visual.waterFogColour, vision);
        r.waterFogRange = {-8.0f, waterFogDistance(visual.waterFogFactor, vision)};
    } else {
        r.waterFogRange[1] = 0;
    }

    // The time of day, moving on within the tick while the clock runs.
    double time = double(dayTime);
    if (!timeFrozen && !timePaused && gameRuleIsTrue("advance_time")) time += partialTick * timeRate;

    // The sky, the overworld's distance fog (none), the options and the light colours.
    const daycycle::SkyState sky = dayTimeline ? dayTimeline->evaluate(time) : daycycle::approximateSky(time);
    static_assert(sizeof sky == sizeof r.skyState);
    std::memcpy(r.skyState.data(), &sky, sizeof sky);
    r.envFogRange = {1e9f, 2e9f};
    r.setSkyOptions(o.sky, o.sun, o.moon, o.stars);
    r.setMipmapLevels(o.mipmapLevels);
    r.chunkFadeSeconds = float(std::max(o.chunkSectionFadeInTime, 0.0));
    setLightColors(sky.skyLightFactor, sky.skyLightColor, sky.ambientLightColor);

    r.render(camera, width, height, std::clamp(o.renderDistance, 2, 32));
    r.resetGlState();
}

}  // namespace drovik
