// The debug overlay: two columns of text over the game, the left one about the player, the world
// and the renderer of this frame, the right one about the machine, the display and the targeted
// block. The display lines are asked of GL once a session.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/app/core/game_options.h"
#include "client/app/core/system_info.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/lod/lod_renderer.h"
#include "client/session/game_session.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/text_layout.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

// Builds the debug text anew for each drawing and lays it out in two columns. A string's index in
// its list is its row on screen, and an empty string leaves that row blank. renderDebugOverlay
// first has cacheDisplayInfo fill the machine and display facts, which the const right-hand
// builder only reads. The left column is measured first, because its widths decide how much room
// each right-hand line has.
constexpr double kMegabyte = 1048576.0;
constexpr uint32_t kBand = 0x90505050u;
constexpr uint32_t kText = 0xFFE0E0E0u;

const char* facingName(float yaw) {
    // fmod keeps the sign, so -90 stays -90 and needs the added turn to become 270.
    double reduced = std::fmod(double(yaw), 360.0);
    if (reduced < 0) reduced += 360.0;
    static const char* const names[4] = {"south (towards +Z)", "west (towards -X)", "north (towards -Z)",
                                         "east (towards +X)"};
    // The 45 centres each quarter on its direction: 270 gives 315 / 90 = 3, east. The % 4 brings
    // the last stretch back to south: 350 gives 395 / 90 = 4, then 0.
    return names[int((reduced + 45) / 90) % 4];
}

