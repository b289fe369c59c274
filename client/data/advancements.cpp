/*
 * Reads the advancement files of a data pack into one flat vector, links them into trees by index
 * and then answers questions about a player's progress. Loading runs in a fixed order: every file
 * is parsed, with item tags expanded on the way, then parents are resolved, then the layout is
 * computed from the finished links. The tree holds no progress itself; callers pass in a set of
 * strings that mixes advancement ids with criterion keys of the form id#criterion. update fills
 * that set, while tabProgress and isVisible look only at the ids in it.
 */
#include "client/data/advancements.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/data/json_file.h"

namespace drovik {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Names are handled at levels 0 to 6, so an item can sit at most six tags deep below the criterion
// that asks for it.
constexpr int kTagLevels = 7;
// The order here is the load order, and so also the order of the roots. Folders of other names are
// not read.
const char* const kCategories[] = {"story", "nether", "end", "adventure", "husbandry"};

// A member that is a string, without one leading "zuriredev:" when asked; empty otherwise.
std::string stringAt(const Json& object, const char* key, bool strip) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    std::string text = it->get<std::string>();
    return strip ? stripZuriredevPrefix(std::move(text)) : text;
}

// The pointer leads into the given document and is valid only while that document lives unchanged.
const Json* objectAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// Expands item names and "#" item tags into sets: each tag file is read and parsed at most once
// per load, and a tag reached again at a level not below an earlier visit adds nothing new.
class TagExpander {
public:
    TagExpander(fs::path itemFolder, fs::path itemsFolder, AdvancementLoadStats& stats)
        : item_(std::move(itemFolder)), items_(std::move(itemsFolder)), stats_(stats) {}

    std::set<std::string> expand(const Json& value) {
        std::set<std::string> out;
        // Levels hold for one expansion only, so they are forgotten here, while files_ keeps its
        // parsed lists for the whole load.
        visited_.clear();
        if (value.is_string()) {
            add(value.get_ref<const std::string&>(), 0, out);
        } else if (value.is_array()) {
            for (const Json& name : value)
                if (name.is_string()) add(name.get_ref<const std::string&>(), 0, out);
        }
        return out;
    }

private:
    void add(const std::string& name, int level, std::set<std::string>& out) {
        if (name.empty() || level >= kTagLevels) return;
        if (name[0] != '#') {
            out.insert(stripZuriredevPrefix(name));
            return;
        }
        const std::string tag = stripZuriredevPrefix(name.substr(1));
        const auto seen = visited_.find(tag);
        // This ends loops: if a lists #a, the second visit comes at level 1, after level 0, and
        // returns. A tag first met at level 5 and again at level 2 is expanded once more, because
        // from the higher place its nested tags stay within the level limit.
        if (seen != visited_.end() && seen->second <= level) return;
        visited_[tag] = level;
        // The recursion may add tags to files_ while this list is being walked. The reference
        // stays valid because an unordered_map does not move its elements when it grows.
        for (const std::string& value : values(tag)) add(value, level + 1, out);
    }

    // The names a tag file lists; none when neither tag folder has a usable file.
    const std::vector<std::string>& values(const std::string& tag) {
        auto [it, fresh] = files_.try_emplace(tag);
        // A name that isSafeDataName rejects keeps the empty list just inserted, and no path is
        // built from it. Failed lookups are remembered in the same way and not tried again.
        if (!fresh || !isSafeDataName(tag)) return it->second;
        // The first folder with a usable file wins; lists from both folders are not joined.
        for (const fs::path* folder : {&item_, &items_}) {
            ++stats_.tagFilesRead;
            const std::optional<Json> file = readJsonFile(*folder / (tag + ".json"));
            if (!file || !file->is_object()) continue;
            const auto list = file->find("values");
            if (list == file->end() || !list->is_array()) continue;
            for (const Json& v : *list) {
                // A value may be a plain name or an object with an "id". contains must come first,
                // since operator[] on a const object requires the key to exist.
                if (v.is_string())
                    it->second.push_back(v.get<std::string>());
                else if (v.is_object() && v.contains("id") && v["id"].is_string())
                    it->second.push_back(v["id"].get<std::string>());
            }
            break;
        }
        return it->second;
    }

    fs::path item_, items_;
    AdvancementLoadStats& stats_;
    std::unordered_map<std::string, std::vector<std::string>> files_;
    std::unordered_map<std::string, int> visited_;
};

