// Reading the material rules, conditions and biome tags of the worldgen folder into the tables of
// a MaterialSystem, the pre-scan that tells the router which density functions the ore veins
// need, and the build of the whole system with its clay bands.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/saturate.h"
#include "client/worldgen/density_math.h"
#include "client/worldgen/files.h"
#include "client/worldgen/json.h"
#include "client/worldgen/material_system.h"
#include "client/worldgen/noise_router.h"
#include "client/worldgen/random_state.h"
#include "common/archive/zip_archive.h"

namespace drovik::worldgen {

// buildMaterialSystem loads name k into noises[k], so a name's place in this list is its index
// there and may not change without the readers of that index changing too.
const std::array<const char*, 9> kMaterialNoiseNames = {
    "zuriredev:surface",          "zuriredev:surface_secondary", "zuriredev:clay_bands_offset",
    "zuriredev:badlands_surface", "zuriredev:badlands_pillar",   "zuriredev:badlands_pillar_roof",
    "zuriredev:iceberg_surface",  "zuriredev:iceberg_pillar",    "zuriredev:iceberg_pillar_roof",
};

// Gives one byte per block state: bit 0 for air, bit 1 for fluid, bit 2 for fluid or solid, bit 3
// for solid. Water without a solid flag becomes 2 + 4 = 6, a solid block that is not air 4 + 8 =
// 12. States that no block claims stay 0.
std::vector<uint8_t> stateMaterialBits(const BlockRegistry& registry) {
    std::vector<uint8_t> bits(registry.states.size(), 0);
    for (const BlockType& block : registry.blocks) {
        const bool fluid = block.name == "water" || block.name == "lava";
        for (uint32_t k = 0; k < block.stateCount; ++k) {
            const size_t state = static_cast<size_t>(block.firstState) + k;
            if (state >= bits.size()) continue;
            const uint16_t flags = registry.states[state].flags;
            const bool solid = (flags & (BlockStateFlag::SolidRender | BlockStateFlag::FullCollision)) != 0;
            uint8_t byte = (flags & BlockStateFlag::Air) ? 1 : 0;
            // Bit 2 is "fluid or solid": never set for air or a plant.
            if (fluid) byte |= 2 | 4 | (solid ? 8 : 0);
            else if (solid) byte |= 4 | 8;
            bits[state] = byte;
        }
    }
    return bits;
}

// Paints 6 to 15 runs of one block, each minWidth to minWidth + 2 high. A run near the end is cut
// off and does not wrap: width 3 from start 190 paints 190 and 191. Width is drawn before start,
// so swapping the two draws would change the bands a seed gives.
void paintBands(XoroshiroRandomSource& random, std::array<Block, kClayBandCount>& bands, int32_t minWidth,
                Block block) {
    const int32_t runs = 6 + random.nextIntBelow(10);
    for (int32_t run = 0; run < runs; ++run) {
        const int32_t width = minWidth + random.nextIntBelow(3);
        const int32_t start = random.nextIntBelow(192);
        for (int32_t k = 0; k < width && start + k < 192; ++k) bands[static_cast<size_t>(start + k)] = block;
    }
}

// Builds the bands in layers, each painted over the last: terracotta everywhere, single orange
// bands, yellow, brown and red runs, then white with some light gray beside it. All layers draw
// from one random source, so their order decides both which colour wins and what later draws
// yield.
void generateClayBands(XoroshiroRandomSource& random, const ClayBandBlocks& blocks,
                       std::array<Block, kClayBandCount>& bands) {
    bands.fill(blocks.terracotta);
    for (int32_t p = 0; p < 192;) {
        // The step of 1 to 5 and the ++p after painting leave at least one band between two orange
        // ones: from 0 a draw of 2 paints band 3 and moves on to 4, and a draw of 0 then paints
        // band 5.
        p += random.nextIntBelow(5) + 1;
        if (p > 191) break;
        bands[static_cast<size_t>(p)] = blocks.orange;
        ++p;
    }
    paintBands(random, bands, 1, blocks.yellow);
    paintBands(random, bands, 2, blocks.brown);
    paintBands(random, bands, 1, blocks.red);
    // Caps the white bands at 9 to 15. They start at band 0 and lie 4 to 19 apart, so the walk may
    // pass 191 and end sooner.
    const int32_t limit = 9 + random.nextIntBelow(7);
    int32_t s = 0;
    int32_t n = 0;
    do {
        bands[static_cast<size_t>(s)] = blocks.white;
        // At band 0 the guard keeps s - 1 in range. It also stands before nextBoolean, so no draw
        // is spent there; testing the other way round would shift the draws that follow.
        if (s >= 2 && random.nextBoolean()) bands[static_cast<size_t>(s - 1)] = blocks.lightGray;
        // Leaves before s + 1 would index band 192.
        if (s == 191) break;
        if (random.nextBoolean()) bands[static_cast<size_t>(s + 1)] = blocks.lightGray;
        ++n;
        s += 4 + random.nextIntBelow(16);
    } while (n < limit && s <= 191);
}

namespace {

// These bound the recursion itself, through nested objects and file references alike. Rules and
// conditions are refused from depth 65 on, tags from depth 9 on.
constexpr int kMaxRuleDepth = 64;
constexpr int kMaxConditionDepth = 64;
constexpr int kMaxTagDepth = 9;
// The longest chain of rules below a rule, and of "not" conditions below a condition, each
// itself included: a named rule or condition is compiled once and shared by every later reference
// at any depth, so the nesting bounds alone let files that each wrap the one before in 50
// sequences (or invert it 60 times) chain without end; a thousand of them overflowed the stack
// at the first chunk.
constexpr int32_t kMaxRuleChain = 1024;
// The rules below a rule counted at every use of a shared name, itself included: the surface pass
// may walk each of them at a block, and a sequence of a hundred uses of a rule that is itself a
// hundred uses of another, five levels down, was ten billion rules a block.
constexpr int64_t kMaxRuleTree = 16384;
constexpr int32_t kMaxConditionChain = 1024;

// The file of a named entry below a folder of the worldgen folder; empty when the name would
// lead outside it.
std::filesystem::path entryPath(const std::filesystem::path& worldgenFolder, const std::filesystem::path& folder,
                                std::string_view name) {
    const std::string relative = std::string(stripZuriredevPrefix(name)) + ".json";
    if (!isSafeEntryName(relative)) return {};
    return worldgenFolder / folder / relative;
}

bool loadEntry(const std::filesystem::path& worldgenFolder, const std::filesystem::path& folder,
               std::string_view name, JsonValue& out, std::string& reason) {
    const auto path = entryPath(worldgenFolder, folder, name);
    if (path.empty()) {
        reason = "the name leads outside the " + folder.generic_string() + " folder";
        return false;
    }
    return loadJsonFile(path, out, reason);
}

const JsonValue* stringMember(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    return value && value->isString() ? value : nullptr;
}

bool scanRule(const std::filesystem::path& folder, const JsonValue& value, int depth, std::set<std::string>& visited,
              std::vector<std::string>& names, std::string& error);

// Follows a name to its file once. A name already visited counts as done, which spares rereading
// shared rules and also ends a cycle without an error; compileNamed is where a cycle is refused.
bool scanName(const std::filesystem::path& folder, const std::string& name, int depth, std::set<std::string>& visited,
              std::vector<std::string>& names, std::string& error) {
    if (depth > kMaxRuleDepth) {
        error = "material rules nest too deeply";
        return false;
    }
    if (!visited.insert(name).second) return true;
    JsonValue file;
    if (!loadEntry(folder, "material_rule", name, file, error)) return false;
    return scanRule(folder, file, depth + 1, visited, names, error);
}

// Walks the rules without building anything and collects the density functions of the ore veins.
// It descends into sequences and into the then_run of conditions; the test of a condition is
// passed over, as it cannot hold a vein. It fails on a file that will not load or on nesting too
// deep.
bool scanRule(const std::filesystem::path& folder, const JsonValue& value, int depth, std::set<std::string>& visited,
              std::vector<std::string>& names, std::string& error) {
    if (depth > kMaxRuleDepth) {
        error = "material rules nest too deeply";
        return false;
    }
    if (value.isString()) return scanName(folder, value.text, depth, visited, names, error);
    // Values of the wrong shape are passed over here; compileRule gives the message when the same
    // rules are compiled.
    if (!value.isObject()) return true;
    const JsonValue* type = stringMember(value, "type");
    if (!type) return true;
    const std::string_view kind = stripZuriredevPrefix(std::string_view(type->text));
    if (kind == "sequence") {
        const JsonValue* sequence = value.find("sequence");
        if (sequence && sequence->isArray())
            for (const JsonValue& element : sequence->elements)
                if (!scanRule(folder, element, depth + 1, visited, names, error)) return false;
    } else if (kind == "condition") {
        if (const JsonValue* then = value.find("then_run"))
            return scanRule(folder, *then, depth + 1, visited, names, error);
    } else if (kind == "ore_vein") {
        // resolveVeinDensity later asks the router for these three by the same text, so names go
        // in as written. One shared by several members or veins is listed once.
        for (const char* key : {"density", "richness", "filler_gap"}) {
            const JsonValue* name = stringMember(value, key);
            if (name && std::find(names.begin(), names.end(), name->text) == names.end()) names.push_back(name->text);
        }
    }
    return true;
}

// Compiles JSON into the flat tables of a MaterialSystem, where rules and conditions refer to each
// other by index. What an entry refers to is added before the entry itself, so its indexes point
// backwards. A failure travels up as -1, false or null. Entries added before it stay in the
// tables, so the system has to be discarded then, as buildMaterialSystem does.
class MaterialCompiler {
public:
    // The measures run parallel to the system's tables. Entries already there get 1, so that the
    // next index matches in both.
    MaterialCompiler(MaterialSystem& system, std::string& error)
        : system_(system),
          error_(error),
          ruleChains_(system.rules.size(), 1),
          ruleSizes_(system.rules.size(), 1),
          conditionChains_(system.conditions.size(), 1) {}

