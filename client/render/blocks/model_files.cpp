/*
 * Reads values out of model JSON and turns names into locations and textures. jsonMember gives
 * null for what is absent, and the typed readers turn null or a wrong type into an empty result,
 * so calls nest without checks between them. The returned pointers point into the caller's
 * document and last only as long as the value they point at.
 */
#include "client/render/blocks/model_files.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"

namespace drovik {

using nlohmann::json;

ResourceLocation assetLocation(std::string_view name, std::string_view prefix, std::string_view suffix) {
    ResourceLocation location;
    std::string_view rest = name;
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        location.ns = std::string(name.substr(0, colon));
        rest = name.substr(colon + 1);
    }
    // Covers a name without a colon and one that starts with it; later colons stay in the path.
    if (location.ns.empty()) location.ns = "zuriredev";
    location.path.reserve(prefix.size() + rest.size() + suffix.size());
    location.path.append(prefix).append(rest).append(suffix);
    return location;
}

std::string resolveTextureRef(const TextureVariables& textures, std::string reference) {
    // The step limit ends cycles such as #a to #b to #a, which the check after the loop turns into
    // an empty name.
    for (int step = 0; step < 16 && !reference.empty() && reference[0] == '#'; ++step) {
        auto it = textures.find(reference.substr(1));
        if (it == textures.end()) return {};
        reference = it->second;
    }
    if (!reference.empty() && reference[0] == '#') return {};
    return reference;
}

void readVec3(const json& object, std::string_view member, float (&values)[3]) {
    const json* array = jsonMember(object, member);
    if (!array || !array->is_array() || array->size() != 3) return;
    for (size_t i = 0; i < 3; ++i) {
        if (auto v = jsonNumber(&(*array)[i])) {
            constexpr double kMax = std::numeric_limits<float>::max();
            values[i] = static_cast<float>(*v > kMax ? kMax : *v < -kMax ? -kMax : *v);
        }
    }
}

std::optional<json> parseModelJson(std::string_view text, std::string* why) {
    // Keeps the header's depth limit and the budget's the same at compile time.
    static_assert(kPackJsonBudget.depth == kMaxModelJsonDepth);
    return parseJsonWithin(text, kPackJsonBudget, why, JsonComments::allowed);
}

const json* jsonMember(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<int> jsonInt(const json* value) {
    if (!value) return std::nullopt;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Tested first because is_number_integer is also true for unsigned values, and one above the
    // int64 range would come out negative.
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        if (v > static_cast<uint64_t>(kMax)) return std::nullopt;
        return static_cast<int>(v);
    }
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        if (v < kMin || v > kMax) return std::nullopt;
        return static_cast<int>(v);
    }
    if (value->is_number_float()) {
        // The fraction is cut towards zero before the range test, so -1.9 gives -1 and
        // 2147483647.5 still fits. The negated test also rejects NaN.
        const double v = std::trunc(value->get<double>());
        if (!(v >= static_cast<double>(kMin) && v <= static_cast<double>(kMax))) return std::nullopt;
        return static_cast<int>(v);
    }
    return std::nullopt;
}

std::optional<double> jsonNumber(const json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    const double v = value->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<bool> jsonBool(const json* value) {
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

const std::string* jsonString(const json* value) {
    if (!value || !value->is_string()) return nullptr;
    return value->get_ptr<const std::string*>();
}

bool jsonNumbers(const json* value, double* out, size_t count) {
    if (!value || !value->is_array() || value->size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        auto v = jsonNumber(&(*value)[i]);
        // Values before the bad one are already in out: [1, 2, "x"] leaves two written, so callers
        // must not rely on out after false.
        if (!v) return false;
        out[i] = *v;
    }
    return true;
}

}  // namespace drovik
