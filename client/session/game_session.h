#pragma once
// The game session: the running game in a local world or on a server.
//
// The client's main loop owns at most one GameSession (through a unique pointer). It constructs
// it when a world is opened or a server is joined, calls update once a frame, forwards the
// player's input to it while the in-game screen is on top, and destroys it when the player returns
// to the title screen or the client shuts down. Everything here runs on the main thread with the
// GL context current; the session starts other threads only through the members that own them
// (the world renderer's chunk pool), and its destructor stops and joins them through those
// members' destructors.
//
// The record
//   GameSession is one plain class without a base and without virtual operations. Its members are
//   declared, and so constructed, in the order of the record below; the destructor releases them
//   in the reverse order after its own steps (see ~GameSession). Every part of the session reads
//   and writes these fields by their names. A member that serves one part alone is declared with
//   that part, at its place in the order. Members whose types come with later parts of the client
//   (the item and entity renderers, the inventory's menu, the command tree, the chat log,
//   the multiplayer client, the skin fetcher, the loot rules) are added at their place in the list
//   by the part that brings the type, and filled at their construction step below.
//
// Construction (the constructor's steps, in this order)
//    1 keep the services, resources and window; copy the level
//    2 blockRegistry: the session's block data (registry, collision shapes, outlines)
//    3 blockModels
//    4 overworldGenerator (null for a flat world or a preset that fails: the simple terrain)
//    5 the chunk pool's worker count (sessionStartWorkers)
//    6 worldRenderer over the models, seed, world type, workers and generator
//    7 every other member at its starting value; worldEdits made; random seeded
//    8 items: loadItems (the item registry once per process, the recipe-loading thread)
//    9 dataDir from the resources; the entity renderer and the item icons
//   11 the block models' biome tints from the generator's biomes
//   12 the inventory's creative flag (creative mode)
//   13 biomeVisuals
//   14 blockSupport and blockBehaviours (each null when it cannot be read)
//   15 blockPhysics and redstone over their hooks (with behaviours), DROVIK_RANDOM_TICK_SPEED;
//      without behaviours: the "block behaviours: ..." line
//   12 the inventory's menu (inventoryMenu), creative as the game mode
//   16 commandTree, or the "commands: ..." line
//   17 dayTimeline, or the "day cycle: ..." line
//   21 the breaking textures (loadBreakingTextures)
//   22 without plant rules: the "plant rules: ..." line
//   26 the spawn point ("spawn found: x y z (game generator|simple terrain)"), the player there
//   27 abilities: a spectator flies with no-clip, creative and spectator may fly
//   28 saveFile
//   29 worldEdits shared with the world renderer; the lava's fizz
//   30 dims[0]: the overworld's generator, chunk store and edits; stashed
//   18 blockTags over base / data/zuriredev/tags/block (read on first request)
//   19 blockLoot over the base folder (read on first use)
//   20 mobs over their hooks, seeded with the level's seed
//   23 playerModel, or the "player model: ... (the inventory ...)" line
//   24 playerBodyRenderer, or the "player model: ... (F5 ...)" line
//   The other steps (8 the creative tabs, 10 skin, 32 the start
//   dimension) are placed by the parts that bring them. Optional data that cannot be read logs one fixed line and switches its
//   feature off; the session is still made. Anything else that fails throws out of the
//   constructor, and the members made so far are released in reverse order.
//
// The frame (update, see session_update.cpp)
//   Frame statistics, the renderer's settings and viewer, its update, then either a step of
//   spawn-area loading (until `ready`) or the playing frame: the chunk workers, mouse look, the
//   game and client ticks (while the in-game screen or a screen that keeps the game running is
//   on top), the autosave and the interaction step. The per-frame formulas that need no session
//   are in session_rules.h.
//
// Local or remote
//   isRemote() is the one question every part asks: true once connectRemote has given the session
//   its multiplayer client (and for tests that set `multiplayerConnected` to play as on a server
//   through a recording ServerLink). A server session stays remote until it is destroyed.
//
// Tests
//   tests/client/session/session_harness.h runs a real session on the GL test harness over a
//   fixture folder, with a scripted window, recorded sounds and log lines, and the world
//   renderer's jobs run on demand.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/image.h"
#include "client/app/core/nbt.h"
#include "client/app/core/system_info.h"
#include "client/app/core/storage_kind.h"
#include "client/data/container.h"
#include "client/data/item_registry.h"
#include "client/data/item_stack.h"
#include "client/entity/entity.h"
#include "client/entity/item_entities.h"
#include "client/entity/vehicle.h"
#include "client/inventory/inventory.h"
#include "client/net/remote_handler.h"
#include "client/render/blocks/block_models.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/biome_visuals.h"
#include "client/render/world/world_renderer.h"
#include "client/session/chat_log.h"
#include "client/session/session_rules.h"
#include "client/session/commands/command_context.h"
#include "client/ui/styled_text.h"
#include "client/world/block_storages.h"
#include "client/world/collision_queries.h"
#include "client/world/fluids.h"
#include "client/world/level_info.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "client/jvm/vm/host_state.h"
#include "client/app/core/key_names.h"