    bool compileRoot(std::string_view name) {
        const int32_t index = compileNamedRule(std::string(name), 0);
        if (index < 0) return false;
        system_.root = index;
        return true;
    }

private:
    // Keeps the message set first, which is the one nearest the cause; callers further out may
    // report too without covering it.
    void setErrorOnce(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }

    bool loadNamed(const char* folder, const std::string& name, JsonValue& out) {
        std::string reason;
        if (loadEntry(system_.worldgenFolder, folder, name, out, reason)) return true;
        setErrorOnce(std::string(folder) + " '" + name + "': " + reason);
        return false;
    }

    // Dereferenced without a test: buildMaterialSystem refuses a router without a random state
    // before it makes a compiler.
    const RandomState& randomState() const { return *system_.router->randomState; }

    // ---- rules ----

    // A named rule or condition: answered from its cache, else loaded from its folder and compiled
    // (cached only on success); a name met again while it is being compiled is a cycle.
    template <class Compile>
    int32_t compileNamed(std::map<std::string, int32_t>& cache, std::set<std::string>& inProgress, const char* folder,
                         const char* what, const std::string& name, int depth, Compile compile) {
        // The cache goes by the name as written, the cycle test below by the name without its
        // prefix. A rule that reaches itself under its other spelling is therefore still caught,
        // while a name used in both spellings is compiled once for each.
        if (const auto found = cache.find(name); found != cache.end()) return found->second;
        const std::string key(stripZuriredevPrefix(std::string_view(name)));
        if (!inProgress.insert(key).second) {
            setErrorOnce(std::string("material ") + what + " '" + name + "' refers to itself");
            return -1;
        }
        int32_t index = -1;
        {
            JsonValue file;
            if (loadNamed(folder, name, file)) index = compile(file, depth + 1);
        }
        // The mark comes off on failure as well as success: it stands for a compile still under
        // way, and a later use beside this one is no cycle.
        inProgress.erase(key);
        if (index >= 0) cache.emplace(name, index);
        return index;
    }

