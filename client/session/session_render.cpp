// The session's frame drawing: the frame camera (bob, hurt tilt, third person), the world
// renderer's per-frame state (held light, fog, sky and light colours, options), the world, and
// once ready the block outline, the cracks, the entities (dropped items, the server's entities,
// the mobs, the test figures, falling blocks), the own body in third person with its held items,
// the debug lines and the first-person hand.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/net/multiplayer_client.h"
#include "client/render/entity_renderer.h"
#include "client/render/hand_renderer.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/light_map.h"
#include "client/session/debug_lines.h"
#include "client/session/game_session.h"
#include "client/session/session_figures.h"
#include "client/world/block_physics.h"
#include "client/world/collision_queries.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

// Turns the degrees of the camera's yaw and pitch into the radians that std::sin and std::cos
// take.
constexpr double kRadians = std::numbers::pi / 180.0;

// The biome name at a block from a generator; empty without one.
std::string biomeNameAt(const worldgen::OverworldGenerator* generator, int x, int y, int z) {
    // A generator may be there without its biome source or biome table, so both are tested as
    // well. An id past the end of the table gives an empty name too instead of reading out of
    // bounds.
    if (!generator || !generator->biomeSource || !generator->biomes) return {};
    const uint16_t id = generator->biomeSource->biomeAt(x, y, z);
    return id < generator->biomes->biomes.size() ? generator->biomes->biomes[id].name : std::string();
}

}  // namespace

// The plain eye camera. Unlike frameCamera it adds no bob, hurt tilt or third-person distance, and
// it blends yaw and pitch between the ticks where frameCamera takes the current ones. The clamp
// keeps the result between the two ticks even if partialTick leaves 0 to 1.
Camera GameSession::viewCamera() const {
    // The eyes between the previous and the current tick; the field of view with its factor.
    const double t = std::clamp(partialTick, 0.0, 1.0);
    Camera camera;
    camera.x = player.previousPosition.x + (player.position.x - player.previousPosition.x) * t;
    // The eye height is added after the blend, so a change of it shows at once and is not spread
    // over the tick.
    camera.y = player.previousPosition.y + (player.position.y - player.previousPosition.y) * t + player.eyeHeight;
    camera.z = player.previousPosition.z + (player.position.z - player.previousPosition.z) * t;
    camera.yaw = float(player.previousYaw + (player.yaw - player.previousYaw) * t);
    camera.pitch = float(player.previousPitch + (player.pitch - player.previousPitch) * t);
    // With an option of 70, a previous factor of 1.0, a current one of 1.2 and t = 0.5, the factor
    // is 1.1 and the field of view 77.
    const double factor = previousFovFactor + (fovFactor - previousFovFactor) * t;
    camera.fov = float(options().fov * factor);
    return camera;
}

// Builds the camera in steps whose order matters: the bob assigns the roll, the hurt tilt then
// adds to it, and the third-person step comes last because it needs the finished yaw and pitch. A
// roll from the earlier steps stays in third person.
Camera GameSession::frameCamera() const {
    const GameOptions& o = options();
    Camera camera;
    const Vec3d eye = player.cameraPosition(partialTick);  // 1
    camera.x = eye.x, camera.y = eye.y, camera.z = eye.z;
    // Yaw and pitch are the player's current values, not blended ones, so a turn made between two
    // ticks shows in the next frame.
    camera.yaw = float(player.yaw);
    camera.pitch = float(player.pitch);
    camera.fov = float((previousFovFactor + (fovFactor - previousFovFactor) * partialTick) * o.fov);  // 2
    if (o.bobView && !scriptedCamera) {  // 3
        const std::array<float, 4> bob = player.viewBobbing(partialTick);
        camera.viewOffsetX = bob[0], camera.viewOffsetY = bob[1], camera.roll = bob[2], camera.tilt = bob[3];
    }
    if (hurtAnimTicks > 0) {  // 4
        // The fourth power makes the tilt rise fast and fade slowly. At 10 ticks left t is 1 and
        // sin(pi) gives no tilt; near t = 0.84 the power is 0.5 and the tilt peaks at 14 degrees
        // times the option; at t = 0.5 it is down to about 2.7. The max stops t from going below
        // zero within the last tick.
        const double t = std::max(0.0, double(hurtAnimTicks) - partialTick) / 10.0;
        float tilt = float(std::sin(t * t * t * t * std::numbers::pi) * 14.0 * o.damageTiltStrength);
        if (hurtDirection == 0.0f) tilt = -tilt;
        camera.roll += tilt;
    }
    if (perspective != 0 && ready) {  // 5
        float yaw = camera.yaw, pitch = camera.pitch;
        // Half a turn of yaw together with the negated pitch reverses the view direction exactly,
        // so this camera ends up in front of the player and looks back at them.
        if (perspective == 2) yaw += 180.0f, pitch = -pitch;
        const double ry = double(yaw) * kRadians, rp = double(pitch) * kRadians;
        // The unit view direction: yaw 0 and pitch 0 give (0, 0, 1), and a positive pitch looks
        // down.
        const double d[3] = {-std::sin(ry) * std::cos(rp), -std::sin(rp), std::cos(ry) * std::cos(rp)};
        const double back[3] = {-d[0], -d[1], -d[2]};
        double dist = 4.0;
        // Eight rays run backwards from the corners of a cube 0.2 wide around the eye, and the
        // shortest hit wins. A single ray from the middle could pass just beside a block that the
        // view would then cut into. The bits of i choose the corner: i = 5 gives +0.1 on x, -0.1
        // on y and +0.1 on z.
        for (int i = 0; i < 8; ++i) {
            const double origin[3] = {eye.x + 0.1 * ((i & 1) * 2 - 1), eye.y + 0.1 * ((i & 2) - 1),
                                      eye.z + 0.1 * ((i >> 2) * 2 - 1)};
            if (const std::optional<BlockHit> hit = raycastBlock(worldRenderer.world, origin, back, dist))
                dist = std::min(dist, hit->distance);
        }
        camera.x -= d[0] * dist, camera.y -= d[1] * dist, camera.z -= d[2] * dist;
        camera.yaw = yaw, camera.pitch = pitch;
    }
    return camera;
}