namespace drovik {

class BlockPhysics;
class LootContext;
class ServerLink;
class ChunkCache;
class EntityRenderer;
class PlayerBodyRenderer;
struct PlayerBodyPose;
struct PlayerPreviewModel;
struct BodyFigure;
struct WorldFigures;
class ItemIcons;
class HandRenderer;
struct FirstPersonView;
class Font;
class GuiGraphics;
class Mobs;
struct MobTickContext;
class Texture;
class Redstone;
class SessionLock;
class ResourceManager;
class WindowInput;
struct BlockBehaviours;
struct BlockRegistry;
struct CommandTree;
class BlockLoot;
class BlockTags;
class AdvancementTree;
class InventoryMenu;
class RemoteMenu;
enum class RemoteMenuKind : int32_t;
struct BlockSupport;
struct GameOptions;
struct ScreenServices;
namespace daycycle {
struct Timeline;
}
namespace worldgen {
class BiomeRegistry;
class ChunkPopulator;
class OverworldGenerator;
struct ChunkExtras;
}  // namespace worldgen
namespace net {
class MultiplayerClient;
class SkinFetcher;
struct SkinDownload;
struct SkinInfo;
}

// One other player of a server as its name tag needs it: the positions of this and the previous
// tick, the crouching flag, the team rules' answer and the display name (empty when the client
// knows no such player).
struct RemotePlayerTag {
    Vec3d position;
    Vec3d previousPosition;
    bool crouching = false;
    bool nameTagVisible = true;
    std::vector<TextSpan> displayName;
};

// Where a name tag is drawn: its anchor's GUI position and the size of one text pixel there.
struct NameTagPlace {
    float x = 0, y = 0;
    float scale = 0;
};
// The anchor `a` (camera-relative, in blocks) through the column-major view-projection `m`: none
// when it or the point 0.025 blocks to the side (along the camera's yaw) lies at w <= 0.05 or the
// text pixel would be under 0.05 GUI pixels.
std::optional<NameTagPlace> nameTagPlace(const std::array<float, 16>& m, std::array<float, 3> a, float yawDegrees,
                                         int guiWidth, int guiHeight);

// Draws the spans left to right from (x, y): each in its colour (white when unset) OR-ed with
// `alphaMask`, with its underline and bold; italic and strikethrough are not drawn.
void drawTextSpans(GuiGraphics& g, const std::vector<TextSpan>& spans, float x, float y, bool shadow,
                   uint32_t alphaMask);

// One player of the list overlay: as the multiplayer client lists it, or the test content.
struct PlayerListEntry {
    std::array<uint8_t, 16> uuid{};
    std::string name;
    int32_t gameMode = 0;  // 3: spectator, drawn translucent
    int32_t latency = -1;  // milliseconds; negative when unknown
    bool showHat = true;
    std::vector<TextSpan> displayName;
    std::string skinKey;  // the downloaded skin's key in skinTextures; empty for none
};
struct PlayerListContent {
    std::vector<PlayerListEntry> entries;  // in tab-list order
    std::vector<TextSpan> header;
    std::vector<TextSpan> footer;
    bool heads = false;  // the connection is encrypted: heads are drawn
};
// What the HUD shows of a server's players, as its client holds them: the other players'
// entities (in entity id order) with their team rules' answer and display names, and the player
// list (the first 80 listed players in list order with their display names and skin keys, the
// header, the footer and the heads of an encrypted connection).
std::vector<RemotePlayerTag> serverNameTags(const net::MultiplayerClient& client);
PlayerListContent serverPlayerList(const net::MultiplayerClient& client);
// DROVIK_TEST_TAB is set (read once per process).
bool playerListTestMode();
// The 45 sample players, the sample header (title, line feed, address) and footer.
PlayerListContent testPlayerList();
// The ping icon of a latency in milliseconds.
const char* pingSprite(int latency);
// The face (8 x 8 at 8, 8) and hat (8 x 8 at 40, 8) of a 64 x 64 skin side by side, 16 x 8: the
// list's head as one picture of the sprite atlas; empty for a skin of another size.
Image listHeadPicture(const Image& skin);
// Columns and rows of the list: one column up to 20, else the fewest columns of at most 20 rows.
std::array<int, 2> playerListGrid(int entries);
// The default skin's texture name of a player id.
std::string defaultSkinTexture(const std::array<uint8_t, 16>& uuid);

// The text as it fits `room` GUI pixels: unchanged when it fits, else as many whole characters
// as fit before "..." (at least one, even when that is still too wide).
std::string shortenToWidth(const Font& font, const std::string& text, int room);

// A nether portal's frame as the frame search finds it: the lowest interior block at the negative
// end, the axis (0 along x, 1 along z) and the interior's size.
struct PortalFrame {
    int32_t x = 0, y = 0, z = 0;
    int32_t axis = 0;
    int32_t width = 0;   // 2..21
    int32_t height = 0;  // 3..21
};

// What the session keeps of one dimension while the player is elsewhere (index = dimension:
// 0 overworld, 1 nether, 2 end). The overworld's is filled by the constructor; the others when
// the player first travels there.
struct DimensionState {
    std::shared_ptr<const worldgen::OverworldGenerator> generator;
    // The overworld's chunk store: the world renderer's chunk cache, which the renderer owns;
    // null for the nether and the end.
    ChunkCache* chunkStore = nullptr;
    // The decoration step of the dimension's chunks: the overworld's decorator, or the nether's
    // and the end's population through `decorate`, as the world renderer makes them once.
    std::shared_ptr<const worldgen::ChunkPopulator> decorator;
    std::function<void(Chunk&, int, int, const worldgen::ChunkExtras&)> decorate;
    std::shared_ptr<WorldEdits> edits;
    NbtTag mobs;           // while the dimension is not live: a compound, or no value
    NbtTag blockStorages;  // the same for its block storages
    std::vector<ItemEntity> items;
    // The dimension holds state that is saved with the world.
    bool stashed = false;
    // What the load of its save file found; a file it did not read is never written over.
    SaveSource saveRead = SaveSource::None;
    // The nether's and the end's files are read when the world opens (an unreadable one refuses
    // the world); their dropped items wait here until the dimension is first prepared.
    bool saveLoaded = false;
    std::vector<NbtTag> savedItems;
};

// The flight benchmark's record ("--bench"): a fixed flight along +x that measures frame times
// and memory and ends with a report (see startFlightBenchmark).
struct FlightBenchmark {
    bool running = false;
    bool finished = false;  // set once when the flight ends; the client then logs the report
    double duration = 0;    // seconds to fly
    double elapsed = 0;
    // Before the path, the view waits at the start until every chunk within nearRadius of it is
    // drawn (or settleLimit seconds of frames have gone), so that every run of the path starts
    // from the same drawn world; those frames are not samples of the flight.
    bool settling = false;
    double settleSeconds = 0;
    int64_t settleFrames = 0;
    double settleLimit = kFlightSettleLimitSeconds;
    bool settleTimedOut = false;  // the flight started with settleDrawn of the chunks drawn
    float settleDrawn = 0;
    // The radius whose chunks the flight asks for: 8, or the render distance below that.
    int nearRadius = kFlightNearRadius;
    std::vector<float> cpuMs;    // per frame: the frame's CPU work, appended by the main loop
    std::vector<float> gpuMs;    // per frame: the world pass's GPU time
    std::vector<float> frameMs;  // per frame: the frame time
    uint64_t memoryStart = 0;    // the working set at the first sample, its peak, at the end
    uint64_t memoryPeak = 0;
    uint64_t memoryEnd = 0;
    std::string rendererSummary;  // the renderer's statistics at the end
    std::string workerTimes;      // the time per kind of pool job at the end
    // The chunk pipeline over the flight: the world renderer's jobs (chunks generated, chunks lit,
    // sections meshed) at the first frame and at the end, and the frames in which every chunk
    // within 8 of the player was drawn (WorldRenderer::drawnFraction(8) whole).
    std::array<int64_t, 3> jobsStart{};
    std::array<int64_t, 3> jobsEnd{};
    size_t framesAllNearDrawn = 0;
    // Summed over the frames: the chunks within 8 not loaded, not lit, not meshed
    // (WorldRenderer::nearStages), and the mesh results waiting for the upload, with its most.
    std::array<int64_t, 4> nearWaiting{};
    int mostResultsWaiting = 0;
    // The first frame with every chunk within 8 drawn (-1: none yet) and its time into the flight:
    // the flight starts once the spawn area's smaller radius is drawn.
    int64_t firstAllNearFrame = -1;
    double firstAllNearSeconds = 0;
};

class GameSession {
public:
    // Builds the session for the level (see the construction steps above); `services.options`
    // and `services.gameDir` must be set, and the GL context current. Throws what the
    // required parts throw (std::runtime_error with the block data's sentence when the block
    // registry cannot be read, the world renderer's errors), leaving nothing behind.
    GameSession(ScreenServices& services, const ResourceManager& resources, WindowInput& window,
                const LevelInfo& level);
    // Saves the world, then releases the members in reverse order: the world renderer stops and
    // joins its chunk pool. No thread the session started outlives it.
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // ---- the frame (session_update.cpp) ----

    // One frame. `frameSeconds`: the time since the last frame; `inGame`: the in-game screen is
    // on top (input goes to the world); `screenKeepsTicking`: another screen is on top under
    // which the game goes on (chat, containers, the game-mode switcher, mod screens), false
    // whenever `inGame` is. After it the client reads and clears the one-shot results
    // (deathScreenRequested, containerOpened).
    void update(double frameSeconds, bool inGame, int framebufferWidth, int framebufferHeight,
                bool screenKeepsTicking);
    // The game tick driver: the frame time (unclamped) into ticks of 0.05 s, at most 10 a frame
    // in a local world and 2 on a server, the rest dropped; sets partialTick from the remainder.
    // `acceptInput` is true only while the in-game screen itself is on top.
    void tickPlayer(double frameSeconds, bool acceptInput);
    // The client ticks due for this frame (their own accumulator, at most 10 a frame).
    void clientTick(double frameSeconds);

    // ---- setting blocks (session_blocks.cpp) ----

    // The one way the session changes a block: writes it through the world renderer (which
    // records the edit and re-meshes), then in a local world the follow-ups in this order: the
    // storage of a block that went, water and lava, the fluids' contact, block physics, the
    // nether portal rules (unless placingPortalBlocks), redstone, and the neighbours' support
    // (at most 256 positions popped, the rest dropped). True when the block changed; false for
    // the same state, y outside -64..319 or an unloaded chunk. A server session only writes.
    bool setBlock(int x, int y, int z, Block state);
    // Water meeting lava at a liquid block of a local world (nothing without "obsidian" and
    // "cobblestone"): water in the nether boils away with a fizz; elsewhere water turns the lava
    // below and beside it into obsidian (a source) or cobblestone; lava with water above or
    // beside it turns into one of them itself, once. Each change fizzes.
    void fluidContact(int x, int y, int z);
    // The state's block is called `name` (no namespace); state 0 is "air".
    bool blockNameIs(Block state, const char* name) const;
    // A storage block that became another block: the other half of a double chest turns single,
    // the storage leaves blockStorages (an open menu on it closes) and its items spill, at most
    // ten entities a slot.
    void storageBlockChanged(Block previous, Block state, int x, int y, int z);

    // ---- nether portals (session_portals.cpp) ----

    // Air, an air-like state, fire or a portal block: what a portal's interior may hold.
    bool isPortalSpace(Block state) const;
    // The obsidian frame around the portal-space block along x (or z): its lowest interior block
    // at the negative end, 2..21 wide and 3..21 high; corners are never tested.
    bool findPortalFrame(int x, int y, int z, bool axisZ, PortalFrame& frame) const;
    // Fire was set at the block (from setBlock): a frame around it along x, else z, that holds no
    // portal block yet fills with portal blocks. Never on a server, in the End or without
    // "allow_entering_nether_using_portals".
    bool lightNetherPortal(int x, int y, int z);
    // Obsidian or a portal block went at the block: the portal blocks that lost their support
    // spread the removal, at most 1024 positions popped.
    void breakNetherPortal(int x, int y, int z);
    // A block of that name lies inside the player's box; false for a box that is not finite or
    // lies beyond the world's 30,000,000 blocks.
    bool playerInBlock(const char* name) const;
    // Once a game tick: the time spent in a nether or end portal, the travel it starts, and the
    // portal overlay's strength.
    void tickPortals();
    // The portal block nearest to (x, z) within `radius` among the loaded chunks (ties: the lower
    // one), and the frame around it.
    bool findNearestPortal(double x, double z, int radius, PortalFrame& frame) const;
    // A new 2 x 3 portal near (x, y, z) on the best free spot of the 33 x 33 columns around, or at
    // the target without one; false (nothing built) without "obsidian" or "nether_portal".
    bool buildArrivalPortal(double x, double y, double z, int32_t dimension, PortalFrame& frame);
    // After a portal travel loaded: the player in the middle of the nearest or a new portal.
    void arriveThroughPortal(double x, double y, double z);
    // Lifts the player one block at a time (at most 120) while its box collides.
    void pushPlayerOutOfBlocks();