    // The type of a rule or condition object, or null with the message.
    const JsonValue* typeOf(const JsonValue& value, const char* what) {
        if (!value.isObject()) {
            setErrorOnce(std::string("material ") + what + " is neither a name nor an object");
            return nullptr;
        }
        const JsonValue* type = stringMember(value, "type");
        if (!type) setErrorOnce(std::string("material ") + what + " without type");
        return type;
    }

    int32_t compileNamedRule(const std::string& name, int depth) {
        if (!ruleCache_.count(name) && depth > kMaxRuleDepth) {
            setErrorOnce("material rules nest too deeply");
            return -1;
        }
        return compileNamed(ruleCache_, rulesInProgress_, "material_rule", "rule", name, depth,
                            [this](const JsonValue& file, int d) { return compileRule(file, d); });
    }

    // Appends a rule and measures what lies below it. For a sequence, a is the start of its run in
    // children and b its length; for a condition, a is the condition and b the rule it guards; for
    // an ore vein, a is its index in oreVeins. A sequence over two rules with chains 1 and 3 and
    // sizes 1 and 5 gets chain 3 + 1 = 4 and size 1 + 1 + 5 = 7.
    int32_t addRule(MaterialRuleKind kind, int32_t a, int32_t b, Block state) {
        int32_t below = 0;
        int64_t size = 1;
        const auto chainOf = [&](int32_t rule) {
            below = std::max(below, ruleChains_[static_cast<size_t>(rule)]);
            size += ruleSizes_[static_cast<size_t>(rule)];
        };
        if (kind == MaterialRuleKind::Sequence) {
            for (int32_t k = 0; k < b; ++k) chainOf(system_.children[static_cast<size_t>(a + k)]);
        } else if (kind == MaterialRuleKind::Condition) {
            chainOf(b);
        }
        if (below + 1 > kMaxRuleChain) {
            setErrorOnce("material rules chain more than " + std::to_string(kMaxRuleChain) +
                         " levels through their references");
            return -1;
        }
        // Rules that pass have a size within the limit, so the 64-bit sum over a sequence's
        // children cannot overflow.
        if (size > kMaxRuleTree) {
            setErrorOnce("material rules hold more than " + std::to_string(kMaxRuleTree) +
                         " rules counted at every use of their names");
            return -1;
        }
        // The three vectors grow together, after both limits have been tested, so one index serves
        // them all.
        system_.rules.push_back({kind, a, b, state});
        ruleChains_.push_back(below + 1);
        ruleSizes_.push_back(size);
        return static_cast<int32_t>(system_.rules.size() - 1);
    }

