/*
 * Turns a time in ticks into the state of the sky: sun and star angles, colours, light levels and
 * moon phase. loadTimeline reads the JSON files and parseTimeline builds a Timeline from their
 * text; Timeline::evaluate starts from the formulas of approximateSky and overwrites the fields
 * for which trackValue finds a track. A malformed track is dropped and its field keeps the
 * formula's value, but a timeline without a single usable track is an error. Evaluation changes no
 * state, so times may be asked for in any order. timeByName stands apart and turns a typed time
 * into ticks.
 */
#include "client/render/sky/day_cycle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>

#include "client/app/core/c_locale.h"
#include "client/app/core/text.h"
#include "client/worldgen/json.h"

namespace drovik::daycycle {
namespace {

using worldgen::JsonValue;

constexpr std::string_view kVisualPrefix = "zuriredev:visual/";
constexpr std::string_view kSkyLightLevel = "zuriredev:gameplay/sky_light_level";

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal and does not set bad(); a read error does, and must
    // not pass for a shorter file.
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A keyframe value: a colour string or a number.
std::optional<std::array<double, 4>> keyframeValue(const JsonValue& v) {
    // A colour fills all four numbers. A plain number goes into the first, with zeros after it, so
    // scalar tracks are read from element 0.
    if (v.isString()) return parseColor(v.text);
    double number = 0;
    if (v.getDouble(number)) return std::array<double, 4>{number, 0, 0, 0};
    return std::nullopt;
}

// A faulty keyframe rejects the whole track, while an unknown or malformed ease only leaves it
// linear. Keyframes stay in file order; trackValue counts on ascending ticks.
std::optional<Track> readTrack(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const JsonValue* keyframes = value.find("keyframes");
    if (keyframes == nullptr || !keyframes->isArray() || keyframes->elements.empty()) return std::nullopt;
    Track track;
    if (const JsonValue* ease = value.find("ease")) {
        if (ease->isString() && ease->text == "constant") {
            track.constant = true;
        } else if (ease->isObject()) {
            const JsonValue* curve = ease->find("cubic_bezier");
            if (curve != nullptr && curve->isArray() && curve->elements.size() == 4) {
                double p[4];
                bool numbers = true;
                for (size_t i = 0; i < 4; ++i) numbers = numbers && curve->elements[i].getDouble(p[i]);
                // The curve is taken over only when all four entries are numbers, so a track never
                // holds half a curve.
                if (numbers) {
                    track.bezier = true;
                    track.x1 = p[0];
                    track.y1 = p[1];
                    track.x2 = p[2];
                    track.y2 = p[3];
                }
            }
        }
    }
    for (const JsonValue& frame : keyframes->elements) {
        if (!frame.isObject()) return std::nullopt;
        const JsonValue* ticks = frame.find("ticks");
        const JsonValue* val = frame.find("value");
        Keyframe k;
        if (ticks == nullptr || !ticks->getDouble(k.ticks) || val == nullptr) return std::nullopt;
        auto v = keyframeValue(*val);
        if (!v) return std::nullopt;
        std::copy(v->begin(), v->end(), k.value);
        track.keyframes.push_back(k);
    }
    return track;
}

// The bare prefix with no name after it is refused. The sky light level is the one accepted track
// outside the prefix.
bool usableTrackName(std::string_view name) {
    return (name.size() > kVisualPrefix.size() && name.starts_with(kVisualPrefix)) || name == kSkyLightLevel;
}

// The base colours of the dimension file; any failure keeps what is there.
void readDimension(std::string_view text, Timeline& timeline) {
    JsonValue root;
    // This error stays local: the dimension file is optional, and its faults are not reported to
    // the caller.
    std::string error;
    if (text.empty() || !worldgen::parseJson(text, root, error) || !root.isObject()) return;
    const JsonValue* attributes = root.find("attributes");
    if (attributes == nullptr || !attributes->isObject()) return;
    // Writes only after the colour has parsed, so a failure leaves that base colour untouched.
    // Alpha is dropped.
    auto apply = [&](std::string_view key, float* rgb) {
        const JsonValue* v = attributes->find(key);
        if (v == nullptr || !v->isString()) return;
        auto colour = parseColor(v->text);
        if (!colour) return;
        for (int i = 0; i < 3; ++i) rgb[i] = float((*colour)[size_t(i)]);
    };
    apply("zuriredev:visual/sky_color", timeline.skyColor);
    apply("zuriredev:visual/fog_color", timeline.fogColor);
    apply("zuriredev:visual/ambient_light_color", timeline.ambientLightColor);
}

// One coordinate of a cubic Bezier curve that runs from 0 to 1, so only the two inner control
// values are passed. With a = 0, b = 1 and p = 0.5 it gives 0.375 + 0.125 = 0.5.
double bezierAxis(double p, double a, double b) {
    const double q = 1 - p;
    return 3 * q * q * p * a + 3 * q * p * p * b + p * p * p;
}

std::string visual(std::string_view name) { return std::string(kVisualPrefix) + std::string(name); }

}  // namespace

// Takes #RRGGBB or #AARRGGBB, with alpha first in the text but last in the result. "#FF8000" gives
// (1, 0.502, 0, 1) and "#80FF0000" gives (1, 0, 0, 0.502). Eight digits just fill the 32 bits, so
// nothing is shifted out.
std::optional<std::array<double, 4>> parseColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    uint32_t bits = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const int d = hexDigitValue(text[i]);
        if (d < 0) return std::nullopt;
        bits = bits << 4 | uint32_t(d);
    }
    const double alpha = text.size() == 9 ? double(bits >> 24 & 0xFF) / 255.0 : 1.0;
    return std::array<double, 4>{double(bits >> 16 & 0xFF) / 255.0, double(bits >> 8 & 0xFF) / 255.0,
                                 double(bits & 0xFF) / 255.0, alpha};
}

