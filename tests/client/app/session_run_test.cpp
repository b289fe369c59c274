// "--play": a world made with the world storage (a stone tower and a glass block as saved edits
// high above a flat world's terrain) played by the real program's game session and captured at
// noon and at midnight; the saved player and day time; worlds that cannot be opened or are held
// by another program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/light_map.h"
#include "client/world/level_info.h"
#include "client/world/new_world.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "client/worldgen/generator.h"
#include "tests/client/app/client_run.h"
#include "tests/client/app/tower_world.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

using namespace runtest;

struct Pixel {
    int r = 0, g = 0, b = 0;
};

Pixel parsePixel(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
}

class PlayRun : public ClientRun {
protected:
    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A short render distance keeps the loading short (the view needs only the tower); no
        // vignette lines, no fade-in over the captured sections, and no far terrain built beside
        // the loading (no run here looks at it).
        makeGame("renderDistance:4\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
    }

    // The world "Tower" (tower_world.h).
    void makeTowerWorld() { runtest::makeTowerWorld(root / "demo", root / "cache", game); }

    RunResult play(const std::string& world, const std::string& extra, const fs::path& out,
                   const std::string& captureAfter = "0.5", const std::string& env = "") {
        return client("--game-dir " + quote(game.string()) + " --play " + quote(world) + " " + extra + " --capture " +
                          quote(out.string()) + " --capture-after " + captureAfter + " --background",
                      env);
    }

    std::vector<Pixel> pixels(const fs::path& file, const std::vector<std::array<int, 2>>& places) {
        std::string list;
        for (const auto& p : places) list += " " + std::to_string(p[0]) + "," + std::to_string(p[1]);
        std::vector<Pixel> out;
        for (const std::string& rgba : pixelsAt(decode(file, list))) out.push_back(parsePixel(rgba));
        return out;
    }
};

bool grey(const Pixel& p) { return std::abs(p.r - p.g) <= 12 && std::abs(p.g - p.b) <= 12; }
int sum(const Pixel& p) { return p.r + p.g + p.b; }

// Within 3 of the span between the horizon and the zenith colour on every channel.
bool betweenSkyColours(const Pixel& p, const daycycle::SkyState& sky) {
    const int got[3] = {p.r, p.g, p.b};
    for (int c = 0; c < 3; ++c) {
        const double a = sky.fogColor[c] * 255.0, b = sky.skyColor[c] * 255.0;
        if (got[c] < std::min(a, b) - 3 || got[c] > std::max(a, b) + 3) return false;
    }
    return true;
}