int GameSession::renderDistance() const { return std::clamp(options().renderDistance, 2, 32); }

// Null when the dimension is out of range or its entry holds no generator, so callers must test
// the result or pass it on to biomeNameAt, which accepts null.
std::shared_ptr<const worldgen::OverworldGenerator> GameSession::dimensionGenerator() const {
    return dimension >= 0 && dimension < int(dims.size()) ? dims[size_t(dimension)].generator : nullptr;
}

// Dimension 2 has a sky of its own; any other value that gets here is drawn with the nether sky.
// The method is const, yet each such call moves the netherFog state on, so the colour depends on
// earlier calls as well as on the camera.
daycycle::SkyState GameSession::dimensionSky(const Camera& camera) const {
    if (dimension == 2) return endSky();
    // This dark red is the target only while there is no generator to ask for biomes.
    std::array<float, 3> target{0.2f, 0.03f, 0.03f};
    if (const auto generator = dimensionGenerator()) {
        const int x = int(std::floor(camera.x)), y = int(std::floor(camera.y)), z = int(std::floor(camera.z));
        target = {0, 0, 0};
        // Averages nine samples 16 blocks apart, so the colour shifts gradually near a biome
        // border. Each adds a ninth: three samples with a red of 0.9 among six with none give 0.3.
        // The sum has to start from zero, hence the reset above.
        for (int dx : {-16, 0, 16})
            for (int dz : {-16, 0, 16}) {
                const std::array<float, 3> c = netherBiomeFog(biomeNameAt(generator.get(), x + dx, y, z + dz));
                for (size_t i = 0; i < 3; ++i) target[i] += c[i] / 9.0f;
            }
    }
    // The clock counts nanoseconds. When renderClock is set it replaces the steady clock, which
    // does not jump when the system time is changed.
    const int64_t now = renderClock ? renderClock()
                                    : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
    smoothNetherFog(netherFog, target, now);
    return netherSky(netherFog.colour);
}