std::shared_ptr<Timeline> parseTimeline(std::string_view dayText, std::string_view dimensionText,
                                        std::string& error) {
    JsonValue root;
    if (!worldgen::parseJson(dayText, root, error)) return nullptr;
    const JsonValue* tracks = root.isObject() ? root.find("tracks") : nullptr;
    if (tracks == nullptr || !tracks->isObject()) {
        error = "the day timeline has no tracks";
        return nullptr;
    }
    auto timeline = std::make_shared<Timeline>();
    double period = 0;
    // A missing, zero or negative period keeps the default, because trackValue takes the time
    // modulo this number.
    if (const JsonValue* p = root.find("period_ticks"); p != nullptr && p->getDouble(period) && period > 0) {
        timeline->period = period;
    }
    for (const worldgen::JsonMember& member : tracks->members) {
        if (!usableTrackName(member.key)) continue;
        // An unreadable track is skipped without an error. If a name occurs twice, the later
        // readable one wins.
        if (auto track = readTrack(member.value)) timeline->tracks.insert_or_assign(member.key, std::move(*track));
    }
    if (timeline->tracks.empty()) {
        error = "the day timeline has no usable tracks";
        return nullptr;
    }
    readDimension(dimensionText, *timeline);
    return timeline;
}

std::shared_ptr<Timeline> loadTimeline(const std::filesystem::path& root, std::string& error) {
    const std::filesystem::path data = root / "data" / "zuriredev";
    const std::filesystem::path dayPath = data / "timeline" / "day.json";
    const auto day = readBytes(dayPath);
    if (!day || day->empty()) {
        // u8string yields char8_t text, which does not convert to std::string by itself, so the
        // path's UTF-8 bytes are copied over.
        const std::u8string name = dayPath.u8string();
        error = "missing " + std::string(name.begin(), name.end());
        return nullptr;
    }
    // An unreadable dimension file becomes empty text, which readDimension ignores; the base
    // colours then keep their defaults.
    const auto dimension = readBytes(data / "dimension_type" / "overworld.json");
    return parseTimeline(*day, dimension ? std::string_view(*dimension) : std::string_view(), error);
}

