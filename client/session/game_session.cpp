// The session's construction and teardown.
#include "client/session/game_session.h"
#include "client/jvm/host/mod_host.h"
#include "client/resources/language.h"
#include "client/session/loot_context.h"
#include "client/session/load_items.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <stdexcept>
#include <utility>

#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/data/advancements.h"
#include "client/data/block_behaviours.h"
#include "client/data/block_data.h"
#include "client/data/block_loot.h"
#include "client/data/block_tags.h"
#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/net/multiplayer_client.h"
#include "client/net/skins.h"
#include "client/net/text_component.h"
#include "client/session/server_link.h"
#include "client/session/commands/command_tree.h"
#include "client/entity/mobs.h"
#include "client/render/entity_renderer.h"
#include "client/render/hand_renderer.h"
#include "client/render/item_icons.h"
#include "client/render/player_body_renderer.h"
#include "client/render/player_preview.h"
#include "client/render/sky/day_cycle.h"
#include "client/resources/resource_manager.h"
#include "client/session/session_rules.h"
#include "client/ui/screen_services.h"
#include "client/world/block_physics.h"
#include "client/world/new_world.h"
#include "client/world/redstone.h"
#include "client/world/save_file.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

constexpr int kBreakingStages = 10;

// The level as the session keeps it: the game mode clamped to 0..3 (-1 survival, 7 spectator).
LevelInfo sessionLevel(const LevelInfo& level) {
    LevelInfo copy = level;
    copy.gameType = std::clamp(copy.gameType, 0, 3);
    return copy;
}

BiomeColour colourOf(const worldgen::OptionalColour& c) { return BiomeColour{uint32_t(c.rgb) & 0xFFFFFFu, c.present}; }

}  // namespace

std::vector<BiomeColourRecord> biomeColourRecords(const worldgen::OverworldGenerator& generator) {
    if (!generator.biomes) return {};
    return biomeColourRecords(*generator.biomes);
}

std::vector<BiomeColourRecord> biomeColourRecords(const worldgen::BiomeRegistry& biomes) {
    std::vector<BiomeColourRecord> records;
    records.reserve(biomes.biomes.size());
    for (const worldgen::Biome& biome : biomes.biomes) {
        BiomeColourRecord r;
        r.temperature = biome.temperature;
        r.downfall = biome.downfall;
        r.waterColour = colourOf(biome.waterColour);
        r.foliageColour = colourOf(biome.foliageColour);
        r.dryFoliageColour = colourOf(biome.dryFoliageColour);
        r.grassColour = colourOf(biome.grassColour);
        r.grassColourModifier = uint8_t(biome.grassColourModifier);
        records.push_back(r);
    }
    return records;
}

std::vector<Image> loadBreakingTextures(const ResourceManager& resources) {
    std::vector<Image> stages;
    for (int stage = 0; stage < kBreakingStages; ++stage) {
        char path[64];
        std::snprintf(path, sizeof path, "textures/block/destroy_stage_%d.png", stage);
        const std::optional<std::vector<uint8_t>> bytes = resources.read(ResourceLocation{"zuriredev", path});
        if (!bytes) {
            // A missing stage means the set is incomplete: no crack pictures at all.
            stages.clear();
            break;
        }
        if (std::optional<Image> image = decodeImage(*bytes)) stages.push_back(std::move(*image));
    }
    return stages;
}