    // ---- the End (session_end.cpp) ----

    // An eye went into the end portal frame at the block: a complete ring of twelve frames with
    // eyes around a 3 x 3 interior within 3 blocks fills with end portal blocks.
    void tryLightEndPortal(int x, int y, int z);
    // The obsidian platform at x 98..102, z -2..2, y 47, and the player on it.
    void buildEndPlatform();
    // The first arrival in the End: the dragon and one crystal on each of the ten spikes.
    void startDragonFight();
    // Once a game tick in the End: the fight ends when no dragon is left, once the chunks around
    // the island's centre are loaded; the exit portal opens.
    void checkDragonDeath();
    // The exit portal on the island's top at x, z 0, with its pillar, torches and (active) egg.
    void buildExitPortal(bool active);

    // ---- dimension travel (session_travel.cpp) ----

    // Moves the player into dimension 0, 1 or 2 at (x, y, z) (`throughPortal`: a nether portal,
    // whose arrival looks for a portal there): the target prepared, the live dimension stashed,
    // every simulation and the renderer switched, then loading again. Nothing on a server, for the
    // current or an unknown dimension, or for a target that is not finite (logged).
    void travelTo(int32_t targetDimension, double x, double y, double z, bool throughPortal);
    // The nether's or the end's generator, decoration, edits and save file, once.
    bool prepareDimension(int32_t targetDimension);
    // travelTo the overworld's spawn point without portal arrival.
    void returnToOverworld();

    // ---- drawing (session_render.cpp) ----

    // Draws the world of this frame (after the clear, before the GUI pass): the sky and the
    // terrain from the player's eyes with the day cycle's sky and light, the underwater fog, and
    // the GL state handed back for the GUI. Nothing for an empty framebuffer.
    //
    // In order: the frame camera; the held light; the underwater fog; the time of day and the
    // sky (the other dimensions' own); the distance fog; the sky and option switches; the light
    // colours; the world; once ready, the targeted block's outline, the cracks of the block being
    // mined and the debug lines; `resetGlState` on every path.
    void render(int width, int height);
    // The eyes, yaw and pitch between the previous and the current tick by partialTick, and the
    // field-of-view option times the interpolated fovFactor.
    Camera viewCamera() const;
    // The frame's camera: the interpolated eye with the player's yaw and pitch, the fov blend,
    // the walking bob (bobView, not for a scripted camera), the hurt tilt, and in third person
    // (once ready) pulled back along the look, at most 4 blocks, stopping at the nearest hit of
    // eight rays from the corners of a 0.2-block cube around the eye; the front view turns round.
    Camera frameCamera() const;
    // The nether's or the end's sky for the frame's camera; moves the nether fog's smoothing.
    daycycle::SkyState dimensionSky(const Camera& camera) const;
    // The "renderDistance" option clamped to 2..32.
    int renderDistance() const;
    // The current dimension's generator; null when it has none.
    std::shared_ptr<const worldgen::OverworldGenerator> dimensionGenerator() const;
    // The frame's debug lines: chunk borders, then the hitboxes of mobs, dropped items and, in
    // third person and not as spectator, the player's own body.
    std::vector<WorldRenderer::DebugLine> buildDebugLines() const;
    // The entity pass, in order: the dropped items, the server's entities and players, the local
    // mobs and their shots, the test figures, the falling blocks and primed TNT.
    void drawEntities(const Camera& camera, int width, int height);
    // The local player's body as the player body renderer draws it this frame: the player
    // between the previous and the current tick, the tick's body animation, the skin options,
    // DROVIK_BODY_SKIN (read each call), the armour worn, the cape and the held items' arm poses.
    PlayerBodyPose localBodyPose();
    // The local body in third person (never as spectator), with the body renderer.
    void drawLocalBody(const Camera& camera, int width, int height);
    // What the first-person hand is told this frame (render step 18): the frame's size and
    // partial tick, the look, the main hand and its sleeve, the light at the camera's block with
    // the block light raised to `heldLight`, the gamma, the camera's bob, and while an item is
    // being used its whole use time and the ticks left of it at this frame.
    FirstPersonView firstPersonView(const Camera& camera, int width, int height, int heldLight) const;
    // The cape of a cape key: its downloaded texture, else the test cape of DROVIK_TEST_CAPE
    // (decoded on first need and kept; retried while its file is missing), else null.
    const Texture* capeTexture(const std::string& key);
    // The local body's record with the stacks of its hands (the main hand's always in the right)
    // and the light at the body.
    BodyFigure localBodyFigure();

    // ---- bodies and entities in the world (session_entities.cpp, session_figures.h) ----

    // The records of one frame, built apart from their drawing. Each entity is taken only when
    // its chunk is loaded, its position is finite and it is within renderDistance x 16 blocks
    // horizontally. On a server: its players (with a body renderer; invisible ones never,
    // spectators only for a spectator), its item frames, paintings and other entity models (with
    // the entity renderer; the entities drawn as items are left to the dropped items).
    WorldFigures remoteEntityFigures(const std::array<double, 3>& camera);
    // In a local world: the living mobs with a model (a 0.45 shadow each appended to the world
    // renderer's shadows while "entityShadows" is on), the arrows in flight and the fire charges
    // as one frame's dropped items.
    WorldFigures localMobFigures(const std::array<double, 3>& camera);
    // DROVIK_TEST_MOBS (read once): entity models, frames and paintings in a row 4.5 blocks in
    // front of the player, facing it.
    WorldFigures testFigures();
    void drawFigures(const WorldFigures& figures, const Matrix4f& projection, const std::array<double, 3>& camera);
    // A body, then the stacks of its hands when the body renderer wrote the hand poses.
    void drawBody(const BodyFigure& body, const Matrix4f& projection, const std::array<double, 3>& camera);
    // The picture an item frame shows of an item: its 32-pixel icon, made once (an empty icon is
    // kept as null); null for item 0.
    const Texture* frameItemIcon(uint16_t item);
    // The light colour at a block (sky 15 and block 0 where the renderer cannot tell) with the
    // gamma option; the two levels when asked.
    std::array<float, 3> figureLight(double x, double y, double z, int* sky = nullptr, int* block = nullptr) const;
    bool figureInView(const Vec3d& now, const Vec3d& at, const std::array<double, 3>& camera) const;
    // Once a frame: the finished skin and cape downloads of the server's fetcher, then of the
    // session's own, into skinTextures by key (a newer one replacing the older); the local
    // player's own keys, and a wide local skin also on the first-person arm.
    void takeSkinResults();
    // The downloads in order into the textures; with the local player's profile (`own`), its own
    // skin and cape keys.
    void applySkinDownloads(const std::vector<net::SkinDownload>& downloads, const std::optional<net::SkinInfo>& own);
    // DROVIK_TEST_WEAR once per process, once ready: a wearable item put on its armour slot.
    void applyTestWear();

    // ---- the HUD (session_hud.cpp) ----

