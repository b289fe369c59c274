#pragma once
// What the command tests share: the kit's command tree loaded through the loader (once per
// process), and a context with small registry lists.
#include <memory>
#include <string>
#include <vector>

#include "client/session/commands/command_context.h"
#include "client/session/commands/command_tree.h"

namespace drovik::testing {

// The kit's small (or large) tree, read from a kit data folder with CommandTree::loadFromGameData.
const CommandTree& kitCommandTree(bool large = false);
// A tree from JSON text; fails the test when it does not load.
std::shared_ptr<CommandTree> treeFromJson(const std::string& json);

// Registry lists of the tests: items (zuriredev:diamond, zuriredev:diamond_sword, zuriredev:stone,
// zuriredev:stone_bricks ...), blocks and entity types, sorted; any other registry is empty.
const std::vector<std::string>& testRegistryIds(const std::string& registry);
// Player "Alex", restricted nodes allowed, the test registries.
CommandContext testContext(bool allowRestricted = true);

}  // namespace drovik::testing
