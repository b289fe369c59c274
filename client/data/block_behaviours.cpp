/*
 * Turns block-behaviours.json and the block tag files into tables with one entry per registry
 * block, indexed by block number. BlockBehaviours parses the JSON into a trimmed tree, while
 * BlockSupport searches the raw text, then adds what the block names and properties tell, and last
 * the masks built from tags. Both loaders size their tables by the registry they are given and
 * pass over names it does not know. When the JSON file cannot be read they return null with a
 * sentence in error; a tag file that cannot be read just adds no blocks to its mask.
 */
#include "client/data/block_behaviours.h"

#include <nlohmann/json.hpp>

#include "client/data/data_cache.h"
#include "client/app/core/json_budget.h"
#include "client/app/core/json_budget_keep.h"
#include "platform/files.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;
// BlockSupport scans the file's text and builds no tree.
constexpr uint64_t kMaxFile = uint64_t{1} << 30;
// Each tag file may take up to 16 MiB; the 1 GiB limit above is for the one large file that is
// scanned as text.
constexpr uint64_t kMaxTagFile = uint64_t{16} << 20;

// Entries that are not strings are skipped and a value that is no array holds nothing, so the
// loader can pass a "class" member of any kind without checking it first.
bool holds(const json& list, std::string_view name) {
    if (!list.is_array()) return false;
    for (const json& v : list)
        if (v.is_string() && v.get_ref<const std::string&>() == name) return true;
    return false;
}

// Reads an object of the form {block name: odds}. The odds go to the blocks named by its keys, not
// to the block whose fields hold the object, so out must already have its full size. When two
// elements name the same block, the later one wins.
void readOdds(const json& fields, const char* member, const BlockRegistry& registry, std::vector<int16_t>& out) {
    auto it = fields.find(member);
    if (it == fields.end() || !it->is_object()) return;
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (!e->is_number_integer()) continue;
        auto b = registry.findBlock(e.key());
        if (!b || static_cast<size_t>(*b) >= out.size()) continue;
        // A large unsigned number has to be fetched as uint64_t. The casts below then keep the low
        // 16 bits, going through unsigned types so that the wrap is well defined: 65535 is stored
        // as -1 and 40000 as -25536.
        const int64_t v = e->is_number_unsigned() ? static_cast<int64_t>(e->get<uint64_t>()) : e->get<int64_t>();
        out[static_cast<size_t>(*b)] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
    }
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

}  // namespace

