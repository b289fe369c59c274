/*
 * Turns the session's counters into rows of text and draws them in a scrolling, clipped panel.
 * render asks frameRows for the rows, and that calls buildRows when the session, the tab or the
 * tick has changed since the last build. The counters sit in one sorted map whose key prefixes
 * ("custom/", "mined/", "picked_up/", "killed/") decide which tab shows them. The buttons and the
 * wheel merely change tab and scroll; the next render picks up both and brings scroll back into
 * range.
 */
#include "client/screens/statistics_screen.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "client/session/game_session.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"

namespace drovik {

namespace stats {

std::string formatFixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Twenty ticks make a second. The comparison is strict: 600 ticks are exactly half a minute and
// give "30.00 s", while 601 give "0.50 m". A negative count passes no test and is shown in
// seconds.
std::string formatTicks(int64_t ticks) {
    const double seconds = double(ticks) / 20.0, minutes = seconds / 60.0, hours = minutes / 60.0, days = hours / 24.0;
    if (days > 0.5) return formatFixed(days, 2) + " d";
    if (hours > 0.5) return formatFixed(hours, 2) + " h";
    if (minutes > 0.5) return formatFixed(minutes, 2) + " m";
    return formatFixed(seconds, 2) + " s";
}

std::string formatCount(int64_t value) {
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    std::string digits;
    int n = 0;
    // Digits come out lowest first, with a comma before the fourth, the seventh and so on: 1234567
    // is collected as "765,432,1" and reversed at the end. The body runs once even for 0, which
    // gives "0".
    do {
        if (n > 0 && n % 3 == 0) digits.push_back(',');
        digits.push_back(char('0' + magnitude % 10));
        magnitude /= 10;
        ++n;
    } while (magnitude != 0);
    if (value < 0) digits.push_back('-');
    return std::string(digits.rbegin(), digits.rend());
}

std::string humanizeId(std::string id) {
    std::replace(id.begin(), id.end(), '_', ' ');
    if (!id.empty() && id[0] >= 'a' && id[0] <= 'z') id[0] = char(id[0] - 'a' + 'A');
    return id;
}

}  // namespace stats

namespace {

enum class StatKind { Time, Count, Damage, Distance };

struct GeneralStat {
    const char* name;  // after "custom/"
    StatKind kind;
};

// The order here is the order of the rows. Each name serves twice in buildRows: after "custom/" as
// the counter's key and after "stat.zuriredev." as the label's translation key.
const GeneralStat kGeneralStats[] = {
    {"play_time", StatKind::Time},          {"total_world_time", StatKind::Time},
    {"time_since_death", StatKind::Time},   {"jump", StatKind::Count},
    {"deaths", StatKind::Count},            {"mob_kills", StatKind::Count},
    {"damage_dealt", StatKind::Damage},     {"damage_taken", StatKind::Damage},
    {"walk_one_cm", StatKind::Distance},    {"sprint_one_cm", StatKind::Distance},
    {"crouch_one_cm", StatKind::Distance},  {"swim_one_cm", StatKind::Distance},
    {"walk_under_water_one_cm", StatKind::Distance}, {"fall_one_cm", StatKind::Distance},
    {"climb_one_cm", StatKind::Distance},   {"fly_one_cm", StatKind::Distance},
};

std::string formatStat(StatKind kind, int64_t v) {
    switch (kind) {
    case StatKind::Time: return stats::formatTicks(v);
    case StatKind::Count: return stats::formatCount(v);
    // Damage is counted in tenths, so 25 is shown as "2.5".
    case StatKind::Damage: return stats::formatFixed(double(v) / 10.0, 1);
    case StatKind::Distance: {
        const double metres = double(v) / 100.0;
        // Strict again: 50000 cm is exactly half a kilometre and stays "500.00 m", 50 cm stays "50
        // cm", and 51 cm becomes "0.51 m".
        if (metres / 1000.0 > 0.5) return stats::formatFixed(metres / 1000.0, 2) + " km";
        if (metres > 0.5) return stats::formatFixed(metres, 2) + " m";
        return std::to_string(v) + " cm";
    }
    }
    return {};
}

int64_t countOf(const std::map<std::string, int64_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

// The entries whose key begins with the prefix, in key order.
template <class F>
void forPrefix(const std::map<std::string, int64_t>& counts, const std::string& prefix, F&& each) {
    // The map is sorted, so keys sharing a prefix lie side by side and the walk can stop at the
    // first mismatch. The name handed on is a view into the map's key and is valid only as long as
    // that entry.
    for (auto it = counts.lower_bound(prefix); it != counts.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        each(std::string_view(it->first).substr(prefix.size()), it->second);
}

}  // namespace

StatisticsScreen::StatisticsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services_(services) {}

void StatisticsScreen::init() {
    UiContext& ui = navigator.uiContext();
    const char* const tabs[] = {"stat.generalButton", "stat.itemsButton", "stat.mobsButton"};
    // Three buttons of 100 pixels with gaps of 4 make the 308 that is centred; at width 400 they
    // start at 46, 150 and 254.
    for (int i = 0; i < 3; ++i)
        addButton(ui.translate(tabs[i]), {(width - 308) / 2 + 104 * i, height - 52, 100, 20}, [this, i] {
            tab = i;
            scroll = 0;
        });
    addButton(ui.translate("gui.done"), {width / 2 - 100, height - 28, 200, 20}, [this] { onClose(); });
}

bool StatisticsScreen::mouseScrolled(double, double, double delta) {
    // Not limited here, since the row count is known only when drawing; render clamps the result.
    scroll -= delta * kRowHeight;
    return true;
}

std::string StatisticsScreen::label(const std::string& key) const {
    std::string text = navigator.uiContext().translate(key);
    if (text == key) text.clear();
    return text;
}

std::vector<StatisticsRow> StatisticsScreen::buildRows() const {
    std::vector<StatisticsRow> rows;
    const GameSession* session = services_.session;
    if (!session) return rows;
    const std::map<std::string, int64_t>& counts = session->statistics;
    if (tab == 0) {
        for (const GeneralStat& stat : kGeneralStats) {
            std::string name = label(std::string("stat.zuriredev.") + stat.name);
            if (name.empty()) name = stats::humanizeId(stat.name);
            rows.push_back({std::move(name), {formatStat(stat.kind, countOf(counts, std::string("custom/") + stat.name))}});
        }
        return rows;
    }
    if (tab == 1) {
        rows.push_back({"", {"Mined", "Picked up"}});
        // Joins the two counters of one name; a name found under one prefix only keeps 0 for the
        // other. The keys are views into counts, so this map must not outlive it.
        std::map<std::string_view, std::pair<int64_t, int64_t>> items;  // byte order
        forPrefix(counts, "mined/", [&](std::string_view name, int64_t v) { items[name].first = v; });
        forPrefix(counts, "picked_up/", [&](std::string_view name, int64_t v) { items[name].second = v; });
        if (items.empty()) rows.push_back({"Nothing mined or picked up yet.", {}});
        for (const auto& [name, pair] : items) {
            const std::string id(name);
            // The counters do not tell blocks from items, so the block translation is tried first,
            // then the item's, then the readable form of the id.
            std::string text = label("block.zuriredev." + id);
            if (text.empty()) text = label("item.zuriredev." + id);
            if (text.empty()) text = stats::humanizeId(id);
            rows.push_back({std::move(text), {stats::formatCount(pair.first), stats::formatCount(pair.second)}});
        }
        return rows;
    }
    forPrefix(counts, "killed/", [&](std::string_view name, int64_t v) {
        const std::string id(name);
        std::string text = label("entity.zuriredev." + id);
        if (text.empty()) text = stats::humanizeId(id);
        rows.push_back({std::move(text), {"Killed " + stats::formatCount(v)}});
    });
    if (rows.empty()) rows.push_back({"No mob has been killed yet.", {}});
    return rows;
}

const std::vector<StatisticsRow>& StatisticsScreen::frameRows() {
    const GameSession* session = services_.session;
    const double tick = session ? session->tickCount : -1;
    // rowsTab_ starts at -1, which no tab button sets, so the first frame builds even without a
    // session, when the tick equals its initial -1 too.
    if (session != rowsSession_ || tab != rowsTab_ || tick != rowsTick_) {
        rows_ = buildRows();
        rowsSession_ = session;
        rowsTab_ = tab;
        rowsTick_ = tick;
    }
    return rows_;
}

void StatisticsScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    const Font& font = g.font;
    const std::string title = ui.translate("gui.stats");
    g.drawString(title, float(width / 2 - font.width(title) / 2), 14, 0xFFFFFFFFu, true);
    const int panel = std::min(width - 40, 360), left = (width - panel) / 2, right = left + panel, bottom = height - 60;
    g.renderer.fillRect(float(left), 32, float(right), float(bottom), 0x90000000u);

    const std::vector<StatisticsRow>& rows = frameRows();
    // The panel shows height - 92 pixels, from 32 to height - 60. At height 240 that is 148, so 16
    // rows of 14 (224) can scroll by 76; rows that fit give 0.
    const double largest = std::max(0.0, double(kRowHeight) * double(rows.size()) - double(height - 92));
    scroll = std::min(largest, std::max(scroll, 0.0));
    g.setScissor(left, 32, right, bottom);
    for (size_t j = 0; j < rows.size(); ++j) {
        const int y = 32 - int(scroll) + kRowHeight * int(j);
        // Skips rows wholly outside the panel; those cut by an edge are still drawn and the
        // scissor trims them.
        if (y <= 17 || y > bottom) continue;
        if (j % 2 == 0) g.renderer.fillRect(float(left), float(y), float(right), float(y + kRowHeight), 0x30FFFFFFu);
        g.drawString(rows[j].label, float(left + 6), float(y + 3), 0xFFFFFFFFu, true);
        const std::vector<std::string>& values = rows[j].values;
        for (size_t k = 0; k < values.size(); ++k) {
            // The last value ends 6 pixels inside the panel and each one before it 90 further
            // left: two values end at right - 96 and right - 6.
            const int end = right - 6 - 90 * int(values.size() - 1 - k);
            g.drawString(values[k], float(end - font.width(values[k])), float(y + 3), 0xFFE0E0E0u, true);
        }
    }
    // The buttons lie below the panel, so the clip has to go before the base class draws them.
    g.clearScissor();
    Screen::render(g, mouseX, mouseY, frame);
}

}  // namespace drovik
