// The day cycle: the approximation at the four quarter days, the timeline's loading errors, track
// values (wrap, constant, eased), colours, the evaluation's overrides and the named times.
#include "client/render/sky/day_cycle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/worldgen/json.h"
#include "tests/kit/kit.h"

namespace drovik::daycycle {
namespace {

// The expected sky at one time of day. Only the blue channel of the sky colour is listed, since
// red and green are checked as fixed fractions of it.
struct QuarterCase {
    double time;
    float celestial;
    float sunX, sunY;
    float skyDarken, starBrightness;
    float glow[4];
    float skyBlue;  // skyColor's blue channel: the day factor
};

TEST(DayCycleApproximation, QuarterDays) {
    const QuarterCase cases[] = {
        {6000, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, {0, 0, 0, 0}, 1.0f},
        {18000, 0.5f, 0.0f, -1.0f, 11.0f, 0.5f, {0, 0, 0, 0}, 0.0f},
        {0, 0.7845f, 0.977f, 0.215f, 0.766f, 0.05108f, {0.931f, 0.614f, 0.2f, 0.445f}, 0.930f},
        {12000, 0.2155f, -0.977f, 0.215f, 0.766f, 0.05108f, {0.931f, 0.614f, 0.2f, 0.445f}, 0.930f},
    };
    for (const QuarterCase& c : cases) {
        SCOPED_TRACE(c.time);
        // The angle does not run evenly with time: at tick 0 it is 0.7845, not 0.75. Sunrise and
        // sunset mirror each other around noon, as 0.7845 + 0.2155 = 1.
        EXPECT_NEAR(celestialAngle(c.time), c.celestial, 1e-4);
        const SkyState s = approximateSky(c.time);
        // The sun direction is (-sin, cos) of the angle taken as a full turn. At tick 0, 0.7845
        // turns is 4.929 radians, whose sine is -0.977 and cosine 0.215, so the sun stands at x =
        // 0.977, y = 0.215.
        EXPECT_NEAR(s.sunDirection[0], c.sunX, 2e-3);
        EXPECT_NEAR(s.sunDirection[1], c.sunY, 2e-3);
        EXPECT_EQ(s.sunDirection[2], 0.0f);
        EXPECT_NEAR(s.skyDarken, c.skyDarken, 2e-3);
        EXPECT_NEAR(s.starBrightness, c.starBrightness, 1e-4);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.sunriseColor[i], c.glow[i], 2e-3) << i;
        EXPECT_NEAR(s.skyColor[2], c.skyBlue, 2e-3);
        EXPECT_NEAR(s.skyColor[0], 0.471f * c.skyBlue, 2e-3);
        EXPECT_NEAR(s.skyColor[1], 0.655f * c.skyBlue, 2e-3);
        // The stars turn with the sun in the approximation: starSin is the sine of the same angle
        // whose negative is the sun's x.
        EXPECT_NEAR(s.starSin, -s.sunDirection[0], 1e-6);
        EXPECT_EQ(s.skyLightColor[0], 1.0f);
        EXPECT_EQ(s.ambientLightColor[0], 0.0f);
    }
    // Noon's fog and daylight: day = 1.
    const SkyState noon = approximateSky(6000);
    EXPECT_NEAR(noon.fogColor[0], 0.753f, 1e-5);
    EXPECT_NEAR(noon.fogColor[2], 1.0f, 1e-5);
    EXPECT_NEAR(noon.skyLightFactor, 1.0f, 1e-6);
    // At midnight the day factor is 0, but the light factor stops at 0.2 and does not reach 0.
    EXPECT_NEAR(approximateSky(18000).skyLightFactor, 0.2f, 1e-6);
}

TEST(DayCycleApproximation, NegativeTimeAndMoonPhases) {
    // One tick before zero is the last tick of the day before, so it must match 23999. A plain
    // remainder would stay negative and leave the range from 0 up to 1.
    const float a = celestialAngle(-1);
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 1.0f);
    EXPECT_NEAR(a, celestialAngle(23999), 1e-6);
    // Nine full days are 9 in binary 1001, whose low three bits give phase 1; the phases repeat
    // every eight days.
    EXPECT_EQ(moonPhase(24000 * 9), 1);
    EXPECT_EQ(moonPhase(23999), 0);
    EXPECT_EQ(moonPhase(-24000), 7);  // truncated towards zero, then the low three bits
    EXPECT_EQ(approximateSky(24000.0 * 9 + 5).moonPhase, 1.0f);
    EXPECT_EQ(approximateSky(1e300).moonPhase, 0.0f);  // no day count beyond 64 bits
}