std::optional<AdvancementDef> readAdvancement(const Json& file, std::string id, const char* category, TagExpander& tags) {
    if (!file.is_object()) return std::nullopt;
    const Json* display = objectAt(file, "display");
    // An advancement without a display object stays out of the tree, so children that name it as
    // their parent become roots.
    if (!display) return std::nullopt;
    AdvancementDef def;
    def.id = std::move(id);
    def.category = category;
    def.parent = stringAt(file, "parent", true);
    if (const Json* icon = objectAt(*display, "icon")) def.icon = stringAt(*icon, "id", true);
    if (const auto frame = display->find("frame"); frame != display->end() && frame->is_string())
        def.frame = frame->get<std::string>();
    def.background = stringAt(*display, "background", true);
    if (const auto hidden = display->find("hidden"); hidden != display->end() && hidden->is_boolean())
        def.hidden = hidden->get<bool>();
    if (const Json* criteria = objectAt(file, "criteria")) {
        for (const auto& [name, value] : criteria->items()) {
            AdvancementCriterion c;
            if (value.is_object()) {
                // The trigger keeps its prefix because update compares it with full names such as
                // "zuriredev:tick".
                c.trigger = stringAt(value, "trigger", false);
                if (const Json* conditions = objectAt(value, "conditions")) {
                    // Each predicate gives one set: update wants some item from every set. An
                    // empty set could never be matched and would block the criterion for good, so
                    // it is left out.
                    if (const auto list = conditions->find("items"); list != conditions->end() && list->is_array())
                        for (const Json& predicate : *list)
                            if (predicate.is_object() && predicate.contains("items"))
                                if (auto set = tags.expand(predicate["items"]); !set.empty()) c.items.push_back(std::move(set));
                    c.to = stringAt(*conditions, "to", true);
                }
            }
            def.criteria.emplace(name, std::move(c));
        }
    }
    if (const auto req = file.find("requirements"); req != file.end() && req->is_array()) {
        for (const Json& group : *req) {
            std::vector<std::string> names;
            if (group.is_array())
                for (const Json& n : group)
                    if (n.is_string()) names.push_back(n.get<std::string>());
            def.requirements.push_back(std::move(names));
        }
    } else {
        // Without a requirements list each criterion forms its own group, so all are needed:
        // criteria a and b give the groups {a} and {b}.
        for (const auto& entry : def.criteria) def.requirements.push_back({entry.first});
    }
    return def;
}

// Depths from the roots down and rows from the leaves up, without recursion; what no root reaches
// keeps depth 0 and row 0.
void layOut(AdvancementTree& tree) {
    std::vector<uint8_t> placed(tree.defs.size(), 0);
    for (const int root : tree.roots) {
        float counter = 0.0f;
        // (index, next child to visit)
        std::vector<std::pair<int, size_t>> stack{{root, 0}};
        placed[static_cast<size_t>(root)] = 1;
        tree.defs[static_cast<size_t>(root)].depth = 0.0f;
        while (!stack.empty()) {
            // These are references into the stack, and the emplace_back below can move its
            // storage. The child index is therefore copied and next advanced before the push, and
            // the loop starts over right after it.
            auto& [index, next] = stack.back();
            AdvancementDef& def = tree.defs[static_cast<size_t>(index)];
            if (next < def.children.size()) {
                const int child = def.children[next++];
                if (placed[static_cast<size_t>(child)]) continue;
                placed[static_cast<size_t>(child)] = 1;
                tree.defs[static_cast<size_t>(child)].depth = def.depth + 1.0f;
                stack.emplace_back(child, 0);
                continue;
            }
            // Reached once all children have their rows. Leaves take 0, 1, 2 in visiting order and
            // a parent sits midway between its first and last child: for leaves at 0 and 1 the
            // parent gets 0.5, and with a sibling leaf at 2 the root gets 1.25.
            if (def.children.empty()) {
                def.row = counter;
                counter += 1.0f;
            } else {
                def.row = (tree.defs[static_cast<size_t>(def.children.front())].row +
                           tree.defs[static_cast<size_t>(def.children.back())].row) * 0.5f;
            }
            stack.pop_back();
        }
    }
}

}  // namespace

std::string AdvancementDef::titleKey() const {
    // Language keys use dots throughout, so story/mine_stone gives
    // advancements.story.mine_stone.title.
    std::string key = "advancements." + id + ".title";
    std::replace(key.begin(), key.end(), '/', '.');
    return key;
}

std::string AdvancementDef::descriptionKey() const {
    std::string key = "advancements." + id + ".description";
    std::replace(key.begin(), key.end(), '/', '.');
    return key;
}

int AdvancementTree::indexOf(const std::string& id) const {
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].id == id) return static_cast<int>(i);
    return -1;
}