std::optional<std::array<double, 4>> Timeline::trackValue(std::string_view name, double time) const {
    const auto found = tracks.find(name);
    if (found == tracks.end()) return std::nullopt;
    const Track& track = found->second;
    const std::vector<Keyframe>& frames = track.keyframes;
    auto valueOf = [](const Keyframe& k) { return std::array<double, 4>{k.value[0], k.value[1], k.value[2], k.value[3]}; };
    if (frames.size() == 1) return valueOf(frames[0]);
    // fmod keeps the sign of the time, so a negative result is moved up by one period: with a
    // period of 24000, -1000 becomes 23000.
    double t = std::fmod(time, period);
    if (t < 0) t += period;
    // A time before the first keyframe belongs to the stretch that wraps round from the last one.
    // With keyframes at 1000 and 13000 and a period of 24000, time 500 becomes 24500, which lies
    // between 13000 and 25000, so u is 11500 / 12000 = 0.958.
    if (t < frames[0].ticks) t += period;
    size_t i = 0;
    // Finds the last keyframe at or before t. Where several share a tick, the last of them is
    // taken.
    for (size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].ticks <= t) i = k;
    }
    const Keyframe& a = frames[i];
    const bool last = i + 1 == frames.size();
    const Keyframe& b = last ? frames[0] : frames[i + 1];
    const double bTime = last ? b.ticks + period : b.ticks;
    // A constant track holds its value until the next keyframe. The second test covers a stretch
    // of no length, which would divide by zero below.
    if (track.constant || !(bTime > a.ticks)) return valueOf(a);
    double u = std::clamp((t - a.ticks) / (bTime - a.ticks), 0.0, 1.0);
    if (track.bezier) {
        // The curve gives x and y from a parameter, so the parameter whose x equals u is found
        // first and its y becomes the new u. Bisection needs x to rise with the parameter, as it
        // does for x1 and x2 from 0 to 1; 40 halvings narrow the range to about 1e-12.
        double lo = 0, hi = 1;
        for (int step = 0; step < 40; ++step) {
            const double mid = (lo + hi) * 0.5;
            if (u > bezierAxis(mid, track.x1, track.x2)) lo = mid;
            else hi = mid;
        }
        u = bezierAxis((lo + hi) * 0.5, track.y1, track.y2);
    }
    std::array<double, 4> out{};
    for (size_t c = 0; c < 4; ++c) out[c] = a.value[c] + (b.value[c] - a.value[c]) * u;
    return out;
}

SkyState Timeline::evaluate(double time) const {
    // Gives every field a value before the tracks replace some. The moon phase has no track and
    // always comes from here.
    SkyState s = approximateSky(time);
    constexpr double kRadians = std::numbers::pi / 180.0;
    if (auto v = trackValue(visual("sun_angle"), time)) {
        // The track is in degrees: 0 puts the sun straight up at (0, 1, 0) and 90 puts it at (-1,
        // 0, 0).
        const double a = (*v)[0] * kRadians;
        s.sunDirection[0] = float(-std::sin(a));
        s.sunDirection[1] = float(std::cos(a));
        s.sunDirection[2] = 0;
    }
    if (auto v = trackValue(visual("star_angle"), time)) {
        const double a = (*v)[0] * kRadians;
        s.starSin = float(std::sin(a));
        s.starCos = float(std::cos(a));
    }
    if (auto v = trackValue(visual("sky_color"), time)) {
        // The track is a multiplier on the dimension's base colour, not a colour of its own; the
        // fog below works the same way.
        for (size_t i = 0; i < 3; ++i) s.skyColor[i] = float((*v)[i]) * skyColor[i];
    }
    if (auto v = trackValue(visual("fog_color"), time)) {
        for (size_t i = 0; i < 3; ++i) s.fogColor[i] = float((*v)[i]) * fogColor[i];
    }
    if (auto v = trackValue(visual("star_brightness"), time)) s.starBrightness = float((*v)[0]);
    if (auto v = trackValue(visual("sunrise_sunset_color"), time)) {
        for (size_t i = 0; i < 4; ++i) s.sunriseColor[i] = float((*v)[i]);
    }
    if (auto v = trackValue(visual("sky_light_factor"), time)) s.skyLightFactor = float((*v)[0]);
    if (auto v = trackValue(visual("sky_light_color"), time)) {
        for (size_t i = 0; i < 3; ++i) s.skyLightColor[i] = float((*v)[i]);
    }
    // Turns a light level from 0 to 1 into a darkening from 15 to 0: a level of 0.25 gives 11.25.
    if (auto v = trackValue(kSkyLightLevel, time)) s.skyDarken = float((1 - (*v)[0]) * 15);
    for (size_t i = 0; i < 3; ++i) s.ambientLightColor[i] = ambientLightColor[i];
    return s;
}

// The sun's turn as a fraction of a circle, 0 at time 6000 and 0.5 at 18000. The cosine term makes
// the speed uneven: at 12000, f is 0.25 and the result is about 0.215 instead of 0.25. Using floor
// keeps f from 0 to 1 for negative times too.
float celestialAngle(double time) {
    const double a = time / 24000.0 - 0.25;
    const double f = a - std::floor(a);
    return float((2 * f + 0.5 - 0.5 * std::cos(std::numbers::pi * f)) / 3);
}