    int32_t compileRule(const JsonValue& value, int depth) {
        if (depth > kMaxRuleDepth) {
            setErrorOnce("material rules nest too deeply");
            return -1;
        }
        if (value.isString()) return compileNamedRule(value.text, depth);
        const JsonValue* type = typeOf(value, "rule");
        if (!type) return -1;
        const std::string_view kind = stripZuriredevPrefix(std::string_view(type->text));
        if (kind == "sequence") {
            const JsonValue* sequence = value.find("sequence");
            if (!sequence || !sequence->isArray()) {
                setErrorOnce("sequence rule without sequence");
                return -1;
            }
            // Children are gathered aside because compiling one may itself append to
            // system_.children, and a sequence needs its run unbroken. For a sequence of an inner
            // sequence of two blocks and a third block, the inner run takes places 0 and 1 and the
            // outer one 2 and 3.
            std::vector<int32_t> run;
            for (const JsonValue& element : sequence->elements) {
                const int32_t child = compileRule(element, depth + 1);
                if (child < 0) return -1;
                run.push_back(child);
            }
            const auto start = static_cast<int32_t>(system_.children.size());
            system_.children.insert(system_.children.end(), run.begin(), run.end());
            return addRule(MaterialRuleKind::Sequence, start, static_cast<int32_t>(run.size()), 0);
        }
        if (kind == "condition") {
            const JsonValue* test = value.find("if_true");
            const JsonValue* then = value.find("then_run");
            if (!test || !then) {
                setErrorOnce("condition rule needs if_true and then_run");
                return -1;
            }
            // Condition depth starts again from 0. A condition cannot hold a rule, so on the stack
            // the two limits add up and do not multiply.
            const int32_t condition = compileCondition(*test, 0);
            if (condition < 0) return -1;
            const int32_t rule = compileRule(*then, depth + 1);
            if (rule < 0) return -1;
            return addRule(MaterialRuleKind::Condition, condition, rule, 0);
        }
        if (kind == "block") {
            Block state = 0;
            if (!readBlockState(value.find("result_state"), state)) return -1;
            return addRule(MaterialRuleKind::Block, 0, 0, state);
        }
        if (kind == "bandlands") return addRule(MaterialRuleKind::Bandlands, 0, 0, 0);
        if (kind == "ore_vein") return compileOreVein(value);
        setErrorOnce("unsupported material rule type " + type->text);
        return -1;
    }

    // Accepts a block state as text or as an object, which is first written out as text so that
    // one parser serves both: Name stone with axis y and lit true becomes stone[axis=y,lit=true].
    // The result is written on success alone.
    bool readBlockState(const JsonValue* node, Block& out) {
        if (!node) {
            setErrorOnce("missing block state");
            return false;
        }
        std::string text;
        if (node->isString()) {
            text = node->text;
        } else if (node->isObject()) {
            const JsonValue* name = stringMember(*node, "Name");
            if (!name) {
                setErrorOnce("block state without Name");
                return false;
            }
            text = name->text;
            const JsonValue* properties = node->find("Properties");
            if (properties && properties->isObject() && !properties->members.empty()) {
                text += '[';
                bool first = true;
                for (const JsonMember& member : properties->members) {
                    if (!first) text += ',';
                    first = false;
                    text += member.key;
                    text += '=';
                    const JsonValue& v = member.value;
                    if (v.isBool()) text += v.boolean ? "true" : "false";
                    else if (v.isNumber() || v.isString()) text += v.text;
                }
                text += ']';
            }
        } else {
            setErrorOnce("bad block state");
            return false;
        }
        const auto state = system_.blockRegistry->parseState(text);
        if (!state) {
            setErrorOnce("unknown block state '" + text + "'");
            return false;
        }
        out = *state;
        return true;
    }

    // Finds one of a vein's density functions among those the router was built with. The name is
    // handed back for the density member, whose file narrowOreRange opens afterwards.
    bool resolveVeinDensity(const JsonValue& rule, const char* member, DensityHandle& out, std::string* name) {
        const JsonValue* value = stringMember(rule, member);
        if (!value) {
            setErrorOnce(std::string("ore_vein without ") + member);
            return false;
        }
        out = system_.router->densityByName(value->text);
        if (out.empty()) {
            setErrorOnce("density function " + value->text +
                         " was not built into the router (pass collectDensityRefs() to NoiseRouter::create)");
            return false;
        }
        if (name) *name = value->text;
        return true;
    }

    // Shrinks a vein's height range when its density's own file is a range_choice over y with a
    // value of at most 0 outside the range. Anything else, an unreadable file included, leaves the
    // range as it was and reports no error, since the vein compiles without the narrowing.
    void narrowOreRange(const std::string& name, int32_t& lowY, int32_t& highY) {
        JsonValue file;
        std::string privateError;
        if (!loadEntry(system_.worldgenFolder, "density_function", name, file, privateError)) return;
        if (!file.isObject()) return;
        const JsonValue* type = stringMember(file, "type");
        const JsonValue* input = stringMember(file, "input");
        const JsonValue* outside = file.find("when_out_of_range");
        const JsonValue* low = file.find("min_inclusive");
        const JsonValue* high = file.find("max_exclusive");
        if (!type || stripZuriredevPrefix(std::string_view(type->text)) != "range_choice") return;
        if (!input || stripZuriredevPrefix(std::string_view(input->text)) != "y") return;
        float outsideValue = 0;
        double lowValue = 0, highValue = 0;
        // The comparison is negated so that NaN, which fails any such test, also leaves the range
        // alone.
        if (!outside || !outside->isNumber() || !outside->getFloat(outsideValue) || !(outsideValue <= 0)) return;
        if (!low || !low->getDouble(lowValue) || !high || !high->getDouble(highValue)) return;
        // Turns the half-open range into whole heights: the lowest y not below min_inclusive and
        // the highest y below max_exclusive. From 4.5 to 50 gives 5 to 49, and an upper end of
        // 50.5 gives 50. A range that misses the given heights comes out with low above high.
        lowY = std::max(lowY, ceilToInt(lowValue));
        highY = static_cast<int32_t>(std::min<int64_t>(highY, int64_t{ceilToInt(highValue)} - 1));
    }

