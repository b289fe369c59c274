/*
 * Answers questions about block states by arithmetic on their ids and keeps the one registry that
 * the whole process reads. A state id leads through its record to the owning block, and its
 * distance from that block's first state encodes the property values, which the stride functions
 * decode. Filling goes in order: blocks and records are added, finishStates links and flags them,
 * and only then is the registry published. Publication swaps the owning pointer and the common
 * states under one mutex, while an atomic copy of the address lets readers skip the lock.
 */
#include "client/data/block_registry.h"

#include "client/app/core/text.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <mutex>

namespace drovik {

namespace {

// Returned by the queries of a registry that holds nothing (never published by the loaders,
// which refuse such a registry, but a default-made one must not read past its end either).
const BlockStateInfo kNoState{};
// Stands in for a block in a registry without blocks. Its single state 0 and empty property list
// make property queries on it answer with empty text.
const BlockType kNoBlock{"air", 0, 1, 0, {}, "", "", 1.0f, 1.0f};

struct Published {
    std::shared_ptr<BlockRegistry> registry;
    CommonBlocks common;
    bool everPublished = false;  // a publication, even of an empty pointer, replaces the first build
};

// The mutex, the slot, the address and the once flag are function-local statics, so each is
// constructed on first call and is ready even for a caller that runs during static initialisation.
std::mutex& slotMutex() {
    static std::mutex m;
    return m;
}
Published& slot() {
    static Published p;
    return p;
}
// The published registry's address, for the lock-free fast path of blockRegistry().
std::atomic<const BlockRegistry*>& current() {
    static std::atomic<const BlockRegistry*> c{nullptr};
    return c;
}
std::once_flag& firstBuild() {
    static std::once_flag f;
    return f;
}

// Decides the Air flag by name alone, in finishStates.
bool isAirLike(std::string_view n) { return n == "air" || n == "cave_air" || n == "void_air"; }
// Blocks that count as water in each of their states. Other blocks get the Water flag only in
// states whose "waterlogged" value is "true".
bool isAlwaysWater(std::string_view n) {
    return n == "water" || n == "kelp" || n == "kelp_plant" || n == "seagrass" || n == "tall_seagrass" ||
           n == "bubble_column";
}

}  // namespace

int propertyIndex(const BlockType& block, std::string_view property) {
    for (size_t i = 0; i < block.properties.size(); ++i)
        if (block.properties[i].name == property) return static_cast<int>(i);
    return -1;
}

// The stride of a property is the product of the value counts after it. Value counts 2, 3, 4 give
// strides 12, 4, 1, so raising the first property by one value moves the id by 12. With fewer than
// two properties the loop does not run and the initial ones stand.
std::vector<int> propertyStrides(const BlockType& block) {
    const size_t n = block.properties.size();
    std::vector<int> strides(n, 1);
    for (size_t i = n >= 2 ? n - 1 : 0; i-- > 0;)
        strides[i] = strides[i + 1] * static_cast<int>(block.properties[i + 1].values.size());
    return strides;
}

// The fallback to state 0 is what makes an id from a larger registry harmless to look up here, and
// blockOf inherits it.
const BlockStateInfo& BlockRegistry::stateInfo(Block state) const {
    if (state < states.size()) return states[state];
    return states.empty() ? kNoState : states[0];
}

const BlockType& BlockRegistry::blockOf(Block state) const {
    const uint16_t b = stateInfo(state).block;
    if (b < blocks.size()) return blocks[b];
    return blocks.empty() ? kNoBlock : blocks[0];
}

std::optional<int> BlockRegistry::findBlock(std::string_view name) const {
    // The map's key type is std::string, so the stripped view has to be copied before the lookup.
    auto it = blockIndex.find(std::string(stripZuriredevPrefix(name)));
    if (it == blockIndex.end()) return std::nullopt;
    return it->second;
}

std::optional<Block> BlockRegistry::defaultState(std::string_view name) const {
    auto index = findBlock(name);
    // blockIndex is a public field beside blocks, so the index is checked against the vector
    // before use.
    if (!index || *index < 0 || static_cast<size_t>(*index) >= blocks.size()) return std::nullopt;
    return blocks[static_cast<size_t>(*index)].defaultState;
}

std::string_view BlockRegistry::propertyValue(Block state, std::string_view property) const {
    const BlockType& block = blockOf(state);
    const int p = propertyIndex(block, property);
    if (p < 0) return {};
    const auto& values = block.properties[static_cast<size_t>(p)].values;
    if (values.empty()) return {};
    // Has to fall back to state 0 just as blockOf did, or the offset would be measured from the
    // first state of the wrong block.
    const Block s = state < states.size() ? state : 0;
    const int stride = propertyStrides(block)[static_cast<size_t>(p)];
    const int offset = static_cast<int>(s) - static_cast<int>(block.firstState);
    // Dividing by the stride drops the faster properties and the remainder drops the slower ones.
    // In the built-in set oak_log starts at 45, so state 46 has offset 1, stride 1 and index 1 of
    // x, y, z, which is "y".
    const int index = (offset / stride) % static_cast<int>(values.size());
    if (index < 0) return {};
    return values[static_cast<size_t>(index)];
}

// Moves the id by the distance between the current and the wanted value, so the other properties
// keep theirs. Built-in oak_log state 46 (axis y, index 1) with "z" (index 2) gives 46 + (2 - 1) *
// 1 = 47. An unknown property or value returns the state unchanged.
Block BlockRegistry::withProperty(Block state, std::string_view property, std::string_view value) const {
    const BlockType& block = blockOf(state);
    const int p = propertyIndex(block, property);
    if (p < 0) return state;
    const auto& values = block.properties[static_cast<size_t>(p)].values;
    int wanted = -1;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) {
            wanted = static_cast<int>(i);
            break;
        }
    if (wanted < 0) return state;
    const int stride = propertyStrides(block)[static_cast<size_t>(p)];
    const int offset = static_cast<int>(state) - static_cast<int>(block.firstState);
    const int current = (offset / stride) % static_cast<int>(values.size());
    return static_cast<Block>(static_cast<int>(state) + (wanted - current) * stride);
}

