#pragma once
// A resource's name: a namespace and a path inside it, written "namespace:path".
#include <string>
#include <string_view>

namespace drovik {

struct ResourceLocation {
    std::string ns;
    // The path inside the namespace, with "/" between folders.
    std::string path;

    // Splits at the first ':'; the path keeps any further colons. Without a colon the namespace
    // is "zuriredev" and the whole text is the path. No character set is enforced and no case
    // is folded.
    static ResourceLocation parse(std::string_view text);

    std::string toString() const;
    // The same namespace with the path prefix + path + suffix.
    ResourceLocation withAffixes(std::string_view prefix, std::string_view suffix) const;

    bool operator==(const ResourceLocation&) const = default;
};

}  // namespace drovik