// Walks the path segment by segment against a list of permitted characters. As neither ':' nor a
// backslash is on it, names with a namespace or a drive letter are refused along with upper-case
// ones. markBlockTag relies on this before it joins a name to the tag folder.
bool isSafeResourcePath(std::string_view path) {
    if (path.empty()) return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is noticed: for "a/" start becomes 2, equal to the
    // size, and the extra round finds an empty segment. A leading or doubled slash fails through
    // an empty segment too.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        for (char c : segment)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::shared_ptr<BlockBehaviours> BlockBehaviours::loadFromGameData(const fs::path& dataFolder,
                                                                   const BlockRegistry& registry, std::string& error) {
    // A file past the budget's text is not read whole: the parse would refuse it all the same.
    FileReadFailure failure;
    auto bytes = readFileBytes(dataFolder / "block-behaviours.json", kDataTableJsonBudget.textBytes, &failure);
    if (!bytes) {
        error = failure.kind == FileReadFailure::TooLarge
                    ? "block-behaviours.json is larger than " + std::to_string(kDataTableJsonBudget.textBytes) + " bytes"
                    : "block-behaviours.json is missing";
        return nullptr;
    }
    // The large sections are dropped while parsing, never built.
    const json::parser_callback_t dropLarge = [](int depth, json::parse_event_t event, json& parsed) {
        // At depth 1 the key events are the members of the top-level object. Returning false for a
        // key drops the member with its whole value, while a member called "items" deeper down is
        // kept.
        if (depth == 1 && event == json::parse_event_t::key && parsed.is_string()) {
            const auto& k = parsed.get_ref<const std::string&>();
            return !(k == "states" || k == "fluids" || k == "items");
        }
        return true;
    };
    std::string why;
    const std::optional<json> parsed = parseJsonKeeping(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), kDataTableJsonBudget, dropLarge, &why);
    // Text that is not JSON at all goes on to the general message below. Other reasons, such as a
    // budget that was passed, are reported in their own words.
    if (!parsed && why != "is not JSON") {
        error = "block-behaviours.json " + why;
        return nullptr;
    }
    // A discarded value is neither object nor array, so a failed parse takes the same exit as a
    // file of the wrong shape. It is static because root is only a reference to it.
    static const json notRead(json::value_t::discarded);
    const json& root = parsed ? *parsed : notRead;
    // The iterator is compared with root.end() only after is_object() has been tested, so the
    // end() used for other kinds is never dereferenced.
    auto list = root.is_object() ? root.find("blocks") : root.end();
    if (!root.is_object() || list == root.end() || !list->is_array()) {
        error = "block-behaviours.json is not what was expected";
        return nullptr;
    }
    const size_t n = registry.blocks.size();
    auto table = std::make_shared<BlockBehaviours>();
    table->flags.assign(n, 0);
    table->igniteOdds.assign(n, 0);
    table->burnOdds.assign(n, 0);
    // Block numbers start at 0, so "hardens into nothing" needs a value outside their range.
    table->concreteBlock.assign(n, -1);
    static const json emptyArray = json::array();
    static const json emptyObject = json::object();
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        auto name = element.find("name");
        if (name == element.end() || !name->is_string()) continue;
        auto found = registry.findBlock(name->get_ref<const std::string&>());
        if (!found || static_cast<size_t>(*found) >= n) continue;
        const size_t b = static_cast<size_t>(*found);
        auto c = element.find("class");
        auto i = element.find("interfaces");
        // The shared empty values stand in for absent members, so the code below can use plain
        // references without null checks.
        const json& classes = c == element.end() ? emptyArray : *c;
        const json& interfaces = i == element.end() ? emptyArray : *i;
        // The bits are collected in a local and then assigned, not merged, so if a block name
        // occurs twice its last element decides the flags. A block can carry several bits: a class
        // list with both "BaseFireBlock" and "FireBlock" gives 0x02 | 0x04 = 0x06.
        uint8_t flags = 0;
        if (holds(interfaces, "Fallable")) flags |= BehaviourFlag::Fallable;
        if (holds(classes, "BaseFireBlock")) flags |= BehaviourFlag::BaseFire;
        if (holds(classes, "FireBlock")) flags |= BehaviourFlag::Fire;
        if (holds(classes, "TntBlock")) flags |= BehaviourFlag::Tnt;
        if (holds(classes, "AnvilBlock")) flags |= BehaviourFlag::Anvil;
        if (holds(classes, "ConcretePowderBlock")) flags |= BehaviourFlag::ConcretePowder;
        table->flags[b] = flags;
        auto f = element.find("fields");
        const json& fields = f == element.end() ? emptyObject : *f;
        // The flags are already stored here, so an element with unusable fields still keeps them.
        if (!fields.is_object()) continue;
        auto concrete = fields.find("concrete");
        if (concrete != fields.end() && concrete->is_string())
            if (auto target = registry.findBlock(concrete->get_ref<const std::string&>())) table->concreteBlock[b] = *target;
        readOdds(fields, "igniteOdds", registry, table->igniteOdds);
        readOdds(fields, "burnOdds", registry, table->burnOdds);
    }
    return table;
}

// Adds the blocks of one tag to mask and calls itself for each tag included with "#". It only ever
// sets entries to 1, so included tags form a union and their order does not matter. Entries that
// name no registry block are passed over.
void markBlockTag(const fs::path& tagFolder, const BlockRegistry& registry, const std::string& tagName,
                  std::vector<uint8_t>& mask, std::set<std::string>& visited) {
    // The name is recorded before the file is opened. That ends a cycle such as a including b and
    // b including a, and a tag reached by two routes is read once.
    if (!visited.insert(tagName).second) return;
    // This must come before the path is built, because names also arrive from the "values" lists
    // of tag files.
    if (!isSafeResourcePath(tagName)) return;
    auto bytes = datacache::readWholeFile(tagFolder / (tagName + ".json"), kMaxTagFile);
    if (!bytes) return;
    const std::optional<json> parsed =
        parseJsonWithin(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), kDataFileJsonBudget);
    if (!parsed || !parsed->is_object()) return;
    const json& root = *parsed;
    auto values = root.find("values");
    if (values == root.end() || !values->is_array()) return;
    for (const json& v : *values) {
        std::string value;
        if (v.is_string()) {
            value = v.get<std::string>();
        } else if (v.is_object()) {
            // The object form of an entry carries its name in "id"; its other members have no
            // influence here.
            auto id = v.find("id");
            if (id == v.end() || !id->is_string()) continue;
            value = id->get<std::string>();
        } else {
            continue;
        }
        if (value.empty()) continue;
        if (value[0] == '#') {
            std::string_view rest = std::string_view(value).substr(1);
            // The prefix is 10 characters long, so "#zuriredev:crops" becomes "crops". Another
            // namespace keeps its colon and is then refused by isSafeResourcePath.
            if (rest.size() > 9 && rest.substr(0, 10) == "zuriredev:") rest.remove_prefix(10);
            markBlockTag(tagFolder, registry, std::string(rest), mask, visited);
        } else if (auto b = registry.findBlock(value); b && static_cast<size_t>(*b) < mask.size()) {
            mask[static_cast<size_t>(*b)] = 1;
        }
    }
}

