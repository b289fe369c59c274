// Building the block registry from the game's data files, and extending it by the blocks of mods.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "client/app/core/text.h"
#include "client/data/block_facts_reader.h"
#include "client/data/block_registry.h"
#include "client/data/blocks_cache.h"
#include "client/data/data_cache.h"
#include "client/data/json_file.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {

using ojson = nlohmann::ordered_json;

// Block names are held without this prefix, but the keys of model-states.json carry it, so it is
// put back for that lookup.
constexpr std::string_view kPrefix = "zuriredev:";
// The data files are large but not this large; a bigger one is refused rather than read.
constexpr uint64_t kMaxDataFile = uint64_t{1} << 30;

// Throws on failure instead of returning an error; loadFromGameData turns the exception into its
// error text.
std::string readDataFile(const fs::path& dataFolder, const char* name) {
    auto bytes = datacache::readWholeFile(dataFolder / name, kMaxDataFile);
    if (!bytes) throw std::runtime_error(std::string(name) + " cannot be read");
    return std::string(bytes->begin(), bytes->end());
}

bool startsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// A JSON value as a property value text: a string's content, else its compact JSON text.
template <class J>
std::string valueText(const J& v) {
    return v.is_string() ? v.template get<std::string>() : v.dump();
}


// Reduces a step sound's name to the sound type: "zuriredev:block.stone.step" loses the namespace,
// then "block.", then ".step", leaving "stone". A name without these parts passes through
// unchanged, and one that is only ".step" is kept so the result does not become empty.
std::string soundTypeOf(std::string_view step) {
    std::string s(stripZuriredevPrefix(step));
    if (s.size() > 5) {
        if (startsWith(s, "block.")) s.erase(0, 6);
        if (s.size() > 5 && s.size() >= 5 && s.compare(s.size() - 5, 5, ".step") == 0) s.erase(s.size() - 5);
    }
    return s;
}