std::vector<int> AdvancementTree::subtree(int index) const {
    std::vector<int> out;
    if (index < 0 || static_cast<size_t>(index) >= defs.size()) return out;
    // Parents that form a loop leave a cycle in the children lists; the marks make the walk end
    // there too.
    std::vector<uint8_t> seen(defs.size(), 0);
    std::vector<int> stack{index};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (seen[static_cast<size_t>(i)]) continue;
        seen[static_cast<size_t>(i)] = 1;
        out.push_back(i);
        const auto& children = defs[static_cast<size_t>(i)].children;
        // Pushed last to first, so that the first child is popped first and its whole branch comes
        // out before the next child.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// The root counts itself, so a lone finished root gives {1, 1}. Criterion keys in the set don't
// count.
std::pair<int, int> AdvancementTree::tabProgress(int root, const std::set<std::string>& progress) const {
    int total = 0, done = 0;
    for (const int i : subtree(root)) {
        ++total;
        if (progress.count(defs[static_cast<size_t>(i)].id)) ++done;
    }
    return {total, done};
}

bool AdvancementTree::isVisible(int index, const std::set<std::string>& progress) const {
    if (index < 0 || static_cast<size_t>(index) >= defs.size()) return false;
    const AdvancementDef& def = defs[static_cast<size_t>(index)];
    // The order of the checks matters: a completed advancement shows even when hidden, and a
    // hidden one shows only then.
    if (progress.count(def.id)) return true;
    if (def.hidden) return false;
    if (def.parent.empty() || progress.count(def.parent)) return true;
    const int parent = indexOf(def.parent);
    if (parent >= 0) {
        // Looks two steps past what is done. In a chain r, a, b, c with only r complete, a and b
        // are visible, while c is not because its grandparent a is still open.
        const std::string& grand = defs[static_cast<size_t>(parent)].parent;
        if (!grand.empty() && !progress.count(grand)) return false;
    }
    return true;
}

void AdvancementTree::update(std::set<std::string>& progress, const AdvancementContext& context,
                             const std::function<void(const AdvancementDef&)>& completed) const {
    for (const AdvancementDef& def : defs) {
        if (progress.count(def.id)) continue;
        for (const auto& [name, c] : def.criteria) {
            std::string key = def.id + "#" + name;
            // A met criterion stays in the set, so items for different criteria may be held at
            // different times.
            if (progress.count(key)) continue;
            bool met = false;
            if (c.trigger == "zuriredev:tick") {
                met = true;
            } else if (c.trigger == "zuriredev:inventory_changed") {
                // The check for an empty list is needed because all_of is true for no sets, which
                // would complete the criterion with any inventory.
                met = !c.items.empty() && std::all_of(c.items.begin(), c.items.end(), [&](const std::set<std::string>& set) {
                    return std::any_of(set.begin(), set.end(), [&](const std::string& n) { return context.inventory.count(n) > 0; });
                });
            } else if (c.trigger == "zuriredev:changed_dimension") {
                met = !c.to.empty() && c.to == context.dimension;
            }
            if (met) progress.insert(std::move(key));
        }
        // all_of would also hold for no groups, so an advancement with an empty requirements list
        // is passed over here.
        if (def.requirements.empty()) continue;
        const bool all = std::all_of(def.requirements.begin(), def.requirements.end(), [&](const std::vector<std::string>& group) {
            return std::any_of(group.begin(), group.end(), [&](const std::string& n) { return progress.count(def.id + "#" + n) > 0; });
        });
        if (!all) continue;
        // The id goes in before the callback runs, so the callback already finds the advancement
        // complete, and later calls skip it.
        progress.insert(def.id);
        if (completed) completed(def);
    }
}

std::shared_ptr<const AdvancementTree> loadAdvancementTree(const fs::path& base, AdvancementLoadStats* stats) {
    AdvancementLoadStats local;
    // Counts are added to whatever the caller's struct already holds.
    AdvancementLoadStats& counts = stats ? *stats : local;
    auto tree = std::make_shared<AdvancementTree>();
    std::error_code ec;
    const fs::path root = fs::is_directory(base / "zuriredev" / "advancement", ec) ? base : base / "data";
    const fs::path folder = root / "zuriredev" / "advancement";
    const fs::path tagRoot = root / "zuriredev" / "tags";
    TagExpander tags(tagRoot / "item", tagRoot / "items", counts);
    for (const char* category : kCategories) {
        const fs::path dir = folder / category;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->path().extension() == ".json" && fs::is_regular_file(it->path(), typeError)) files.push_back(it->path());
        }
        ec.clear();
        // Directory order is unspecified; sorting makes the order of defs, and with it children
        // and rows, the same on every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::optional<Json> json = readJsonFile(file);
            if (!json) continue;
            std::string id = file.lexically_relative(folder).generic_string();
            // Cuts ".json", which the extension check above guarantees: story/mine_stone.json
            // becomes story/mine_stone.
            id.resize(id.size() - 5);
            ++counts.advancementFiles;
            if (auto def = readAdvancement(*json, std::move(id), category, tags)) tree->defs.push_back(std::move(*def));
        }
    }
    // Links are made only after all files are read, since a child can load before its parent. They
    // are indices, because pointers would not survive the growth of defs.
    std::unordered_map<std::string, int> byId;
    for (size_t i = 0; i < tree->defs.size(); ++i) byId.try_emplace(tree->defs[i].id, static_cast<int>(i));
    for (size_t i = 0; i < tree->defs.size(); ++i) {
        // An empty or unknown parent makes a root. Walking i upwards keeps every children list in
        // load order.
        const auto parent = tree->defs[i].parent.empty() ? byId.end() : byId.find(tree->defs[i].parent);
        if (parent != byId.end())
            tree->defs[static_cast<size_t>(parent->second)].children.push_back(static_cast<int>(i));
        else
            tree->roots.push_back(static_cast<int>(i));
    }
    layOut(*tree);
    return tree;
}

}  // namespace drovik