// Starts at the block's default state and applies the listed properties one by one, so those left
// out keep their defaults. With the built-in set "oak_log[axis=x]" starts at 46 and ends at 45.
// Only an unknown block name gives no result; a piece without "=", an unknown property or an
// unknown value is passed over, and the closing bracket may be absent.
std::optional<Block> BlockRegistry::parseState(std::string_view text) const {
    const size_t bracket = text.find('[');
    const std::string_view name = bracket == std::string_view::npos ? text : text.substr(0, bracket);
    auto index = findBlock(name);
    if (!index || *index < 0 || static_cast<size_t>(*index) >= blocks.size()) return std::nullopt;
    Block state = blocks[static_cast<size_t>(*index)].defaultState;
    if (bracket == std::string_view::npos) return state;
    std::string_view rest = text.substr(bracket + 1);
    if (rest.empty()) return state;
    // The remainder is not empty here, so the last character of the whole text is also its last
    // character.
    if (text.back() == ']') rest.remove_suffix(1);
    if (rest.empty()) return state;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos) state = withProperty(state, piece.substr(0, eq), piece.substr(eq + 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return state;
}

// Writes the form that parseState reads, with the properties in block order: built-in state 46
// becomes "oak_log[axis=y]". A block without properties is written as its bare name.
std::string BlockRegistry::stateToString(Block state) const {
    const BlockType& block = blockOf(state);
    std::string text = block.name;
    if (block.properties.empty()) return text;
    text += '[';
    for (size_t i = 0; i < block.properties.size(); ++i) {
        if (i) text += ',';
        text += block.properties[i].name;
        text += '=';
        text += propertyValue(state, block.properties[i].name);
    }
    text += ']';
    return text;
}

// The index is taken before the push, when the size equals the position the block is about to get.
// A repeated name makes the index point to the newer block. State records are not touched; the
// caller appends those.
void BlockRegistry::addBlock(BlockType block) {
    blockIndex[block.name] = static_cast<int32_t>(blocks.size());
    blocks.push_back(std::move(block));
}

// Needed after blocks has been filled or renamed without addBlock. For a repeated name the last
// block wins, as it does in addBlock.
void BlockRegistry::rebuildNameIndex() {
    blockIndex.clear();
    for (size_t i = 0; i < blocks.size(); ++i) blockIndex[blocks[i].name] = static_cast<int32_t>(i);
}

// Writes each state's owner and the flags and fluid level that follow from names and properties.
// It needs all blocks and state records in place. Flags are added with OR, so bits set earlier
// stay.
void BlockRegistry::finishStates() {
    for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockType& block = blocks[i];
        const bool airLike = isAirLike(block.name);
        const bool water = isAlwaysWater(block.name);
        const bool lava = block.name == "lava";
        const bool withLevel = block.name == "water" || lava;
        const int waterlogged = propertyIndex(block, "waterlogged");
        const int level = propertyIndex(block, "level");
        for (uint32_t j = 0; j < block.stateCount; ++j) {
            const uint32_t id = block.firstState + j;
            if (id >= states.size()) break;
            BlockStateInfo& info = states[id];
            // Must come before the propertyValue calls below: they find the block through this
            // field, and would otherwise read the properties of block 0.
            info.block = static_cast<uint16_t>(i);
            if (airLike) info.flags |= BlockStateFlag::Air;
            if (lava) info.flags |= BlockStateFlag::Lava;
            const Block s = static_cast<Block>(id);
            if (water || (waterlogged >= 0 && propertyValue(s, "waterlogged") == "true"))
                info.flags |= BlockStateFlag::Water;
            if (withLevel && level >= 0) {
                // atoi needs a terminated string, which a string_view does not promise.
                const std::string text(propertyValue(s, "level"));
                info.fluidLevel = static_cast<uint8_t>(std::atoi(text.c_str()));
            }
        }
    }
}