    // Uses of one density node share an entry whose range grows to cover them: 0 to 20 joined with
    // -60 to -10 becomes -60 to 20, the gap included. Entries are not moved or removed, so an
    // index given to an earlier vein stays right.
    int32_t useDensity(const DensityHandle& handle, int32_t lowY, int32_t highY) {
        for (size_t k = 0; k < system_.densityUses.size(); ++k) {
            DensityUse& use = system_.densityUses[k];
            if (use.handle.node != handle.node) continue;
            use.lowY = std::min(use.lowY, lowY);
            use.highY = std::max(use.highY, highY);
            return static_cast<int32_t>(k);
        }
        system_.densityUses.push_back({handle, lowY, highY, 0, 0});
        return static_cast<int32_t>(system_.densityUses.size() - 1);
    }

    // Density and richness get an entry in densityUses for the vein's heights; the filler gap does
    // not, and the vein keeps its handle instead. The vein goes into oreVeins before addRule,
    // which is given its index.
    int32_t compileOreVein(const JsonValue& value) {
        DensityHandle density, richness, fillerGap;
        std::string densityName;
        if (!resolveVeinDensity(value, "density", density, &densityName) ||
            !resolveVeinDensity(value, "richness", richness, nullptr) ||
            !resolveVeinDensity(value, "filler_gap", fillerGap, nullptr))
            return -1;
        OreVeinRule vein;
        vein.lowY = system_.minY;
        vein.highY = system_.minY + system_.height - 1;
        narrowOreRange(densityName, vein.lowY, vein.highY);
        vein.densityUse = useDensity(density, vein.lowY, vein.highY);
        vein.richnessUse = useDensity(richness, vein.lowY, vein.highY);
        vein.fillerGap = fillerGap;
        vein.richnessChain = richness.noiseChain();
        vein.gapChain = fillerGap.noiseChain();
        if (!readBlockState(value.find("ore_block"), vein.oreBlock) ||
            !readBlockState(value.find("raw_ore_block"), vein.rawOreBlock) ||
            !readBlockState(value.find("filler_block"), vein.fillerBlock))
            return -1;
        const JsonValue* chance = value.find("raw_ore_chance");
        if (!chance || !chance->getFloat(vein.rawOreChance)) {
            setErrorOnce("ore_vein without raw_ore_chance");
            return -1;
        }
        vein.random = randomState().positionalFactory("zuriredev:ore");
        system_.oreVeins.push_back(vein);
        return addRule(MaterialRuleKind::OreVein, static_cast<int32_t>(system_.oreVeins.size() - 1), 0, 0);
    }

    // ---- conditions ----

    int32_t compileNamedCondition(const std::string& name, int depth) {
        return compileNamed(conditionCache_, conditionsInProgress_, "material_condition", "condition", name, depth,
                            [this](const JsonValue& file, int d) { return compileCondition(file, d); });
    }

    // The fallback stands in for an absent field alone. A field that is there but not an integer
    // is an error even when it is optional; readBool follows the same rule.
    bool readInt(const JsonValue& object, const char* key, int32_t& out, bool required, int32_t fallback) {
        const JsonValue* value = object.find(key);
        if (!value) {
            if (required) {
                setErrorOnce(std::string("missing field ") + key);
                return false;
            }
            out = fallback;
            return true;
        }
        if (!value->getInt(out)) {
            setErrorOnce(std::string("field ") + key + " is not an integer");
            return false;
        }
        return true;
    }

    bool readBool(const JsonValue& object, const char* key, bool& out, bool required, bool fallback) {
        const JsonValue* value = object.find(key);
        if (!value) {
            if (required) {
                setErrorOnce(std::string("missing field ") + key);
                return false;
            }
            out = fallback;
            return true;
        }
        if (!value->isBool()) {
            setErrorOnce(std::string("field ") + key + " is not a boolean");
            return false;
        }
        out = value->boolean != 0;
        return true;
    }

    // Resolves an anchor to a fixed y. With minY -64 and height 384 the top is 319, so a value of
    // 5 means 5 for absolute, -59 for above_bottom and 314 for below_top. If several of the keys
    // are there, the first in that order counts.
    bool readAnchor(const JsonValue* node, int32_t& out) {
        if (!node || !node->isObject()) {
            setErrorOnce("missing vertical anchor");
            return false;
        }
        // Heights are worked out in 64 bits and tested before the cast, so an extreme offset is
        // reported and does not wrap.
        const int64_t top = int64_t{system_.minY} + system_.height - 1;
        const std::pair<const char*, int64_t> kinds[] = {
            {"absolute", 0}, {"above_bottom", system_.minY}, {"below_top", top}};
        for (size_t k = 0; k < 3; ++k) {
            const JsonValue* value = node->find(kinds[k].first);
            if (!value) continue;
            int32_t v = 0;
            if (!value->getInt(v)) {
                setErrorOnce("bad anchor");
                return false;
            }
            const int64_t y = k == 2 ? top - v : kinds[k].second + v;
            if (y < INT32_MIN || y > INT32_MAX) {
                setErrorOnce("bad anchor");
                return false;
            }
            out = static_cast<int32_t>(y);
            return true;
        }
        setErrorOnce("unknown vertical anchor type");
        return false;
    }

    // Adds the biome, or the biomes of the tag ("#name") and the tags it names. `levels` becomes
    // the number of tag levels from this one down (0 for a biome).
    bool addBiomes(const std::string& text, BiomeSet& set, int depth) {
        int levels = 0;
        return addBiomes(text, set, depth, levels);
    }

