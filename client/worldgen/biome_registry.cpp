/*
 * Turns a folder of biome JSON files into a numbered, read-only registry and finds ids by name.
 * loadBiomes() lists the files, sorts them by name and only then parses them, so that an id is a
 * position in the sorted list. readBiome() and readColour() pick the fields out of each document,
 * mostly falling back to defaults instead of failing. idOf() does a binary search and therefore
 * depends on that same sort order.
 */
#include "client/worldgen/biome_registry.h"

#include <algorithm>
#include <system_error>

#include "client/app/core/text.h"
#include "client/worldgen/files.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {

uint16_t BiomeRegistry::idOf(std::string_view name) const {
    std::string qualified;
    // The qualified copy is declared outside this block because the view is pointed at it and is
    // still read by the search below.
    if (name.find(':') == std::string_view::npos) {
        qualified = qualifyId(name);
        name = qualified;
    }
    // std::string compares as unsigned bytes, a prefix first: the order the table is sorted in.
    const auto at = std::lower_bound(ids.begin(), ids.end(), name,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound gives the first entry not below the name, which may be a different, later one,
    // so equality still has to be checked.
    if (at == ids.end() || at->first != name) return kNoBiome;
    return at->second;
}

namespace {

// A missing key leaves the caller's default in place, and a failed conversion is not reported as
// an error of the file.
void readFloat(const JsonValue* value, float& out) {
    if (value != nullptr) (void)value->getFloat(out);
}

// A found file with the name it will be registered under, kept so that sorting can happen before
// any parsing.
struct BiomeFile {
    std::string name;
    fs::path path;
};

}  // namespace

OptionalColour readColour(const JsonValue* value) {
    OptionalColour colour;
    if (value == nullptr) return colour;
    if (value->isString()) {
        const std::string& text = value->text;
        if (text.size() != 7 || text[0] != '#') return colour;
        int32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0) return colour;
            // Six digits stay below 2^24, so this cannot overflow: "#010203" gives 1 * 65536 + 2 *
            // 256 + 3 = 66051. A bad digit returns the untouched absent colour, not a partial one.
            rgb = rgb * 16 + digit;
        }
        colour = {rgb, true};
    } else if (value->isNumber()) {
        int32_t number = 0;
        // Only the low 24 bits are kept, so -1 becomes 0xFFFFFF and anything in the top byte is
        // dropped.
        if (value->getInt(number)) colour = {static_cast<int32_t>(static_cast<uint32_t>(number) & 0xFFFFFFu), true};
    }
    return colour;
}

Biome readBiome(const JsonValue& root, std::string name) {
    Biome biome;
    biome.name = std::move(name);
    readFloat(root.find("temperature"), biome.temperature);
    readFloat(root.find("downfall"), biome.downfall);
    const JsonValue* modifier = root.find("temperature_modifier");
    biome.frozen = modifier != nullptr && modifier->isString() && modifier->text == "frozen";
    if (const JsonValue* precipitation = root.find("has_precipitation")) {
        biome.hasPrecipitation = precipitation->isBool() && precipitation->boolean != 0;
    }
    const JsonValue* effects = root.find("effects");
    if (effects != nullptr && effects->isObject()) {
        biome.waterColour = readColour(effects->find("water_color"));
        biome.foliageColour = readColour(effects->find("foliage_color"));
        biome.dryFoliageColour = readColour(effects->find("dry_foliage_color"));
        biome.grassColour = readColour(effects->find("grass_color"));
        const JsonValue* grass = effects->find("grass_color_modifier");
        if (grass != nullptr && grass->isString()) {
            // Any other text leaves the modifier at None.
            if (grass->text == "dark_forest") biome.grassColourModifier = GrassColourModifier::DarkForest;
            else if (grass->text == "swamp") biome.grassColourModifier = GrassColourModifier::Swamp;
        }
    }
    const JsonValue* attributes = root.find("attributes");
    if (attributes != nullptr && attributes->isObject()) {
        biome.skyColour = readColour(attributes->find("zuriredev:visual/sky_color"));
        biome.fogColour = readColour(attributes->find("zuriredev:visual/fog_color"));
        biome.waterFogColour = readColour(attributes->find("zuriredev:visual/water_fog_color"));
    }
    return biome;
}

std::shared_ptr<const BiomeRegistry> loadBiomes(const fs::path& folder, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "biome directory not found: " + lossyUtf8(folder.native());
        return nullptr;
    }
    // Collect the files first (never more than one past the bound), so that an oversized folder
    // fails before any file is read.
    std::vector<BiomeFile> files;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A failed increment sets ec and ends the walk, and the check after the loop then rejects the
    // partial list. Accepting it would number the remaining biomes differently.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A separate error code makes an entry whose type cannot be read a skipped entry, not a
        // failed listing.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.path().extension() != ".json") continue;
        std::string relative = entry.path().lexically_relative(folder).generic_string();
        // Cuts the five characters of ".json", so "cave/deep.json" becomes "zuriredev:cave/deep".
        // A file called just ".json" has no extension by the path rules and was skipped above.
        relative.resize(relative.size() - 5);
        files.push_back({"zuriredev:" + relative, entry.path()});
        if (files.size() > kMaxBiomes) break;
    }
    if (ec) {
        error = "cannot list the biome folder " + lossyUtf8(folder.native()) + ": " + ec.message();
        return nullptr;
    }
    if (files.empty()) {
        error = "no biome files in " + lossyUtf8(folder.native());
        return nullptr;
    }
    if (files.size() > kMaxBiomes) {
        error = "more than 255 biomes are not supported (chunk biome storage is one byte per cell)";
        return nullptr;
    }
    // Directory order is unspecified, so sorting is what makes ids repeatable for the same set of
    // files, and idOf() needs it for its search. The path decides between equal names.
    std::sort(files.begin(), files.end(), [](const BiomeFile& a, const BiomeFile& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.path.native() < b.path.native();
    });

    auto registry = std::make_shared<BiomeRegistry>();
    registry->biomes.reserve(files.size());
    registry->ids.reserve(files.size());
    for (BiomeFile& file : files) {
        JsonValue root;
        if (!loadJsonFile(file.path, root, error)) return nullptr;
        if (!root.isObject()) {
            error = lossyUtf8(file.path.native()) + ": not a biome object";
            return nullptr;
        }
        // The id is the index the biome is about to get, which keeps both vectors in step. The
        // largest is 254, leaving byte 255 free to mean no biome.
        const auto id = static_cast<uint16_t>(registry->biomes.size());
        // The name is copied here before the next line moves it away.
        registry->ids.emplace_back(file.name, id);
        registry->biomes.push_back(readBiome(root, std::move(file.name)));
    }
    return registry;
}

}  // namespace drovik::worldgen
