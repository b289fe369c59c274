// The commands on the session's world and player state: difficulty, experience, time, gamemode
// and gamerule.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "client/app/core/c_locale.h"
#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "client/data/game_rules.h"
#include "client/render/sky/day_cycle.h"
#include "client/session/command_runner.h"
#include "client/session/game_session.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

// Serves as the clock's name in the chat answers of the time command; no lookup depends on it.
constexpr const char* kClock = "zuriredev:overworld";
// The day time runs on across days: divided by this it gives the number of whole days, and the
// remainder is the time within the day.
constexpr int64_t kDay = 24000;
// The index is the value stored in session.difficulty, and the word also ends the translation key,
// so neither order nor spelling can change alone.
const char* const kDifficulties[] = {"peaceful", "easy", "normal", "hard"};

// Callers add two 64-bit numbers in 128 bits, where the sum cannot overflow, and cut it back here.
// The bounds must be tested before the cast, which would otherwise drop the high bits.
int64_t clampWide(__int128 v) {
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

int32_t clampInt(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The named times of the "timemarker" argument: the offset within a day.
std::optional<int64_t> markerOffset(std::string_view marker) {
    static const std::pair<const char*, int64_t> kMarkers[] = {{"day", 1000},  {"noon", 6000},
                                                                 {"night", 13000}, {"midnight", 18000},
                                                                 {"roll_village_siege", 18000},
                                                                 {"wake_up_from_sleep", 0}};
    // Exact comparison; the caller strips the prefix first. An offset of 0 is a valid answer,
    // which is why a missing name is nullopt and not 0.
    for (const auto& [name, offset] : kMarkers)
        if (marker == name) return offset;
    return std::nullopt;
}

}  // namespace

// ---- experience curve ----

int64_t experienceNeeded(int32_t level) {
    // Negative levels count as 0. The arithmetic is in 64 bits because nine times a large level
    // does not fit in 32. At the joints, level 14 needs 35, level 15 needs 37 and level 30 needs
    // 112.
    const int64_t l = std::max(level, 0);
    if (l <= 14) return 2 * l + 7;
    if (l <= 29) return 5 * l - 38;
    return 9 * l - 158;
}

int64_t experienceTotal(int32_t level) {
    // Computed in 128 bits: at the highest 32-bit level nine times its square is about 4.1e19,
    // beyond what 64 bits hold. Such totals end at the 64-bit maximum.
    const __int128 l = std::max(level, 0);
    // The sums of need(k) for k below l, per stretch of the curve (exact: the numerators are even).
    if (l <= 15) return clampWide(l * l + 6 * l);
    // The stretches join up with experienceNeeded: 15 levels total 315, and 16 give (1280 - 1296 +
    // 720) / 2 = 352, which is 37 more. A change to one curve must be made in the other too.
    if (l <= 30) return clampWide((5 * l * l - 81 * l + 720) / 2);
    return clampWide((9 * l * l - 325 * l + 4440) / 2);
}

int64_t experiencePoints(int32_t level, float progress) {
    // Level 7 at progress 0.5 has 49 + 42 = 91 points below it and needs 21, so the part is 10.5,
    // cut to 10, and the result 101.
    const float part = float(experienceNeeded(level)) * progress;
    return clampWide(__int128(experienceTotal(level)) + truncToInt64(part));
}

std::pair<int32_t, float> experienceFromPoints(int64_t points) {
    points = std::max<int64_t>(points, 0);
    // The highest level whose total the points reach (the level-by-level loop in one search).
    int64_t low = 0, high = INT32_MAX;
    // The total of low is within the points throughout: level 0 costs nothing and the points are
    // not negative here. Totals do not fall as the level rises, so halving the range is valid.
    while (low < high) {
        // The middle is rounded up. Rounded down, two neighbouring values would give mid == low,
        // and low = mid would repeat without end.
        const int64_t mid = low + (high - low + 1) / 2;
        if (experienceTotal(int32_t(mid)) <= points)
            low = mid;
        else
            high = mid - 1;
    }
    const int32_t level = int32_t(low);
    // What is left after the full levels: 101 points reach level 7 with its total of 91, leaving
    // 10 of the 21 needed, a progress of about 0.476.
    const int64_t rest = points - experienceTotal(level);
    return {level, float(rest) / float(experienceNeeded(level))};
}

// ---- the commands ----

void CommandRunner::difficulty() {
    // If several difficulty words were present the last would win; with none the command is a
    // query.
    int found = -1;
    for (const std::string& word : words)
        for (int i = 0; i < 4; ++i)
            if (word == kDifficulties[i]) found = i;
    if (found >= 0) {
        session.difficulty = found;
        chat(feedback("commands.difficulty.success", {feedback(std::string("options.difficulty.") + kDifficulties[found])}));
        return;
    }
    // The stored value is clamped for this answer because it indexes the four names; the session's
    // own value stays as it is.
    const int current = std::clamp(session.difficulty, 0, 3);
    chat(feedback("commands.difficulty.query", {feedback(std::string("options.difficulty.") + kDifficulties[current])}));
}

void CommandRunner::experience() {
    // The query names its player "target", add and set name theirs "targets".
    const std::string* target = findOption("target");
    // With neither option the empty text goes to targetsPlayer, which takes it as an empty name
    // and reports that no player was found.
    if (!target) target = findOption("targets");
    if (!targetsPlayer(target ? *target : std::string(), true)) return;
    const std::string& player = session.services.playerName;
    const bool levels = hasWord("levels");
    // Answered before the amount is read, since a query has none.
    if (hasWord("query")) {
        if (levels)
            chat(feedback("commands.experience.query.levels", {player, std::to_string(session.xpLevel)}));
        else
            chat(feedback("commands.experience.query.points",
                          {player, std::to_string(experiencePoints(session.xpLevel, session.xpProgress))}));
        return;
    }
    const int32_t amount = atoiSaturated(option("amount"));
    const std::string amountText = std::to_string(amount);
    if (hasWord("set")) {
        // Refused before anything is written. Levels and points share this answer, though its key
        // speaks of points.
        if (amount < 0) {
            sendError(feedback("commands.experience.set.points.invalid"));
            return;
        }
        if (levels) {
            // Setting levels also empties the bar; adding levels further down leaves the progress
            // alone.
            session.xpLevel = amount;
            session.xpProgress = 0;
            chat(feedback("commands.experience.set.levels.success.single", {amountText, player}));
        } else {
            std::tie(session.xpLevel, session.xpProgress) = experienceFromPoints(amount);
            chat(feedback("commands.experience.set.points.success.single", {amountText, player}));
        }
        return;
    }
    if (levels) {
        // The sum is taken in 64 bits, raised to at least 0 and then cut to 32 bits: level 3 with
        // -5 gives 0, and adding to the highest level stays there.
        session.xpLevel = clampInt(std::max<int64_t>(int64_t(session.xpLevel) + amount, 0));
        chat(feedback("commands.experience.add.levels.success.single", {amountText, player}));
    } else {
        // Points are added to the whole total and the level is worked out afresh. Level 7 at 0.5
        // is 101 points; 20 more make 121, which is level 8 (total 112) with 9 of 23. A negative
        // sum ends at level 0.
        const int64_t points = experiencePoints(session.xpLevel, session.xpProgress);
        std::tie(session.xpLevel, session.xpProgress) = experienceFromPoints(clampWide(__int128(points) + amount));
        chat(feedback("commands.experience.add.points.success.single", {amountText, player}));
    }
}

void CommandRunner::time() {
    // The branches are tried in the order pause, resume, rate, then set or add, then the queries,
    // and each returns. Pausing twice, or resuming a running clock, is an error that changes
    // nothing.
    if (hasWord("pause")) {
        if (session.timePaused) {
            sendError(feedback("commands.time.pause.already_paused", {kClock}));
        } else {
            session.timePaused = true;
            chat(feedback("commands.time.pause", {kClock}));
        }
        return;
    }
    if (hasWord("resume")) {
        if (session.timePaused) {
            session.timePaused = false;
            chat(feedback("commands.time.resume", {kClock}));
        } else {
            sendError(feedback("commands.time.pause.already_running", {kClock}));
        }
        return;
    }
    if (hasWord("rate")) {
        const std::string text = option("rate");
        const double rate = atofC(text.c_str());
        // A rate that is no finite number would carry into the day time for ever.
        if (!std::isfinite(rate)) {
            sendError("Drovik cannot use the time rate '" + text + "'");
            return;
        }
        // The numbers are compared, not the texts, so "20" and "20.0" are the same rate, while the
        // answer repeats the text as typed.
        if (!(rate == session.timeRate)) {
            session.timeRate = rate;
            chat(feedback("commands.time.rate", {kClock, text}));
        } else {
            sendError(feedback("commands.time.rate.already_same", {kClock, text}));
        }
        return;
    }
    const bool query = hasWord("query");
    if (!query) {
        if (const std::string* marker = findOption("timemarker")) {
            const std::optional<int64_t> offset = markerOffset(stripZuriredevPrefix(std::string_view(*marker)));
            if (!offset) {
                sendError(feedback("commands.time.no_time_marker_found", {*marker, kClock}));
                return;
            }
            // Keeps the current day and replaces the time within it, which may move the clock
            // back: 50000 with "day" gives 2 * 24000 + 1000 = 49000.
            int64_t day = session.dayTime / kDay * kDay + *offset;
            // Before time 0 the start of the day can lie below 0: -30000 gives -24000 + 1000 =
            // -23000, and the bare offset 1000 is used instead.
            if (day < 0) day = *offset;
            session.dayTime = day;
            chat(feedback("commands.time.set", {std::to_string(day)}));
            return;
        }
        const std::string text = option("time");
        const std::optional<int64_t> value = daycycle::timeByName(text);
        if (!value) {
            sendError("Invalid time '" + text + "'");
            return;
        }
        // Without the word "add" the value replaces the day time. The sum is made in 128 bits and
        // clamped, so a huge step stops at the 64-bit limit instead of wrapping.
        session.dayTime = hasWord("add") ? clampWide(__int128(session.dayTime) + *value) : *value;
        chat(feedback("commands.time.set", {std::to_string(session.dayTime)}));
        return;
    }
    // The game time is a counter of its own; the other answers come from the day time. At 50000 a
    // repetition query gives 2 whole days, and the others give 2000.
    if (hasWord("gametime")) {
        chat(feedback("commands.time.query.gametime", {std::to_string(session.gameTime)}));
    } else if (!hasWord("timeline")) {
        chat(feedback("commands.time.query", {std::to_string(session.dayTime % kDay)}));
    } else if (hasWord("repetition")) {
        chat(feedback("commands.time.query.timeline.repetitions", {option("timeline"), std::to_string(session.dayTime / kDay)}));
    } else {
        chat(feedback("commands.time.query.timeline", {option("timeline"), std::to_string(session.dayTime % kDay)}));
    }
}

void CommandRunner::gamemode() {
    const std::string mode = option("gamemode");
    // The last arm takes any text that is not one of the first three names, so it checks nothing:
    // the text must have been checked before it gets here.
    const int value = mode == "survival" ? 0 : mode == "creative" ? 1 : mode == "adventure" ? 2 : 3;
    // Checked before the mode is changed, so a wrong target leaves it as it was. Without a target
    // the local player is meant.
    if (const std::string* target = findOption("target"); target && !targetsPlayer(*target, true)) return;
    session.setGameMode(value);
    chat(feedback("commands.gamemode.success.self", {feedback("gameMode." + mode)}));
}

void CommandRunner::gamerule() {
    // The rule arrives as a literal word, not as an option, so it is the word besides the
    // command's own; with several the last counts.
    std::string rule;
    for (const std::string& word : words)
        if (word != "gamerule") rule = stripZuriredevPrefix(word);
    // Keeps unknown names out of the rule map, to which the assignment below would otherwise add
    // them.
    if (!isKnownGameRule(rule)) {
        sendError("Unknown game rule '" + rule + "'");
        return;
    }
    const std::string* value = findOption("value");
    if (!value) {
        chat(feedback("commands.gamerule.query", {rule, gameRuleValue(session.gameRules, rule)}));
        return;
    }
    // Stored as text and then applied. The map is what the other commands read, such as fill with
    // its block limit; applyGameRule is told of the same value.
    session.gameRules[rule] = *value;
    session.applyGameRule(rule, *value);
    chat(feedback("commands.gamerule.set", {rule, *value}));
}

}  // namespace drovik
