#pragma once
// The advancement tree of the game's data pack: every advancement's keys, icon, frame, parent,
// criteria and requirements, a layout for drawing the tabs, and the criteria a local world can
// complete (a tick, the inventory holding items, a change of dimension). Built once when a game
// session starts and read-only afterwards; the session keeps the player's progress. Main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace drovik {

struct AdvancementCriterion {
    std::string trigger;  // as written, such as "zuriredev:inventory_changed"
    // One set of item names (without "zuriredev:") per usable item predicate, tags expanded.
    std::vector<std::set<std::string>> items;
    std::string to;  // the destination of a dimension change, without "zuriredev:"
};

struct AdvancementDef {
    std::string id;  // the path below the advancement folder without ".json", such as story/mine_stone
    std::string parent;
    std::string category;  // story, nether, end, adventure or husbandry
    std::string icon;
    std::string frame = "task";
    std::string background;
    bool hidden = false;
    std::map<std::string, AdvancementCriterion> criteria;
    // One criterion of every group completes the advancement.
    std::vector<std::vector<std::string>> requirements;
    float depth = 0.0f;  // layout column
    float row = 0.0f;    // layout row within the root's tab
    std::vector<int> children;

    std::string titleKey() const;
    std::string descriptionKey() const;
};

struct AdvancementContext {
    std::set<std::string> inventory;  // registry names of the items the player holds
    std::string dimension;            // "overworld", "the_nether" or "the_end"
};

class AdvancementTree {
public:
    std::vector<AdvancementDef> defs;  // in load order
    std::vector<int> roots;            // advancements without a known parent, one tab each

    // The first advancement with the id; -1 when none.
    int indexOf(const std::string& id) const;
    // The advancement and its descendants, parents before children, children in order.
    std::vector<int> subtree(int index) const;
    // Advancements in the root's subtree, and how many of them are complete.
    std::pair<int, int> tabProgress(int root, const std::set<std::string>& progress) const;
    bool isVisible(int index, const std::set<std::string>& progress) const;
    // Completes what the context meets: criterion keys (id "#" name) and advancement ids go into
    // the progress set; the callback hears of each advancement completed.
    void update(std::set<std::string>& progress, const AdvancementContext& context,
                const std::function<void(const AdvancementDef&)>& completed) const;
};

// What a load read, for the tests and benchmarks.
struct AdvancementLoadStats {
    int advancementFiles = 0;
    int tagFilesRead = 0;
};

// The tree under the base folder (its data pack, directly or in "data"); empty, never null, when
// there is none.
std::shared_ptr<const AdvancementTree> loadAdvancementTree(const std::filesystem::path& base,
                                                           AdvancementLoadStats* stats = nullptr);

}  // namespace drovik