    bool addBiomes(const std::string& text, BiomeSet& set, int depth, int& levels) {
        levels = 0;
        if (text.empty() || text[0] != '#') {
            const uint16_t id = system_.biomes->idOf(text);
            if (id == kNoBiome || id > 255) {
                setErrorOnce("unknown biome '" + text + "' in a material rule");
                return false;
            }
            addBiome(set, id);
            return true;
        }
        // A tag read once is remembered with its levels: one that names another ten times, each
        // naming the next ten times, made a billion file reads at nine levels. Met again, it is
        // still refused where its deepest tag would lie too deep.
        if (const auto found = tagCache_.find(text); found != tagCache_.end()) {
            // The sum is the depth of the deepest tag from here down: three levels met at depth 6
            // reach 8 and pass, met at depth 7 they reach 9 and are refused, just as on a first
            // read.
            if (depth + found->second.levels - 1 >= kMaxTagDepth) {
                setErrorOnce("biome tag nesting too deep");
                return false;
            }
            for (size_t word = 0; word < set.size(); ++word) set[word] |= found->second.biomes[word];
            levels = found->second.levels;
            return true;
        }
        // This also ends a tag that names itself: a tag enters tagCache_ when it is finished, so
        // until then the reading goes deeper up to the limit.
        if (depth >= kMaxTagDepth) {
            setErrorOnce("biome tag nesting too deep");
            return false;
        }
        // Collected in a set of its own, since the given set may already hold biomes of other
        // entries, which must not be cached under this tag.
        BiomeSet own{};
        int below = 0;
        if (!addTagFile(text, own, depth, below)) return false;
        levels = below + 1;
        for (size_t word = 0; word < set.size(); ++word) set[word] |= own[word];
        tagCache_.emplace(text, TagEntry{own, levels});
        return true;
    }

    // Reads one tag file, adds its entries to the set and raises below to the most levels among
    // them. The text must start with #, which is cut off for the file name; addBiomes has tested
    // that. An empty list adds nothing and is no error.
    bool addTagFile(const std::string& text, BiomeSet& set, int depth, int& below) {
        JsonValue file;
        std::string reason;
        if (!loadEntry(system_.worldgenFolder, std::filesystem::path("tags") / "worldgen" / "biome",
                       std::string_view(text).substr(1), file, reason)) {
            setErrorOnce("biome tag " + text + ": " + reason);
            return false;
        }
        const JsonValue* values = file.find("values");
        if (!values || !values->isArray()) {
            setErrorOnce("biome tag " + text + " has no values");
            return false;
        }
        for (const JsonValue& entry : values->elements) {
            // An entry may be text or an object with an id; other members of the object are not
            // looked at.
            const JsonValue* reference = entry.isString() ? &entry : entry.isObject() ? stringMember(entry, "id") : nullptr;
            if (!reference) {
                setErrorOnce("bad entry in biome tag " + text);
                return false;
            }
            int levels = 0;
            if (!addBiomes(reference->text, set, depth + 1, levels)) return false;
            below = std::max(below, levels);
        }
        return true;
    }

    const Noise* findNoise(const std::string& name) {
        std::string reason;
        const Noise* noise = randomState().noise(name, reason);
        if (!noise) setErrorOnce("noise " + name + ": " + reason);
        return noise;
    }