// How this program was built: the language standard, the compiler and its version, pointer bits.
std::string buildLine() {
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so its test must come before GCC's.
    const std::string compiler = format("clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    const std::string compiler = format("gcc %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    const std::string compiler = "an unknown compiler";
#endif
    // __cplusplus is printed as the raw number, for example 202002 for C++20.
    return format("C++ %ld, %s, %d-bit", long(__cplusplus), compiler.c_str(), int(sizeof(void*) * 8));
}

// glGetString gives null on an error, and a std::string must not be built from null.
std::string glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

// The width of the dots is set aside before cutting: with a room of 100 and dots 6 wide, the text
// is cut to 94. As one character is kept, the result can be wider than a very small or negative
// room.
std::string shortenToWidth(const Font& font, const std::string& text, int room) {
    if (font.width(text) <= room) return text;
    // Whole characters go from the end, one at least is kept.
    return cutToWidth(font, text, room - font.width("..."), true) + "...";
}

// Lines that depend on a condition move all later rows up or down, so no row number is fixed.
std::vector<std::string> GameSession::debugOverlayLeft() const {
    const GameOptions& o = options();
    const FrameStats& s = worldRenderer.stats;
    const WorldRenderer::PassStats& pass = worldRenderer.passStats;
    std::vector<std::string> lines;
    lines.push_back(format("Drovik 1.4.0 (Zuriredev 26.3) - %s", levelInfo.levelName.c_str()));
    lines.push_back(format("%.0f fps (%.1f ms)  cpu %.1f  gpu %.1f", fps, frameMs, cpuMs, worldRenderer.gpuMilliseconds()));
    lines.emplace_back();
    // floor is needed below zero: -0.5 lies in block -1, but a plain cast would give 0.
    const int bx = int(std::floor(player.position.x)), by = int(std::floor(player.position.y)),
              bz = int(std::floor(player.position.z));
    // Reduced information leaves out the absolute position, the facing and the biome, and keeps
    // only the place within a 16-block cube.
    if (o.reducedDebugInfo) {
        lines.push_back(format("Chunk-relative: %d %d %d", bx & 15, by & 15, bz & 15));
    } else {
        lines.push_back(format("XYZ: %.3f / %.3f / %.3f", player.position.x, player.position.y, player.position.z));
        // The mask and the shift agree for negative blocks too: -17 is place 15 in chunk -2, as -2
        // * 16 + 15 = -17.
        lines.push_back(format("Block: %d %d %d   Chunk: %d %d in %d %d", bx, by, bz, bx & 15, bz & 15, bx >> 4, bz >> 4));
        lines.push_back(format("Facing: %s (%.1f / %.1f)", facingName(float(player.yaw)), double(float(player.yaw)),
                               double(float(player.pitch))));
        // The biome is asked of the generator, not read from the world's blocks. The list must not
        // be empty, because its first entry stands in for an id out of range.
        if (const auto generator = dimensionGenerator(); generator && generator->biomeSource && generator->biomes &&
                                                        !generator->biomes->biomes.empty()) {
            const uint16_t id = generator->biomeSource->biomeAt(bx, by, bz);
            const auto& biomes = generator->biomes->biomes;
            lines.push_back("Biome: " + (id < biomes.size() ? biomes[id] : biomes[0]).name);
        }
    }
    const bool spectator = gameMode() == 3;
    // When no state applies this stays empty, and the row is drawn blank.
    std::string words;
    if (player.flying) words += "flying ";
    if (player.onGround) words += "on ground ";
    if (player.inWater) words += "in water ";
    if (!player.flying && !spectator && player.swimming) words += "swimming ";
    if (player.sprinting) words += "sprinting ";
    if (player.crouching) words += "sneaking";
    lines.push_back(words);
    // The two positions are taken as one tick apart at 20 ticks a second, so 0.2 blocks shows as
    // 4.00. Height does not count.
    const double speed = std::hypot(player.position.x - player.previousPosition.x,
                                    player.position.z - player.previousPosition.z) * 20;
    lines.push_back(format("Speed: %.2f blocks/s   fall distance: %.1f", speed, player.fallDistance));
    lines.emplace_back();
    lines.push_back(format("Render distance: %d  chunks: %d", renderDistance(), int(s.loadedChunks)));
    lines.push_back(format("Sections drawn: %d / %d", int(pass.visibleSections), int(s.meshCount)));
    lines.push_back(format("Quads: %zu / %zu", size_t(pass.quadsDrawn), size_t(s.meshQuads)));
    lines.push_back(format("Jobs waiting: %d  uploads: %d", int(s.jobsWaiting), int(s.meshesUploaded)));
    lines.push_back(format("Water: %zu waiting (tick %lld)", size_t(water.scheduledCount()), (long long)water.tickCounter()));
    if (mobs) {
        int hostile = 0;
        // Mobs with no health left are missing from the hostile count but still part of the total.
        for (const Mob& m : mobs->mobs)
            if (m.health > 0 && m.definition && m.definition->category == MobCategory::Hostile) ++hostile;
        lines.push_back(format("Mobs: %zu (%d hostile), shots: %zu", mobs->mobs.size(), hostile, mobs->shots.size()));
    }
    // A day has 24000 ticks and the moon eight phases: 228000 is time 12000 of day 9, phase 9 & 7
    // = 1.
    lines.push_back(format("Time: %lld (day %lld), moon phase %d", (long long)(dayTime % 24000), (long long)(dayTime / 24000),
                           int((dayTime / 24000) & 7)));
    // The divisor is 1048576, so 2097152 bytes show as 2 MB.
    lines.push_back(format("RAM: %.0f MB  block data %.1f MB", double(processMemoryBytes()) / kMegabyte,
                           double(s.blockDataBytes) / kMegabyte));
    lines.push_back(format("GPU: meshes %.1f MB, textures %.2f MB", double(s.meshBytes) / kMegabyte,
                           double(s.textureBytes) / kMegabyte));
    if (o.lodsEnabled && worldRenderer.lods) {
        const LodStats& lod = worldRenderer.lods->stats();
        // Tiles still being built count too, so the line appears before the first one is loaded.
        if (lod.tilesLoaded + lod.building > 0)
            lines.push_back(format("LODs: %d tiles drawn of %d (%d building), %d levels, %.1f MB", lod.tilesDrawn,
                                   lod.tilesLoaded, lod.building, lod.levelsDrawn, lod.vertexMiB));
    }
    lines.push_back(format("Chunk cache: %zu chunks, %.1f MB", size_t(s.cachedChunks), double(s.cacheBytes) / kMegabyte));
    return lines;
}

std::vector<std::string> GameSession::debugOverlayRight() const {
    std::vector<std::string> lines;
    lines.push_back(buildLine());
    // A total of 0 means the memory is not known, and the line is left out.
    if (systemMemory.totalBytes > 0)
        lines.push_back("System RAM: " + formatMemorySize(systemMemory.totalBytes) + " (" +
                        formatMemorySize(systemMemory.availableBytes) + " free)");
    lines.emplace_back();
    const SystemInfo& system = systemInfo();
    if (!system.cpuName.empty()) lines.push_back(format("CPU: %dx %s", int(system.hardwareThreads), system.cpuName.c_str()));
    lines.push_back("OS: " + system.osName);
    lines.emplace_back();
    for (const std::string& line : displayInfo) lines.push_back(line);
    // The target's coordinates are absolute, so reduced information hides them as well.
    if (target.hit && !options().reducedDebugInfo) {
        lines.emplace_back();
        lines.push_back(format("Targeted Block: %d, %d, %d", target.x, target.y, target.z));
        const std::string state = blockRegistry->stateToString(worldRenderer.world.getBlock(target.x, target.y, target.z));
        const size_t open = state.find('[');
        // Without a bracket, open is npos and substr returns the whole name.
        lines.push_back("zuriredev:" + state.substr(0, open));
        if (open != std::string::npos) {
            size_t start = open + 1;
            // Each property gets its own row: "[facing=north,lit=true]" becomes "facing: north"
            // and "lit: true". If the closing bracket is missing, the end of the string ends the
            // last piece.
            while (start < state.size()) {
                size_t end = state.find_first_of(",]", start);
                if (end == std::string::npos) end = state.size();
                std::string piece = state.substr(start, end - start);
                if (const size_t eq = piece.find('='); eq != std::string::npos) piece.replace(eq, 1, ": ");
                lines.push_back(piece);
                if (end >= state.size() || state[end] == ']') break;
                start = end + 1;
            }
        }
    }
    return lines;
}

// The GL context must be current on the calling thread, at least until displayInfo is filled.
void GameSession::cacheDisplayInfo() {
    // The namespace is spelled out because the member of the same name hides the function. Once a
    // total is known, this line does not read the memory again, so the free amount does not follow
    // later use.
    if (systemMemory.totalBytes == 0) systemMemory = drovik::systemMemory();
    if (!displayInfo.empty()) return;
    const std::string vendor = glString(GL_VENDOR), renderer = glString(GL_RENDERER), version = glString(GL_VERSION);
    // The size is written into the cached text, so a later resize does not change this line.
    displayInfo.push_back(format("Display: %dx%d (%s)", int(framebufferWidth), int(framebufferHeight), vendor.c_str()));
    displayInfo.push_back(renderer);
    // The adapter is looked up by the GL renderer name, and the row is left out if none is found
    // or it reports no dedicated memory.
    if (const std::optional<GpuAdapter> adapter = gpuAdapterInfo(renderer); adapter && adapter->dedicatedVideoMemoryBytes > 0)
        displayInfo.push_back("Video memory: " + formatMemorySize(adapter->dedicatedVideoMemoryBytes));
    // rfind from position 0 tests only the start of the string. A version beginning with "Vulkan"
    // stays as it is, while "4.6.0" becomes "OpenGL 4.6.0".
    displayInfo.push_back(version.size() > 5 && version.rfind("Vulkan", 0) == 0 ? version : "OpenGL " + version);
}

// The cache must be filled before debugOverlayRight runs, or the display rows would be missing.
void GameSession::renderDebugOverlay(GuiGraphics& g, int guiWidth) {
    cacheDisplayInfo();
    // Every band first, then every text: a line's text and shadow stay inside its own band and no
    // two bands overlap, so the picture is the line-by-line one in two batches instead of two a
    // line.
    struct Line {
        std::string text;
        float x, y;
    };
    std::vector<Line> lines;
    const std::vector<std::string> left = debugOverlayLeft();
    // A width of 0 marks a blank row, which leaves the right column its full room.
    std::vector<int> leftWidths(left.size(), 0);
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i].empty()) continue;
        // Rows are 10 apart and bands 10 high, so they touch without overlapping: row 3 has y 32
        // and a band from 31 to 41.
        const float y = float(2 + 10 * int(i));
        const int w = g.font.width(left[i]);
        g.renderer.fillRect(1, y - 1, float(w + 3), y + 9, kBand);
        lines.push_back({left[i], 2, y});
        leftWidths[i] = w;
    }
    const std::vector<std::string> right = debugOverlayRight();
    for (size_t i = 0; i < right.size(); ++i) {
        if (right[i].empty()) continue;
        const float y = float(2 + 10 * int(i));
        int room = guiWidth - 4;
        // Only the left line of the same row takes room away. At a GUI width of 320 and a left
        // width of 100, 210 remain: the left band ends at 103 and the right one starts no earlier
        // than 107.
        if (i < leftWidths.size() && leftWidths[i] > 0) room -= leftWidths[i] + 6;
        std::string text = shortenToWidth(g.font, right[i], room);
        // The width is measured again after shortening, since the text is aligned to the right
        // edge by it.
        const int w = g.font.width(text);
        g.renderer.fillRect(float(guiWidth - w - 3), y - 1, float(guiWidth - 1), y + 9, kBand);
        lines.push_back({std::move(text), float(guiWidth - w - 2), y});
    }
    for (const Line& line : lines) g.drawString(line.text, line.x, line.y, kText, true);
}

}  // namespace drovik
