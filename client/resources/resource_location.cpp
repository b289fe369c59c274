/*
 * Converts resource names between "namespace:path" text and the split form, copying both parts
 * unchecked.
 */
#include "client/resources/resource_location.h"

namespace drovik {

ResourceLocation ResourceLocation::parse(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {"zuriredev", std::string(text)};
    // "a:b:c" gives namespace "a" and path "b:c"; ":x" gives an empty namespace, not the default
    // one.
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

std::string ResourceLocation::toString() const {
    std::string text;
    text.reserve(ns.size() + 1 + path.size());
    text += ns;
    text += ':';
    text += path;
    return text;
}

ResourceLocation ResourceLocation::withAffixes(std::string_view prefix, std::string_view suffix) const {
    std::string affixed;
    affixed.reserve(prefix.size() + path.size() + suffix.size());
    affixed += prefix;
    affixed += path;
    affixed += suffix;
    return {ns, std::move(affixed)};
}

}  // namespace drovik
