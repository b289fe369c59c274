/*
 * Turns JSON text into values and reads single members with a default in place of an error. The
 * readers share one lookup that gives null for a non-object or a missing key, so they can be
 * called on a failed parse without a check first.
 */
#include "launcher/json_read.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace launcher {
namespace {

using json = nlohmann::json;

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// The null is the unused parser callback; the false turns exceptions off.
json parseJson(std::string_view text) { return json::parse(text, nullptr, false); }

std::string jsonString(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

uint64_t jsonSize(const json& object) {
    const json* value = member(object, "size");
    if (!value) return 0;
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        return v < 0 ? 0 : static_cast<uint64_t>(v);
    }
    return 0;
}

int32_t jsonInt32(const json& object, const char* key, int32_t fallback) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    const json* value = member(object, key);
    if (!value) return fallback;
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        // Compared as unsigned before the cast, so 3000000000 gives 2147483647 and does not wrap
        // to a negative number.
        return v > uint64_t(kMax) ? kMax : static_cast<int32_t>(v);
    }
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        return v > kMax ? kMax : v < kMin ? kMin : static_cast<int32_t>(v);
    }
    if (value->is_number_float()) {
        const double v = std::trunc(value->get<double>());
        if (std::isnan(v)) return fallback;
        // The range is tested before the cast, since casting a double outside it is undefined. 2.9
        // was cut to 2 above, and infinities end at the limits.
        return v >= double(kMax) ? kMax : v <= double(kMin) ? kMin : static_cast<int32_t>(v);
    }
    return fallback;
}

}  // namespace launcher