// Builds in a fixed order, since each stage needs the one before: block order gives the state
// ranges, the ranges let default states be checked, and the defaults choose which states supply
// item and sound. Any mismatch throws, so a half-filled registry is never returned.
std::shared_ptr<BlockRegistry> buildFromJson(const fs::path& dataFolder) {
    // registries.json: which blocks exist, ordered by protocol id.
    std::vector<std::pair<int32_t, std::string>> list;
    {
        const ojson root = parseOrderedDataTable(readDataFile(dataFolder, "registries.json"), "registries.json");
        const ojson& entries = root.at("zuriredev:block").at("entries");
        // Iterator keys, not items(): a non-object "entries" with elements must fail.
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            std::string name(stripZuriredevPrefix(entry.key()));
            const int32_t id = entry.value().at("protocol_id").get<int32_t>();
            list.emplace_back(id, std::move(name));
        }
    }
    // Sorts by protocol id, with the name deciding between equal ids. This order fixes the state
    // numbering, because each block's range begins where the previous one ended.
    std::sort(list.begin(), list.end());
    if (list.empty()) throw std::runtime_error("registries.json lists no blocks");

    auto registry = std::make_shared<BlockRegistry>();
    uint32_t counter = 0;
    {
        const ojson models = parseOrderedDataTable(readDataFile(dataFolder, "model-states.json"), "model-states.json");
        for (const auto& [protocolId, name] : list) {
            BlockType block;
            block.name = name;
            // The cast cannot wrap: the checks below keep counter at 65535 or less.
            block.firstState = static_cast<uint16_t>(counter);
            block.stateCount = 1;
            uint32_t count = 1;
            // Stays null for a block that model-states.json does not list; such a block gets one
            // state and no properties.
            const ojson* entry = nullptr;
            if (models.is_object()) {
                auto it = models.find(std::string(kPrefix) + name);
                if (it != models.end()) entry = &*it;
            }
            if (entry) {
                const ojson& states = entry->at("states");
                const ojson& schema = entry->at("schema");
                count = static_cast<uint32_t>(std::min<size_t>(states.size(), 0xFFFFFFFFu));
                for (auto member = schema.begin(); member != schema.end(); ++member) {
                    BlockProperty property;
                    property.name = member.key();
                    for (const auto& v : member.value()) {
                        std::string text = valueText(v);
                        // Repeated values are dropped, since a value listed twice would enlarge
                        // the product and the strides without adding a state.
                        if (std::find(property.values.begin(), property.values.end(), text) == property.values.end())
                            property.values.push_back(std::move(text));
                    }
                    block.properties.push_back(std::move(property));
                }
                uint64_t product = 1;
                // The cap lies above any 32-bit count, so a product that reaches it cannot pass
                // for a match. Without properties the product is 1, and the block must then have
                // exactly one state.
                for (const auto& p : block.properties) product = std::min<uint64_t>(product * p.values.size(), 1ull << 40);
                if (product != count)
                    throw std::runtime_error("block " + name + ": state list is not a full property product");
                if (count == 0) throw std::runtime_error("block " + name + " has no states");
                if (counter + count > 65535) throw std::runtime_error("more block states than a 16-bit id holds");
                block.stateCount = static_cast<uint16_t>(count);
                if (!block.properties.empty()) {
                    const std::vector<int> strides = propertyStrides(block);
                    // Checks that the file lists the states in the order the stride arithmetic
                    // assumes, because later queries compute values from the id and never consult
                    // this file again. With value counts 2 and 3 the strides are 3 and 1, so state
                    // 4 must hold value 4 / 3 = 1 of the first property and 4 % 3 = 1 of the
                    // second.
                    for (uint32_t i = 0; i < count; ++i) {
                        const ojson& element = states.at(i);
                        for (size_t j = 0; j < block.properties.size(); ++j) {
                            const BlockProperty& p = block.properties[j];
                            const std::string text = valueText(element.at(p.name));
                            const size_t expected = (i / static_cast<uint32_t>(strides[j])) % p.values.size();
                            if (text != p.values[expected])
                                throw std::runtime_error("block " + name + ": states are not in property order");
                        }
                    }
                }
            }
            // Repeated here for blocks without a model entry, which skip the check above.
            if (counter + count > 65535) throw std::runtime_error("more block states than a 16-bit id holds");
            counter += count;
            registry->addBlock(std::move(block));
        }
    }
    registry->states.assign(counter, BlockStateInfo{});

    // facts.json: default states.
    {
        const auto defaults = blockfacts::readDefaultStates(readDataFile(dataFolder, "facts.json"));
        for (BlockType& b : registry->blocks) {
            auto it = defaults.find(b.name);
            // A default is accepted only inside the block's own range. A missing or outlying one
            // falls back to the first state, which keeps the default valid for checkStructure and
            // for the indexing by default state below.
            const bool inside = it != defaults.end() && it->second >= b.firstState &&
                                it->second < static_cast<int32_t>(b.firstState) + b.stateCount;
            b.defaultState = inside ? static_cast<uint16_t>(it->second) : b.firstState;
        }
    }

    // gameplay-facts.json: every state's record, and item and sound at the default states.
    {
        blockfacts::StateScratch scratch;
        const size_t n = registry->states.size();
        scratch.item.resize(n);
        scratch.step.resize(n);
        scratch.sound.assign(n, {1.0f, 1.0f});
        scratch.isDefault.assign(n, 0);
        // Marks the default states for the reader, which is why the defaults are settled before
        // this stage.
        for (const BlockType& b : registry->blocks) scratch.isDefault[b.defaultState] = 1;
        const uint64_t stored =
            blockfacts::readGameplayFacts(readDataFile(dataFolder, "gameplay-facts.json"), registry->states, scratch);
        // A different count would mean that the file numbers its states differently, and records
        // would then belong to the wrong blocks.
        if (stored != n)
            throw std::runtime_error("gameplay-facts.json has " + std::to_string(stored) +
                                     " states, expected " + std::to_string(n));
        for (BlockType& b : registry->blocks) {
            const uint16_t d = b.defaultState;
            const std::string& item = scratch.item[d];
            // Air as the item of a block other than air means that it has no item, which is stored
            // as an empty name.
            b.itemName = item == "zuriredev:air" && b.name != "air" ? std::string()
                                                                    : std::string(stripZuriredevPrefix(item));
            b.soundType = soundTypeOf(scratch.step[d]);
            b.soundVolume = scratch.sound[d].first;
            b.soundPitch = scratch.sound[d].second;
        }
    }
    // Comes after the records are read, so that the derived flags are added to them, and before
    // checkStructure, which compares the owner that finishStates writes into each state.
    registry->finishStates();
    registry->fromGameData = true;
    const std::string problem = registry->checkStructure();
    if (!problem.empty()) throw std::runtime_error(problem);
    return registry;
}

}  // namespace