    // The whole HUD in GUI pixels, in order: the font handed over (nothing more before ready);
    // the burning, portal and spyglass overlays and the dragon's bar (also with the GUI hidden);
    // unless the GUI is hidden or the spyglass is in use the crosshair (first person), the hotbar
    // (not as spectator), the status bars (survival and adventure) and the name tags; the player
    // list; the debug overlay while it is on; the chat unless the GUI is hidden while it is
    // closed. `chatOpen`: the chat screen calls.
    void renderHud(GuiGraphics& g, int guiWidth, int guiHeight, bool chatOpen);
    // What the in-game screen shows instead while the spawn area loads: the menu background (when
    // the services have a panorama), a 35 x 35 map of the chunks around the player in their load
    // states' colours, the "multiplayer.downloadingTerrain" title and the smoothed progress bar.
    void drawLoadingProgress(GuiGraphics& g, int guiWidth, int guiHeight, float frameSeconds);
    // The inventory's figure of the player turned toward the mouse (GUI pixels), rendered at the
    // GUI scale into "drovik:player_preview" and drawn over (x0, y0)-(x1, y1); nothing without
    // the player model. `scale`: GUI pixels per block.
    void drawPlayerPreview(GuiGraphics& g, int x0, int y0, int x1, int y1, float scale, float mouseX, float mouseY);
    // The HUD's steady clock in milliseconds (hudClock when a test set one).
    double hudMilliseconds() const;
    // A picture an overlay draws, or null when it cannot be read (the texture manager tries and
    // logs it once): its overlay or head is skipped.
    const Texture* hudTexture(GuiGraphics& g, const std::string& name);
    void drawFireOverlay(GuiGraphics& g, int guiWidth, int guiHeight);
    void drawPortalOverlay(GuiGraphics& g, int guiWidth, int guiHeight);
    void drawSpyglassOverlay(GuiGraphics& g, int guiWidth, int guiHeight);
    void drawDragonBossBar(GuiGraphics& g, int guiWidth);
    void drawHotbar(GuiGraphics& g, int guiWidth, int guiHeight);
    void drawStatusBars(GuiGraphics& g, int guiWidth, int guiHeight);
    // Takes what the HUD shows of the server's players from its client (once a frame while
    // playing on it): remotePlayers, and remotePlayerList while the player-list key is held
    // (empty otherwise).
    void takeServerPlayers(const net::MultiplayerClient& client);
    // While the player-list key is held on a server, or always with DROVIK_TEST_TAB: the header,
    // the players in columns of at most 20 with heads (encrypted connections), names and ping
    // icons, and the footer (session_player_list.cpp).
    void drawPlayerList(GuiGraphics& g, int guiWidth);
    // The debug overlay's two columns (session_debug_overlay.cpp): the left one about the player,
    // the world and the renderer, the right one about the machine, the display and the targeted
    // block; each line on a 0x90505050 band, right lines shortened with "..." beside wide left ones.
    void renderDebugOverlay(GuiGraphics& g, int guiWidth);
    std::vector<std::string> debugOverlayLeft() const;
    std::vector<std::string> debugOverlayRight() const;
    // The display lines once a session (GL vendor, renderer and version, video memory), and the
    // machine's memory when it was never sampled.
    void cacheDisplayInfo();

    // On a server: the other players' names over their heads, each at its interpolated position
    // 1.8 blocks up (1.5 crouching) plus 0.5, within 64 blocks of the camera and in front of it,
    // projected with the world renderer's matrix of the last frame and scaled so that one text
    // pixel is as wide on the screen as 0.025 blocks there; a 0x40000000 band behind each.
    void drawNameTags(GuiGraphics& g, int guiWidth, int guiHeight, const Camera& camera);

    // ---- the player tick (session_player.cpp) ----

    // The sums over the armour slots (36..39) of the armour points and toughness of each
    // stack that is not empty and whose item is armour.
    float armorPoints() const;
    float armorToughness() const;

    // Whether the key or mouse button of the built-in binding with that name ("key.jump") is
    // down; false for any other name and for an unbound binding.
    bool isKeyBindingDown(std::string_view name) const;

    // The movement keys of this tick; sneak and sprint are the latches while their toggle
    // options are on.
    MovementInput readMovementInput() const;
    // Whether the chest position holds an elytra that is not one point from breaking.
    bool canGlide() const;
    // fovFactor moves half-way to the target of zooming, flying and sprinting.
    void updateFovModifier();
    // The animation state the renderers read: wings, cape anchor, walk, bob, swim, limbs and
    // body yaw, each keeping its previous value.
    void updateBodyAnimation();
    // The dropped items touching the player's grown box go into the inventory, in list order.
    void pickUpItems();
    // Play time, jumps and the distances moved, with the exhaustion they cost.
    void countMovementStats(bool jumped);

    // ---- sounds (session_sounds.cpp) ----

    // Every sound of the session. With a position (three doubles) the volume fades with the
    // distance from the eye, and nothing plays from max(volume, 1) x 16 blocks on; the pitch is
    // held within 0.5..2. With DROVIK_SOUND_LOG set each call is logged with its final values.
    // True when the sound went to the sound player.
    bool playSound(const std::string& name, int category, float volume, float pitch, const double* position = nullptr);
    // "block.<sound group>.<kind>" of the state's block; nothing for a block without sounds.
    void playBlockSound(Block state, const char* kind, float volume, float pitch, int category,
                        const double* position = nullptr);
    // Water meeting lava at the block.
    void playFizz(int x, int y, int z);
    // The player's steps and swimming strokes, once a tick.
    void playStepSounds(bool sneakHeld);
    // The player entering water with the motion it had before the tick.
    void playSplash(double mx, double my, double mz);
    // Turns the player by the frame's mouse movement while `inGame` (the movement is taken from
    // the window only then).
    void applyMouseLook(bool inGame);
    // Performs a dimension change that was requested while the world was loading.
    void applyPendingTravel();
    // ---- saving and loading (session_save.cpp) ----

    // Saves the local world when saving applies (called every 6000 ticks and at destruction):
    // the main file, then the nether's and the end's from their records; logs the outcome and
    // keeps a failure's reason in saveFailure. An autosave that fails says so in the chat, the
    // save at destruction through onEndSaveFailed.
    // False when a file could not be written; true otherwise, also when saving does not apply.
    bool saveWorld();
    // Reads the main save file into the session (once, at construction), and the nether's and
    // the end's files into their records. Throws std::runtime_error with the reason when a file
    // exists but neither it nor its "_old" copy can be read: the world does not open, and its
    // files stay as they are.
    void loadWorld();
    // The save file of dimension 1 (the nether) or of any other (the end), beside saveFile.
    std::filesystem::path dimensionSaveFile(int32_t dimension) const;
    // The live dimension's items, storages, mobs and edits into its record, now stashed.
    void stashDimension();

    // ---- game mode, benchmark, status line and camera (session_modes.cpp) ----

    // The mode clamped to 0..3; a change logs "game mode: a -> b", keeps the old mode and sets
    // the creative flag and the flight abilities.
    void setGameMode(int mode);
    // setGameMode once the world is ready and commands are allowed; otherwise nothing.
    void requestGameMode(int mode);
    // Starts the flight benchmark of `seconds`: the camera is scripted and the player flies. A
    // flight of positive length first waits at its start (FlightBenchmark::settling).
    void startFlightBenchmark(double seconds);
    // One frame of the running benchmark (from update): the samples, the steering and the move;
    // at the end the renderer's summary and the worker times.
    void flightBenchmarkFrame(double frameSeconds);
    // The report lines of the benchmark.
    std::vector<std::string> flightReport() const;
    // One line: world, seed, dimension, game mode, loading or playing, position, render distance,
    // chunks, waiting jobs and fps.
    std::string statusText() const;
    // Puts the player at a fixed view ("--cam"); a value that is not finite changes nothing.
    void placeCamera(double x, double y, double z, float yaw, float pitch);

    // ---- chat and commands (session_commands.cpp) ----

    // Step 16: the data folder's command tree, or the "commands: ..." line and no tree.
    void loadCommandTree();
    // One line of the chat log (with its section-sign codes).
    void addChatMessage(const std::string& text);
    // The key's text in the services' language (the key itself without one).
    std::string translation(const std::string& key) const;

    // ---- keyboard and mouse in the game (session_keys.cpp) ----

    // A key went down over the world (GLFW key and modifiers): the hotbar keys (not in
    // spectator), the debug key and its combinations while it is held, the toggle latches, pick,
    // drop (Control: the whole stack), perspective and the hand swap; what needs a playing world
    // waits for `ready`.
    void keyPressed(int key, int mods);
    // A key went up: the debug key let go flips the overlay unless a combination was used.
    void keyReleased(int key);
    // A mouse button clicked over the world: pick when "key.pickItem" is that button.
    void mousePressed(int button);
    void mouseReleased(int button);
    // The wheel (positive away from the user): one hotbar slot per whole step of the accumulated,
    // sensitivity-scaled amount, wrapping; nothing in spectator.
    void scrollHotbar(double delta);
    // True when the name is a built-in binding on the keyboard with this key code.
    bool isKeyBound(std::string_view name, int key) const;
    // The debug combinations of the key while the debug key is held (hitboxes, chunk borders,
    // clear chat, reload chunks, copy location, the Q help); true when one acted.
    bool handleDebugCombination(int key);
    // A chat line with the bold yellow debug prefix.
    void debugMessage(const std::string& text);

    // ---- the mods' view of the session (session_mods.cpp) ----

    // The services hold a mod host with at least one mod, and DROVIK_NO_MODS is not set.
    bool modsActive() const;
    // The game as the mods see it, for a GUI of that size: the body, the frame camera (made once),
    // the window, the cursor in GUI units, the dimension, the world and the player, and callbacks
    // into this session (valid only while it lives). The food level is the one the HUD shows.
    jvm::HostState modHostState(int guiWidth, int guiHeight) const;
    // The mods' tick with the state pushed (local worlds only); each line into the chat as
    // "§7[<mod>]§r <text>".
    void tickMods();
    // A typed command line (also on a server): true when a mod took it; the mods' replies then go
    // into the chat.
    bool runModCommand(const std::string& line);
    // A key or mouse-button press or release: every mod binding on that input is logged and told.
    void sendModKeyEvent(const InputKey& key, bool pressed);
    // Once per local session, when the spawn area has loaded: the state, then the mods' join.
    void joinMods();
    // The session ends: the mods' disconnect when they joined, then the client's own record, so no
    // machine keeps a callback into the session.
    void leaveMods();
    // The mods' HUD elements: the GUI size kept for their tick, commands and keys, the state
    // pushed, their draw commands painted (items through the item registry and drawItemStack).
    void drawModHud(GuiGraphics& g, int guiWidth, int guiHeight);
    // The mods' world shapes of this frame, with the state pushed, into the world renderer.
    void renderModShapes(const Camera& camera, int width, int height);
    bool modsJoined = false;

