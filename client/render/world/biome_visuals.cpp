/*
 * Turns the biome files of the game data into a table of water fog records and answers lookups by
 * biome name. loadBiomeVisuals() walks one folder and hands each file's text to readBiomeVisual(),
 * which takes a colour, a distance factor or both. Files that cannot be used are skipped without
 * an error, so their biomes get the default record from find().
 */
#include "client/render/world/biome_visuals.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/app/core/text.h"
#include "client/render/sky/day_cycle.h"

namespace drovik {
namespace {

// "#RRGGBB" only.
bool readFogColour(const nlohmann::json& value, float out[3]) {
    // The type test comes first because get_ref throws on any other type. On each false return,
    // out is left unwritten.
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 7) return false;
    const auto colour = daycycle::parseColor(value.get_ref<const std::string&>());
    if (!colour) return false;
    for (size_t i = 0; i < 3; ++i) out[i] = float((*colour)[i]);
    return true;
}

// A number as a float; beyond the float range it saturates to an infinity instead of an
// undefined conversion.
float toFloat(const nlohmann::json& number) {
    const double d = number.get<double>();
    if (d > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (d < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return float(d);
}

// The factor is relative to the standard distance of 96. A plain 48 gives 48 / 96 = 0.5; an object
// with the modifier "multiply" and the argument 0.5 is a factor already and gives 0.5 undivided.
// With another modifier, or none, the argument is divided like a plain number.
std::optional<float> readFogFactor(const nlohmann::json& value) {
    if (value.is_number()) return toFloat(value) / 96.0f;
    if (!value.is_object()) return std::nullopt;
    const auto argument = value.find("argument");
    if (argument == value.end() || !argument->is_number()) return std::nullopt;
    const float a = toFloat(*argument);
    const auto modifier = value.find("modifier");
    if (modifier != value.end() && modifier->is_string() && modifier->get_ref<const std::string&>() == "multiply") return a;
    return a / 96.0f;
}

}  // namespace

// The reference points into this table and must not outlive it.
const BiomeVisual& BiomeVisuals::find(std::string_view biomeName) const {
    biomeName = stripZuriredevPrefix(biomeName);
    // A small table is scanned, comparing views; the map lookup below has to build a std::string
    // key for each call.
    if (entries.size() <= 20) {
        for (const auto& [name, record] : entries) {
            if (name == biomeName) return record;
        }
        return defaultRecord;
    }
    const auto found = entries.find(std::string(biomeName));
    return found == entries.end() ? defaultRecord : found->second;
}

std::optional<BiomeVisual> readBiomeVisual(std::string_view text) {
    const std::optional<nlohmann::json> parsed = parseJsonWithin(text, kDataFileJsonBudget, nullptr, JsonComments::allowed);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& root = *parsed;
    BiomeVisual record;
    bool colourFound = false;
    std::optional<float> factor;
    const auto attributes = root.find("attributes");
    if (attributes != root.end() && attributes->is_object()) {
        const auto colour = attributes->find("zuriredev:visual/water_fog_color");
        if (colour != attributes->end()) colourFound = readFogColour(*colour, record.waterFogColour);
        if (!colourFound) record = BiomeVisual{};
        const auto distance = attributes->find("zuriredev:visual/water_fog_end_distance");
        if (distance != attributes->end()) factor = readFogFactor(*distance);
    }
    if (!factor && !colourFound) return std::nullopt;
    // A file with only a colour keeps the standard distance; one with only a distance keeps the
    // default colour.
    record.waterFogFactor = factor.value_or(1.0f);
    return record;
}

BiomeVisuals loadBiomeVisuals(const std::filesystem::path& dataFolder) {
    BiomeVisuals visuals;
    const std::filesystem::path folder = dataFolder / "data" / "zuriredev" / "worldgen" / "biome";
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return visuals;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        // A read error partway ends the walk and keeps the records read so far.
        if (ec) break;
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        // With the error code overload, an entry whose type cannot be read counts as not regular
        // and is skipped instead of throwing.
        if (!entry.is_regular_file(typeError) || entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) continue;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto record = readBiomeVisual(text)) {
            // "plains.json" is stored as "plains", the form find() looks for once it has stripped
            // the prefix.
            visuals.entries.insert_or_assign(entry.path().stem().string(), *record);
        }
    }
    return visuals;
}

}  // namespace drovik