std::vector<uint8_t> blockTagMask(const fs::path& tagFolder, const BlockRegistry& registry, const std::string& tagName) {
    std::vector<uint8_t> mask(registry.blocks.size(), 0);
    std::set<std::string> visited;
    markBlockTag(tagFolder, registry, tagName, mask, visited);
    return mask;
}

// Fills the tables in three steps: plant kinds from the class lists in the text, torches and
// two-half blocks from the registry itself, and ground masks from the tags. The table keeps a
// plain pointer to the registry, so the registry must outlive it.
std::shared_ptr<BlockSupport> BlockSupport::loadFromGameData(const fs::path& dataFolder, const BlockRegistry& registry,
                                                             std::string& error) {
    auto bytes = datacache::readWholeFile(dataFolder / "block-behaviours.json", kMaxFile);
    if (!bytes) {
        error = "block-behaviours.json is not in " + datacache::pathText(dataFolder);
        return nullptr;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const size_t n = registry.blocks.size();
    std::shared_ptr<BlockSupport> table(new BlockSupport);
    table->registry = &registry;
    table->plantKind.assign(n, 0);
    table->twoHalf.assign(n, 0);
    table->torchKind.assign(n, 0);

    // These patterns match the text byte for byte, so the scan depends on a file written without
    // spaces, with "name" as the first member of a block's object and "class" after it.
    constexpr std::string_view blockStart = "{\"name\":\"zuriredev:";
    constexpr std::string_view classStart = "\"class\":[";
    static_assert(blockStart.size() == 19 && classStart.size() == 9);
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(blockStart, pos);
        if (at == std::string_view::npos) break;
        const size_t nameStart = at + blockStart.size();
        const size_t quote = text.find('"', nameStart);
        if (quote == std::string_view::npos) break;
        const std::string_view name = text.substr(nameStart, quote - nameStart);
        const size_t cls = text.find(classStart, quote);
        if (cls == std::string_view::npos) break;
        const size_t listStart = cls + classStart.size();
        // The first ']' ends the list, which holds for a flat list of class names.
        const size_t close = text.find(']', listStart);
        if (close == std::string_view::npos) break;
        const std::string_view classes = text.substr(listStart, close - listStart);
        if (auto b = registry.findBlock(name); b && static_cast<size_t>(*b) < n) {
            // The quotes are part of the search, so "CropBlock" is not found inside a longer class
            // name that merely ends with it.
            auto has = [&](std::string_view c) { return contains(classes, "\"" + std::string(c) + "\""); };
            uint8_t kind = 0;
            // The first match decides, so the order matters when a list holds several of these
            // classes. A list with both "WitherRoseBlock" and "FlowerBlock" gives 0, because the
            // rose is tested before the flowers.
            if (has("CropBlock")) kind = 2;
            else if (has("DryVegetationBlock")) kind = 3;
            else if (has("WitherRoseBlock")) kind = 0;
            else if (has("DoublePlantBlock") || has("TallGrassBlock") || has("FlowerBlock") || has("SaplingBlock"))
                kind = 1;
            else if (has("SweetBerryBushBlock"))
                kind = 1;
            table->plantKind[static_cast<size_t>(*b)] = kind;
        }
        // Continuing from the closing bracket skips what was just read, and since close lies
        // beyond at, every round moves forward.
        pos = close;
    }

    // This pass reads the registry and not the file, so blocks the file does not list are covered
    // as well.
    for (size_t i = 0; i < n; ++i) {
        const BlockType& b = registry.blocks[i];
        const std::string& name = b.name;
        // The name must end in "torch", and five characters are enough. "redstone_torch" gives 1
        // and "soul_wall_torch" gives 2.
        if (name.size() > 4 && name.compare(name.size() - 5, 5, "torch") == 0)
            table->torchKind[i] = name.size() >= 10 && contains(name, "wall_torch") ? 2 : 1;
        // The value is checked as well as the property name, since a "half" property without
        // "lower" among its values does not make a block of two stacked halves.
        for (const BlockProperty& p : b.properties)
            if (p.name == "half")
                for (const std::string& v : p.values)
                    if (v == "lower") table->twoHalf[i] = 1;
    }

    const fs::path tags = dataFolder / "data" / "zuriredev" / "tags" / "block";
    table->supportsVegetation = blockTagMask(tags, registry, "supports_vegetation");
    table->supportsCrops = blockTagMask(tags, registry, "supports_crops");
    table->supportsDryVegetation = blockTagMask(tags, registry, "supports_dry_vegetation");
    return table;
}

}  // namespace drovik
