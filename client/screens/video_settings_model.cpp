/*
 * Builds the table of video options and carries edits from a working copy to the live options.
 * buildPages fills the pages through VideoOptionBuilder; each record holds functions that read or
 * write whichever GameOptions they are given, so one get serves both copies. A record's set writes
 * just its own value, while its apply may also touch the preset: options that belong to a preset
 * turn it to Custom, and the preset's own apply writes a whole row of values. hasPendingChanges
 * and commit walk the same records and then treat four fields without a record by hand.
 */
#include "client/screens/video_settings_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "client/app/core/translation_format.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "client/ui/screen_services.h"

namespace drovik {

// ---- the model ----

namespace {

// The fields applyPreset writes that no option shows: a chosen preset carries them to Apply.
bool presetOnlyFieldsDiffer(const GameOptions& a, const GameOptions& b) {
    // The same four fields are copied at the end of commit. A field that applyPreset writes and no
    // option shows must be added in both places, or a change to it alone is neither noticed nor
    // carried over.
    return a.biomeBlendRadius != b.biomeBlendRadius || a.improvedTransparency != b.improvedTransparency ||
           a.textureFiltering != b.textureFiltering || a.maxAnisotropyBit != b.maxAnisotropyBit;
}

// kPresets fills this by position, so adding or moving a member means changing all three rows in
// step; many neighbours share a type, and the compiler would accept a swap.
struct PresetValues {
    int32_t biomeBlendRadius, renderDistance, simulationDistance;
    bool ao;
    int32_t renderClouds, particles, mipmapLevels;
    bool entityShadows;
    double entityDistanceScaling;
    int32_t menuBackgroundBlurriness, cloudRange;
    bool cutoutLeaves, improvedTransparency;
    int32_t weatherRadius, textureFiltering, maxAnisotropyBit;
    bool lodsEnabled;
    int32_t lodChunkRadius, lodDetail;
};

// The row's index is the number stored in graphicsPreset: 0, 1 and 2 for the captions Fast, Fancy
// and Fabulous. The second row, for example, sets a render distance of 16, a simulation distance
// of 12 and LODs out to 128 chunks. Custom is 3 and has no row.
constexpr PresetValues kPresets[3] = {
    {1, 8, 6, false, 1, 1, 2, false, 0.75, 2, 32, false, false, 5, 0, 1, false, 64, 0},
    {2, 16, 12, true, 2, 0, 4, true, 1.0, 5, 64, true, false, 10, 1, 1, true, 128, 1},
    {2, 32, 12, true, 2, 0, 4, true, 1.25, 5, 128, true, true, 10, 2, 2, true, 256, 2},
};

}  // namespace

// Compares what the options show, not the raw fields. Frame limits of 120 and 125 both read as
// position 12 and so do not count as a change.
bool VideoSettingsModel::hasPendingChanges(const GameOptions& live) const {
    for (const Page& page : pages)
        for (const auto& group : page.groups)
            for (const auto& option : group)
                if (option->get(working) != option->get(live)) return true;
    return presetOnlyFieldsDiffer(working, live);
}

void VideoSettingsModel::commit(GameOptions& live) const {
    for (const Page& page : pages)
        for (const auto& group : page.groups)
            for (const auto& option : group) {
                const int v = option->get(working);
                // Writing only what differs keeps stored values that lie between a slider's steps:
                // a live limit of 125 survives unless the slider is moved, where an unconditional
                // set would make it 120. It has to be set and not apply, because the preset is
                // written before the options it covers, and their apply would turn it to Custom
                // again.
                if (v != option->get(live)) option->set(live, v);
            }
    if (working.biomeBlendRadius != live.biomeBlendRadius) live.biomeBlendRadius = working.biomeBlendRadius;
    if (working.improvedTransparency != live.improvedTransparency) live.improvedTransparency = working.improvedTransparency;
    if (working.textureFiltering != live.textureFiltering) live.textureFiltering = working.textureFiltering;
    if (working.maxAnisotropyBit != live.maxAnisotropyBit) live.maxAnisotropyBit = working.maxAnisotropyBit;
}

void applyPreset(GameOptions& o, int preset) {
    // Custom (3) and other numbers without a row change nothing, not even the preset number.
    if (preset < 0 || preset > 2) return;
    const PresetValues& p = kPresets[preset];
    o.biomeBlendRadius = p.biomeBlendRadius;
    o.renderDistance = p.renderDistance;
    o.simulationDistance = p.simulationDistance;
    o.ao = p.ao;
    o.renderClouds = p.renderClouds;
    o.particles = p.particles;
    o.mipmapLevels = p.mipmapLevels;
    o.entityShadows = p.entityShadows;
    o.entityDistanceScaling = p.entityDistanceScaling;
    o.menuBackgroundBlurriness = p.menuBackgroundBlurriness;
    o.cloudRange = p.cloudRange;
    o.cutoutLeaves = p.cutoutLeaves;
    o.improvedTransparency = p.improvedTransparency;
    o.weatherRadius = p.weatherRadius;
    o.textureFiltering = p.textureFiltering;
    o.maxAnisotropyBit = p.maxAnisotropyBit;
    o.lodsEnabled = p.lodsEnabled;
    o.lodChunkRadius = p.lodChunkRadius;
    o.lodDetail = p.lodDetail;
    // The fields above are written directly, not through the options' apply, so nothing resets
    // this number to Custom.
    o.graphicsPreset = preset;
}

// ---- the option table ----

int lodDistanceFromSlider(double position) {
    // std::clamp does not catch a NaN, and converting one to int below would be undefined; it
    // counts as the nearest end, 64 chunks.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    // Exponential, so equal slider moves multiply the distance by equal factors: 0 gives 64 and 1
    // gives 8192. Halfway gives about 724, which the step of 64 rounds to 704.
    const double d = 64.0 * std::pow(128.0, p);
    // The step doubles whenever the distance does, which keeps the distance between 8 and 16 steps
    // and the rounding error in proportion. At the low end neighbouring positions can meet: 0 and
    // 1 of 100 both give 64.
    const int step = d < 128 ? 8 : d < 256 ? 16 : d < 512 ? 32 : d < 1024 ? 64 : d < 2048 ? 128 : d < 4096 ? 256 : 512;
    const double steps = std::round(d / step);
    return std::clamp(static_cast<int>(steps) * step, 64, 8192);
}

std::string graphicsApiTooltip(GraphicsApi api) {
    std::string text = "Which graphics API to use for rendering. Takes effect the next time the game starts.";
    // Only the Vulkan text depends on the build; the OpenGL text is the first sentence alone.
    if (api == GraphicsApi::Vulkan)
        text += vulkan::isCompiledIn()
                    ? "\n\nNeeds a graphics card and driver with Vulkan 1.3. When this PC has none, or Vulkan does not start, "
                      "the game draws with OpenGL instead (the log says why)."
                    : "\n\nThis build has no Vulkan renderer, so the game draws with OpenGL (your choice is remembered).";
    return text;
}

std::string translateOr(const std::function<std::string(const std::string&)>& translate, const std::string& key,
                        const std::string& fallback) {
    // A translation that is missing shows up as the key itself or as an empty text, and both lead
    // to the fallback.
    std::string text = translate(key);
    return text.empty() || text == key ? fallback : text;
}

namespace {

using Translate = std::function<std::string(const std::string&)>;
using VOption = VideoSettingsModel::Option;

// Sliders store fractions that binary floating point cannot hold exactly: 0.29 * 100 comes out
// just below 29, and a plain cast would move the slider back to 28.
int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

std::string chunksCaption(const Translate& translate, int chunks) {
    return formatTranslation(translate("options.chunks"), {std::to_string(chunks)});
}

// Makes the option records of the table and stores them in their pages.
class VideoOptionBuilder {
public:
    VideoOptionBuilder(VideoSettingsModel& model, ScreenServices& services, Translate translate)
        : model(&model), services(&services), translate(std::move(translate)) {}

