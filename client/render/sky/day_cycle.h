#pragma once
// The day cycle: where the sun and the stars stand, the sky, fog and sunrise colours, the star
// brightness, the moon phase and the daylight of a time of day. The day timeline of the game data
// (data/zuriredev/timeline/day.json) holds keyframed tracks; every quantity it lacks, and every
// quantity when there is no timeline, comes from the built-in approximation.
//
// Time is counted in ticks: a day is 24,000 ticks, 6,000 is noon and 18,000 midnight.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::daycycle {

// 25 floats, in this order; colours are r, g, b in 0..1.
struct SkyState {
    float fogColor[3] = {0, 0, 0};
    float skyColor[3] = {0, 0, 0};
    float sunDirection[3] = {0, 0, 0};  // unit vector towards the sun; z is always 0
    float starSin = 0;                  // the angle the star sphere is turned by
    float starCos = 0;
    float starBrightness = 0;
    float sunriseColor[4] = {0, 0, 0, 0};  // the glow at sunrise or sunset; all 0 when none
    float moonPhase = 0;                   // 0..7
    float skyDarken = 0;                   // how far the sky light is lowered, in light levels
    float skyLightFactor = 0;
    float skyLightColor[3] = {0, 0, 0};
    float ambientLightColor[3] = {0, 0, 0};
};
static_assert(sizeof(SkyState) == 25 * sizeof(float));

struct Keyframe {
    double ticks = 0;
    double value[4] = {0, 0, 0, 0};  // a colour as r, g, b, a; a number as (number, 0, 0, 0)
};

struct Track {
    std::vector<Keyframe> keyframes;  // in file order, at least one
    bool constant = false;            // values step from keyframe to keyframe
    bool bezier = false;              // eased by the cubic curve through (0,0), (x1,y1), (x2,y2), (1,1)
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
};

struct Timeline {
    std::map<std::string, Track, std::less<>> tracks;
    double period = 24000;
    // The dimension's base colours.
    float skyColor[3] = {120 / 255.0f, 167 / 255.0f, 255 / 255.0f};
    float fogColor[3] = {192 / 255.0f, 216 / 255.0f, 255 / 255.0f};
    float ambientLightColor[3] = {10 / 255.0f, 10 / 255.0f, 10 / 255.0f};

    // The value of the named track at a time; none when the timeline has no such track.
    std::optional<std::array<double, 4>> trackValue(std::string_view name, double time) const;
    // The approximation with every quantity the timeline has a track for overridden.
    SkyState evaluate(double time) const;
};

// Reads root/data/zuriredev/timeline/day.json and, for the base colours,
// root/data/zuriredev/dimension_type/overworld.json. Empty with `error` set on failure: "missing "
// + the path, the JSON reader's message, "the day timeline has no tracks" or "the day timeline
// has no usable tracks". Never throws for bad data.
std::shared_ptr<Timeline> loadTimeline(const std::filesystem::path& root, std::string& error);
// Reads the timeline from the texts of the two files (an empty dimension text: no such file).
// The error texts are those of loadTimeline but the missing file.
std::shared_ptr<Timeline> parseTimeline(std::string_view dayText, std::string_view dimensionText,
                                        std::string& error);

// The fraction of a full turn (0..1) the sun has made since noon.
float celestialAngle(double time);
// The sky from the time alone.
SkyState approximateSky(double time);
// (dayTime / 24000, truncated towards zero) AND 7.
int moonPhase(int64_t dayTime);
// "day", "noon", "night", "midnight", or a number followed by nothing or "t" (ticks), "s"
// (seconds) or "d" (days), rounded to whole ticks. None for anything else and for a product
// outside the 64-bit range.
std::optional<int64_t> timeByName(const std::string& text);

// A colour text "#RRGGBB" or "#AARRGGBB" as r, g, b, a in 0..1 (a 1 without AA); none otherwise.
std::optional<std::array<double, 4>> parseColor(std::string_view text);

}  // namespace drovik::daycycle
