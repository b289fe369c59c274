#pragma once
// The video settings' working copy: every video option as a record that reads and writes its
// position in any options record, shows it as text, tells its cost and whether it may change;
// six pages of them; the pending test, Apply (commit) and Undo (revert); the three graphics
// presets. It also keeps the video settings screen's working state (page, search, scrolling,
// drag, the rows of the last frame, hover animations). Main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"

namespace drovik {

struct ScreenServices;

struct VideoSettingsModel {
    enum Kind : int32_t { Toggle = 0, Cycle = 1, Range = 2 };
    enum Impact : int32_t { None = 0, Low = 1, Medium = 2, High = 3 };

    struct Option {
        Kind kind = Toggle;
        std::string label;
        std::string tooltip;
        Impact impact = None;
        std::vector<std::string> values;
        int32_t min = 0;
        int32_t max = 0;
        std::function<std::string(int)> format;
        std::function<int(const GameOptions&)> get;
        std::function<void(GameOptions&, int)> set;
        std::function<void(GameOptions&, int)> apply;
        std::function<bool(const GameOptions&)> enabled;  // empty: always
        float hover = 0;

        bool isEnabled(const GameOptions& o) const { return !enabled || enabled(o); }
    };
    struct Page {
        std::string name;
        std::vector<std::vector<std::unique_ptr<Option>>> groups;
    };
    struct ResultGroup {
        std::string title;
        std::vector<Option*> options;
    };
    struct Row {
        Option* option = nullptr;
        int32_t y = 0;
    };
    struct Button {
        std::string label;
        int32_t id = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool enabled = true;
    };

    std::vector<Button> developerButtons;
    std::vector<Button> confirmButtons;
    GameOptions working;
    std::vector<Page> pages;
    int32_t currentPage = 0;
    std::string query;
    std::vector<ResultGroup> results;
    float scroll = 0;
    int32_t contentHeight = 0;
    Option* dragging = nullptr;
    bool draggingScrollbar = false;
    std::vector<Row> rows;
    std::array<float, 8> tabHover{};
    std::array<float, 3> footerHover{};

    // Whether some option (or one of the four fields only the presets write) reads differently
    // from `working` than from `live`.
    bool hasPendingChanges(const GameOptions& live) const;
    // Stores into `live`, through each option's set and in page, group and option order, every
    // position that differs; then the four preset-only fields that differ.
    void commit(GameOptions& live) const;
    // `working` becomes a copy of `live`.
    void revert(const GameOptions& live) { working = live; }
};

// The preset values of 0 Fast, 1 Fancy and 2 Fabulous! into the record, with graphicsPreset;
// 3 (Custom) and any other number change nothing.
void applyPreset(GameOptions& options, int preset);

// The six pages and 32 options; N (the largest GUI scale) and the video modes are read from the
// services once, here.
void buildPages(VideoSettingsModel& model, ScreenServices& services,
                const std::function<std::string(const std::string&)>& translate);

// The LOD distance of a slider position 0..1: 64 x 128^p rounded to its step, 64..8192.
int lodDistanceFromSlider(double position);
// The graphics API option's tooltip for 0 OpenGL or 1 Vulkan.
std::string graphicsApiTooltip(GraphicsApi api);
// The translation of key, or the fallback when it is empty or the key itself.
std::string translateOr(const std::function<std::string(const std::string&)>& translate, const std::string& key,
                        const std::string& fallback);

}  // namespace drovik