    // Turns one value into a condition index. The kinds share the fields of MaterialCondition: i1
    // and i2 hold heights, offsets, ranges or multipliers, flagA and flagB switches, so whatever
    // evaluates a kind must read them with the meaning given here.
    int32_t compileCondition(const JsonValue& value, int depth) {
        if (depth > kMaxConditionDepth) {
            setErrorOnce("material conditions nest too deeply");
            return -1;
        }
        if (value.isString()) return compileNamedCondition(value.text, depth);
        const JsonValue* type = typeOf(value, "condition");
        if (!type) return -1;
        const std::string_view kind = stripZuriredevPrefix(std::string_view(type->text));
        MaterialCondition c;
        int32_t chain = 1;
        if (kind == "biome") {
            c.kind = MaterialConditionKind::BiomeIs;
            const JsonValue* biomes = value.find("biome_is");
            if (!biomes) {
                setErrorOnce("biome condition without biome_is");
                return -1;
            }
            if (biomes->isString()) {
                if (!addBiomes(biomes->text, c.biomes, 0)) return -1;
            } else if (biomes->isArray()) {
                for (const JsonValue& entry : biomes->elements) {
                    if (!entry.isString()) {
                        setErrorOnce("bad biome_is entry");
                        return -1;
                    }
                    if (!addBiomes(entry.text, c.biomes, 0)) return -1;
                }
            } else {
                setErrorOnce("bad biome_is");
                return -1;
            }
        } else if (kind == "stone_depth") {
            c.kind = MaterialConditionKind::StoneDepth;
            const JsonValue* surface = value.find("surface_type");
            // An absent or unknown surface_type counts as not ceiling and gives no error, while
            // the three fields read next are required.
            c.flagB = surface && surface->isString() && surface->text == "ceiling";
            if (!readInt(value, "offset", c.i1, true, 0) || !readBool(value, "add_surface_depth", c.flagA, true, false) ||
                !readInt(value, "secondary_depth_range", c.i2, true, 0))
                return -1;
        } else if (kind == "y_above") {
            c.kind = MaterialConditionKind::YAbove;
            if (!readAnchor(value.find("anchor"), c.i1) ||
                !readInt(value, "surface_depth_multiplier", c.i2, true, 0) ||
                !readBool(value, "add_stone_depth", c.flagA, true, false))
                return -1;
        } else if (kind == "water") {
            c.kind = MaterialConditionKind::Water;
            if (!readInt(value, "offset", c.i1, true, 0) ||
                !readInt(value, "surface_depth_multiplier", c.i2, true, 0) ||
                !readBool(value, "add_stone_depth", c.flagA, true, false))
                return -1;
        } else if (kind == "vertical_gradient") {
            c.kind = MaterialConditionKind::VerticalGradient;
            const JsonValue* name = stringMember(value, "random_name");
            if (!name) {
                setErrorOnce("bad vertical_gradient condition");
                return -1;
            }
            if (!readAnchor(value.find("true_at_and_below"), c.i1) ||
                !readAnchor(value.find("false_at_and_above"), c.i2))
                return -1;
            c.random = randomState().positionalFactory(qualifyId(name->text));
        } else if (kind == "noise_threshold") {
            c.kind = MaterialConditionKind::NoiseThreshold;
            const JsonValue* noise = stringMember(value, "noise");
            const JsonValue* low = value.find("min_threshold");
            const JsonValue* high = value.find("max_threshold");
            if (!noise || !low || !low->isNumber() || !low->getDouble(c.minThreshold) || !high || !high->isNumber() ||
                !high->getDouble(c.maxThreshold)) {
                setErrorOnce("bad noise_threshold condition");
                return -1;
            }
            if (!readBool(value, "is_3d", c.flagA, false, false)) return -1;
            c.noise = findNoise(noise->text);
            if (!c.noise) return -1;
        } else if (kind == "not") {
            c.kind = MaterialConditionKind::Not;
            const JsonValue* inner = value.find("invert");
            if (!inner) {
                setErrorOnce("not condition without invert");
                return -1;
            }
            c.inverted = compileCondition(*inner, depth + 1);
            if (c.inverted < 0) return -1;
            // The inner chain is read from the table because the inner condition may come from the
            // cache, where depth says nothing of its length. A not over a not over a biome
            // condition gives 3.
            chain = conditionChains_[static_cast<size_t>(c.inverted)] + 1;
            if (chain > kMaxConditionChain) {
                setErrorOnce("material conditions chain more than " + std::to_string(kMaxConditionChain) +
                             " levels through their references");
                return -1;
            }
        } else if (kind == "steep") {
            // This kind and the three after it take no fields; the kind alone is stored.
            c.kind = MaterialConditionKind::Steep;
        } else if (kind == "hole") {
            c.kind = MaterialConditionKind::Hole;
        } else if (kind == "above_preliminary_surface") {
            c.kind = MaterialConditionKind::AbovePreliminarySurface;
        } else if (kind == "temperature") {
            c.kind = MaterialConditionKind::Temperature;
        } else {
            setErrorOnce("unsupported material condition type " + type->text);
            return -1;
        }
        system_.conditions.push_back(c);
        conditionChains_.push_back(chain);
        return static_cast<int32_t>(system_.conditions.size() - 1);
    }