    // ---- advancements (session_advancements.cpp) ----

    // Grants what the tree's tick, inventory and dimension criteria see now (the items of all 41
    // slots by name, the dimension as "overworld", "the_nether" or "the_end") and announces each
    // advancement completed; nothing without a tree or on a server.
    void checkAdvancements();
    // Records the advancement; when it is new and "show_advancement_messages" holds, tells the
    // chat "chat.type.advancement.task" with the player's name and the bracketed title.
    void announceAdvancement(const std::string& id);
    // A line sent from the chat: into the sent history; "/..." is a command (sent to the server,
    // or run here), anything else is said (sent, or shown as "<name> text" here).
    void sendChatLine(const std::string& line);
    // A command line without its "/" in a local world: parsed against the tree; a failed parse
    // shows the red error and the grey context line; "execute" runs its as/at/run subset here;
    // the rest goes to a CommandRunner.
    void runLocalCommand(const std::string& line);
    // The parser's view of this session: the player's name, restricted nodes when the world
    // allows commands, and the registries' ids (registryIds).
    CommandContext commandContext() const;
    // "zuriredev:" ids of the items (without air), the blocks, or the three entity types the
    // commands summon; empty for another registry. Sorted, built once and kept for the session.
    const std::vector<std::string>& registryIds(const std::string& registry) const;

    // ---- targeting, attack and use (session_interact.cpp) ----

    // Once a frame (`active`: the in-game screen is on top): the look ray into `target`, the
    // cooldowns, then the attack and use keys: entity attacks and use, air swings, mining or
    // creative breaking, the server's use-item requests, and the use of the targeted block
    // (redstone, slab doubling, placing).
    void interact(double dt, bool active);
    // The look ray from the interpolated eyes along the view, up to 5 blocks, into `target`.
    void castLookRay();
    // The nearest of the server's entities the ray meets within maxDistance (its distance into
    // `distance` when given); -1 for none or in a local world.
    int32_t pickRemoteEntity(const std::array<double, 3>& origin, const std::array<double, 3>& direction,
                             double maxDistance, double* distance = nullptr) const;
    // Pick-block: selects or fetches the block's item in the hotbar, or in creative puts one there.
    void pickBlock(Block state);
    // The server's use-on-block request; false when the server handles the block alone.
    bool sendUseOnBlock();
    // The hand swings (and the swing goes to the server).
    void swingHand();
    // A local melee attack on the mob: strength from the time since the last attack, the hit's
    // kind and sound, exhaustion, the mob's damage and knockback, statistics and weapon wear.
    void meleeAttack(int32_t mobId);

    // ---- mining and breaking (session_mining.cpp) ----

    // The attack key in survival, once a frame: mining ticks on their own 20 Hz clock.
    void updateMining(double dt, bool fresh);
    // Ends mining; with `sendAbort` a server is told.
    void stopMining(bool sendAbort);
    // Breaks the block as the player would: air written, the swing, "mined/<block>", the break
    // (or fire) sound and particles; `survival` adds exhaustion, and in a local world with
    // "block_drops" the loot for the held stack and the tool's wear.
    void breakBlock(int x, int y, int z, bool survival);
    // The block's drops for the tool as item entities (nothing when it cannot be harvested).
    void dropBlockLoot(Block state, int x, int y, int z, const ItemStack& tool, bool canHarvest);
    // Wears the held stack; at its maximum damage it breaks with a sound.
    void damageHeldItem(int amount);
    // Food exhaustion of a living survival or adventure player in a local world.
    void addExhaustion(float amount);

    // ---- using items (session_items.cpp) ----

    // The held item's own use in a local world (the use key down, its cooldown over): the
    // spyglass after the targeted block's chance, a consumable unless a block-placing item
    // targets a block, armour, the firework boost while gliding, buckets. True when it handled
    // the frame's use.
    bool useHeldItem();
    // Whether the stack's use may start: a consumable, and food only in creative, when it may
    // always be eaten or when the food bar is not full.
    bool canStartUsing(const ItemStack& stack) const;
    // Starts using the selected consumable: its ticks from the consume seconds (at least 1).
    void startUsingItem();
    // Once a game tick: the use goes on while the key is held on the same slot and stack, with
    // the eating or drinking sound every 4 ticks after the first 21.875 %, and completes (in a
    // local world) on its last tick.
    void tickUsingItem();
    // The use completed: the sounds, food and saturation, the stack used up and its remainder.
    void completeUsingItem();
    // The ends of a use without a result.
    void stopUsingItem();
    // The periodic eating ("eat") or drinking ("drink") sound of the item.
    void playUseSound(const ItemInfo& info);
    // Looking through the spyglass starts (its sound, "used/spyglass") and stops (its sound).
    void startZooming();
    void stopZooming();
    // Flint and steel or a fire charge used on the block's face: TNT primed, a campfire or candle
    // lit, or fire beside the face. Needs the block physics and behaviours.
    bool useFireItem(const ItemStack& item, int x, int y, int z, int face);
    // An ender eye on the targeted end portal frame without one (local worlds).
    bool useEnderEye();
    // A bucket along the look: filled from a source, a waterlogged block or a cow, or emptied.
    bool useBucket(const std::array<double, 3>& origin, const std::array<double, 3>& direction);
    // The held bucket becomes `item` (creative keeps it): a stack of one is replaced, else one
    // goes into the inventory, or is thrown when nothing fits.
    void exchangeHeldItem(uint16_t item);
    // The display text of an enchanting clue on a server: the translated name of the server's
    // enchantment with that number, and for a level other than 1 (and for "channeling" at 1) a
    // blank and the translated level; "?" in a local world and for a number outside the list.
    std::string enchantmentText(int enchantment, int level) const;

    // ---- placing blocks (session_placing.cpp) ----

    // A bottom slab clicked on top or a top slab clicked underneath with the same slab in hand
    // becomes a double slab; true when it did.
    bool doubleSlab();
    // Places the held block at the target (in a replaceable block or beside the face).
    void placeBlock();
    // A chest placed in a local world joins a neighbouring single chest.
    void pairChest(int x, int y, int z);

    // ---- actions on the world and the player (session_world_actions.cpp) ----

    // (setBlock, the one writer of blocks, is with the block changes above.)
    // Throws a copy of the stack from the player's eyes: forward along the view, or in a random
    // direction; counts a drop. Nothing for an empty stack.
    void dropItem(const ItemStack& stack, bool randomDirection);
    // Death: statistics, the dead flag and the death screen's request, the sound, and in a local
    // world the inventory thrown out unless "keep_inventory".
    void onPlayerDeath();

    // ---- damage, respawn and experience (session_damage.cpp) ----

    // Every damage to the local player: nothing in creative or spectator, when dead, or for an
    // amount that is not a finite number above 0. Armour (unless bypassed), the invulnerability
    // window of 20 ticks (a hit inside its first half deals only its excess over the last one),
    // the hurt sound when the player survives, "custom/damage_taken", exhaustion, death. True when
    // damage was taken.
    bool hurtPlayer(float amount, bool bypassInvulnerability, bool bypassArmour);
    // hurtPlayer without bypasses, and when it hurt the push away from the source.
    void hurtPlayerFrom(float amount, double sourceX, double sourceZ, float knockback);
    // The landing damage the body computed: under "fall_damage", the fall sounds, then the
    // damage without armour.
    void applyFallDamage(int damage);
    // The body's elytra wear tick and its wall impact, each taken and cleared.
    void applyGlideEffects();
    // The death screen's respawn: alive at the spawn with full health, food and air.
    void respawn();
    // Experience points into the level and its progress (kept below 0.999); nothing for 0 or less.
    void giveExperience(int points);
    // The experience of what the player took out of a furnace-like storage.
    void awardFurnaceXp(BlockStorage& storage);
    // The client's "--give" text (see give_spec.h): the item in portions of at most a stack
    // through Inventory::add, until all is given or a portion finds no room at all. False only
    // for an unknown name or the empty item.
    bool giveItemSpec(const std::string& text);
    // After the player was moved in a local world that was ready: when the section at the eyes is
    // not meshed, the session goes back to loading the area around the player.
    void restartLoadingIfUnloaded();

    // ---- the world tick (session_world_tick.cpp) ----