    VideoSettingsModel* model;
    ScreenServices* services;
    Translate translate;

    // Completes a record and files it. An apply that is already set is kept and partOfPreset is
    // then ignored; the preset option relies on this. The page must exist, since at() throws for a
    // missing one, but missing groups are created.
    VOption& add(size_t page, size_t group, VOption&& option, bool partOfPreset) {
        if (!option.apply) {
            if (partOfPreset) {
                // The closure holds its own copy of set, so it stays valid when the record is
                // moved to the heap below.
                option.apply = [set = option.set](GameOptions& o, int v) {
                    set(o, v);
                    o.graphicsPreset = 3;
                };
            } else {
                option.apply = option.set;
            }
        }
        auto& groups = model->pages.at(page).groups;
        while (groups.size() <= group) groups.emplace_back();
        // Records are held by pointer, so the returned reference stays good while the groups grow;
        // buildPages uses it to attach enabled conditions.
        groups[group].push_back(std::make_unique<VOption>(std::move(option)));
        return *groups[group].back();
    }

    // The field is a pointer to member, not an address inside one object, which is what lets the
    // record work on both the working and the live options. The captions' order, off then on,
    // matches the 0 and 1 of get.
    VOption& toggle(size_t page, size_t group, const std::string& label, const std::string& tooltip,
                    VideoSettingsModel::Impact impact, bool GameOptions::*field, bool partOfPreset) {
        VOption o;
        o.kind = VideoSettingsModel::Toggle;
        o.label = label;
        o.tooltip = tooltip;
        o.impact = impact;
        o.values = {translate("options.off"), translate("options.on")};
        o.get = [field](const GameOptions& g) { return g.*field ? 1 : 0; };
        o.set = [field](GameOptions& g, int v) { g.*field = v != 0; };
        return add(page, group, std::move(o), partOfPreset);
    }

