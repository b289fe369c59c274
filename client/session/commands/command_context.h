#pragma once
// What the command parser, the argument reader and the suggestions need of the running game. The
// game session makes a fresh one for each use (GameSession::commandContext); tests make their own.
#include <functional>
#include <string>
#include <vector>

namespace drovik {

struct CommandContext {
    // The local player's name (offered as an entity argument's value).
    std::string playerName;
    // The world allows commands: restricted nodes of the tree are visible.
    bool allowRestricted = false;
    // The namespaced ids of a registry ("zuriredev:item", "zuriredev:block",
    // "zuriredev:entity_type" ...), sorted by bytes (item and block ids are looked up by binary
    // search) and valid for as long as the context is used; an empty list for a registry the
    // callback does not know. May be absent: every item and block id is then accepted and those
    // arguments offer no values.
    std::function<const std::vector<std::string>&(const std::string& registry)> registryIds;
};

}  // namespace drovik