    // One tick of world time: gameTime + 1; unless frozen or paused and while "advance_time",
    // dayTime by the whole part of timeCarry + timeRate.
    void advanceTime();
    // The attack counter, then one tick of the mobs over this tick's context; with
    // DROVIK_MOB_LOG each mob's line and the player's every 20 game ticks on standard output.
    void tickMobs();
    // The context of the mob tick: the player, the rules, the sky's darkening, the chunk tests.
    MobTickContext mobTickContext() const;
    // Water, then lava, at most 48 updates each through the world renderer; the contact rule at
    // the first 256 blocks they wrote.
    void tickFluids();
    // The furnace-like storages in position order whose chunk is loaded and whose block is still
    // of their kind; then the blocks whose "lit" changed.
    void tickBlockStorages();

    // ---- hunger, air and fire (session_survival.cpp) ----

    // The damage timers (always), then food, saturation, regeneration and starvation of a living
    // survival or adventure player of a local world.
    void tickHunger();
    // Air: refilled by 4 out of water, down by 1 under water, 2 damage at -20.
    void tickAir();
    // Burning: a server's flag, lava and fire around the body, the burn, water putting it out.
    void tickFire();

    // ---- the hooks of the block rules and the mobs (session_hooks.cpp) ----

    // Construction step 15: with block behaviours, the block physics and redstone over their
    // hooks, each seeded by one draw, and DROVIK_RANDOM_TICK_SPEED when it is set.
    void makeBlockRules();
    // Construction step 20: the mob simulation over its hooks, seeded with the level's seed.
    void makeMobs();
    // The drops of a block the block rules broke: nothing unless "block_drops"; else the loot
    // table rolled with an empty hand by a generator seeded from one draw.
    std::vector<ItemStack> rollBlockDrops(Block state);
    // A mob's loot as an item entity tossed upwards, unless "mob_drops" is off.
    void dropMobLoot(const ItemStack& stack, double x, double y, double z);
    // An item that redstone pops out (a broken wire or torch): straight up, pickup after 10 ticks.
    void spawnRuleItem(const ItemStack& stack, double x, double y, double z);
    // Whether the box overlaps the player (not a spectator) or, with `alsoItems`, a dropped item;
    // touching faces do not count.
    bool entityInBox(const Aabb& box, bool alsoItems) const;

    // ---- the world's game rules (session_game_rules.cpp) ----

    // Sets a known rule (an unknown name is ignored) and applies it.
    void setGameRule(const std::string& name, const std::string& value);
    // The rule's immediate effect: "random_tick_speed", "tnt_explodes" and
    // "fire_spread_radius_around_player" reach the block rules when the world has them; every
    // other rule is read where it is used. Also run for each rule of a loaded save.
    void applyGameRule(const std::string& name, const std::string& value);
    // The world's text of the rule, else its default, else empty.
    std::string gameRuleValue(const std::string& name) const;
    // True exactly when the rule's text is "true".
    bool gameRuleIsTrue(const std::string& name) const;
    // The 59 known rules with their defaults, for the game rules screen.
    static const std::map<std::string, std::string>& defaultGameRules();

    // True when the session plays on a server.
    bool isRemote() const { return multiplayer != nullptr || multiplayerConnected; }
    // The game mode: levelInfo's, clamped to 0..3 (0 survival, 1 creative, 2 adventure,
    // 3 spectator).
    int gameMode() const { return levelInfo.gameType; }
    const GameOptions& options() const;

    // ---- playing on a server (session_network.cpp, session_riding.cpp) ----

    // Turns the session into a server session and opens the connection to host:port as `user`
    // (the account's profile is asked for first when there is a token but no account id): the
    // protocol tables of the data folder, the biome resolver, no block physics or redstone, the
    // renderer fed by the server, the translator, the handler and the inventory menu's
    // listeners. False with a sentence in `error` when the profile or the connection fails; the
    // client is then gone and the renderer local again. A second call replaces the client.
    bool connectRemote(const std::string& host, int port, const std::string& user, std::string& error);
    // The 26 members of remoteHandler, each capturing only this session.
    void fillRemoteHandler();
    // The frame's network step (early in update): the client's packets through the handler, the
    // drawing list of the server's item entities and thrown items, the reason of a closed
    // connection, and the player-loaded message once a world. Nothing in a local world.
    void updateNetwork();
    // The server places the player (teleport or correction); `flags` makes values relative
    // (bit 0 x, 1 y, 2 z, 3 yaw, 4 pitch, 5..7 the velocity's axes). An event with a value that is
    // not finite, or a position past the world's 30,000,000-block limit, changes nothing.
    void placeFromServer(double x, double y, double z, double dx, double dy, double dz, float yaw, float pitch,
                         int flags);
    // The server's health: the hurt animation when it drops, death at 0 or less (once).
    void healthFromServer(float newHealth, int food, float newSaturation);
    // Level event 2001: the break sound of the state at the block's centre.
    void worldEventFromServer(int event, int x, int y, int z, int data);
    // The server moves the vehicle the player steers; answered with the steered vehicle's pose.
    void vehicleMoveFromServer(double x, double y, double z, float yaw);
    // A world the server sends the player into: the chunks go, the loaded and placed flags are
    // cleared, a vehicle is left.
    void worldResetFromServer();
    // The connection ended: the log line, the red chat line and disconnectReason.
    void disconnectedFromServer(const std::string& reason);

    // The container menus of a local world's blocks (session_containers.cpp). The use of the
    // block at (x, y, z): true when it was handled (a menu opened, or the block took the use
    // without one: a chest under a solid block, a window the game cannot show, with its chat
    // line once a press); false on a server and for blocks without a menu.
    bool openContainerBlock(int x, int y, int z);
    // Opens a local menu (window 1) over `container` (null for the crafting table) with its close
    // listener, sounds, level and furnace tests; `position` is the block's, when there is one.
    void openLocalMenu(RemoteMenuKind kind, int rows, Container* container, bool localCrafting,
                       const std::string& title, StorageKind storage, const std::array<int, 3>* position);
    // The furnace storage's burn and cooking values into the open local menu's first four
    // properties (each tick of the block storages).
    void copyFurnaceValuesToMenu();
    // DROVIK_TEST_CONTAINER (read once per process): once, in a ready local world, a filled menu
    // of that kind with its properties (and a merchant's nine offers).
    void openTestContainer();

    // The menus of a server's windows (session_menus.cpp): the window handlers of remoteHandler;
    // a window opened (a kind the game cannot show is closed towards the server at once, with a
    // chat line); the open menu of that window id, or null; one of its slots from the server.
    void fillMenuHandlers();
    void openServerWindow(int windowId, int menuType, const std::vector<TextSpan>& title);
    RemoteMenu* openServerMenu(int windowId);
    void serverMenuSlot(int windowId, int slot, const ItemStack& stack);

    // The player rides an entity of the server that the client knows.
    bool ridesServerEntity() const;
    // One riding tick in place of the body's own movement: the seat, the steered boat or the
    // followed entity, the look kept near its heading, the report.
    void tickRiding(const MovementInput& input);
    void leaveVehicle();
    // The body's yaw (and previous yaw) kept within 105 degrees of the vehicle's heading.
    void clampLookToVehicle(float vehicleYaw);
    // The tick's report to the server: input bits, sprint, hotbar slot, gliding, the inventory,
    // the look or position (and a steered vehicle's), the tick's end; then the server's entities'
    // tick. Nothing before the server has placed the player.
    void sendMovementToServer(const MovementInput& input, bool ridingTick, const Vehicle* steered);
    // Each inventory slot that differs from serverInventory is copied there (and sent in creative).
    void syncInventoryToServer();

    // ---- references and the level ----
    ScreenServices& services;
    const ResourceManager& resources;
    WindowInput& window;
    // The world's level.dat summary; `gameType` is the current game mode, clamped to 0..3 at
    // construction.
    LevelInfo levelInfo;

    // ---- block data, models and renderers ----
    std::shared_ptr<BlockRegistry> blockRegistry;
    // The full item registry, published (step 8; the recipes load on their own thread).
    std::shared_ptr<const ItemRegistry> items;
    std::shared_ptr<BlockSupport> blockSupport;  // plant rules; null when unreadable
    double tickCount = 0;                        // game ticks run since the session started
    // The inventory's figure of the player (step 23); null when its model or skin is missing.
    std::unique_ptr<PlayerPreviewModel> playerModel;
    BlockModels blockModels;
    // Null when the world preset could not be used: the world renderer's simple terrain then.
    std::shared_ptr<worldgen::OverworldGenerator> overworldGenerator;
    WorldRenderer worldRenderer;
    // Every player body in the world, the local one in third person (step 24); null when the
    // player model or the fallback skin is missing.
    std::unique_ptr<PlayerBodyRenderer> playerBodyRenderer;
    // Mobs, vehicles, armour stands, paintings and item frames; made with the session (GL
    // current), its models and textures loaded on first use.
    std::unique_ptr<EntityRenderer> entityRenderer;
    // The item icons of every GUI (drawItemStack), over the block models (step 9); its worker
    // thread stops with it, before the models go.
    std::unique_ptr<ItemIcons> itemIcons;
    // The first-person hand and the items drawn in the world, after the icons (step 9); its
    // animation advances once a client tick.
    std::unique_ptr<HandRenderer> handRenderer;