std::vector<WorldRenderer::DebugLine> GameSession::buildDebugLines() const {
    DebugLines lines;
    if (showChunkBorders)
        addChunkBorders(lines, int(std::floor(player.position.x)), int(std::floor(player.position.y)),
                        int(std::floor(player.position.z)));
    if (!showHitboxes) return lines;
    const double t = partialTick;
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    if (mobs)
        for (const Mob& m : mobs->mobs) {
            // A mob's head yaw is relative to its body, so the two are added; the server's
            // entities below use their head yaw alone.
            const Vec3d look = debugLookVector(double(m.yaw) + double(m.headYaw), double(m.headPitch));
            addHitbox(lines, lerp(m.prevX, m.x), lerp(m.prevY, m.y), lerp(m.prevZ, m.z), m.width, m.height, 0.85 * m.height,
                      look, {m.motionX, m.motionY, m.motionZ});
        }
    for (const ItemEntity& item : itemEntities.items())
        addHitbox(lines, lerp(item.previousPosition.x, item.position.x), lerp(item.previousPosition.y, item.position.y),
                  lerp(item.previousPosition.z, item.position.z), 0.25, 0.25, 0.2125, std::nullopt, item.motion);
    if (multiplayer)
        for (const auto& [id, e] : multiplayer->entities) {
            const Vec3d p = e.previousPosition;
            // Wrapping the difference turns the head the short way: from 170 to -170 the raw
            // difference is -340, the wrapped one 20, so halfway the yaw is 180 and not 0.
            const Vec3d look = debugLookVector(double(e.previousHeadYaw) + double(wrapDegrees(e.headYaw - e.previousHeadYaw)) * t,
                                               lerp(e.previousPitch, e.pitch));
            addHitbox(lines, lerp(p.x, e.position.x), lerp(p.y, e.position.y), lerp(p.z, e.position.z), 0.6, 1.8, 1.62, look,
                      e.velocity);
        }
    // In first person the camera sits inside this box, so it is left out there, and in game mode 3
    // as well.
    if (perspective != 0 && gameMode() != 3) {
        const Aabb box = player.boundingBox();
        const Vec3d p = player.lerpPosition(t);
        addHitbox(lines, p.x, p.y, p.z, box.maxX - box.minX, box.maxY - box.minY, player.eyeHeight,
                  debugLookVector(player.yaw, player.pitch), player.motion);
    }
    return lines;
}

// All passes share one projection and one eye position, so the figures and items line up with each
// other. Without a hand renderer the dropped items and falling blocks are skipped, while the
// figures are still drawn.
void GameSession::drawEntities(const Camera& camera, int width, int height) {
    const Matrix4f projection = worldRenderer.overlayViewProjection(camera, width, height);
    const std::array<double, 3> eye{camera.x, camera.y, camera.z};
    // 1. The dropped items.
    if (handRenderer) {
        WorldItemTarget target(worldRenderer);
        handRenderer->drawItemEntities(target, projection, eye, itemEntities.items(), partialTick);
    }
    // 2 to 4. The server's entities, the local mobs and their shots, the test figures.
    drawFigures(remoteEntityFigures(eye), projection, eye);
    drawFigures(localMobFigures(eye), projection, eye);
    drawFigures(testFigures(), projection, eye);
    // 5. The falling blocks and primed TNT.
    if (handRenderer && blockPhysics) {
        WorldItemTarget target(worldRenderer);
        handRenderer->drawFallingBlocks(target, projection, blockPhysics->fallingBlocks(), blockPhysics->primedTnt(), eye,
                                        partialTick);
    }
}

FirstPersonView GameSession::firstPersonView(const Camera& camera, int width, int height, int heldLight) const {
    const GameOptions& o = options();
    FirstPersonView view;
    view.width = width, view.height = height, view.partialTick = partialTick;
    view.yaw = player.yaw, view.pitch = player.pitch;
    view.rightHanded = o.mainHandRight;
    // The sleeve follows the main hand: part 3 for the right one, part 2 for the left.
    view.showSleeve = o.modelParts[o.mainHandRight ? 3 : 2];
    int sky = 15, block = 0;
    worldRenderer.storedLight(int(std::floor(camera.x)), int(std::floor(camera.y)), int(std::floor(camera.z)), sky, block);
    // The brighter source wins and the two are not added: a held light of 14 over a stored block
    // light of 5 gives 14.
    view.skyLight = sky, view.blockLight = std::max(block, heldLight);
    view.gamma = float(o.gamma);
    // The camera's roll already contains the hurt tilt, so the hand leans with the world after a
    // hit even when bobbing is off.
    if (camera.viewOffsetX != 0 || camera.viewOffsetY != 0 || camera.roll != 0 || camera.tilt != 0)
        view.bob = viewBobMatrix(camera.viewOffsetX, camera.viewOffsetY, camera.roll, camera.tilt).m;
    // An item being eaten or drunk: its whole use time and what is left of it at this frame.
    if (usingItem && useTicksTotal > 0) {
        view.useDuration = useTicksTotal;
        // Counts down smoothly between ticks: with 10 ticks left and a partial tick of 0.25 this
        // is 10.75.
        view.useTicksLeft = float(double(useTicksLeft) - partialTick + 1.0);
    }
    return view;
}

