/*
 * Opens a saved world as a still view and drives the world renderer for it, frame by frame. The
 * constructor loads in dependency order: level data, block tables, save and edits, models,
 * renderer, then the camera and time taken from them. Each frame pushes the options into the
 * renderer and updates it; until ready_ is set it stops there, afterwards it also sets fog, sky
 * and light and draws. ready_ and drawn_ only ever go from false to true, and both waits count on
 * the same loadSeconds_.
 */
#include "client/app/world_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/render/blocks/block_models.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/light_map.h"
#include "client/render/world/world_renderer.h"
#include "client/resources/resource_manager.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"

namespace drovik {

namespace {

// One limit for both waits: the loading in loadStep and the later wait for meshes in frame.
constexpr double kLoadTimeLimitSeconds = 30.0;
// In chunks; a smaller render distance shrinks it, since chunks beyond that distance would be
// waited for in vain.
constexpr int kSpawnAreaRadius = 4;

}  // namespace

// Poses hold the height of the feet, so each branch adds the eye height: a spawn height of 64 puts
// the camera at 65.62. A null save, one without a player, or a player outside dimension 0 falls
// through to the spawn point, which leaves yaw and pitch at the Camera defaults.
Camera viewCamera(const std::optional<CameraPose>& pose, const SaveData* save, const std::array<double, 3>& spawn,
                  float fov) {
    Camera camera;
    camera.fov = fov;
    if (pose) {
        camera.x = pose->x;
        camera.y = pose->y + kPlayerEyeHeight;
        camera.z = pose->z;
        camera.yaw = float(pose->yaw);
        camera.pitch = float(pose->pitch);
    } else if (save && save->hasPlayer && save->dimension == 0) {
        camera.x = save->x;
        camera.y = save->y + kPlayerEyeHeight;
        camera.z = save->z;
        camera.yaw = save->yaw;
        camera.pitch = save->pitch;
    } else {
        camera.x = spawn[0];
        camera.y = spawn[1] + kPlayerEyeHeight;
        camera.z = spawn[2];
    }
    return camera;
}

// The option is tested for presence, not value, so an explicit 0 wins over the save. A negative
// saved time counts as none.
int64_t viewTime(const std::optional<int64_t>& timeOfDay, const SaveData* save) {
    if (timeOfDay) return *timeOfDay;
    if (save && save->dayTime >= 0) return save->dayTime;
    return 0;
}

WorldView::WorldView(const ResourceManager& resources, WorldViewSetup setup) {
    const std::filesystem::path& folder = setup.worldFolder;
    std::optional<LevelInfo> level = readLevelInfo(folder);
    if (!level) throw std::runtime_error("could not read " + lossyUtf8((folder / "level.dat").string()));
    level_ = std::move(*level);

    // The block tables, published for the light and physics code.
    std::string error;
    registry_ = BlockRegistry::loadFromGameData(resources.dataRoot(), setup.cacheFolder, error);
    if (!registry_) throw std::runtime_error("could not load the block tables: " + error);
    setBlockRegistry(registry_);

    // The save: player, day time and the block edits of the overworld.
    SaveData save;
    edits_ = std::make_shared<WorldEdits>();
    const bool saved = loadSave(mainSaveFile(folder), save, *edits_, *registry_, error);
    // False with an empty error is not a failure: the view goes on, and the null save passed below
    // makes the camera and time fall back to their defaults.
    if (!saved && !error.empty()) throw std::runtime_error("could not read the save of the world: " + error);

    // The renderer takes the models and the models take the registry, so they are made in this
    // order. The member order in the header destroys the renderer first; keep it when adding
    // fields.
    models_ = std::make_unique<BlockModels>(resources, *registry_);
    renderer_ = std::make_unique<WorldRenderer>(*models_, uint64_t(level_.seed), std::clamp(level_.worldType, 0, 2),
                                                setup.workers);
    renderer_->worldEdits = edits_;

    timeline_ = daycycle::loadTimeline(resources.dataRoot(), error);
    // A missing timeline is only logged; frame tests the pointer each time and uses approximateSky
    // instead.
    if (!timeline_) log::logMessage("day timeline: %s; using the built-in sky\n", error.c_str());
    biomeVisuals_ = loadBiomeVisuals(resources.dataRoot());

    camera_ = viewCamera(setup.camera, saved ? &save : nullptr, renderer_->spawnPoint(), 70.0f);
    time_ = viewTime(setup.timeOfDay, saved ? &save : nullptr);
    log::logMessage("viewing world '%s' (seed %lld, %zu edited blocks) from %.1f %.1f %.1f, time %lld\n",
                    level_.levelName.c_str(), static_cast<long long>(level_.seed), edits_->editCount(), camera_.x,
                    camera_.y, camera_.z, static_cast<long long>(time_));
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
WorldView::~WorldView() = default;

// Sets ready_ once the chunks around the spawn are loaded and the section holding the camera is
// meshed, or once the time limit is reached. Negative frame times add nothing, so the clock cannot
// run backwards.
void WorldView::loadStep(int renderDistance, double frameSeconds) {
    loadSeconds_ += std::max(frameSeconds, 0.0);
    WorldRenderer& r = *renderer_;
    const float loaded = r.loadedFraction(std::min(renderDistance, kSpawnAreaRadius));
    const bool ground = r.isSectionMeshed(int(std::floor(camera_.x)), int(std::floor(camera_.y)),
                                          int(std::floor(camera_.z)));
    const bool complete = ground && loaded >= 1.0f;
    if (!complete && loadSeconds_ < kLoadTimeLimitSeconds) return;
    ready_ = true;
    if (!complete)
        log::logMessage("the spawn area did not finish loading in %.0f s: starting anyway\n", loadSeconds_);
    log::logMessage("spawn area loaded in %.2f s\n", loadSeconds_);
}

// Checks a disc of chunks around the camera: with radius 4, offset (3, 2) gives 13 and is checked,
// (4, 1) gives 17 and is skipped.
bool WorldView::spawnAreaMeshed(int renderDistance) const {
    const WorldRenderer& r = *renderer_;
    const int radius = std::min(renderDistance, kSpawnAreaRadius);
    // Floor before the shift keeps negative positions right: x = -0.5 becomes block -1 and chunk
    // -1, where a plain cast would give chunk 0.
    const int cx = int(std::floor(camera_.x)) >> 4, cz = int(std::floor(camera_.z)) >> 4;
    for (int dz = -radius; dz <= radius; ++dz)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dz * dz <= radius * radius && !r.isChunkMeshed(ChunkPos{cx + dx, cz + dz})) return false;
    return r.isSectionMeshed(int(std::floor(camera_.x)), int(std::floor(camera_.y)), int(std::floor(camera_.z)));
}

void WorldView::frame(const GameOptions& options, int width, int height, double frameSeconds) {
    WorldRenderer& r = *renderer_;
    const int R = std::clamp(options.renderDistance, 2, 32);
    camera_.fov = float(options.fov);

    // Settings, the viewer (no zoom), the update.
    r.lightBrightness = float(options.gamma);
    r.gpuTiming = false;
    r.setAmbientOcclusion(options.ao);
    r.setCutoutLeaves(options.cutoutLeaves);
    r.configureLods(LodOptions{options.lodsEnabled, options.lodChunkRadius, options.lodDetail});
    const double yaw = double(camera_.yaw) * 0.017453292519943295;
    // A height of 0 is raised to 1 so that the division stays finite.
    const double aspect = double(width) / double(std::max(height, 1));
    const double halfVertical = double(camera_.fov) * 0.5;
    // Half the horizontal angle, from the vertical one and the aspect. With a fov of 70 at 16:9,
    // tan 35° times 1.78 gives about 51.2°; the viewer then gets the larger half angle plus 5°,
    // here about 56.2°. In a tall window the vertical half is the larger.
    const double halfHorizontal =
        std::atan(std::tan(halfVertical * 0.017453292519943295) * aspect) * 57.29577951308232;
    r.setViewer(camera_.x, camera_.z, float(-std::sin(yaw)), float(std::cos(yaw)),
                float(std::max(halfVertical, halfHorizontal) + 5.0), 0);
    r.update(camera_.x, camera_.z, R, ready_ ? 1.5 : 6.0);
    r.setMipmapLevels(options.mipmapLevels);
    if (!ready_) {
        loadStep(R, frameSeconds);
        // Nothing is drawn before the spawn area has loaded; the frame in which it has is drawn,
        // since a capture waiting for the world takes that very frame.
        if (!ready_) return;
    }

    // Fog: the overworld has no near fog; the eyes in water take the biome's water fog.
    r.envFogRange = {1e9f, 2e9f};
    const Block eyeBlock =
        r.world.getBlock(int(std::floor(camera_.x)), int(std::floor(camera_.y)), int(std::floor(camera_.z)));
    r.underWater = (registry_->stateInfo(eyeBlock).flags & BlockStateFlag::Water) != 0;
    if (r.underWater) {
        // The fallback terrain has no biomes: the default record of the table.
        const BiomeVisual& visual = biomeVisuals_.defaultRecord;
        const float vision = waterVision(0, true);
        const Rgb fog = brightenColor(visual.waterFogColour, vision);
        r.waterFogColour = fog;
        r.waterFogRange = {-8.0f, waterFogDistance(visual.waterFogFactor, vision)};
    } else {
        // Clears the distance left by an earlier frame under water.
        r.waterFogRange[1] = 0;
    }

    // Sky and light from the day cycle.
    const daycycle::SkyState sky = timeline_ ? timeline_->evaluate(double(time_)) : daycycle::approximateSky(double(time_));
    // The sky state is copied as raw bytes, so its fields must stay in the order the renderer
    // reads them. This assert catches a change of size, not a reordering.
    static_assert(sizeof sky == sizeof r.skyState);
    std::memcpy(r.skyState.data(), &sky, sizeof sky);
    r.setSkyOptions(options.sky, options.sun, options.moon, options.stars);
    r.chunkFadeSeconds = float(std::max(options.chunkSectionFadeInTime, 0.0));
    setLightColors(sky.skyLightFactor, sky.skyLightColor, sky.ambientLightColor);

    r.render(camera_, width, height, R);
    r.resetGlState();

    // The loading waits for lit chunks; their meshes may still be on the way. A frame that drew
    // them all is what a capture shows.
    if (!drawn_) {
        loadSeconds_ += std::max(frameSeconds, 0.0);
        // If loading ended by running out of time, the limit is already reached and this turns
        // true in the same frame.
        drawn_ = spawnAreaMeshed(R) || loadSeconds_ >= kLoadTimeLimitSeconds;
    }
}

}  // namespace drovik