// Walks the blocks with a running end of range, so gaps, overlaps and states left over at the end
// all show up. The property product matters because id arithmetic is only right when each
// combination of values has its own state.
std::string BlockRegistry::checkStructure() const {
    if (blocks.empty()) return "the block registry holds no blocks";
    if (states.empty()) return "the block registry holds no states";
    if (states.size() > 65535) return "the block registry holds more states than a 16-bit id holds";
    uint32_t next = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockType& b = blocks[i];
        if (b.stateCount == 0) return "block " + b.name + " has no states";
        if (b.firstState != next) return "block " + b.name + " does not start where the previous block ends";
        next += b.stateCount;
        if (next > states.size()) return "block " + b.name + " has states beyond the state table";
        if (b.defaultState < b.firstState || b.defaultState >= next)
            return "block " + b.name + " has a default state outside its states";
        uint64_t product = 1;
        // Saturated, so that many properties cannot wrap the product round to the state count.
        for (const auto& p : b.properties) product = std::min<uint64_t>(product * p.values.size(), 65536);
        if (product != b.stateCount) return "block " + b.name + " has a state count that does not fit its properties";
        for (uint32_t s = b.firstState; s < next; ++s)
            if (states[s].block != i) return "block " + b.name + " has a state that names another block";
    }
    if (next != states.size()) return "the block registry has states that belong to no block";
    return {};
}

// The fallback is state 0, which is air as long as air is the registry's first block.
Block defaultStateOrAir(const BlockRegistry& registry, std::string_view name) {
    return registry.defaultState(name).value_or(0);
}

// Returns a share of the ownership, so the registry outlives a later publication for as long as
// the caller holds it. It does not trigger the first build, so the pointer is empty until
// something has been published.
std::shared_ptr<BlockRegistry> sharedBlockRegistry() {
    std::lock_guard lock(slotMutex());
    return slot().registry;
}

void setBlockRegistry(std::shared_ptr<BlockRegistry> registry) {
    // The common states are looked up before the lock is taken, which keeps thirteen name searches
    // out of the locked section.
    CommonBlocks common;
    if (registry) {
        const BlockRegistry& r = *registry;
        common.air = defaultStateOrAir(r, "air");
        common.stone = defaultStateOrAir(r, "stone");
        common.dirt = defaultStateOrAir(r, "dirt");
        common.grassBlock = defaultStateOrAir(r, "grass_block");
        common.bedrock = defaultStateOrAir(r, "bedrock");
        common.sand = defaultStateOrAir(r, "sand");
        common.gravel = defaultStateOrAir(r, "gravel");
        common.cobblestone = defaultStateOrAir(r, "cobblestone");
        common.water = defaultStateOrAir(r, "water");
        common.lava = defaultStateOrAir(r, "lava");
        common.deepslate = defaultStateOrAir(r, "deepslate");
        common.oakPlanks = defaultStateOrAir(r, "oak_planks");
        common.oakLog = defaultStateOrAir(r, "oak_log");
    }
    std::shared_ptr<BlockRegistry> old;
    {
        std::lock_guard lock(slotMutex());
        old = std::move(slot().registry);
        slot().registry = std::move(registry);
        slot().common = common;
        slot().everPublished = true;
        // Stored under the lock so that the address and the slot change in the same order for
        // competing publishers. The release pairs with the acquire in blockRegistry, so a reader
        // that sees the address also sees the filled registry.
        current().store(slot().registry.get(), std::memory_order_release);
    }
    // The old registry is released outside the lock.
}