    // ---- the player ----
    Entity player;
    // The player tick's state: steps, water, movement statistics and the body's animation (each
    // animated value with its previous one, for the renderers' interpolation).
    float stepDistance = 0;
    float nextStepDistance = 1.0f;
    bool wasInWater = false;
    double lastStatX = 0, lastStatY = 0, lastStatZ = 0;
    bool lastStatValid = false;
    float elytraRotX = 0, elytraRotY = 0, elytraRotZ = 0;
    float previousElytraRotX = 0, previousElytraRotY = 0, previousElytraRotZ = 0;
    double capeX = 0, capeY = 0, capeZ = 0;
    double previousCapeX = 0, previousCapeY = 0, previousCapeZ = 0;
    bool capeValid = false;
    float walkDistance = 0, previousWalkDistance = 0;
    float bob = 0, previousBob = 0;
    float swimAmount = 0, previousSwimAmount = 0;
    float limbPosition = 0, limbSpeed = 0, previousLimbSpeed = 0;
    float bodyYaw = 0, previousBodyYaw = 0;  // degrees
    int32_t underwaterTicks = 0;  // underwater vision, 0..600
    bool usingItem = false;       // an item is being used (eaten, drawn, aimed)
    int32_t useTicksLeft = 0;     // ticks left of the use, and of the whole use
    int32_t useTicksTotal = 0;
    int32_t usingItemSlot = -1;   // the used stack's inventory slot; -1 for none
    bool sneakToggled = false;    // the latches of the toggle options
    bool sprintToggled = false;
    float exhaustion = 0;         // food exhaustion of survival and adventure
    // Tests: told the name of each step of a game tick as it is reached ("player", "hunger",
    // "air", "fire", "items", "time", "mobs", "portals", "dragon", "fluids", "block physics",
    // "redstone", "block storages", "mods").
    std::function<void(const char* step)> tickTrace;
    // The player's 41 positions and the selected hotbar position; creative set in creative mode.
    Inventory inventory;
    // The inventory screen's menu over `inventory`, made once per world (step 12); what it throws
    // out is dropped from the player in a local world.
    std::unique_ptr<InventoryMenu> inventoryMenu;
    int32_t heldItemNameTicks = 0;  // client ticks the held item's name is still shown
    ItemStack lastHeldItem;         // the selected stack at the last client tick
    float health = 20;
    float maxHealth = 20;
    int32_t foodLevel = 20;
    float saturation = 5;
    int32_t xpLevel = 0;
    float xpProgress = 0;
    // The live dimension's edited blocks; shared with the world renderer and dims[0].
    std::shared_ptr<WorldEdits> worldEdits;
    std::filesystem::path saveFile;  // <game>/saves/<folder>/drovik_save.dat
    bool saveEnabled = true;         // the client sets it from its command line
    double lastSaveTick = 0;
    // Why the last save did not land (the first file's reason); empty after one that did.
    std::string saveFailure;
    // Told the reason when the save made as the session ends does not land: the player is then
    // no longer in the world to read it in the chat.
    std::function<void(const std::string&)> onEndSaveFailed;
    // All the session's own random draws (uniformDraw); seeded once from the random device.
    std::mt19937 random;
    ItemEntities itemEntities{1};
    std::array<DimensionState, 3> dims;
    int32_t dimension = 0;
    bool pendingTravel = false;
    int32_t pendingTravelDimension = 0;
    bool pendingTravelHasTarget = false;
    double pendingTravelX = 0;
    double pendingTravelY = 0;
    double pendingTravelZ = 0;
    std::unique_ptr<Mobs> mobs;  // the local mob simulation (step 20)
    int32_t attackStrengthTicks = 100;
    float fovFactor = 1.0f;
    float previousFovFactor = 1.0f;
    int32_t air = 300;
    bool dead = false;
    bool deathScreenRequested = false;
    int32_t perspective = 0;  // 0 first person, 1 from behind, 2 from the front
    bool zooming = false;
    float aspectRatio = 16.0f / 9.0f;
    double clientTickAccumulator = 0;
    const Font* hudFont = nullptr;  // set by the first HUD frame
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    SystemMemory systemMemory;  // sampled while the debug screen is shown
    double memorySampleTimer = 1e9;
    int32_t guiWidth = 427;
    int32_t guiHeight = 240;
    int32_t windowWidth = 854;
    int32_t windowHeight = 480;
    bool ready = false;  // the spawn area has loaded
    // Ready at least once since the world opened: saving needs it, also while travel or a far
    // teleport loads again.
    bool readyOnce = false;
    float loadProgress = 0;
    float loadProgressShown = 0;
    double loadSeconds = 0;
    double minLoadSeconds = 0;  // the client's "--hold-loading"
    bool debugScreen = false;
    bool debugKeyHeld = false;               // the debug key is down
    bool debugComboUsed = false;             // a combination acted while it was down
    bool gameModeSwitcherRequested = false;  // read and cleared by the in-game screen
    bool advancedTooltips = false;
    double scrollAccumulator = 0;            // wheel amount not yet a hotbar step
    int32_t previousGameMode = -1;
    double tickAccumulator = 0;
    FluidSimulator lava{FluidKind::Lava};
    FluidSimulator water{FluidKind::Water};
    BiomeVisuals biomeVisuals;
    double partialTick = 0;
    double spawnX = 0;
    double spawnY = 0;
    double spawnZ = 0;
    std::shared_ptr<BlockBehaviours> blockBehaviours;  // null when unreadable
    std::unique_ptr<BlockPhysics> blockPhysics;        // only with behaviours (step 15)
    std::unique_ptr<Redstone> redstone;                // only with behaviours (step 15)
    std::map<std::string, std::string> gameRules;      // the rules set in this world
    std::shared_ptr<CommandTree> commandTree;          // null when commands.json cannot be read
    std::unique_ptr<BlockTags> blockTags;              // step 18; null only when a test drops it
    std::unique_ptr<BlockLoot> blockLoot;              // step 19; null only when a test drops it
    // The chat: its wrapped lines (drawn by the HUD), the sent history, its tick and scroll.
    ChatLog chatLog;
    // Tests: told every chat message as it is said, also before the first HUD frame (when the
    // log, which wraps by the HUD's font, still drops it).
    std::function<void(const std::string&)> chatTrace;
    mutable std::map<std::string, std::vector<std::string>> registryCache;  // of registryIds
    std::shared_ptr<daycycle::Timeline> dayTimeline;   // null: the approximate day cycle
    int32_t onFireTicks = 0;
    bool remoteOnFire = false;  // a server says the player burns
    std::filesystem::path dataDir;
    // Stands for the multiplayer client until it exists (see isRemote).
    bool multiplayerConnected = false;
    SimpleContainer enderChest{27};
    // The open container menu (local or a server's); replaced whole when another opens, kept
    // after it closes until then.
    std::unique_ptr<RemoteMenu> remoteMenu;
    std::string containerTitle;
    // The two halves of the double chest whose menu was opened last.
    std::unique_ptr<CompoundContainer> doubleChest;
    bool containerOpen = false;
    bool containerOpened = false;
    // The block whose storage menu is open; breaking it sets containerClosedByServer, which the
    // client reads and clears after the frame's update.
    std::array<int32_t, 3> openBlockPos{};
    bool openBlockPosValid = false;
    bool containerClosedByServer = false;
    // Set while portal code writes blocks: setBlock then skips the portal rules.
    bool placingPortalBlocks = false;
    // Tests: told the name of each follow-up of setBlock as it is reached ("storage", "water",
    // "lava", "fluid contact", "physics", "light portal", "break portal", "redstone",
    // "neighbours").
    std::function<void(const char* step)> blockTrace;

    // ---- the world's clock, weather and records ----
    int32_t difficulty = 2;  // 0 peaceful .. 3 hard; from level.dat
    int64_t dayTime = 6000;  // as a save without one
    int64_t gameTime = 0;
    double timeRate = 1.0;
    double timeCarry = 0;  // the fraction of a day-time tick not yet added
    // The blocks the fluid simulators wrote in the current fluid tick; empty between ticks.
    std::vector<std::array<int32_t, 3>> fluidChanges;
    bool timeFrozen = false;  // the client's "--time"
    bool timePaused = false;  // the time command's pause
    bool raining = false;
    std::map<std::string, int64_t> statistics;  // "custom/...", "mined/...", ...: 64-bit counts
    BlockStorages blockStorages;
    // The ids of the completed advancements and, for each completed criterion, the id + "#" + the
    // criterion's name.
    std::set<std::string> completedAdvancements;
    std::shared_ptr<const AdvancementTree> advancements;  // the data folder's; null in tests that drop it
    bool dragonFightStarted = false;
    bool dragonDefeated = false;
    // The entity types of the End's fight (a test names an unknown one).
    std::string dragonType = "ender_dragon";
    std::string crystalType = "end_crystal";
    // Ticks spent in a portal (down by 4 a tick outside); set by an arrival until the player
    // stands in no portal, while no portal counts or travels.
    int32_t portalTicks = 0;
    bool portalCooldown = false;
    // The world folder's lock, held while the session lives and handed to every save.
    std::unique_ptr<SessionLock> sessionLock;
    // The crack pictures of breaking stages 0..9 (fewer or none when they could not be read),
    // for the world renderer.
    std::vector<Image> breakingTextures;

