/*
 * Paints a sun and eight moon phases pixel by pixel, and supplies JSON texts for a day timeline, a
 * dimension and four biomes. The pictures start from a transparent square, are filled by sun() or
 * moon() and leave demoCelestialFiles() as PNG bytes with their paths. demoDayDataFiles() is
 * independent of them: it pairs two constant texts with biome texts put together by biome().
 */
#include "tools/demo/demo_sky.h"

#include <cmath>
#include <cstdint>

#include "client/app/core/image.h"
#include "tools/demo/demo_canvas.h"
#include "tests/kit/kit_textures.h"

namespace drovik::demo {
namespace {

// sun() and moon() use fixed coordinates around the centre at 16, so a change of this size needs
// changes there too.
constexpr int kFace = 32;

Image blank() {
    Image image;
    image.width = image.height = kFace;
    // Four zero bytes per pixel make the image fully transparent; whatever the painters leave
    // alone stays clear.
    image.pixels.assign(size_t(kFace) * kFace * 4, 0);
    return image;
}

// A square sun: a white-hot core in a yellow rim, as the game's sky shows it at 100 blocks.
Image sun() {
    Image image = blank();
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) {
            // The square spans 8 to 23 and the core 11 to 20, which leaves a rim of three pixels
            // on each side.
            const bool core = x >= 11 && x < 21 && y >= 11 && y < 21;
            put(image, x, y, 255, core ? 250 : 214, core ? 220 : 90, 255);
        }
    return image;
}

// A round moon lit from one side: the lit part is where the disc lies outside the shadow disc
// shifted by `shift` radii (0 and beyond 2: fully lit; the new moon has no lit part at all).
Image moon(int phase) {
    Image image = blank();
    const double radius = 8;
    // Phases: full, waning gibbous, third quarter, waning crescent, new, waxing crescent, first
    // quarter, waxing gibbous. Waning phases are lit on the left, waxing ones on the right.
    static const double kShift[8] = {9, 1.5, 1.0, 0.5, 0, -0.5, -1.0, -1.5};
    const double shift = kShift[phase];
    for (int y = 0; y < kFace; ++y)
        for (int x = 0; x < kFace; ++x) {
            // Measured from pixel centres: columns 15 and 16 give -0.5 and 0.5, which keeps the
            // disc symmetric about the middle of the image.
            const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
            if (dx * dx + dy * dy > radius * radius) continue;
            // In phase 2 the shadow's centre lies 8 pixels to the right. Pixel (10, 16) has dx =
            // -5.5 and sx = -13.5, outside the shadow, so it is lit; pixel (20, 16) has dx = 4.5
            // and sx = -3.5, so it is dark.
            const double sx = dx - shift * radius;
            const bool shadow = phase == 4 || sx * sx + dy * dy <= radius * radius;
            // Depends on the position alone, so a crater keeps its place through the phases. Pixel
            // (15, 22) gives 391 = 17 * 23 and is darkened by 30 when lit. The shadow colour
            // ignores craters and is opaque.
            const uint8_t crater = ((x * 7 + y * 13) % 23 == 0) ? 30 : 0;
            if (shadow) put(image, x, y, 24, 26, 36, 255);
            else put(image, x, y, uint8_t(226 - crater), uint8_t(228 - crater), uint8_t(236 - crater), 255);
        }
    return image;
}

// One index picks both the name here and the picture from moon(), so this order and that of kShift
// must change together.
const char* const kPhases[8] = {"full_moon",  "waning_gibbous",  "third_quarter", "waning_crescent",
                                "new_moon",   "waxing_crescent", "first_quarter", "waxing_gibbous"};

// The day: keyframes at sunrise (0), noon (6000), sunset (12000) and midnight (18000).
const char* const kDayTimeline = R"({
  "period_ticks": 24000,
  "tracks": {
    "zuriredev:visual/sky_color": {
      "ease": {"cubic_bezier": [0.4, 0.0, 0.6, 1.0]},
      "keyframes": [
        {"ticks": 0, "value": "#C8D4E0"}, {"ticks": 6000, "value": "#FFFFFF"},
        {"ticks": 12000, "value": "#C8D4E0"}, {"ticks": 13500, "value": "#101418"},
        {"ticks": 18000, "value": "#000000"}, {"ticks": 22500, "value": "#101418"}]
    },
    "zuriredev:visual/fog_color": {
      "keyframes": [
        {"ticks": 0, "value": "#D0C8C0"}, {"ticks": 6000, "value": "#FFFFFF"},
        {"ticks": 12000, "value": "#D0C8C0"}, {"ticks": 18000, "value": "#0A0C10"}]
    },
    "zuriredev:visual/star_brightness": {
      "keyframes": [
        {"ticks": 0, "value": 0.05}, {"ticks": 6000, "value": 0}, {"ticks": 12000, "value": 0.05},
        {"ticks": 18000, "value": 0.5}]
    },
    "zuriredev:visual/sunrise_sunset_color": {
      "keyframes": [
        {"ticks": 0, "value": "#70FF9C33"}, {"ticks": 1500, "value": "#00FF9C33"},
        {"ticks": 10500, "value": "#00FF9C33"}, {"ticks": 12000, "value": "#70FF9C33"},
        {"ticks": 13500, "value": "#00FF9C33"}, {"ticks": 22500, "value": "#00FF9C33"}]
    },
    "zuriredev:visual/sky_light_factor": {
      "keyframes": [
        {"ticks": 0, "value": 0.85}, {"ticks": 6000, "value": 1.0}, {"ticks": 12000, "value": 0.85},
        {"ticks": 18000, "value": 0.2}]
    },
    "zuriredev:gameplay/sky_light_level": {
      "keyframes": [
        {"ticks": 0, "value": 0.95}, {"ticks": 1000, "value": 1.0}, {"ticks": 11000, "value": 1.0},
        {"ticks": 13000, "value": 0.3}, {"ticks": 23000, "value": 0.3}]
    }
  }
}
)";