TEST_F(PlayRun, TheTowerAndTheGlassBlockAtNoonAndMidnight) {
    makeTowerWorld();
    if (HasFatalFailure()) return;
    std::string error;
    const std::shared_ptr<daycycle::Timeline> timeline = daycycle::loadTimeline(root / "demo", error);
    ASSERT_TRUE(timeline) << error;

    // The eyes at (0.5, 201.62, -6.5) looking south (+Z, so +X is on the left) at the wall 6.5
    // blocks away; 854 x 480 with 70 degrees: the wall covers columns 348..506, the glass block's
    // north face columns 137..190 and rows 220..273 (its frame is the outer 1/16 of the face).
    const std::vector<std::array<int, 2>> skyPlaces = {{40, 4}, {200, 4}, {427, 8}, {640, 4}, {800, 6}, {120, 60}};
    const std::vector<std::array<int, 2>> wallPlaces = {{427, 240}, {370, 100}, {480, 400}};
    const std::vector<std::array<int, 2>> besideWall = {{330, 240}, {525, 240}};
    const std::array<int, 2> glassFrame = {188, 246}, glassMiddle = {164, 246}, besideGlass = {120, 246};

    std::array<Pixel, 2> wallAt{}, frameAt{};
    std::array<int, 2> skyBrightness{};
    const int64_t times[2] = {6000, 18000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("time " + std::to_string(times[i]));
        const fs::path out = root / ("tower" + std::to_string(times[i]) + ".png");
        RunResult run = play("Tower", "--cam 0.5,200,-6.5,0,0 --time " + std::to_string(times[i]), out);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("loaded the save: 79 edited blocks in "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("playing world 'Tower' (flat, seed 7)\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("spawn area loaded in "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("world drawing: "), std::string::npos) << run.output;
        // A capture run writes nothing into the world.
        EXPECT_EQ(run.output.find("saved the world"), std::string::npos) << run.output;

        // The sky in the top rows: between the day cycle's horizon and zenith colours (a star at
        // night may light one place).
        const daycycle::SkyState sky = timeline->evaluate(double(times[i]));
        int inSky = 0;
        std::vector<int> brightness;
        for (const Pixel& p : pixels(out, skyPlaces)) {
            inSky += betweenSkyColours(p, sky);
            brightness.push_back(sum(p));
        }
        EXPECT_GE(inSky, int(skyPlaces.size()) - 1);
        std::sort(brightness.begin(), brightness.end());
        skyBrightness[size_t(i)] = brightness[brightness.size() / 2];

        // The wall's north face fills the middle columns from top to bottom: grey stone, lit.
        const std::vector<Pixel> wall = pixels(out, wallPlaces);
        for (const Pixel& p : wall) EXPECT_TRUE(grey(p)) << p.r << " " << p.g << " " << p.b;
        wallAt[size_t(i)] = wall[0];
        // Beside it, the sky.
        for (const Pixel& p : pixels(out, besideWall)) EXPECT_TRUE(betweenSkyColours(p, sky)) << p.r << " " << p.g << " " << p.b;

        // The glass: its light frame, and the sky through its clear middle.
        const std::vector<Pixel> glass = pixels(out, {glassFrame, glassMiddle, besideGlass});
        frameAt[size_t(i)] = glass[0];
        EXPECT_LE(std::abs(glass[1].r - glass[2].r) + std::abs(glass[1].g - glass[2].g) + std::abs(glass[1].b - glass[2].b), 9)
            << "through the glass " << glass[1].r << " " << glass[1].g << " " << glass[1].b;
    }
    // Noon: a bright blue sky and a lit wall; midnight: the night sky and the wall in the dark.
    EXPECT_GT(skyBrightness[0], 400);
    EXPECT_LT(skyBrightness[1], 120);
    EXPECT_GT(sum(wallAt[0]), 150);
    EXPECT_LT(sum(wallAt[1]), sum(wallAt[0]) / 2);
    // The frame's near-white texels at noon (the sky is much bluer), dark at midnight.
    EXPECT_GT(sum(frameAt[0]), 450);
    EXPECT_LT(frameAt[0].b - frameAt[0].r, 35) << frameAt[0].r << " " << frameAt[0].g << " " << frameAt[0].b;
    EXPECT_LT(sum(frameAt[1]), sum(frameAt[0]) / 2);
}

// Clouds overhead through the real program, on a one-colour cloud picture: in the morning (the
// sun away from the zenith), looking straight up from below both layers of fancy clouds
// (renderClouds:2), the view is the sky under the white layer at 192 and the shaded one at 188,
// each the picture's texel lit by the light map's full-sky texel and laid over at 0.85 (python's
// blend over the sky that renderClouds:0 shows there).
TEST_F(PlayRun, FancyCloudsOverheadInTheMorning) {
    makeTowerWorld();
    if (HasFatalFailure()) return;
    std::ofstream(root / "demo" / "assets" / "zuriredev" / "textures" / "environment" / "clouds.png", std::ios::binary)
        << kit::pngBytes(kit::solidImage(4, 4, {240, 220, 200, 255}));
    std::array<Pixel, 2> middle{};
    for (int i = 0; i < 2; ++i) {
        const int clouds = 2 * i;
        SCOPED_TRACE("renderClouds " + std::to_string(clouds));
        std::ofstream(game / "drovik_options.txt")
            << "renderDistance:4\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\nrenderClouds:" << clouds << "\n";
        const fs::path out = root / ("clouds" + std::to_string(clouds) + ".png");
        // Three seconds after the world's first drawn frame, when the loading screen has faded
        // out however long the loading took (timed from the start, a loaded machine's loading
        // used up the three seconds and the capture caught the fade); beside the crosshair.
        RunResult run = play("Tower", "--cam 100.5,100,100.5,0,-90 --time 3000", out, "3", "DROVIK_SCRIPT_AFTER_READY=1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        middle[size_t(i)] = pixels(out, {{300, 150}})[0];
    }
    std::string error;
    const std::shared_ptr<daycycle::Timeline> timeline = daycycle::loadTimeline(root / "demo", error);
    ASSERT_TRUE(timeline) << error;
    const daycycle::SkyState sky = timeline->evaluate(3000);
    LightColours colours;
    colours.daylight = sky.skyLightFactor;
    for (size_t c = 0; c < 3; ++c) colours.skyLight[c] = sky.skyLightColor[c], colours.ambient[c] = sky.ambientLightColor[c];
    const Rgb light = levelPairColour(15, 0, 0.5f, colours);  // the gamma option's default
    const auto blend = [&](const Pixel& under, const std::array<float, 3>& tint) {
        const int texel[3] = {240, 220, 200};
        std::string line = "over " + std::to_string(under.r) + " " + std::to_string(under.g) + " " + std::to_string(under.b);
        for (size_t c = 0; c < 3; ++c) line += " " + std::to_string(texel[c] * light[c] * tint[c]);
        const RunResult model = runCommand("echo " + quote(line + " 0.85") + " | python3 -S " +
                                           quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/render/world/overlay_oracle.py"));
        Pixel p;
        std::istringstream(model.output) >> p.r >> p.g >> p.b;
        return p;
    };
    const Pixel want = blend(blend(middle[0], {1, 1, 1}), {0.82f, 0.82f, 0.86f});
    const std::string seen = std::to_string(middle[1].r) + " " + std::to_string(middle[1].g) + " " +
                             std::to_string(middle[1].b) + " against " + std::to_string(want.r) + " " +
                             std::to_string(want.g) + " " + std::to_string(want.b);
    EXPECT_NEAR(middle[1].r, want.r, 2) << seen;
    EXPECT_NEAR(middle[1].g, want.g, 2) << seen;
    EXPECT_NEAR(middle[1].b, want.b, 2) << seen;
    // The sky itself is no cloud colour: blue, well apart from the lit picture.
    EXPECT_GT(middle[0].b - middle[0].r, 40) << middle[0].r << " " << middle[0].g << " " << middle[0].b;
}

// A capture due at once waits for the first frame that has drawn the loaded spawn area, however
// long the loading takes: never the empty frame in which the loading ends.
TEST_F(PlayRun, ACaptureDueAtOnceShowsTheSkyAndTheTower) {
    makeTowerWorld();
    if (HasFatalFailure()) return;
    std::string error;
    const std::shared_ptr<daycycle::Timeline> timeline = daycycle::loadTimeline(root / "demo", error);
    ASSERT_TRUE(timeline) << error;
    const daycycle::SkyState sky = timeline->evaluate(6000.0);
    const fs::path out = root / "atonce.png";
    RunResult run = play("Tower", "--cam 0.5,200,-6.5,0,0 --time 6000", out, "0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("spawn area loaded in "), std::string::npos) << run.output;
    for (const Pixel& p : pixels(out, {{40, 4}, {800, 6}, {330, 240}, {525, 240}}))
        EXPECT_TRUE(betweenSkyColours(p, sky)) << p.r << " " << p.g << " " << p.b;
    for (const Pixel& p : pixels(out, {{427, 240}, {370, 100}, {480, 400}}))
        EXPECT_TRUE(grey(p) && sum(p) > 150) << p.r << " " << p.g << " " << p.b;
}

// Without "--cam" and "--time" the session starts from the save: the saved player and day time,
// which a forced save writes back (nobody moved; the time of day went on with the game ticks).
TEST_F(PlayRun, WithoutOptionsTheSavedPlayerAndDayTime) {
    makeTowerWorld();
    if (HasFatalFailure()) return;
    const fs::path out = root / "saved.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --play Tower --capture " + quote(out.string()) +
                               " --capture-after 0.5 --background",
                           "DROVIK_SAVE=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_NE(run.output.find("saved the world: 79 edited blocks in "), std::string::npos) << run.output;
    std::string error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(root / "demo", root / "cache", error);
    ASSERT_TRUE(registry) << error;
    SaveData saved;
    WorldEdits edits;
    ASSERT_TRUE(loadSave(mainSaveFile(savesFolderFor(game) / "Tower"), saved, edits, *registry, error)) << error;
    EXPECT_TRUE(saved.hasPlayer);
    EXPECT_EQ(saved.x, 300);
    EXPECT_EQ(saved.z, 300);
    EXPECT_EQ(saved.dayTime, 1000 + saved.gameTime);
    EXPECT_EQ(edits.editCount(), 79u);
}

// "--bench" flies and ends the run with its report (no capture is taken while it flies, and none
// after); "--hold-loading" keeps the loading up at least that long; a duration that is not
// positive ends the flight on its first frame.
TEST_F(PlayRun, TheFlightBenchmarkReportsAndEndsTheRun) {
    makeTowerWorld();
    if (HasFatalFailure()) return;
    const fs::path out = root / "never.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --play Tower --bench 1 --hold-loading 2 --capture " +
                               quote(out.string()) + " --capture-after 0 --background",
                           "DROVIK_NO_PACING=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(fs::exists(out));
    std::smatch loaded;
    ASSERT_TRUE(std::regex_search(run.output, loaded, std::regex(R"(spawn area loaded in ([0-9.]+) s)"))) << run.output;
    EXPECT_GE(std::stod(loaded[1]), 2.0);
    for (const char* line : {"benchmark: ", "  frame time (wall clock, includes the pacing sleep): avg ",
                             "  CPU work per frame: avg ", "  GPU time of the world pass: avg ", "  RAM (working set): start ",
                             " chunks, ", "  settling: the flight started once every chunk within 4 of its start was drawn, ",
                             "  worker time (jobs x average = total, summed over the threads): terrain "})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("saved the world"), std::string::npos) << run.output;

    run = client("--game-dir " + quote(game.string()) + " --play Tower --bench 0 --background", "DROVIK_NO_PACING=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("benchmark: 1 frames over 0."), std::string::npos) << run.output;
}

// The first frame the program shows of a generated world with caves, from 10 places over its
// land, each seen straight down at noon from 24 blocks above the ground the world's generator
// gives for that column (the world data, not the renderer). Every sampled pixel lies within 5.7
// degrees of the view's axis: its ray meets the ground a few blocks from the camera's column,
// well inside the spawn area, whose 3 chunks at render distance 3 each run generates with caves
// (49 chunks, against 81 at distance 4; at distance 2, whose fog ends 32 blocks from the eyes,
// four pixels of one place come out in the sky's colours). A pixel of the sky's colours there is
// a hole; a dark one (no sky light) is a cave or the inside of the terrain showing through a
// missing surface section.
TEST_F(PlayRun, TheFirstFrameAfterLoadingHasNoHolesInTheSpawnArea) {
    makeGame("renderDistance:3\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
    std::string error;
    NewWorldSettings settings;
    settings.name = "Caves";
    settings.worldPreset = 0;
    ASSERT_TRUE(createWorld(savesFolderFor(game), "Caves", settings, 20261219, 0, error)) << error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(root / "demo", root / "cache", error);
    ASSERT_TRUE(registry) << error;
    const std::optional<LevelInfo> level = readLevelInfo(savesFolderFor(game) / "Caves");
    ASSERT_TRUE(level);
    const std::shared_ptr<worldgen::OverworldGenerator> generator = worldgen::makeOverworld(root / "demo", *registry, *level);
    ASSERT_TRUE(generator);
    const std::shared_ptr<daycycle::Timeline> timeline = daycycle::loadTimeline(root / "demo", error);
    ASSERT_TRUE(timeline) << error;
    const daycycle::SkyState sky = timeline->evaluate(6000.0);
    // 854 x 480 at 70 degrees vertically: tan(5.7) / tan(35) x 240 = 34 rows (and columns) from
    // the middle; the crosshair's 15 x 15 pixels are left out.
    std::vector<std::array<int, 2>> places;
    for (int dy = -32; dy <= 32; dy += 4)
        for (int dx = -32; dx <= 32; dx += 4)
            if (std::abs(dx) > 8 || std::abs(dy) > 8) places.push_back({427 + dx, 240 + dy});
    // Ten columns whose ground the generator puts at the sea's level or above (under water the
    // ground is the sea's floor, seen through it), from a walk over 6 km of the world.
    std::vector<std::array<int, 3>> columns;
    for (int i = 0; columns.size() < 10 && i < 200; ++i) {
        const int x = (i * 733) % 6000 - 3000, z = (i * 1151) % 6000 - 3000;
        const int ground = generator->surfaceHeight(x, z);
        if (ground >= 63) columns.push_back({x, z, ground});
    }
    ASSERT_EQ(columns.size(), 10u);
    for (const auto& [x, z, ground] : columns) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z) + ", ground " + std::to_string(ground));
        const fs::path out = root / "caves.png";
        RunResult run = play("Caves",
                             "--cam " + std::to_string(x) + ".5," + std::to_string(ground + 24) + "," + std::to_string(z) +
                                 ".5,0,90 --time 6000",
                             out, "0");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_NE(run.output.find("spawn area loaded in "), std::string::npos) << run.output;
        int holes = 0, dark = 0;
        for (const Pixel& p : pixels(out, places)) {
            holes += betweenSkyColours(p, sky);
            dark += sum(p) < 60;
        }
        EXPECT_EQ(holes, 0);
        EXPECT_EQ(dark, 0);
        fs::remove(out);
    }
}

TEST_F(PlayRun, AWorldThatCannotBeOpenedLeavesTheTitleScreen) {
    // No such world; a name that is not one folder of the saves folder; a level.dat that is not
    // NBT; a world another program plays (its session lock held here).
    fs::create_directories(savesFolderFor(game) / "Broken");
    std::ofstream(savesFolderFor(game) / "Broken" / "level.dat") << "not a level";
    std::string error;
    NewWorldSettings settings;
    settings.name = "Held";
    ASSERT_TRUE(createWorld(savesFolderFor(game), "Held", settings, 7, 0, error)) << error;
    const std::unique_ptr<SessionLock> held = SessionLock::acquire(savesFolderFor(game) / "Held", error);
    ASSERT_TRUE(held) << error;
    // Saves this program cannot read, without their "_old" copies: a main file of a newer
    // version, and an end file cut in half beside a good main file.
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(root / "demo", root / "cache", error);
    ASSERT_TRUE(registry) << error;
    for (const char* name : {"Newer", "CutEnd"}) {
        settings.name = name;
        settings.worldPreset = 1;
        ASSERT_TRUE(createWorld(savesFolderFor(game), name, settings, 7, 0, error)) << error;
        WorldEdits edits;
        SaveData data;
        data.hasPlayer = true;
        const fs::path main = mainSaveFile(savesFolderFor(game) / name);
        ASSERT_EQ(writeSave(main, data, edits, *registry), "");
        ASSERT_EQ(writeSave(dimensionSaveFile(main, 2), SaveData(), edits, *registry), "");
    }
    const auto readFile = [](const fs::path& file) { return readFileBytes(file).value_or(std::vector<uint8_t>()); };
    const auto writeFile = [](const fs::path& file, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(writeBytesToFile(file, bytes)) << file;
    };
    const fs::path newer = mainSaveFile(savesFolderFor(game) / "Newer");
    const fs::path cutEnd = dimensionSaveFile(mainSaveFile(savesFolderFor(game) / "CutEnd"), 2);
    {
        std::optional<NbtTag> root = readNbtFile(readFile(newer));
        ASSERT_TRUE(root);
        root->put("version", NbtTag(NbtType::Int, 2));
        writeFile(newer, gzipEncode(serializeNbt(*root, "")));
        std::vector<uint8_t> bytes = readFile(cutEnd);
        bytes.resize(bytes.size() / 2);
        writeFile(cutEnd, bytes);
    }
    // Every file of a world folder with its bytes.
    const auto folderBytes = [&readFile](const fs::path& folder) {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.is_regular_file() && e.path().filename() != "session.lock")
                files[e.path().filename().string()] = readFile(e.path());
        return files;
    };
    struct Case {
        std::string name, message;
        int opens = 1;
    };
    const Case cases[] = {
        {"Nowhere", "cannot open world 'Nowhere': no readable level.dat\n"},
        {"../game", "cannot open world '../game': no readable level.dat\n"},
        {"Broken", "cannot open world 'Broken': no readable level.dat\n"},
        {"Held", "could not start the world: "},
        {"Newer", "could not start the world: the save " + newer.string() + " is damaged\n", 2},
        {"CutEnd", "could not start the world: the save " + cutEnd.string() + " is damaged\n", 2},
    };
    // White text pixels in the band of the dialog's title ("Could not open the world", GUI rows
    // 85 to 93 of 427 x 240 at scale 2): the title screen has none there.
    // A long reason (a save's whole path) takes more lines and lifts the title: from row 120.
    const auto titleBandWhites = [this](const fs::path& file, int top = 174) {
        std::string places;
        size_t count = 0;
        for (int y = top; y <= 182; y += 2)
            for (int x = 290; x < 560; x += 2, ++count) places += " " + std::to_string(x) + "," + std::to_string(y);
        const std::vector<std::string> found = pixelsAt(decode(file, places));
        EXPECT_EQ(found.size(), count) << file;
        return countOf(found, "ffffffff");
    };
    for (const Case& c : cases) {
        const fs::path folder = savesFolderFor(game) / c.name;
        const auto before = c.opens > 1 ? folderBytes(folder) : std::map<std::string, std::vector<uint8_t>>();
        // The damaged worlds are opened twice with saving forced: nothing is written over.
        for (int open = 0; open < c.opens; ++open) {
            const fs::path out = root / "title.png";
            RunResult run = client("--game-dir " + quote(game.string()) + " --play " + quote(c.name) + " --capture " +
                                       quote(out.string()) + " --capture-after 0.5 --background",
                                   c.opens > 1 ? "DROVIK_SAVE=1" : "");
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("playing world"), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("saved the world"), std::string::npos) << run.output;
            EXPECT_TRUE(fs::exists(out)) << c.name;  // the title screen was captured, not waited on
            // A world whose session could not be made shows the dialog over the title screen.
            if (c.name == "Held" || c.opens > 1)
                EXPECT_GT(titleBandWhites(out, c.opens > 1 ? 120 : 174), 100u) << c.name;
            else
                EXPECT_LT(titleBandWhites(out), 10u) << c.name;
            fs::remove(out);
        }
        if (c.opens > 1) EXPECT_EQ(folderBytes(folder), before) << c.name;
    }
}

// "--give" once the world is ready: every argument in order, the unknown one logged once; the
// saved player holds 200 stone in four positions. Nothing looks at the generated terrain: the
// shortest render distance generates the fewest chunks.
TEST_F(PlayRun, GivenItemsReachTheSavedInventory) {
    makeGame("renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
    const fs::path out = root / "g.png";
    // A capture run saves only when DROVIK_SAVE asks.
    RunResult run = client("--game-dir " + quote(game.string()) +
                               " --new-world --play Give --give stone:200 --give nosuchitem --capture " +
                               quote(out.string()) + " --background",
                           "DROVIK_SAVE=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string line = "--give: no item called 'nosuchitem'";
    const size_t at = run.output.find(line);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << run.output;
    const RunResult inventory =
        runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/save_reader.py") + " " +
                   quote((savesFolderFor(game) / "Give" / "drovik_save.dat").string()) + " player.inventory");
    EXPECT_EQ(inventory.output,
              "[{\"count\": 64, \"damage\": 0, \"id\": \"stone\", \"slot\": 0}, "
              "{\"count\": 64, \"damage\": 0, \"id\": \"stone\", \"slot\": 1}, "
              "{\"count\": 64, \"damage\": 0, \"id\": \"stone\", \"slot\": 2}, "
              "{\"count\": 8, \"damage\": 0, \"id\": \"stone\", \"slot\": 3}]\n");
}

// "--drop-from 12" lifts the survival player of a new world once it is ready; the fall hurts
// through the session's damage rules, and the forced save holds the damage taken. The capture
// counts from the world's first drawn frame (a loaded machine's loading can take most of half a
// minute), leaving the fall its seconds; no far terrain is built beside the loading, and the
// shortest render distance generates the fewest chunks (the fall needs only the ground below).
TEST_F(PlayRun, AFallFromTwelveBlocksHurts) {
    makeGame("renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
    const fs::path out = root / "fall.png";
    RunResult run = client("--game-dir " + quote(game.string()) + " --new-world --play Fall --drop-from 12 --capture " +
                               quote(out.string()) + " --capture-after 8 --background",
                           "DROVIK_SAVE=1 DROVIK_SCRIPT_AFTER_READY=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const RunResult health =
        runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/save_reader.py") + " " +
                   quote((savesFolderFor(game) / "Fall" / "drovik_save.dat").string()) + " player.health");
    ASSERT_EQ(health.exitCode, 0) << health.output << run.output;
    const double saved = std::stod(health.output);
    EXPECT_GT(saved, 0.0) << run.output;
    // The health that was lost may have come back by the save (a fed player regenerates); the
    // damage taken stays counted.
    const RunResult damage =
        runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/save_reader.py") + " " +
                   quote((savesFolderFor(game) / "Fall" / "drovik_save.dat").string()) + " stats.custom/damage_taken");
    ASSERT_EQ(damage.exitCode, 0) << damage.output << run.output;
    EXPECT_GT(std::stod(damage.output), 0.0) << run.output;
}

// Mining and placing through the real program: a survival player of a saved flat world looks
// down at dirt (on bedrock, walled in on three sides) one block ahead at its feet, holds the attack button until the dirt breaks and its
// drop is picked up, then puts it back with the use button; the forced save holds the dirt, the
// statistics and an empty inventory.
TEST_F(PlayRun, DirtIsMinedPickedUpAndPutBack) {
    std::string error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(root / "demo", root / "cache", error);
    ASSERT_TRUE(registry) << error;
    makeFlatWorld("Dig");
    if (HasFatalFailure()) return;
    // Dirt on bedrock: holding the button longer than the dirt lasts breaks nothing more.
    WorldEdits edits;
    edits.record(0, -60, 1, registry->defaultState("dirt").value_or(0));
    edits.record(0, -61, 1, registry->defaultState("bedrock").value_or(0));
    // The drop flies up to about 1.2 blocks in a random direction before it lands: bedrock on
    // three sides of the dirt keeps it within the player's reach.
    for (const auto& [x, z] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{0, 2}})
        edits.record(x, -60, z, registry->defaultState("bedrock").value_or(0));
    // Grass spreads onto dirt up to a block aside and a block higher: a random tick of the ground
    // beside the dirt could make it grass (which drops nothing here) before the dig, or the dirt
    // put back grass before the save. The ground around the dirt is bedrock, and the run has the
    // most random ticks a section can have, so grass that could reach it would.
    for (int x = -1; x <= 1; ++x)
        for (int z = 0; z <= 2; ++z) edits.record(x, -61, z, registry->defaultState("bedrock").value_or(0));
    SaveData data;
    data.hasPlayer = true;
    data.x = 0.5, data.y = -60, data.z = 0.5;
    data.yaw = 0, data.pitch = 48.24f;  // at the dirt's top
    data.gameType = 0;
    ASSERT_EQ(writeSave(mainSaveFile(savesFolderFor(game) / "Dig"), data, edits, *registry), "");

    const fs::path out = root / "dig.png";
    // The script counts from the world's first drawn frame (timed from the start, a loaded
    // machine's loading can outlast the attack). The attack is held for 8 s, though the dirt
    // needs 1.5 s of game time: a frame advances the game at most half a second.
    RunResult run = client("--game-dir " + quote(game.string()) +
                               " --play Dig --press 427,240,0@1 --release 427,240,0@9 --press 427,240,1@11"
                               " --release 427,240,1@11.3 --capture " +
                               quote(out.string()) + " --capture-after 13 --background",
                           "DROVIK_SAVE=1 DROVIK_SCRIPT_AFTER_READY=1 DROVIK_RANDOM_TICK_SPEED=256");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto saved = [&](const std::string& path) {
        std::string line = runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/save_reader.py") +
                                      " " + quote((savesFolderFor(game) / "Dig" / "drovik_save.dat").string()) + " " +
                                      quote(path))
                               .output;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    };
    const std::string stats = saved("stats");
    EXPECT_EQ(saved("stats.mined/dirt"), "1") << stats << "\n" << run.output;
    EXPECT_EQ(saved("stats.picked_up/dirt"), "1") << stats;
    EXPECT_EQ(saved("player.inventory"), "[]");
    // The saved edit at the dirt's place: the (column index, palette index) pairs of chunk (0, 0).
    const std::string savedEdits = saved("edits");
    const RunResult block = runCommand(
        "echo " + quote(savedEdits) + " | python3 -S -c " +
        quote("import json, sys\n"
              "e = json.load(sys.stdin)\n"
              "chunk = [c for c in e['chunks'] if c['x'] == 0 and c['z'] == 0][0]['blocks']\n"
              "pairs = dict(zip(chunk[0::2], chunk[1::2]))\n"
              "print(e['palette'][pairs[" + std::to_string(WorldEdits::columnIndex(0, -60, 1)) + "]])\n"));
    EXPECT_TRUE(block.output == "dirt\n" || block.output == "zuriredev:dirt\n") << block.output << savedEdits << "\n" << stats;
}

