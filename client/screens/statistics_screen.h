#pragma once
// The player's statistics of the running game in three tabs (general figures, items mined and
// picked up, mobs killed) as rows on a dark panel, rebuilt from the session's counters every
// frame so the figures stay current; the wheel scrolls, Done returns to the pause menu. The
// number formats are pure functions beside it. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "client/ui/screen.h"

namespace drovik {

struct ScreenServices;
class GameSession;

// One row: a label and the values drawn right-aligned in 90-pixel columns.
struct StatisticsRow {
    std::string label;
    std::vector<std::string> values;
    bool operator==(const StatisticsRow&) const = default;
};

namespace stats {
// Ticks as the largest unit above one half: days, hours, minutes, else seconds, two decimals
// ("30.00 s", "0.50 m", "1.00 h", "2.00 d").
std::string formatTicks(int64_t ticks);
// The digits of |v| in groups of three joined by "," and "-" before a negative value; the
// magnitude is taken in unsigned arithmetic, so the most negative count has its digits too.
std::string formatCount(int64_t value);
// printf's "%.*f" of the value, cut at 47 characters (a value too large for that is cut, never
// written past the buffer).
std::string formatFixed(double value, int decimals);
// "_" becomes a blank and the first byte an ASCII capital: walk_one_cm gives "Walk one cm".
std::string humanizeId(std::string id);
}  // namespace stats

class StatisticsScreen : public Screen {
public:
    static constexpr int kRowHeight = 14;

    StatisticsScreen(ScreenNavigator& navigator, ScreenServices& services);

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // Up (a positive delta) toward the top, 14 pixels a unit.
    bool mouseScrolled(double x, double y, double delta) override;
    // The three tab buttons and Done.
    void init() override;

    // The rows of the current tab from the session's statistics; none without a session.
    std::vector<StatisticsRow> buildRows() const;
    // The rows a frame draws: buildRows once a game tick (or on a change of tab or session), as
    // the statistics change only in ticks and 10,000 keys take milliseconds to format.
    const std::vector<StatisticsRow>& frameRows();

    int32_t tab = 0;  // 0 general, 1 items, 2 mobs
    double scroll = 0;

private:
    // The translation of the key, or empty when the language lacks it (empty, or the key itself).
    std::string label(const std::string& key) const;

    ScreenServices& services_;
    std::vector<StatisticsRow> rows_;
    const GameSession* rowsSession_ = nullptr;
    double rowsTick_ = -1;
    int32_t rowsTab_ = -1;
};

}  // namespace drovik