TEST(DayCycleColor, Texts) {
    struct Case { const char* text; bool ok; double r, g, b, a; };
    // Six digits are red, green, blue with alpha 1; eight digits put the alpha first, so 80 in
    // "#80FF0000" becomes alpha 128 / 255. The hash is required, hex letters may be in either
    // case, and the other lengths tried here are refused.
    const Case cases[] = {
        {"#FF0000", true, 1, 0, 0, 1},
        {"#80FF0000", true, 1, 0, 0, 128 / 255.0},
        {"#00ff80", true, 0, 1, 128 / 255.0, 1},
        {"#F00", false, 0, 0, 0, 0},
        {"FF0000", false, 0, 0, 0, 0},
        {"#GG0000", false, 0, 0, 0, 0},
        {"#FF00000", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseColor(c.text);
        // An assertion and not an expectation, because the lines below read through the optional
        // and need it to hold a value.
        ASSERT_EQ(v.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ((*v)[0], c.r);
        EXPECT_DOUBLE_EQ((*v)[1], c.g);
        EXPECT_DOUBLE_EQ((*v)[2], c.b);
        EXPECT_DOUBLE_EQ((*v)[3], c.a);
    }
}

TEST(DayCycleNamedTime, Table) {
    struct Case { const char* text; std::optional<int64_t> ticks; };
    // A number may end in d for 24000 ticks, s for 20, or t or nothing for one tick: "1.5d" is 1.5
    // * 24000 = 36000 and "10s" is 200. Halves round away from zero, so 2.5 gives 3 and -2.5 gives
    // -3. Names are case-sensitive, and only one unit letter is taken off, so "1dd" leaves no
    // valid number.
    const Case cases[] = {
        {"day", 1000}, {"noon", 6000}, {"night", 13000}, {"midnight", 18000},
        {"Noon", std::nullopt}, {"1.5d", 36000}, {"10s", 200}, {"7", 7}, {"7t", 7},
        {"2.5", 3}, {"-2.5", -3}, {"5m", std::nullopt}, {"", std::nullopt}, {"d", std::nullopt},
        {"1dd", std::nullopt},
        // Products beyond 64 bits have no result instead of an undefined conversion.
        {"1e300d", std::nullopt}, {"1e19", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"-9.2e18", int64_t(-9200000000000000000LL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(timeByName(c.text), c.ticks);
    }
}

// A day file in a fresh data root; the dimension file when `dimension` is not empty.
std::filesystem::path dataRoot(const std::string& name, const std::string& day, const std::string& dimension = "") {
    const auto root = kit::freshFolder(name);
    // Empty text means that no file is written at all, so a test that needs a day file with no
    // content has to write it itself.
    if (!day.empty()) kit::writeTextFile(root / "data/zuriredev/timeline/day.json", day);
    if (!dimension.empty()) kit::writeTextFile(root / "data/zuriredev/dimension_type/overworld.json", dimension);
    return root;
}

TEST(DayCycleTimeline, LoadingErrors) {
    {
        const auto root = dataRoot("daycycle-missing", "");
        std::string error;
        EXPECT_EQ(loadTimeline(root, error), nullptr);
        EXPECT_EQ(error, "missing " + (root / "data" / "zuriredev" / "timeline" / "day.json").string());
    }
    {
        // The file exists here but has no content, and it is reported in the same way as an absent
        // one.
        const auto root = kit::freshFolder("daycycle-empty");
        kit::writeTextFile(root / "data/zuriredev/timeline/day.json", "");
        std::string error;
        EXPECT_EQ(loadTimeline(root, error), nullptr);
        // rfind with position 0 can only match at the very start, so this checks the prefix and
        // leaves the path out of it.
        EXPECT_EQ(error.rfind("missing ", 0), 0u) << error;
    }
    struct Case { const char* day; const char* error; };
    // The first three texts lack a tracks object. The last has one, but each track in it fails for
    // its own reason: no name after "visual/", another namespace, no keyframes, a colour of the
    // wrong length, and a keyframe without ticks. The two messages tell these situations apart.
    const Case cases[] = {
        {"[1, 2]", "the day timeline has no tracks"},
        {R"({"tracks": [1]})", "the day timeline has no tracks"},
        {R"({"period_ticks": 100})", "the day timeline has no tracks"},
        {R"({"tracks": {"zuriredev:visual/": {"keyframes": [{"ticks": 0, "value": 1}]},
                        "other:visual/sky_color": {"keyframes": [{"ticks": 0, "value": 1}]},
                        "zuriredev:visual/sky_color": {"keyframes": []},
                        "zuriredev:visual/fog_color": {"keyframes": [{"ticks": 0, "value": "#F00"}]},
                        "zuriredev:visual/star_brightness": {"keyframes": [{"value": 1}]}}})",
         "the day timeline has no usable tracks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        std::string error;
        EXPECT_EQ(loadTimeline(dataRoot("daycycle-error", c.day), error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    // A syntax error carries the JSON reader's own message.
    std::string error;
    EXPECT_EQ(loadTimeline(dataRoot("daycycle-syntax", "{\"tracks\": "), error), nullptr);
    std::string readerError;
    worldgen::JsonValue ignored;
    // The same cut-off text is parsed directly, so the expected message follows the JSON reader
    // and is not spelled out here.
    ASSERT_FALSE(worldgen::parseJson("{\"tracks\": ", ignored, readerError));
    EXPECT_EQ(error, readerError);
    EXPECT_FALSE(error.empty());
}

TEST(DayCycleTimeline, TracksWrapStepAndEase) {
    std::string error;
    const auto timeline = loadTimeline(dataRoot("daycycle-tracks", R"({
        "period_ticks": 24000,
        "tracks": {
          "zuriredev:visual/star_brightness": {"keyframes": [{"ticks": 0, "value": 0}, {"ticks": 12000, "value": 1}]},
          "zuriredev:visual/sky_light_factor": {"ease": "constant",
              "keyframes": [{"ticks": 1000, "value": 0.25}, {"ticks": 13000, "value": 0.75}]},
          "zuriredev:visual/star_angle": {"ease": {"cubic_bezier": [0.42, 0, 0.58, 1]},
              "keyframes": [{"ticks": 0, "value": 0}, {"ticks": 12000, "value": 1}]},
          "zuriredev:visual/sun_angle": {"ease": {"cubic_bezier": [0.42, "x", 0.58, 1]},
              "keyframes": [{"ticks": 0, "value": 0}, {"ticks": 12000, "value": 1}]},
          "zuriredev:visual/sky_light_color": {"keyframes": [{"ticks": 5, "value": "#80FF8000"}]},
          "zuriredev:visual/fog_color": {"keyframes": [{"ticks": 0, "value": "#FFFFFF"}, {"ticks": 10, "value": "#GG0000"}]},
          "zuriredev:visual/unknown": {"keyframes": [{"ticks": 0, "value": 3}]},
          "zuriredev:visual/sky_color": {"keyframes": [{"ticks": 0, "value": "#000000"}]},
          "zuriredev:visual/sky_color": {"keyframes": [{"ticks": 0, "value": "#FF8000"}]}
        }})"), error);
    ASSERT_NE(timeline, nullptr) << error;
    // Gives the first channel of a track, or -1 when there is no such track; the values used in
    // this test are never negative, so the two cannot be confused.
    const auto value = [&](const char* name, double t) {
        const auto v = timeline->trackValue(std::string("zuriredev:visual/") + name, t);
        return v ? (*v)[0] : -1.0;
    };
    // Linear from 0 to 12000, then from 12000 back towards the first keyframe at 24000.
    EXPECT_DOUBLE_EQ(value("star_brightness", 3000), 0.25);
    // 18000 is halfway from the keyframe at 12000 (value 1) to the first one repeated at 24000
    // (value 0), hence 0.5.
    EXPECT_DOUBLE_EQ(value("star_brightness", 18000), 0.5);
    // 30000 is one period past 6000.
    EXPECT_DOUBLE_EQ(value("star_brightness", 30000), value("star_brightness", 6000));
    // -6000 wraps to 18000, so a negative time must be brought into the period before the
    // keyframes are searched.
    EXPECT_DOUBLE_EQ(value("star_brightness", -6000), 0.5);
    // Constant: steps; before the first keyframe the time moves on by a period (the last keyframe holds).
    EXPECT_DOUBLE_EQ(value("sky_light_factor", 12999), 0.25);
    // The step happens exactly at the keyframe's tick: 12999 still has the old value and 13000
    // already the new one.
    EXPECT_DOUBLE_EQ(value("sky_light_factor", 13000), 0.75);
    // 500 lies before the first keyframe at 1000, so it is treated as 24500, where the keyframe at
    // 13000 still holds.
    EXPECT_DOUBLE_EQ(value("sky_light_factor", 500), 0.75);
    // Eased: X(p) = 0.25 solved by halving, Y at that p (Python, 200 halvings: 0.12916193104732).
    EXPECT_NEAR(value("star_angle", 3000), 0.12916193104732, 1e-9);
    // The two control points, (0.42, 0) and (0.58, 1), mirror each other around the middle, so the
    // eased curve passes through one half at half the way.
    EXPECT_NEAR(value("star_angle", 6000), 0.5, 1e-9);
    // A curve with a non-number stays linear.
    EXPECT_DOUBLE_EQ(value("sun_angle", 3000), 0.25);
    // One keyframe: the same at any time; colours keep their alpha.
    const auto light = timeline->trackValue("zuriredev:visual/sky_light_color", 17);
    ASSERT_TRUE(light);
    // In "#80FF8000" the alpha is 80 and the colour FF, 80, 00, so green and alpha are both 128 /
    // 255.
    EXPECT_DOUBLE_EQ((*light)[1], 128 / 255.0);
    EXPECT_DOUBLE_EQ((*light)[3], 128 / 255.0);
    // A broken keyframe drops its track alone; the later of two same-named tracks wins.
    EXPECT_FALSE(timeline->trackValue("zuriredev:visual/fog_color", 0));
    // The first sky_color track is black and the second has full red, so 1 can only come from the
    // second.
    EXPECT_DOUBLE_EQ(value("sky_color", 0), 1.0);
    // A name that the evaluation has no use for is still kept, as long as its prefix and keyframes
    // are valid.
    EXPECT_DOUBLE_EQ(value("unknown", 0), 3.0);
    // Nine tracks are written: fog_color is dropped for its second keyframe and the two sky_color
    // tracks count once, which leaves seven.
    EXPECT_EQ(timeline->tracks.size(), 7u);
}

TEST(DayCycleTimeline, EvaluateOverridesAndBaseColours) {
    // Each track has one keyframe and so one value at any time. The checks below therefore do not
    // depend on how a time falls into the short period of 1000 ticks.
    const std::string day = R"({"period_ticks": 1000, "tracks": {
        "zuriredev:visual/sky_color": {"keyframes": [{"ticks": 0, "value": "#FF8000"}]},
        "zuriredev:visual/fog_color": {"keyframes": [{"ticks": 0, "value": "#FFFFFF"}]},
        "zuriredev:visual/sun_angle": {"keyframes": [{"ticks": 0, "value": 90}]},
        "zuriredev:visual/sunrise_sunset_color": {"keyframes": [{"ticks": 0, "value": "#40102030"}]},
        "zuriredev:gameplay/sky_light_level": {"keyframes": [{"ticks": 0, "value": 0.2}]}}})";
    std::string error;
    const auto plain = loadTimeline(dataRoot("daycycle-eval", day), error);
    ASSERT_NE(plain, nullptr) << error;
    EXPECT_EQ(plain->period, 1000);
    SkyState s = plain->evaluate(18000);
    const SkyState approx = approximateSky(18000);
    // A colour track is multiplied by a base colour, here the default (120, 167, 255). The track's
    // FF, 80, 00 gives 120 / 255 for red, 128 / 255 of 167 / 255 for green, and 0 for blue.
    EXPECT_NEAR(s.skyColor[0], 120 / 255.0f, 1e-6);
    EXPECT_NEAR(s.skyColor[1], (128 / 255.0f) * (167 / 255.0f), 1e-6);
    EXPECT_EQ(s.skyColor[2], 0.0f);
    // White leaves the default fog base as it is, so its green, 216 / 255, comes through
    // unchanged.
    EXPECT_NEAR(s.fogColor[1], 216 / 255.0f, 1e-6);
    // The track's angle is in degrees: 90 gives (-sin 90, cos 90) = (-1, 0). The approximation has
    // the sun straight down at this time, so the result shows that the track took over.
    EXPECT_NEAR(s.sunDirection[0], -1.0f, 1e-6);
    EXPECT_NEAR(s.sunDirection[1], 0.0f, 1e-6);
    EXPECT_NEAR(s.sunriseColor[3], 64 / 255.0f, 1e-6);
    // The level 0.2 gives 15 * (1 - 0.2) = 12, where the approximation would give 11 at midnight.
    EXPECT_NEAR(s.skyDarken, 12.0f, 1e-5);
    // No track sets the ambient light, yet it is not the approximation's 0: the timeline's own
    // base colour of 10 / 255 is used.
    EXPECT_NEAR(s.ambientLightColor[0], 10 / 255.0f, 1e-6);
    // What the timeline lacks comes from the approximation.
    EXPECT_EQ(s.starBrightness, approx.starBrightness);
    // The sun_angle track moves only the sun. starSin stays near 0 as approximated, although the
    // sun's x is now -1, so the link between the two seen in the approximation does not hold here.
    EXPECT_EQ(s.starSin, approx.starSin);
    EXPECT_EQ(s.skyLightFactor, approx.skyLightFactor);

    // The dimension's colours replace the bases; a broken one leaves the defaults.
    const auto tinted = loadTimeline(dataRoot("daycycle-dim", day, R"({"attributes": {
        "zuriredev:visual/sky_color": "#102030", "zuriredev:visual/fog_color": "nope",
        "zuriredev:visual/ambient_light_color": "#FF000000"}})"), error);
    ASSERT_NE(tinted, nullptr) << error;
    EXPECT_NEAR(tinted->skyColor[2], 0x30 / 255.0f, 1e-7);
    EXPECT_NEAR(tinted->fogColor[0], 192 / 255.0f, 1e-7);
    EXPECT_EQ(tinted->ambientLightColor[0], 0.0f);  // alpha ignored
    s = tinted->evaluate(0);
    // Full red in the track times the dimension's base red of 0x10.
    EXPECT_NEAR(s.skyColor[0], 0x10 / 255.0f, 1e-6);
    // A syntax error in the dimension file does not fail the load, unlike one in the day file: the
    // timeline is returned with its default base colours.
    const auto broken = loadTimeline(dataRoot("daycycle-dimbad", day, "{\"attributes\": "), error);
    ASSERT_NE(broken, nullptr);
    EXPECT_NEAR(broken->skyColor[0], 120 / 255.0f, 1e-7);
}

}  // namespace
}  // namespace drovik::daycycle
