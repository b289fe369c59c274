#pragma once
// The small readers shared by the model code: resource locations of model, blockstate and
// texture names, texture variable references, display transforms, and the JSON rules every
// model and blockstate file is read by.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "client/resources/resource_location.h"

namespace drovik {

// Texture variables of a model: a texture name, or '#' and another variable's name. A leading
// '~' marks a texture drawn translucent.
using TextureVariables = std::map<std::string, std::string>;

// How an item model is placed in one display context ("gui", "ground", "firstperson_righthand"...).
struct DisplayTransform {
    float rotation[3] = {0, 0, 0};
    float translation[3] = {0, 0, 0};  // each within [-80, 80]
    float scale[3] = {1, 1, 1};        // each at most 4
    bool present = true;

    bool operator==(const DisplayTransform&) const = default;
};

// Files nested deeper than this many arrays and objects count as broken.
inline constexpr int kMaxModelJsonDepth = 512;

// The location of a name with a prefix and suffix: "zuriredev" unless the name has a namespace
// before its first ':' ("mod:block/x" reads mod's "models/block/x.json").
ResourceLocation assetLocation(std::string_view name, std::string_view prefix, std::string_view suffix);

// Follows '#' references through the variables, at most 16 of them. A missing variable, an
// empty reference or a chain still pointing at a variable after the 16th step give "".
std::string resolveTextureRef(const TextureVariables& textures, std::string reference);

// When the object's member is an array of exactly three elements, each finite number in it
// replaces the value at its index; anything else leaves the values alone.
void readVec3(const nlohmann::json& object, std::string_view member, float (&values)[3]);

// Parses a model, blockstate or texture metadata file: comments allowed, never throws. Empty for
// text that is not JSON, nests deeper than kMaxModelJsonDepth or holds more than a pack file's
// budget (kPackJsonBudget); `why` (when given) then says which, in words that follow the file's
// name ("is not JSON", "holds more than 1048576 values").
std::optional<nlohmann::json> parseModelJson(std::string_view text, std::string* why = nullptr);

// Typed members. A member of the wrong type counts as absent: a number outside the 32-bit
// range, infinite, or not a number at all is no integer; a float counts by its whole part.
const nlohmann::json* jsonMember(const nlohmann::json& object, std::string_view name);
std::optional<int> jsonInt(const nlohmann::json* value);
std::optional<double> jsonNumber(const nlohmann::json* value);  // finite numbers only
std::optional<bool> jsonBool(const nlohmann::json* value);
const std::string* jsonString(const nlohmann::json* value);
// Exactly `count` finite numbers in an array.
bool jsonNumbers(const nlohmann::json* value, double* out, size_t count);

}  // namespace drovik