const char* const kOverworld = R"({
  "has_skylight": true,
  "min_y": -64,
  "height": 384,
  "attributes": {
    "zuriredev:visual/sky_color": "#78A7FF",
    "zuriredev:visual/fog_color": "#C0D8FF",
    "zuriredev:visual/ambient_light_color": "#0A0A0A"
  }
}
)";

// `climate` and `fogDistance` go in as raw JSON: the first must be bare members without braces or
// a trailing comma, the second any JSON value. `fogColour` gets its quotes here. Nothing is
// escaped.
std::string biome(const char* climate, const char* fogColour, const char* fogDistance) {
    std::string text = std::string("{\n  ") + climate + ",\n  \"attributes\": {\n";
    text += std::string("    \"zuriredev:visual/water_fog_color\": \"") + fogColour + "\"";
    // The comma is written together with the optional member, so the object stays valid JSON when
    // a null distance leaves it out.
    if (fogDistance != nullptr) text += std::string(",\n    \"zuriredev:visual/water_fog_end_distance\": ") + fogDistance;
    return text + "\n  }\n}\n";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoCelestialFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("zuriredev/textures/environment/celestial/sun.png", kit::pngBytes(sun()));
    for (int i = 0; i < 8; ++i)
        files.emplace_back(std::string("zuriredev/textures/environment/celestial/moon/") + kPhases[i] + ".png",
                           kit::pngBytes(moon(i)));
    return files;
}

std::vector<std::pair<std::string, std::string>> demoDayDataFiles() {
    // Shared by plains and swamp.
    const char* const temperate = "\"temperature\": 0.8, \"downfall\": 0.4, \"has_precipitation\": true";
    // The biomes cover the different forms of the fog distance: none for plains, a plain number
    // for the ocean, an object with a modifier for the swamp and an object with only an argument
    // for the warm ocean.
    return {
        {"data/zuriredev/timeline/day.json", kDayTimeline},
        {"data/zuriredev/dimension_type/overworld.json", kOverworld},
        {"data/zuriredev/worldgen/biome/plains.json", biome(temperate, "#050533", nullptr)},
        {"data/zuriredev/worldgen/biome/ocean.json",
         biome("\"temperature\": 0.5, \"downfall\": 0.5, \"has_precipitation\": true", "#050533", "96")},
        {"data/zuriredev/worldgen/biome/swamp.json",
         biome(temperate, "#232317", "{\"argument\": 0.85, \"modifier\": \"multiply\"}")},
        {"data/zuriredev/worldgen/biome/warm_ocean.json",
         biome("\"temperature\": 0.5, \"downfall\": 0.5, \"has_precipitation\": true", "#041F33", "{\"argument\": 144}")},
    };
}

}  // namespace drovik::demo
