// Building the item registry from registries.json and items.json (or items.cache), with the named
// integer providers that item components refer to.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "client/data/block_registry.h"
#include "client/app/core/json_budget.h"
#include "client/data/data_cache.h"
#include "client/data/json_file.h"
#include "client/data/item_registry.h"
#include "client/data/items_cache.h"

namespace drovik {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The data tables are a few megabytes; a bigger file is refused rather than read.
constexpr uint64_t kMaxDataFile = uint64_t{512} << 20;
constexpr uint64_t kMaxProviderFile = uint64_t{1} << 20;
// Nested operation objects inside one provider file; far beyond anything the game writes, and
// low enough that a hostile file cannot exhaust the stack.
constexpr int32_t kMaxEvaluationDepth = 256;

int32_t truncateToInt(double x) {
    // NaN fails both comparisons below and would reach the cast, so it is answered first.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// A number as a signed 32-bit integer: integers keep their low 32 bits, fractions are cut off.
int32_t numberToInt(const json& v) {
    if (v.is_number_float()) return truncateToInt(v.get<double>());
    // The parser stores non-negative integers as unsigned, so this is the usual path. Large values
    // wrap instead of saturating as fractions do: 4294967297 becomes 1 and 4294967295 becomes -1.
    if (v.is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(v.get<uint64_t>()));
    return static_cast<int32_t>(v.get<int64_t>());  // the library's type error for anything else
}

// The library's read-with-default, without its unchecked narrowing of out-of-range numbers.
int32_t intValue(const json& object, const char* key, int32_t fallback) {
    // The fallback covers a missing member only. A member that is present with the value null goes
    // on to the conversion below and throws.
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number()) return it->get<int32_t>();  // throws the library's type error
    return numberToInt(*it);
}
float floatValue(const json& object, const char* key, float fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return static_cast<float>(it->get<double>());
}

// Throws when the reader hands back nothing, so a missing table ends the JSON load;
// loadFromGameData turns the exception into its error text.
std::string readDataFile(const fs::path& dataFolder, const char* name) {
    auto bytes = datacache::readWholeFile(dataFolder / name, kMaxDataFile);
    if (!bytes)
        throw std::runtime_error(std::string(name) + " is not in " + datacache::pathText(dataFolder));
    return std::string(bytes->begin(), bytes->end());
}

// A provider name as a file below the providers folder: plain path parts only, so that a name in
// the data can never reach a file elsewhere.
bool isSafeProviderName(std::string_view name) {
    // The loop below checks one part between slashes at a time. "fuel/coal" passes, while "/coal",
    // "fuel//coal" and "fuel/" each contain an empty part and fail, and "../coal" fails on its
    // first part.
    if (name.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // Backslash and colon are a separator and a drive mark on Windows, and a zero byte would
        // end the path early in system calls that take C strings.
        for (char c : part)
            if (c == '\\' || c == ':' || c == '\0') return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Copies the known components of one item into its record. Members that are absent leave the
// record as readJsonFiles prepared it. Most components of the wrong shape are skipped, but a
// wrongly typed value inside them can make the JSON library throw, which abandons the whole load
// and not just this item.
void readComponents(ItemInfo& item, const json& c, ContextIntProviders& providers) {
    // The presence test keeps the record's own default when the component is absent; the fallback
    // passed to intValue does not decide that case.
    if (c.contains("zuriredev:max_stack_size")) item.maxStackSize = intValue(c, "zuriredev:max_stack_size", 64);
    if (c.contains("zuriredev:max_damage")) item.maxDamage = intValue(c, "zuriredev:max_damage", 0);
    // An item without a translate key may keep an empty nameKey; itemDisplayName then builds the
    // key from the item name.
    if (auto it = c.find("zuriredev:item_name"); it != c.end() && it->is_object())
        item.nameKey = it->value("translate", std::string());
    if (c.contains("zuriredev:item_model"))
        item.model = std::string(stripZuriredevPrefix(c.value("zuriredev:item_model", "zuriredev:" + item.name)));
    if (c.contains("zuriredev:rarity")) {
        const std::string r = c.value("zuriredev:rarity", std::string("common"));
        // Any unrecognised rarity text counts as common.
        item.rarity = r == "uncommon" ? Rarity::Uncommon : r == "rare" ? Rarity::Rare : r == "epic" ? Rarity::Epic
                                                                                                  : Rarity::Common;
    }
    if (auto it = c.find("zuriredev:enchantment_glint_override"); it != c.end() && it->is_boolean())
        item.glint = it->get<bool>();
    if (auto it = c.find("zuriredev:food"); it != c.end() && it->is_object()) {
        FoodInfo food;
        food.nutrition = intValue(*it, "nutrition", 0);
        food.saturation = floatValue(*it, "saturation", 0.0f);
        food.canAlwaysEat = it->value("can_always_eat", false);
        item.food = food;
    }
    if (auto it = c.find("zuriredev:tool"); it != c.end() && it->is_object()) {
        item.isTool = true;
        item.damagePerBlock = intValue(*it, "damage_per_block", 1);
        if (auto rules = it->find("rules"); rules != it->end() && rules->is_array()) {
            // Every array element adds a rule, even one that is not an object, so the rules keep
            // the positions they have in the data.
            for (const json& r : *rules) {
                ToolRule rule;
                if (r.is_object()) {
                    if (auto b = r.find("blocks"); b != r.end() && b->is_string()) rule.blocks = b->get<std::string>();
                    // hasSpeed records that the data gave a speed, so a rule without one can be
                    // told apart from a rule whose speed equals the default.
                    if (auto s = r.find("speed"); s != r.end() && s->is_number()) {
                        rule.speed = static_cast<float>(s->get<double>());
                        rule.hasSpeed = true;
                    }
                    // Three states are kept: 1 and 0 for a stated answer, and the initial value of
                    // ToolRule when the data says nothing.
                    if (auto d = r.find("correct_for_drops"); d != r.end() && d->is_boolean())
                        rule.correctForDrops = d->get<bool>() ? 1 : 0;
                }
                item.toolRules.push_back(std::move(rule));
            }
        }
    }
    if (auto it = c.find("zuriredev:attribute_modifiers"); it != c.end() && it->is_array()) {
        for (const json& m : *it) {
            // The text is copied into a string within this statement, while the temporary returned
            // by value() is still alive. An element that is not an object makes value() throw.
            const std::string type(stripZuriredevPrefix(std::string_view(m.value("type", std::string()))));
            const std::string slot = m.value("slot", std::string());
            const float amount = floatValue(m, "amount", 0.0f);
            if (type == "attack_damage") {
                // Modifiers of one type add up, so two attack_damage entries of 3 and 4 give 7.
                // These are amounts on top of the player's base values, which itemTooltipLines
                // adds for display.
                item.attackDamage += amount;
                item.hasAttackModifiers = true;
            } else if (type == "attack_speed") {
                item.attackSpeed += amount;
                item.hasAttackModifiers = true;
            } else if (type == "armor") {
                item.armor += amount;
                // The slot comes from the armor modifier itself, not from the equippable
                // component; with several armor modifiers the last one decides.
                item.armorSlot = equipmentSlotFromName(slot);
            } else if (type == "armor_toughness") {
                item.armorToughness += amount;
            }
        }
    }
    if (auto it = c.find("zuriredev:equippable"); it != c.end() && it->is_object())
        item.equipSlot = equipmentSlotFromName(it->value("slot", std::string()));
    if (auto it = c.find("zuriredev:cooking_fuel"); it != c.end() && it->is_object()) {
        // A burn time is either a plain number or the name of a provider file. The name starts at
        // depth 0, so it has the full chain of references available; any other JSON type gives 0.
        if (auto b = it->find("burn_time"); b != it->end()) {
            if (b->is_number())
                item.burnTicks = numberToInt(*b);
            else if (b->is_string())
                item.burnTicks = providers.byName(b->get<std::string>(), 0);
            else
                item.burnTicks = 0;
        }
    }
    if (auto it = c.find("zuriredev:consumable"); it != c.end() && it->is_object()) {
        item.consumable = true;
        item.consumeSeconds = floatValue(*it, "consume_seconds", 1.6f);
        item.animation = it->value("animation", std::string("eat"));
        if (auto s = it->find("sound"); s != it->end() && s->is_string())
            item.sound = std::string(stripZuriredevPrefix(std::string_view(s->get_ref<const std::string&>())));
        item.consumeParticles = it->value("has_consume_particles", true);
    }
    if (auto it = c.find("zuriredev:use_remainder"); it != c.end() && it->is_object())
        item.useRemainder = std::string(stripZuriredevPrefix(std::string_view(it->value("id", std::string()))));
}

// Builds the registry in two passes: registries.json fixes which items exist and their order, then
// items.json fills in each record. Structural errors are thrown, not patched over.
std::shared_ptr<ItemRegistry> readJsonFiles(const fs::path& dataFolder) {
    auto registry = std::make_shared<ItemRegistry>();
    std::vector<std::pair<int32_t, std::string>> entries;
    {
        // The inner block frees the parsed registries table before items.json is parsed, so both
        // trees are not held in memory together.
        const json registries = parseDataTable(readDataFile(dataFolder, "registries.json"), "registries.json");
        const json& list = registries.at("zuriredev:item").at("entries");
        for (auto it = list.begin(); it != list.end(); ++it) {
            const json& id = it.value().at("protocol_id");
            entries.emplace_back(id.is_number() ? numberToInt(id) : id.get<int32_t>(),
                                 std::string(stripZuriredevPrefix(std::string_view(it.key()))));
        }
    }
    if (entries.empty()) throw std::runtime_error("registries.json lists no items");
    // Ids are 16 bits wide: a larger list would wrap them onto each other.
    if (entries.size() > kMaxItems) throw std::runtime_error("registries.json lists more than 65535 items");
    // Pairs sort by id first, so after this each id must equal its index. The check below
    // therefore catches gaps, duplicates and a start other than 0: ids 0, 1, 1 fail at index 2.
    std::sort(entries.begin(), entries.end());
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first != static_cast<int32_t>(i))
            throw std::runtime_error("the item protocol ids are not consecutive");

    const json items = parseDataTable(readDataFile(dataFolder, "items.json"), "items.json");
    // One provider object serves the whole loop, so a file that several items name is read and
    // evaluated once.
    ContextIntProviders providers(dataFolder);
    registry->items.reserve(entries.size());
    // addItem is not given the id, so the sorted order of this loop is what carries it. Do not
    // reorder or skip entries here.
    for (auto& [id, name] : entries) {
        ItemInfo item;
        item.name = std::move(name);
        // The model defaults to the item's own name and is set before readComponents, which may
        // replace it.
        item.model = item.name;
        const json* components = nullptr;
        if (items.is_object())
            if (auto it = items.find("zuriredev:" + item.name); it != items.end() && it->is_object())
                components = &*it;
        if (!components)
            item.nameKey = "item.zuriredev." + item.name;
        else
            readComponents(item, *components, providers);
        registry->addItem(std::move(item));
    }
    return registry;
}

}  // namespace

// Only the folder path is put together here; files are read when byName first asks for them.
ContextIntProviders::ContextIntProviders(const fs::path& dataFolder)
    : folder(dataFolder / "data" / "zuriredev" / "context_int_provider") {}

// Reduces a provider expression to one number by recursion. A div whose left is a mul of 200 and 8
// and whose right is 2 gives 1600 / 2 = 800. Strings refer to other provider files through byName,
// and unknown types or shapes give 0.
int32_t ContextIntProviders::evaluate(const json& v, int32_t depth) {
    if (v.is_number()) return numberToInt(v);
    if (v.is_string()) return byName(v.get_ref<const std::string&>(), depth);
    if (!v.is_object() || depth > kMaxEvaluationDepth) return 0;
    const std::string type = v.value("type", std::string());
    // Operands are evaluated on demand, one level deeper, and returned in 64 bits so that the sum
    // or product of two 32-bit values cannot overflow before wrap cuts it down.
    auto operand = [&](const char* key, int32_t fallback) -> int64_t {
        auto it = v.find(key);
        return it == v.end() ? fallback : evaluate(*it, depth + 1);
    };
    // Arithmetic wraps around in 32 bits, as the game's integers do.
    auto wrap = [](int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); };
    if (type == "zuriredev:div") {
        const int64_t right = operand("right", 1);
        // A zero divisor gives 0, and left is then not evaluated. In 64 bits -2147483648 / -1 is
        // also well defined: it yields 2147483648, which wraps back to -2147483648.
        if (right == 0) return 0;
        return wrap(operand("left", 0) / right);
    }
    if (type == "zuriredev:mul") {
        const int64_t left = operand("left", 0);
        return wrap(left * operand("right", 1));
    }
    if (type == "zuriredev:add") {
        const int64_t left = operand("left", 0);
        return wrap(left + operand("right", 0));
    }
    // A conditional takes its on_false branch here; neither the condition nor the other branch is
    // read.
    if (type == "zuriredev:conditional") return wrap(operand("on_false", 0));
    if (type == "zuriredev:constant") return wrap(operand("value", 0));
    return 0;
}