// A saved flat world with an obsidian frame around the player (its floor under the feet): flint
// and steel given on the command line and the use button held while looking down light it; 80
// ticks later the player standing in the portal travels to the nether, which loads in its turn.
TEST_F(PlayRun, AFrameLitWithGivenFlintAndSteelLeadsToTheNether) {
    std::string error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(root / "demo", root / "cache", error);
    ASSERT_TRUE(registry) << error;
    makeFlatWorld("Gate");
    if (HasFatalFailure()) return;
    const Block obsidian = registry->defaultState("obsidian").value_or(0);
    ASSERT_NE(obsidian, 0);
    // Along x at z 0: the floor at y -61 (the ground's top), the interior x 0..1, y -60..-58.
    WorldEdits edits;
    for (int i = -1; i <= 2; ++i)
        for (int k = -1; k <= 3; ++k)
            if (i == -1 || i == 2 || k == -1 || k == 3) edits.record(i, -60 + k, 0, obsidian);
    SaveData data;
    data.hasPlayer = true;
    data.x = 1.0, data.y = -60, data.z = 0.5;
    data.yaw = 0, data.pitch = 90;  // straight down at the floor
    data.gameType = 0;
    ASSERT_EQ(writeSave(mainSaveFile(savesFolderFor(game) / "Gate"), data, edits, *registry), "");

    // The button is held from 1 s to 12 s after the world's first drawn frame (timed from the
    // start, a loaded machine's loading can use up the time): the repeated uses after the first
    // find no room for fire, and the 80 ticks in the portal fit in the 11 s even at a third of the
    // game's speed. The capture waits for the nether's spawn area once the travel began.
    const fs::path out = root / "gate.png";
    RunResult run = client("--game-dir " + quote(game.string()) +
                               " --play Gate --give flint_and_steel --press 427,240,1@1 --release 427,240,1@12 --capture " +
                               quote(out.string()) + " --capture-after 12 --background",
                           "DROVIK_SCRIPT_AFTER_READY=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("travelling to the Nether at "), std::string::npos) << run.output;
    size_t loaded = 0;
    for (size_t at = run.output.find("spawn area loaded in "); at != std::string::npos;
         at = run.output.find("spawn area loaded in ", at + 1))
        ++loaded;
    EXPECT_EQ(loaded, 2u) << run.output;
}

}  // namespace
}  // namespace drovik