    // The stored number is itself the index into values, so the captions must be listed in the
    // order of the field's numbers. The casts let enum fields such as graphicsApi use the same
    // code.
    template <class T>
    VOption& cycle(size_t page, size_t group, const std::string& label, const std::string& tooltip,
                   VideoSettingsModel::Impact impact, std::vector<std::string> values, T GameOptions::*field,
                   bool partOfPreset) {
        VOption o;
        o.kind = VideoSettingsModel::Cycle;
        o.label = label;
        o.tooltip = tooltip;
        o.impact = impact;
        o.values = std::move(values);
        o.get = [field](const GameOptions& g) { return static_cast<int>(g.*field); };
        o.set = [field](GameOptions& g, int v) { g.*field = static_cast<T>(v); };
        return add(page, group, std::move(o), partOfPreset);
    }

    // For fields whose number is the slider position. get passes the stored number on as it is, so
    // one outside min..max is not corrected here.
    VOption& intRange(size_t page, size_t group, const std::string& label, const std::string& tooltip,
                      VideoSettingsModel::Impact impact, int min, int max, int32_t GameOptions::*field,
                      std::function<std::string(int)> format, bool partOfPreset) {
        return range(page, group, label, tooltip, impact, min, max, [field](const GameOptions& g) { return int(g.*field); },
                     [field](GameOptions& g, int v) { g.*field = v; }, std::move(format), partOfPreset);
    }