// Sets the world renderer's state first and draws afterwards, since the passes read that state.
// With a width or height of zero the state is still updated but nothing is drawn.
void GameSession::render(int width, int height) {
    const GameOptions& o = options();
    WorldRenderer& r = worldRenderer;
    const Camera camera = frameCamera();  // 1
    // A zero size keeps the last ratio, which also avoids a division by zero.
    if (width > 0 && height > 0) aspectRatio = float(width) / float(height);  // 2
    const int cx = int(std::floor(camera.x)), cy = int(std::floor(camera.y)), cz = int(std::floor(camera.z));

    // 3: the held light.
    const bool spectator = gameMode() == 3;
    int mainLight = 0, offLight = 0;
    if (items) {
        // The clamp keeps the index within slots 0 to 8 whatever the selection holds; slot 40
        // supplies the second light.
        mainLight = heldStackLight(inventory.items[size_t(std::clamp(inventory.selected, 0, 8))], *items, *blockRegistry);
        offLight = heldStackLight(inventory.items[40], *items, *blockRegistry);
    }
    const int heldLight = heldLightLevel(ready, spectator, mainLight, offLight);
    r.updateDynamicLight(cx, cy, cz, heldLight);

    // 4: the underwater fog of the biome at the eyes.
    const Block eyeBlock = r.world.getBlock(cx, cy, cz);
    // The block tested is the one around the camera, which in third person is the pulled-back
    // position and not the player's head.
    r.underWater = ready && (blockRegistry->stateInfo(eyeBlock).flags & BlockStateFlag::Water) != 0;
    if (r.underWater) {
        const auto generator = dimensionGenerator();
        const BiomeVisual& visual = biomeVisuals.find(biomeNameAt(generator.get(), cx, cy, cz));
        const float vision = waterVision(underwaterTicks, true);
        r.waterFogColour = brightenColor(visual.waterFogColour, vision);
        // The near end lies behind the camera, so the range has already begun at distance zero.
        r.waterFogRange = {-8.0f, waterFogDistance(visual.waterFogFactor, vision)};
    } else {
        // Clears what an earlier frame under water left behind.
        r.waterFogColour = {0, 0, 0};
        r.waterFogRange = {0, 0};
    }

    // 5, 6: the time of day and the sky.
    const double time = frameTimeOfDay(dayTime, partialTick, timeRate, timeFrozen, timePaused, gameRuleIsTrue("advance_time"));
    const daycycle::SkyState sky = dimension != 0 ? dimensionSky(camera)
                                   : dayTimeline ? dayTimeline->evaluate(time)
                                                 : daycycle::approximateSky(time);
    // 7: the distance fog.
    r.envFogRange = distanceFog(dimension);

    // 8: the sky state and the options.
    static_assert(sizeof sky == sizeof r.skyState);
    // A raw byte copy: the assertion above catches a change of size but not a change in the order
    // of fields, so both sides have to be changed together.
    std::memcpy(r.skyState.data(), &sky, sizeof sky);
    r.setSkyOptions(o.sky, o.sun, o.moon, o.stars);
    // Option 0 turns the clouds off, 2 draws the fancy ones, and any other value draws the plain
    // ones.
    r.clouds = o.renderClouds != 0;
    r.fancyClouds = o.renderClouds == 2;
    r.cloudChunks = o.cloudRange;
    r.rainRadius = o.weatherRadius;
    r.raining = raining;
    r.setMipmapLevels(o.mipmapLevels);
    r.chunkFadeSeconds = float(std::max(o.chunkSectionFadeInTime, 0.0));
    // 9: the light colours every entity drawn later reads.
    setLightColors(sky.skyLightFactor, sky.skyLightColor, sky.ambientLightColor);

    // 10: the sky and terrain.
    if (width > 0 && height > 0) r.render(camera, width, height, renderDistance());

    if (ready && width > 0 && height > 0) {  // 11
        if (target.hit) r.drawBlockOutline(camera, width, height, target.x, target.y, target.z);  // 12
        // A negative stage means there are no cracks to draw.
        if (const int stage = crackStage(mining, miningProgress); stage >= 0)                    // 13
            r.drawBlockCracks(camera, width, height, miningPos[0], miningPos[1], miningPos[2], stage);
        drawEntities(camera, width, height);   // 14
        drawLocalBody(camera, width, height);  // 15
        if (showHitboxes || showChunkBorders) r.drawDebugLines(camera, width, height, buildDebugLines());  // 16
        renderModShapes(camera, width, height);  // 17
        // Drawn last so that the hand lies over the world, the figures and the debug lines.
        if (perspective == 0 && !hideGui && !spectator && !zooming && handRenderer)  // 18
            handRenderer->drawFirstPerson(r, firstPersonView(camera, width, height, heldLight));
    }
    // Runs even when nothing was drawn, so whatever draws next gets the same state after every
    // call.
    r.resetGlState();  // 19
}

}  // namespace drovik