SkyState approximateSky(double time) {
    SkyState s;
    const float angle = celestialAngle(time) * float(2 * std::numbers::pi);
    const float sn = std::sin(angle);
    const float c = std::cos(angle);
    s.sunDirection[0] = -sn;
    s.sunDirection[1] = c;
    s.sunDirection[2] = 0;
    s.starSin = sn;
    s.starCos = c;
    // c is the sun's height, 1 overhead and -1 below. Daylight is full from c = 0.25 up, half at
    // the horizon and gone from c = -0.25 down.
    const float day = clamp01(2 * c + 0.5f);
    s.skyDarken = (1 - day) * 11;
    const float m = 0.94f * day + 0.06f;
    s.fogColor[0] = 0.753f * m;
    s.fogColor[1] = 0.847f * m;
    s.fogColor[2] = 0.91f * day + 0.09f;
    s.skyColor[0] = 0.471f * day;
    s.skyColor[1] = 0.655f * day;
    s.skyColor[2] = day;
    // Stars begin to show below c = 0.375 and reach their full 0.5 at c = -0.125; squaring makes
    // them come in slowly.
    const float stars = clamp01(1 - (2 * c + 0.25f));
    s.starBrightness = stars * stars * 0.5f;
    s.skyLightFactor = clamp01(2 * c + 0.2f) * 0.8f + 0.2f;
    // The glow exists only while the sun is near the horizon. k runs from 0 at c = -0.4 to 1 at c
    // = 0.4; the alpha is 1 at k = 0.5 and falls to 0.0001 at both ends, so it fades in and out
    // without a jump.
    if (c >= -0.4f && c <= 0.4f) {
        const float k = c / 0.4f * 0.5f + 0.5f;
        const float g = 1 - (1 - std::sin(std::numbers::pi_v<float> * k)) * 0.99f;
        s.sunriseColor[0] = 0.3f * k + 0.7f;
        s.sunriseColor[1] = 0.7f * k * k + 0.2f;
        s.sunriseColor[2] = 0.2f;
        s.sunriseColor[3] = g * g;
    }
    // A time beyond the 64-bit range has no day count; its phase is taken as 0.
    const double whole = std::floor(time);
    // Tested before the cast, because converting a double outside the range is undefined. The
    // upper bound is strict since 2^63 itself does not fit, and NaN fails both comparisons.
    const bool inRange = whole >= -9.2233720368547758e18 && whole < 9.2233720368547758e18;
    s.moonPhase = float(inRange ? moonPhase(int64_t(whole)) : 0);
    s.skyLightColor[0] = s.skyLightColor[1] = s.skyLightColor[2] = 1;
    return s;
}

// One phase per 24000 ticks, repeating after eight: time 216000 is day 9 and gives phase 1. The
// mask keeps the result from 0 to 7 even for a negative day.
int moonPhase(int64_t dayTime) { return int((dayTime / 24000) & 7); }

// Accepts four words or a number with an optional unit. "10s" gives 200, "1.5d" gives 36000, and a
// number alone or with "t" counts ticks.
std::optional<int64_t> timeByName(const std::string& text) {
    if (text == "day") return 1000;
    if (text == "noon") return 6000;
    if (text == "night") return 13000;
    if (text == "midnight") return 18000;
    if (text.empty()) return std::nullopt;
    // The C locale, whatever the process's locale says about the decimal point.
    const char* start = text.c_str();
    char* end = nullptr;
    const double number = strtodC(start, &end);
    if (end == start) return std::nullopt;
    // Everything after the number must be exactly one unit, so "5 s" and "5sec" are refused.
    const std::string_view suffix(end, size_t(text.c_str() + text.size() - end));
    double factor = 1;
    if (suffix.empty() || suffix == "t") factor = 1;
    else if (suffix == "s") factor = 20;
    else if (suffix == "d") factor = 24000;
    else return std::nullopt;
    // Rounding follows the multiplication, so fractions of a unit count: "0.01d" is 240. Halves go
    // away from zero.
    const double rounded = std::round(number * factor);
    // The product must fit 64 bits (NaN and infinities do not).
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) return std::nullopt;
    return int64_t(rounded);
}

}  // namespace drovik::daycycle