    MaterialSystem& system_;
    std::string& error_;
    // Holds finished rules by their name as written; one that failed or is still compiling is not
    // in it.
    std::map<std::string, int32_t> ruleCache_;
    std::map<std::string, int32_t> conditionCache_;
    // The names on the current path of references, without prefix; meeting one again means a
    // cycle.
    std::set<std::string> rulesInProgress_;
    std::set<std::string> conditionsInProgress_;
    struct TagEntry {
        BiomeSet biomes;
        int levels;
    };
    std::map<std::string, TagEntry> tagCache_;  // by the text that names the tag ("#...")
    std::vector<int32_t> ruleChains_;       // per rule
    std::vector<int64_t> ruleSizes_;        // per rule: its tree, at most kMaxRuleTree
    std::vector<int32_t> conditionChains_;  // per condition
};

// Starts at 1, so the first builds do not get 0, and is atomic so that builds on different threads
// get different numbers.
std::atomic<uint64_t> nextMaterialSerial{1};

}  // namespace

// Has to run before the router is created, since the router must be built with the functions named
// here. Names are added to what the list already holds, and a failure may leave part of them in
// it. Give it the root rule that buildMaterialSystem will compile, or a vein may find its density
// missing.
bool collectDensityRefs(const std::filesystem::path& worldgenFolder, std::string_view rootRule,
                        std::vector<std::string>& names, std::string& error) {
    std::set<std::string> visited;
    return scanName(worldgenFolder, std::string(rootRule), 0, visited, names, error);
}

// Builds the parts in the order they depend on each other: fixed blocks and biomes, noises, clay
// bands, the rules, and at the end the height ranges of the density functions the rules asked for.
// A failure at any step returns null with a message and drops what was built so far.
std::unique_ptr<MaterialSystem> buildMaterialSystem(const MaterialSystemParams& params, std::string& error) {
    // The failure reported is this build's own: the compiler writes only into an empty text.
    error.clear();
    if (!params.router || !params.router->randomState || !params.biomes || !params.blockRegistry ||
        !params.stateTable) {
        error = "material system: missing parameters";
        return nullptr;
    }
    auto system = std::make_unique<MaterialSystem>();
    system->serial = nextMaterialSerial.fetch_add(1);
    system->router = params.router;
    system->blockRegistry = params.blockRegistry;
    system->stateTable = params.stateTable;
    system->biomes = params.biomes;
    system->worldgenFolder = params.worldgenFolder;
    system->minY = params.router->minY;
    system->height = params.router->height;
    system->seaLevel = params.router->seaLevel;
    const RandomState& random = *params.router->randomState;
    system->dualFactory = random.dualFactory;
    system->plainFactory = random.plainFactory;

    const BlockRegistry& registry = *params.blockRegistry;
    // The places in this list are used by number below: 0 is the router's default block, 1 and 2
    // become snowBlock and packedIce, and 3 to 9 fill the members of ClayBandBlocks by position.
    const std::string names[] = {params.router->defaultBlock,
                                 "zuriredev:snow_block",
                                 "zuriredev:packed_ice",
                                 "zuriredev:terracotta",
                                 "zuriredev:orange_terracotta",
                                 "zuriredev:yellow_terracotta",
                                 "zuriredev:brown_terracotta",
                                 "zuriredev:red_terracotta",
                                 "zuriredev:white_terracotta",
                                 "zuriredev:light_gray_terracotta"};
    Block blocks[10] = {};
    // All ten must be known to the registry, even if the rules would make no use of some of them.
    for (size_t k = 0; k < 10; ++k) {
        const auto state = registry.parseState(names[k]);
        if (!state) {
            error = "material system: unknown block " + names[k];
            return nullptr;
        }
        blocks[k] = *state;
    }
    system->defaultBlock = blocks[0];
    system->snowBlock = blocks[1];
    system->packedIce = blocks[2];
    system->defaultBlockIndex = registry.stateInfo(system->defaultBlock).block;
    // A registry without water is accepted, and waterBlockIndex then keeps its initial value. The
    // biome ids below are not tested either.
    if (const auto water = registry.findBlock("water")) system->waterBlockIndex = *water;
    system->erodedBadlands = params.biomes->idOf("zuriredev:eroded_badlands");
    system->frozenOcean = params.biomes->idOf("zuriredev:frozen_ocean");
    system->deepFrozenOcean = params.biomes->idOf("zuriredev:deep_frozen_ocean");

    for (size_t k = 0; k < kMaterialNoiseNames.size(); ++k) {
        std::string reason;
        system->noises[k] = random.noise(kMaterialNoiseNames[k], reason);
        if (!system->noises[k]) {
            error = std::string("material system: noise ") + kMaterialNoiseNames[k] + ": " + reason;
            return nullptr;
        }
    }

    // The bands get a random source of their own, seeded from the plain factory's seed and this
    // name, so draws made elsewhere do not affect them. Changing the name would change the bands.
    const Seed128 bandSeed = md5Seed("zuriredev:clay_bands");
    XoroshiroRandomSource bandRandom(system->plainFactory.seedLo ^ bandSeed.lo, system->plainFactory.seedHi ^ bandSeed.hi);
    generateClayBands(bandRandom, {blocks[3], blocks[4], blocks[5], blocks[6], blocks[7], blocks[8], blocks[9]},
                      system->clayBands);

    {
        // The rules may widen the ranges in densityUses until this block ends, so the loop after
        // it cannot run sooner.
        MaterialCompiler compiler(*system, error);
        if (!compiler.compileRoot(params.rootRule)) {
            if (error.empty()) error = "material system: rule compilation failed";
            return nullptr;
        }
    }

    const int32_t top = system->minY + system->height - 1;
    for (DensityUse& use : system->densityUses) {
        // The range is cut to the world's heights, then startY is lowered to a multiple of 16, but
        // not below minY. With minY -64, a use of -50 to 50 starts at -64 and has 50 + 64 + 1 =
        // 115 rows; one whose lowY is 5 starts at 0.
        use.lowY = std::max(use.lowY, system->minY);
        use.highY = std::min(use.highY, top);
        use.startY = static_cast<int32_t>(std::max<int64_t>(floorDiv(use.lowY, 16) * 16, system->minY));
        // A range that ends below startY gives 0 and not a negative count.
        use.count = static_cast<int32_t>(std::max<int64_t>(0, int64_t{use.highY} - use.startY + 1));
        if (!use.handle.empty() && use.handle.holder->program) {
            const DensityNode& root = use.handle.holder->program->nodes[static_cast<size_t>(use.handle.node)];
            // Pointwise requires that the root is neither an interpolated node nor marked as
            // holding one. Without a program both flags keep their initial values.
            use.pointwise = root.kind() != DensityOp::Interpolated && root.hasInterpolated == 0;
            use.alongY = (root.axes & kAxisY) != 0;
        }
    }

    // An empty state table still gives one entry, so index 0 can be read. Of each state's byte the
    // lowest two bits are kept.
    system->blockFlags.resize(std::max<size_t>(params.stateTable->size(), 1), 0);
    for (size_t k = 0; k < params.stateTable->size(); ++k) system->blockFlags[k] = (*params.stateTable)[k] & 3;
    return system;
}

}  // namespace drovik::worldgen