    // ---- frame statistics ----
    double fps = 0;
    double frameMs = 0;
    double fpsWindowSeconds = 0;
    int32_t fpsWindowFrames = 0;
    double statsLogTimer = 0;
    double cpuMs = 0;            // the frame's CPU work, smoothed by the main loop
    FrameSamples frameSamples;   // the last 600 frames, written by the main loop
    bool scriptedCamera = false;  // "--cam" or the flight benchmark: no look, movement or saving

    // ---- what the render pass reads of the keys, the interaction and damage ----
    bool hideGui = false;
    bool showHitboxes = false;
    bool showChunkBorders = false;
    int32_t hurtAnimTicks = 0;  // 10 on damage, counted down
    float hurtDirection = 0;
    // The look ray's block of this frame (`target.hit` false: none within reach); the outline,
    // mining and placing read it.
    BlockHit target;
    // The look ray of this frame: the interpolated eyes and the unit direction of the view.
    std::array<double, 3> lookOrigin{};
    std::array<double, 3> lookDirection{0, 0, 1};
    // The attack and use keys (interact): repeat cooldowns in seconds, the raw states of the last
    // active frame, the toggles of "toggleAttack" and "toggleUse", the use key as read this frame,
    // the attack key held in the last frame (entity attacks act on a press), and a server's
    // outstanding use-item request.
    double attackCooldown = 0;
    double useCooldown = 0;
    bool attackKeyWasDown = false;
    bool useKeyWasDown = false;
    bool attackToggled = false;
    bool useToggled = false;
    bool useKeyHeld = false;
    bool attackHeld = false;
    bool useItemSent = false;
    bool unsupportedWindowNoticeShown = false;
    // Mining (updateMining): the block being broken, the face it was hit on, the progress (it
    // breaks at 1), the mining ticks, the ticks before a next block may start without a fresh
    // press, the item held when it started and the frame time not yet turned into ticks.
    bool mining = false;
    std::array<int32_t, 3> miningPos{};
    int32_t miningFace = 0;
    // The other players of a server as the name tags read them, in entity id order. The play
    // dispatch fills it from the multiplayer client's player entities; tests fill it as the
    // client's double.
    std::vector<RemotePlayerTag> remotePlayers;
    // ---- the HUD's state ----
    float portalEffect = 0;           // the nether portal effect's strength, 0..1, this tick
    float previousPortalEffect = 0;   // and the tick before
    int32_t invulnerableTicks = 0;    // 20 after a full hit, counted down
    float lastHurtAmount = 0;         // the damage of the last full or excess hit
    int32_t foodTickTimer = 0;        // the hunger rules' regeneration and starvation timer
    int64_t healthBlinkUntil = 0;     // the tick until which the hearts blink
    int32_t lastHealth = 20;          // rounded-up health of the previous HUD frame
    int32_t displayedHealth = 20;     // what the blinking hearts show
    double lastHealthChangeMs = 0;    // on hudMilliseconds' clock
    std::function<double()> hudClock;  // tests: the HUD's clock in milliseconds
    std::vector<std::string> displayInfo;     // the debug overlay's display lines, once a session
    // The server's player list as the play dispatch hands it over (entries, header, footer, heads).
    PlayerListContent remotePlayerList;
    // The player list's header or footer as last wrapped, with each line's width: a server may
    // send 256 KiB of it, so it is wrapped again only when the text, the room or the font change.
    struct WrappedListText {
        std::vector<TextSpan> text;
        int room = -1;
        const void* font = nullptr;
        std::vector<std::vector<TextSpan>> lines;
        std::vector<int> widths;
    };
    WrappedListText listHeaderLines, listFooterLines;
    const WrappedListText& wrappedListText(WrappedListText& cache, const Font& font, const std::vector<TextSpan>& text,
                                           int room);
    // The downloaded skins by key (the skins' part fills it).
    std::map<std::string, std::unique_ptr<Texture>> skinTextures;
    // The faces and hats of the downloaded 64 x 64 skins by key (listHeadPicture), for the list's
    // heads in the sprite atlas.
    std::map<std::string, Image> skinHeads;
    std::string localCapeKey;                // the local player's own cape; empty until it arrives
    std::string localSkinKey;                // the local player's own skin; empty until it arrives
    std::map<std::string, bool> slimSkins;   // by skin key: the slim arm model
    // The session's own fetcher of the local player's skin (with a player profile).
    std::unique_ptr<net::SkinFetcher> skinFetcher;
    // The item frames' pictures by item (null: the icon was empty).
    std::map<uint16_t, std::unique_ptr<Texture>> frameItemIcons;
    std::unique_ptr<Texture> testCapeTexture;  // DROVIK_TEST_CAPE's picture, once loaded
    float miningProgress = 0;
    int32_t miningTicks = 0;
    int32_t breakDelay = 0;
    uint16_t miningItem = 0;
    double miningAccumulator = 0;
    // The tool rules (made with the block tags; null only when a test drops it).
    std::unique_ptr<LootContext> lootContext;
    // The server the session plays on (with multiplayerConnected); tests give it a recording one.
    ServerLink* server = nullptr;
    // Tests: told of each swing of the hand.
    std::function<void()> handSwing;
    // Stands for the entity renderer's box table until it exists: the width and height of a
    // targetable entity type; false (or unset) leaves a server's entity of that type untargeted.
    std::function<bool(const std::string& type, float& width, float& height)> entityBox;
    // The nether's fog colour, smoothed over real time (presentation only).
    mutable NetherFog netherFog;
    // The steady clock in nanoseconds as the nether fog reads it; tests set their own.
    std::function<int64_t()> renderClock;

    // ---- a server (connectRemote and the events) ----
    // The connection; null in a local world and after a failed join.
    std::unique_ptr<net::MultiplayerClient> multiplayer;
    // The session's own requests through the client (server points at it while it lives).
    std::unique_ptr<ServerLink> clientLink;
    net::RemoteHandler remoteHandler;
    // The biomes of the server's chunks when the session has no generator.
    std::shared_ptr<const worldgen::BiomeRegistry> remoteBiomes;
    // Entity type protocol id to the item a thrown entity is drawn as.
    std::map<int32_t, uint16_t> projectileItems;
    // Menu type names by protocol id.
    std::vector<std::string> menuTypeNames;
    // Why the connection ended; empty while it lasts.
    std::string disconnectReason;
    bool positionReceived = false;  // the server placed the player since the last world reset
    bool playerLoadedSent = false;  // the player-loaded message went out since then
    // The inventory as the server last knows it.
    std::array<ItemStack, Inventory::kPositions> serverInventory{};
    int32_t lastSentHotbarSlot = 0;
    int32_t lastSentInput = 0;
    bool lastSentSprinting = false;
    // The boat the player steers (riding), the server entity it stands for, and the entity
    // ridden at the previous tick; -1 for none.
    Vehicle vehicle;
    bool riding = false;
    int32_t vehicleId = -1;
    int32_t lastVehicleId = -1;

    FlightBenchmark flightBenchmark;  // the last member

private:
    // The ticks of the playing frame and the end of loading (session_update.cpp).
    void loadingStep(double dt, int renderDistance);
    void finishLoading(bool timedOut);
    void updateChunkWorkers();
    void updateViewer(int renderDistance);
    void logStatistics();
    // One game tick with the frame's movement keys, and one client tick.
    void gameTick(const MovementInput& input);
    void traceTick(const char* step) {
        if (tickTrace) tickTrace(step);
    }
    void traceBlockStep(const char* step) {
        if (blockTrace) blockTrace(step);
    }
    void clientTickOnce();
};

// The crack pictures "textures/block/destroy_stage_0.png" .. "_9.png" (namespace "zuriredev")
// read and decoded in order: a stage whose file is missing empties the list and ends it; a stage
// that does not decode is left out and the rest go on.
std::vector<Image> loadBreakingTextures(const ResourceManager& resources);

// The block models' biome colour records of a generator's biomes, in biome id order.
std::vector<BiomeColourRecord> biomeColourRecords(const worldgen::OverworldGenerator& generator);
std::vector<BiomeColourRecord> biomeColourRecords(const worldgen::BiomeRegistry& biomes);

}  // namespace drovik