const BlockRegistry& blockRegistry() {
    if (const BlockRegistry* r = current().load(std::memory_order_acquire)) return *r;
    std::call_once(firstBuild(), [] {
        bool empty;
        {
            std::lock_guard lock(slotMutex());
            // An empty address alone does not mean that nothing was published, since
            // setBlockRegistry accepts an empty pointer; this flag tells the two apart.
            empty = !slot().everPublished;
        }
        // Runs after the inner lock has ended, because setBlockRegistry takes the same
        // non-recursive mutex.
        if (empty) setBlockRegistry(makeBuiltInBlockRegistry());
    });
    std::lock_guard lock(slotMutex());
    if (!slot().registry) {
        // Only reachable when an empty pointer was published after the first build.
        static const BlockRegistry emptyRegistry;
        return emptyRegistry;
    }
    return *slot().registry;
}

CommonBlocks commonBlocks() {
    // Called only for its effect of publishing the built-in set when needed. It must precede the
    // lock, as it may take the same mutex.
    blockRegistry();
    std::lock_guard lock(slotMutex());
    return slot().common;
}

std::shared_ptr<BlockRegistry> makeBuiltInBlockRegistry() {
    auto registry = std::make_shared<BlockRegistry>();
    uint32_t counter = 0;
    // Appends a block together with one record per property combination, keeping firstState equal
    // to the number of states so far. The returned reference points into the blocks vector and may
    // dangle after the next add, so callers adjust the default at once.
    auto add = [&](const char* name, uint16_t flags, std::vector<BlockProperty> properties) -> BlockType& {
        BlockType block;
        block.name = name;
        block.firstState = block.defaultState = static_cast<uint16_t>(counter);
        uint32_t count = 1;
        for (const auto& p : properties) count *= static_cast<uint32_t>(p.values.size());
        block.stateCount = static_cast<uint16_t>(count);
        block.properties = std::move(properties);
        block.itemName = name;
        block.soundType = "stone";
        const bool solid = flags & BlockStateFlag::SolidRender;
        for (uint32_t i = 0; i < count; ++i) {
            BlockStateInfo info;
            info.flags = flags;
            info.dampening = solid ? 15 : 0;
            info.hardness = solid ? 1.5f : 0.0f;
            registry->states.push_back(info);
        }
        counter += count;
        registry->addBlock(std::move(block));
        return registry->blocks.back();
    };
    std::vector<std::string> levels;
    for (int i = 0; i < 16; ++i) levels.push_back(std::to_string(i));
    const std::vector<std::string> axes{"x", "y", "z"};
    // SolidRender, CanOcclude, FullCollision and ModelShape together.
    constexpr uint16_t solid = 0x0033;
    add("air", 0x0108, {});
    add("stone", solid, {});
    add("dirt", solid, {});
    BlockType& grass = add("grass_block", solid, {{"snowy", {"true", "false"}}});
    // The values are listed as "true", "false", so one past the first state is the grass without
    // snow. The +1 for deepslate and oak_log picks axis "y" in the same way.
    grass.defaultState = static_cast<uint16_t>(grass.firstState + 1);
    add("bedrock", solid, {});
    add("sand", solid, {});
    add("gravel", solid, {});
    add("cobblestone", solid, {});
    // Liquid, Replaceable, ModelShape and SkylightDown; lava has the same bits without
    // SkylightDown. The Water and Lava bits come from finishStates.
    add("water", 0x012C, {{"level", levels}});
    add("lava", 0x002C, {{"level", levels}});
    BlockType& deepslate = add("deepslate", solid, {{"axis", axes}});
    deepslate.defaultState = static_cast<uint16_t>(deepslate.firstState + 1);
    add("oak_planks", solid, {});
    BlockType& log = add("oak_log", solid, {{"axis", axes}});
    log.defaultState = static_cast<uint16_t>(log.firstState + 1);
    add("bricks", solid, {});
    add("stone_bricks", solid, {});
    add("sandstone", solid, {});
    const BlockType& glowstone = add("glowstone", solid, {});
    registry->states[glowstone.firstState].emission = 15;
    const BlockType& torch = add("torch", 0x0020, {});
    registry->states[torch.firstState].emission = 14;
    registry->finishStates();
    return registry;
}

}  // namespace drovik
