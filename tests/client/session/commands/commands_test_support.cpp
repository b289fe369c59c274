/*
 * Builds what the command tests run on: trees made by the real loader, from a kit file or from
 * JSON text, and a context whose registry lookup reads fixed lists. A failed load is reported to
 * the running test and replaced by an empty tree, so callers can still use the result.
 */
#include "tests/client/session/commands/commands_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/kit/kit.h"

namespace drovik::testing {

const CommandTree& kitCommandTree(bool large) {
    // One slot for each size, filled on first use; the returned reference therefore stays valid
    // across tests.
    static std::shared_ptr<CommandTree> trees[2];
    std::shared_ptr<CommandTree>& tree = trees[large ? 1 : 0];
    if (!tree) {
        const auto folder = kit::freshFolder(large ? "commands-large" : "commands");
        kit::writeTextFile(folder / "commands.json", kit::kitCommandsJson(large));
        std::string error;
        tree = CommandTree::loadFromGameData(folder, error);
        std::filesystem::remove_all(folder);
        if (!tree) {
            ADD_FAILURE() << "the kit's command tree did not load: " << error;
            // The empty tree is kept too, so later calls neither load again nor repeat the
            // failure.
            tree = std::make_shared<CommandTree>();
        }
    }
    return *tree;
}

std::shared_ptr<CommandTree> treeFromJson(const std::string& json) {
    std::string error;
    auto tree = CommandTree::loadFromText(json, error);
    EXPECT_TRUE(tree) << error << " for " << json;
    return tree ? tree : std::make_shared<CommandTree>();
}

const std::vector<std::string>& testRegistryIds(const std::string& registry) {
    static const std::map<std::string, std::vector<std::string>> lists = [] {
        std::map<std::string, std::vector<std::string>> m;
        m["zuriredev:item"] = {"zuriredev:apple",   "zuriredev:diamond", "zuriredev:diamond_sword", "zuriredev:oak_log",
                               "zuriredev:stone",   "zuriredev:stone_bricks", "zuriredev:mossy_stone_bricks",
                               "zuriredev:music_disc.cat", "zuriredev:Dia_odd"};
        m["zuriredev:block"] = {"zuriredev:air", "zuriredev:oak_log", "zuriredev:stone", "zuriredev:stone_bricks"};
        m["zuriredev:entity_type"] = {"zuriredev:falling_block", "zuriredev:item", "zuriredev:tnt"};
        // Sorts by bytes, which puts zuriredev:Dia_odd ahead of zuriredev:apple.
        for (auto& [name, ids] : m) std::sort(ids.begin(), ids.end());
        return m;
    }();
    // Static because it is returned by reference for unknown registries.
    static const std::vector<std::string> none;
    auto it = lists.find(registry);
    return it == lists.end() ? none : it->second;
}

CommandContext testContext(bool allowRestricted) {
    CommandContext context;
    context.playerName = "Alex";
    context.allowRestricted = allowRestricted;
    context.registryIds = testRegistryIds;
    return context;
}

}  // namespace drovik::testing