    // For fields whose stored value differs from the slider position. get should give back the
    // position that set was called with wherever the steps allow it, as hasPendingChanges and
    // commit compare positions.
    VOption& range(size_t page, size_t group, const std::string& label, const std::string& tooltip,
                   VideoSettingsModel::Impact impact, int min, int max, std::function<int(const GameOptions&)> get,
                   std::function<void(GameOptions&, int)> set, std::function<std::string(int)> format, bool partOfPreset) {
        VOption o;
        o.kind = VideoSettingsModel::Range;
        o.label = label;
        o.tooltip = tooltip;
        o.impact = impact;
        o.min = min;
        o.max = max;
        o.get = std::move(get);
        o.set = std::move(set);
        o.format = std::move(format);
        return add(page, group, std::move(o), partOfPreset);
    }
};

}  // namespace

// Expects a model without groups: records are appended, so a second run on the same model would
// list the options twice. The order of the calls is the order within a group. Window scale and
// video modes are asked for once here and then fixed in the records.
void buildPages(VideoSettingsModel& model, ScreenServices& services, const Translate& translate) {
    using M = VideoSettingsModel;
    VideoOptionBuilder b(model, services, translate);
    // A reference to the builder's member, yet the lambdas below that capture t by value copy the
    // function itself, so they stay usable after the builder is gone.
    const Translate& t = b.translate;
    // Must come before the first add, which looks its page up with at().
    model.pages.resize(6);
    const char* const names[6] = {"Video", "Graphics", "LODs", "Sky", "Other", "Developer"};
    for (size_t i = 0; i < 6; ++i) model.pages[i].name = names[i];

    // 1 frame-rate limit: positions of ten frames; 26 stores 260, unlimited.
    b.range(0, 0, t("options.framerateLimit"), "How many frames a second the game draws at most.", M::None, 1, 26,
            [](const GameOptions& o) { return o.maxFps / 10; }, [](GameOptions& o, int v) { o.maxFps = v * 10; },
            [t](int v) {
                // Position 25 still shows a number, 250; position 26 stands for 260, fails the
                // test and shows the unlimited caption.
                return v * 10 <= 259 ? formatTranslation(t("options.framerate"), {std::to_string(v * 10)})
                                     : t("options.framerateLimit.max");
            },
            false);
    b.toggle(0, 0, t("options.vsync"),
             "Waits for the screen to refresh before showing a frame: no tearing, and the frame rate follows the monitor's.",
             M::None, &GameOptions::enableVsync, false);
    b.cycle<int32_t>(0, 0, t("options.inactivityFpsLimit"),
                     "Minimized: limits the frame rate only when the game window is minimized.\nAFK: limits it to 30 when "
                     "the game is not getting any player input for more than a minute, and to 10 after 9 more minutes.",
                     M::None, {t("options.inactivityFpsLimit.minimized"), t("options.inactivityFpsLimit.afk")},
                     &GameOptions::inactivityFpsLimit, false);
    // 4 GUI scale: auto, then 1 .. N of what the window allows, read once.
    const int n = services.maxGuiScale ? std::max(1, services.maxGuiScale()) : 4;
    {
        VOption o;
        o.kind = M::Cycle;
        o.label = t("options.guiScale");
        o.tooltip = "How big the menus and the HUD are. Auto picks the largest size the window allows.";
        o.values.push_back(t("options.guiScale.auto"));
        // Auto takes index 0, so from here on the index equals the scale and set can store it
        // unchanged.
        for (int i = 1; i <= n; ++i) o.values.push_back(std::to_string(i));
        // A stored scale above what the window allows is shown as the largest entry. The field
        // itself keeps its value until another entry is chosen.
        o.get = [n](const GameOptions& g) { return std::min(g.guiScale, n); };
        o.set = [](GameOptions& g, int v) { g.guiScale = v; };
        b.add(0, 0, std::move(o), false);
    }
    b.range(0, 0, t("options.gamma"),
            "How bright the dark is. Moody is the game's own darkness, Bright lights up caves and nights.", M::None, 0, 100,
            [](const GameOptions& o) { return roundHalfAway(o.gamma * 100); },
            [](GameOptions& o, int v) { o.gamma = v / 100.0; },
            [t](int v) {
                // The three named captions sit at 0, 50 and 100; positions between them show their
                // number.
                return v == 0 ? t("options.gamma.min") : v == 50 ? t("options.gamma.default")
                                                       : v == 100 ? t("options.gamma.max") : std::to_string(v);
            },
            false);
    b.toggle(0, 1, t("options.fullscreen"), "", M::None, &GameOptions::fullscreen, false);
    b.toggle(0, 1, t("options.exclusiveFullscreen"),
             "Exclusive fullscreen might prevent some input methods from working, but adaptive sync (Nvidia G-Sync, AMD "
             "FreeSync) should work.\nOtherwise all input methods are expected to work, but adaptive sync will not.",
             M::None, &GameOptions::exclusiveFullscreen, false);
    // 8 the fullscreen resolution over the monitor's modes, read once.
    const std::vector<std::string> modes = services.videoModes ? services.videoModes() : std::vector<std::string>();
    // The size is capped before the cast so that it fits an int. Three modes give 2; no modes give
    // -1, which leaves the slider the single position -1 and, through enabled, switches the option
    // off.
    const int last = static_cast<int>(std::min<size_t>(modes.size(), INT32_MAX)) - 1;
    // Position -1 means the current mode and the others index the list. An index stored for a
    // longer list is shown as the last mode.
    b.range(0, 1, t("options.fullscreen.exclusive.mode"), "This setting only takes effect when Exclusive Fullscreen is enabled.",
            M::None, -1, last, [last](const GameOptions& o) { return std::min(o.fullscreenMode, last); },
            [](GameOptions& o, int v) { o.fullscreenMode = v; },
            [t, modes](int v) {
                // The closure has its own copy of the mode list. The empty list is tested first,
                // because its only position, -1, would otherwise read as the current mode.
                if (modes.empty()) return t("options.fullscreen.unavailable");
                if (v < 0) return t("options.fullscreen.current");
                return size_t(v) < modes.size() ? modes[size_t(v)] : std::string();
            },
            false)
        .enabled = [empty = modes.empty()](const GameOptions&) { return !empty; };
    b.cycle<GraphicsApi>(0, 1, t("options.graphicsApi"),
                         graphicsApiTooltip(GraphicsApi::OpenGL) + "\n" + graphicsApiTooltip(GraphicsApi::Vulkan) + "\n" +
                             t("options.graphicsApi.restart"),
                         M::None, {t("options.graphicsApi.opengl"), t("options.graphicsApi.vulkan")},
                         &GameOptions::graphicsApi, false);

    // 10 the preset: its own apply.
    {
        VOption o;
        o.kind = M::Cycle;
        o.label = "Graphics Preset";
        o.tooltip = "A preset sets distance, lighting, clouds, textures and LODs together. Change any of them below and it "
                    "reads Custom.";
        o.values = {translateOr(t, "options.graphics.fast", "Fast"), translateOr(t, "options.graphics.fancy", "Fancy"),
                    translateOr(t, "options.graphics.fabulous", "Fabulous!"), "Custom"};
        o.get = [](const GameOptions& g) { return int(g.graphicsPreset); };
        // Stores the number alone. commit uses this one, and the values of the preset reach the
        // live options through their own records and the four fields copied by hand.
        o.set = [](GameOptions& g, int v) { g.graphicsPreset = v; };
        // Used instead of the default that add would supply: choosing one of the three presets
        // writes its whole row, while choosing Custom only changes the number and leaves the
        // values as they are.
        o.apply = [](GameOptions& g, int v) {
            if (v < 3)
                applyPreset(g, v);
            else
                g.graphicsPreset = 3;
        };
        b.add(1, 0, std::move(o), false);
    }
    const auto chunks = [t](int v) { return chunksCaption(t, v); };
    // From here to the end of the Sky page the options pass true for partOfPreset, so changing one
    // through apply sets the preset to Custom.
    b.intRange(1, 1, t("options.renderDistance"),
               "How far the world is drawn as real chunks. Every step costs a good deal of memory and processing.", M::High, 2,
               32, &GameOptions::renderDistance, chunks, true);
    b.intRange(1, 1, t("options.simulationDistance"),
               "How far from you things move and grow: mobs, crops, fire. Chunks beyond it are still drawn but stand still.",
               M::Medium, 5, 32, &GameOptions::simulationDistance, chunks, true);
    b.toggle(1, 2, t("options.ao"), "Smooth lighting: the soft shade in corners and under overhangs.", M::Medium,
             &GameOptions::ao, true);
    // The index is the stored number, so the 1 in the first preset's row means fast clouds and the
    // 2 in the others fancy ones.
    b.cycle<int32_t>(1, 2, t("options.renderClouds"), "Fast clouds are flat, fancy ones have a thickness.", M::Medium,
                     {t("options.off"), t("options.clouds.fast"), t("options.clouds.fancy")}, &GameOptions::renderClouds, true);
    b.intRange(1, 2, t("options.renderCloudsDistance"), "How far away the clouds are drawn.", M::Medium, 2, 128,
               &GameOptions::cloudRange, chunks, true);
    // Here 0 means all particles and higher numbers mean fewer; the first preset's 1 is the
    // decreased setting.
    b.cycle<int32_t>(1, 2, t("options.particles"), "How many particles the world makes: smoke, rain splashes, breaking blocks.",
                     M::Medium, {t("options.particles.all"), t("options.particles.decreased"), t("options.particles.minimal")},
                     &GameOptions::particles, true);
    b.intRange(1, 2, t("options.weatherRadius"),
               "Radius of the area where rain and snow effects are visible. Very low performance impact.", M::Low, 3, 10,
               &GameOptions::weatherRadius, [t](int v) { return formatTranslation(t("options.blocks"), {std::to_string(v)}); },
               true);
    b.toggle(1, 2, t("options.entityShadows"), "Blobs of shadow under mobs and items.", M::Low, &GameOptions::entityShadows,
             true);
    // Positions are quarters: 2 to 20 stand for 0.5 to 5.0 and read "50%" to "500%". The first
    // preset's 0.75 is position 3, or "75%".
    b.range(1, 2, t("options.entityDistanceScaling"), "How far away mobs and items are still drawn.", M::Medium, 2, 20,
            [](const GameOptions& o) { return roundHalfAway(o.entityDistanceScaling * 4); },
            [](GameOptions& o, int v) { o.entityDistanceScaling = v * 0.25; },
            [](int v) { return std::to_string(v * 25) + "%"; }, true);
    const auto offOrNumber = [t](int v) { return v == 0 ? t("options.off") : std::to_string(v); };
    b.intRange(1, 3, t("options.mipmapLevels"),
               "How far textures shrink into smaller copies of themselves with distance: smoother far away, a little blurrier.",
               M::Low, 0, 4, &GameOptions::mipmapLevels, offOrNumber, true);
    b.toggle(1, 3, t("options.cutoutLeaves"), "Allows you to see through gaps in leaves. Disabling improves performance.",
             M::Medium, &GameOptions::cutoutLeaves, true);
    b.intRange(1, 3, t("options.accessibility.menu_background_blurriness"),
               t("options.accessibility.menu_background_blurriness.tooltip"), M::Low, 0, 10,
               &GameOptions::menuBackgroundBlurriness, offOrNumber, true);

    // Looks at the options it is handed, so given the working copy it follows a LOD toggle that
    // has not been committed yet. The toggle itself has no condition and can be switched on again.
    const auto lodsOn = [](const GameOptions& o) { return o.lodsEnabled; };
    b.toggle(2, 0, "LODs",
             "Draws simplified terrain, as blocky columns with the block textures, beyond the loaded chunks, out to the LOD "
             "Distance. It is worked out from the world's seed: no chunks are generated for it. Only the surface is drawn, "
             "never caves.",
             M::High, &GameOptions::lodsEnabled, true);
    // set and the caption both go through lodDistanceFromSlider, so the distance shown is the one
    // that gets stored.
    b.range(2, 0, "LOD Distance",
            "How far out LODs reach, 64 to 8192 chunks from you. The further, the more of the world is drawn and the more the "
            "LODs cost.",
            M::High, 0, 100,
            [](const GameOptions& o) {
                // The inverse of the exponential: the logarithm of r / 64 divided by that of 128.
                // A radius of 128 gives 1/7 and so position 14, which leads back to 128. Zero and
                // negative radii have no logarithm; they count as 1, which the clamp puts at
                // position 0.
                const double r = o.lodChunkRadius <= 0 ? 1.0 : double(o.lodChunkRadius);
                return roundHalfAway(std::clamp(std::log(r / 64.0) / 4.852030263919617, 0.0, 1.0) * 100);
            },
            [](GameOptions& o, int v) { o.lodChunkRadius = lodDistanceFromSlider(v / 100.0); },
            [t](int v) { return chunksCaption(t, lodDistanceFromSlider(v / 100.0)); }, true)
        .enabled = lodsOn;
    b.cycle<int32_t>(2, 0, "LOD View Strength",
                     "Low Detail: big columns, the cheapest. For the longest distances and for slower computers.\nMedium "
                     "Detail: a balance. Columns get smaller close to the loaded chunks.\nFull Detail: the finest columns "
                     "(down to a block), the closest to the real terrain. Needs a fast processor to fill in.",
                     M::High, {"Low Detail", "Medium Detail", "Full Detail"}, &GameOptions::lodDetail, true)
        .enabled = lodsOn;

    // Sun, Moon and Stars depend on the Sky toggle. The condition only reads, so their own values
    // are kept while the sky is off.
    const auto skyOn = [](const GameOptions& o) { return o.sky; };
    b.toggle(3, 0, "Sky",
             "The sky itself: the gradient from the horizon to overhead, and the fog takes its colour. Off draws the world "
             "over the clear colour instead: nothing above the horizon, which is the least the game can draw.",
             M::Low, &GameOptions::sky, true);
    b.toggle(3, 0, "Sun", "The sun, and the glow it throws along the horizon at sunrise and sunset.", M::Low,
             &GameOptions::sun, true)
        .enabled = skyOn;
    b.toggle(3, 0, "Moon", "The moon, in the phase of the day it is.", M::Low, &GameOptions::moon, true).enabled = skyOn;
    b.toggle(3, 0, "Stars", "The stars of the night sky.", M::Low, &GameOptions::stars, true).enabled = skyOn;

    b.toggle(4, 0, t("options.vignette"),
             "This is a subtle texture over the game screen used for reducing brightness towards the edges of the screen and "
             "warning about the world border.",
             M::None, &GameOptions::vignette, false);
    b.cycle<int32_t>(4, 0, t("options.attackIndicator"), "", M::None,
                     {t("options.off"), t("options.attack.crosshair"), t("options.attack.hotbar")},
                     &GameOptions::attackIndicator, false);
    // Positions are twentieths of a second, up to 40 for two seconds: 0.75 is stored for position
    // 15 and reads "0.75 s".
    b.range(4, 0, t("options.chunkFade"), "How long in seconds chunks should fade in when they're first rendered, if at all.",
            M::None, 0, 40, [](const GameOptions& o) { return roundHalfAway(o.chunkSectionFadeInTime * 20); },
            [](GameOptions& o, int v) { o.chunkSectionFadeInTime = v / 20.0; },
            [](int v) {
                // Zero means no fade, so it gets a word instead of "0.00 s".
                if (v <= 0) return std::string("None");
                char text[32];
                std::snprintf(text, sizeof text, "%.*f", 2, v / 20.0);
                return std::string(text) + " s";
            },
            false);
}

}  // namespace drovik