int32_t ContextIntProviders::byName(std::string_view name, int32_t depth) {
    // This ends files that refer to each other in a circle. The depth is shared with evaluate, so
    // nested operations use it up as well as references. Returning before the cache is touched
    // stores nothing for the name that was cut off.
    if (depth > 8) return 0;
    const std::string key(stripZuriredevPrefix(name));
    // The cache is keyed by the name without its prefix, so both spellings of a name share one
    // entry.
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    int32_t value = 0;
    if (isSafeProviderName(key)) {
        if (auto bytes = datacache::readWholeFile(folder / (key + ".json"), kMaxProviderFile)) {
            // Parsed as text, as the tables are: one parser instance serves the file (a second,
            // over the bytes' iterators, cost the sanitizer tree's compile several seconds).
            const std::string text(bytes->begin(), bytes->end());
            if (const std::optional<json> parsed = parseJsonWithin(text, kDataFileJsonBudget)) value = evaluate(*parsed, depth + 1);
        }
    }
    // Failures are stored too: a name that is refused, missing or unparsable is remembered as 0
    // and not looked up again.
    cache[key] = value;
    return value;
}

// Tries the cache first and falls back to the JSON tables. Failure is reported by a null result
// with error filled in; on success error is left untouched.
std::shared_ptr<ItemRegistry> ItemRegistry::loadFromGameData(const fs::path& dataFolder, const fs::path& cacheFolder,
                                                             const BlockRegistry* blocks, std::string& error) {
    const ItemDataKey key = itemDataKey(dataFolder);
    const fs::path cacheFile = cacheFolder / "items.cache";
    if (key.valid) {
        // The cache is read into a fresh registry, so a read that fails halfway leaves nothing
        // behind in the one built from JSON.
        auto cached = std::make_shared<ItemRegistry>();
        if (readItemCache(cacheFile, key, *cached)) {
            if (blocks) cached->linkBlocks(*blocks);
            cached->fromGameData = true;
            return cached;
        }
    }
    try {
        std::shared_ptr<ItemRegistry> registry = readJsonFiles(dataFolder);
        // The cache is written before the blocks are linked, so the file holds no result of
        // linkBlocks, and the cached path above has to link for itself. Keep this order in both
        // paths.
        if (key.valid) writeItemCache(cacheFile, key, *registry);
        if (blocks) registry->linkBlocks(*blocks);
        registry->fromGameData = true;
        return registry;
    } catch (const std::exception& e) {
        error = std::string("reading the item data failed: ") + e.what();
        return nullptr;
    }
}

}  // namespace drovik