GameSession::GameSession(ScreenServices& services_, const ResourceManager& resources_, WindowInput& window_,
                         const LevelInfo& level)
    // 1. References and the level.
    : services(services_),
      resources(resources_),
      window(window_),
      levelInfo(sessionLevel(level)),
      // 2. The block data (published process-wide for the light and physics code).
      blockRegistry(prepareBlockData(resources_.dataRoot(), services_.gameDir, jvm::modBlocks(services_.modHost.get()))),
      // 3. The block models.
      blockModels(resources_, *blockRegistry),
      // 4. The overworld generator; null leaves the renderer's simple terrain.
      overworldGenerator(worldgen::makeOverworld(resources_, *blockRegistry, levelInfo)),
      // 5, 6. The world renderer with its chunk pool.
      worldRenderer(blockModels, uint64_t(levelInfo.seed), std::clamp(levelInfo.worldType, 0, 2),
                    sessionStartWorkers(systemInfo().hardwareThreads, fpsTestRunning()), overworldGenerator) {
    // 7. Starting values beyond the record's defaults.
    worldEdits = std::make_shared<WorldEdits>();
    random.seed(std::random_device("default")());
    difficulty = levelInfo.difficulty;

    // 8. The items, on this thread; only the recipes load on their own.
    const jvm::ModHost* mods = services.modHost.get();
    items = loadItems(services, resources, *blockRegistry, jvm::modItems(mods),
                      jvm::modCreativeTabEntries(mods, services.language ? *services.language : Language()));

    // 9. The data folder, the entity renderer reading its entity models, and the item icons.
    dataDir = resources.dataRoot();
    entityRenderer = EntityRenderer::create(resources, dataDir);
    // The advancement tree (empty when the data folder has none).
    advancements = loadAdvancementTree(dataDir);
    itemIcons = std::make_unique<ItemIcons>(blockModels);
    handRenderer = std::make_unique<HandRenderer>(resources, &blockModels, itemIcons.get());

    // 10. The player's own skin and cape: the profile of the services' player id and its
    // textures, from the services' hosts (settings).
    if (!services.playerUuid.empty()) {
        skinFetcher = std::make_unique<net::SkinFetcher>();
        skinFetcher->requestProfile(services.playerUuid);
    }

    // 11. The biome tints of the generator's biomes (none without a generator).
    if (overworldGenerator) {
        const std::vector<BiomeColourRecord> records = biomeColourRecords(*overworldGenerator);
        blockModels.setBiomeTints(&records);
    } else {
        blockModels.setBiomeTints(nullptr);
    }

    // 12. The inventory knows the creative mode (what does not fit is then discarded), and its
    // menu throws what leaves it from the player while the world is local.
    inventory.creative = levelInfo.gameType == 1;
    MenuPlayer menuPlayer;
    menuPlayer.inventory = &inventory;
    menuPlayer.creative = inventory.creative;
    menuPlayer.canDrop = true;
    menuPlayer.drop = [this](const ItemStack& stack) {
        if (!isRemote()) dropItem(stack, false);
    };
    inventoryMenu = std::make_unique<InventoryMenu>(std::move(menuPlayer));

    // 13. The biomes' underwater fog.
    biomeVisuals = loadBiomeVisuals(dataDir);

    // 14. Plant rules and block behaviours.
    std::string supportError, behavioursError;
    blockSupport = BlockSupport::loadFromGameData(dataDir, *blockRegistry, supportError);
    blockBehaviours = BlockBehaviours::loadFromGameData(dataDir, *blockRegistry, behavioursError);

    // 15. The block physics and redstone over their hooks; without behaviours there are none.
    makeBlockRules();
    if (!blockBehaviours)
        log::logMessage("block behaviours: %s (sand will not fall, fire and TNT will not work)\n",
                        behavioursError.c_str());

    // 16. The command tree.
    loadCommandTree();

    // 17. The day cycle.
    std::string timelineError;
    dayTimeline = daycycle::loadTimeline(dataDir, timelineError);
    if (!dayTimeline) log::logMessage("day cycle: %s (using the approximation)\n", timelineError.c_str());

    // 18. The block tags, read as they are asked for.
    blockTags = std::make_unique<BlockTags>(resources.assetsRoot().parent_path() / "data" / "zuriredev" / "tags" / "block",
                                            blockRegistry.get());
    // The tool rules over them.
    lootContext = std::make_unique<LootContext>(blockRegistry.get(), blockTags.get());

    // 19. The block loot tables, read as they are used.
    blockLoot = std::make_unique<BlockLoot>(resources.assetsRoot().parent_path(), blockRegistry.get(), items.get());

    // 20. The mobs.
    makeMobs();

    // 21. The crack pictures of the ten breaking stages, handed to the world renderer.
    breakingTextures = loadBreakingTextures(resources);
    worldRenderer.setBreakingTextures(breakingTextures);

    // 22. The plant rules' line.
    if (!blockSupport) log::logMessage("plant rules: %s (plants will not pop off)\n", supportError.c_str());

    // 23. The inventory's figure of the player.
    std::string modelError;
    playerModel = loadPlayerModel(resources, dataDir, modelError);
    if (!playerModel) log::logMessage("player model: %s (the inventory will not show the player)\n", modelError.c_str());

    // 24. The player bodies.
    std::string bodyError;
    playerBodyRenderer = PlayerBodyRenderer::create(resources, dataDir, bodyError);
    if (!playerBodyRenderer) log::logMessage("player model: %s (F5 will not show the player)\n", bodyError.c_str());

    // 26. The spawn point, and the player there.
    const std::array<double, 3> spawn = worldRenderer.spawnPoint();
    log::logMessage("spawn found: %.1f %.1f %.1f (%s)\n", spawn[0], spawn[1], spawn[2],
                    worldRenderer.generator ? "game generator" : "simple terrain");
    spawnX = spawn[0];
    spawnY = spawn[1];
    spawnZ = spawn[2];
    player.setPos(spawnX, spawnY, spawnZ);

    // 27. Abilities of the game mode.
    const int mode = gameMode();
    if (mode == 3) {
        player.flying = true;
        player.noClip = true;
    }
    player.mayFly = mode == 1 || mode == 3;

    // 28. The save file, and the world folder's lock: a world another program plays is refused,
    // so that two programs never overwrite each other's saves.
    saveFile = mainSaveFile(savesFolderFor(services.gameDir) / std::filesystem::path(levelInfo.folderName));
    std::error_code folderError;
    if (!levelInfo.remote && std::filesystem::is_directory(saveFile.parent_path(), folderError)) {
        std::string lockError;
        sessionLock = SessionLock::acquire(saveFile.parent_path(), lockError);
        if (!sessionLock) throw std::runtime_error(lockError);
    }

    // 29. The edits are the renderer's; lava meeting water fizzes.
    worldRenderer.worldEdits = worldEdits;
    lava.lavaMeetsWater = [this](int x, int y, int z) { playFizz(x, y, z); };

    // 30. The overworld's record.
    DimensionState& overworld = dims[0];
    overworld.generator = overworldGenerator;
    overworld.chunkStore = &worldRenderer.chunkCache;
    overworld.decorator = worldRenderer.decorator;
    overworld.decorate = worldRenderer.decorateHook;
    overworld.edits = worldEdits;
    overworld.stashed = true;

    // 31. The save of a local world.
    if (!levelInfo.remote) loadWorld();

    // 32. A test's start in the nether or the end.
    if (const char* start = std::getenv("DROVIK_START_DIMENSION"); start && !levelInfo.remote) {
        if (std::string_view(start) == "1") travelTo(1, spawnX / 8, 70, spawnZ / 8, false);
        else if (std::string_view(start) == "2") travelTo(2, 100.5, 49, 0.5, false);
    }
}

GameSession::~GameSession() {
    // 2. A server session's translator goes with it.
    if (multiplayer) net::setTranslator(nullptr);
    // 3. The mods leave the world while it is still there; then the world is saved before any
    // member goes; the members then go in reverse order (the multiplayer client closing its
    // connection), the world renderer stopping and joining its chunk pool.
    leaveMods();
    if (!saveWorld() && onEndSaveFailed) {
        try {
            onEndSaveFailed(saveFailure);
        } catch (const std::exception&) {
            // The reason is in the log already.
        }
    }
}

const GameOptions& GameSession::options() const { return *services.options; }

}  // namespace drovik