// Tries the cache first and parses the JSON files only when that yields nothing. On failure it
// returns an empty pointer and sets error. It does not publish the result; that is left to the
// caller.
std::shared_ptr<BlockRegistry> BlockRegistry::loadFromGameData(const fs::path& dataFolder, const fs::path& cacheFolder,
                                                               std::string& error) {
    const BlockDataKey key = blockDataKey(dataFolder);
    if (!key.valid) {
        error = "the game's data files (registries.json, model-states.json, gameplay-facts.json, facts.json) are not in " +
                datacache::pathText(dataFolder);
        return nullptr;
    }
    if (auto cached = readBlocksCache(cacheFolder / "blocks.cache", key)) return cached;
    std::shared_ptr<BlockRegistry> registry;
    try {
        registry = buildFromJson(dataFolder);
    } catch (const std::exception& e) {
        error = std::string("reading the block data failed: ") + e.what();
        return nullptr;
    }
    // Only a registry that passed the structure check gets here. The call's outcome is not looked
    // at, and the built registry is returned.
    writeBlocksCache(cacheFolder, key, *registry);
    return registry;
}

// Works on a copy and only appends, so existing state ids and block indices mean the same in both
// registries. Each definition becomes a block with one state and no properties. The result is not
// published here.
std::shared_ptr<BlockRegistry> BlockRegistry::withModBlocks(const BlockRegistry& registry,
                                                            const std::vector<ModBlockDef>& definitions) {
    auto extended = std::make_shared<BlockRegistry>(registry);
    for (const ModBlockDef& def : definitions) {
        // A name already present is skipped, so game blocks win over mod blocks and the first of
        // two equal definitions wins. The size limit lets the table grow to 65535 states, the most
        // that checkStructure accepts.
        if (extended->blockIndex.count(def.name) || extended->states.size() > 65534) continue;
        const size_t n = extended->states.size();
        BlockStateInfo info;
        // Without occlusion the bits are FullCollision, ModelShape and SkylightDown; otherwise
        // they are the built-in set's solid combination.
        info.flags = static_cast<uint16_t>((def.requiresTool ? BlockStateFlag::RequiresTool : 0) |
                                           (def.noOcclusion ? 0x0130 : 0x0033));
        // The owner is written here because finishStates is not run on the copy. The current size
        // is the index that addBlock gives the block below.
        info.block = static_cast<uint16_t>(extended->blocks.size());
        // Clamped before narrowing: 20 becomes 15 and -3 becomes 0, where a bare cast would turn
        // -3 into 253.
        info.emission = static_cast<uint8_t>(std::clamp(def.lightLevel, 0, 15));
        info.dampening = def.noOcclusion ? 0 : 15;
        info.hardness = def.hardness;
        info.explosionResistance = def.explosionResistance;
        extended->states.push_back(info);
        BlockType block;
        block.name = def.name;
        block.firstState = block.defaultState = static_cast<uint16_t>(n);
        block.stateCount = 1;
        block.itemName = def.name;
        block.soundType = def.soundType;
        extended->addBlock(std::move(block));
    }
    return extended;
}

}  // namespace drovik
