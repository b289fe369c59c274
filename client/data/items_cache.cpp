/*
 * Stores the item registry as a binary file and reads it back as long as the two source files keep
 * the sizes and times recorded in it. The file holds a magic, the key, a record count and then one
 * record per item in registry order. Writer and reader spell out the same field sequence by hand,
 * so a field added, removed or moved in one needs the same change in the other. The reader checks
 * the header before any record and adds items as it goes, so a failure midway leaves the earlier
 * items in the registry.
 */
#include "client/data/items_cache.h"

#include <cstring>

#include "client/data/data_cache.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {

// A new record layout needs a new magic: the key describes only the source files, so a cache in
// the old layout would still match it.
constexpr char kMagic[4] = {'D', 'I', 'R', '2'};
// The smallest record: six empty strings, the fixed-size fields and no tool rules.
constexpr uint64_t kMinRecord = 71;
// An empty text takes its two-byte length, then come a flag byte and two four-byte values: 2 + 1 +
// 4 + 4 = 11.
constexpr uint64_t kMinToolRule = 11;
// 65535 records of sane size stay far below this; a bigger file is not a cache of ours.
constexpr uint64_t kMaxCacheBytes = uint64_t{256} << 20;

bool flag(datacache::Reader& in) { return in.get<uint8_t>() != 0; }

}  // namespace

ItemDataKey itemDataKey(const fs::path& dataFolder) {
    ItemDataKey key;
    auto items = datacache::fileStamp(dataFolder / "items.json");
    auto registries = datacache::fileStamp(dataFolder / "registries.json");
    // With either stamp missing the key stays invalid, and both reading and writing refuse an
    // invalid key.
    if (!items || !registries) return key;
    key.itemsSize = items->size;
    key.registriesSize = registries->size;
    key.itemsTime = items->time;
    key.registriesTime = registries->time;
    key.valid = true;
    return key;
}

bool readItemCache(const fs::path& cacheFile, const ItemDataKey& key, ItemRegistry& registry) {
    auto bytes = datacache::readWholeFile(cacheFile, kMaxCacheBytes);
    if (!bytes) return false;
    return readItemCacheBytes(bytes->data(), bytes->size(), key, registry);
}

bool readItemCacheBytes(const uint8_t* data, size_t size, const ItemDataKey& key, ItemRegistry& registry) {
    if (!key.valid) return false;
    datacache::Reader in(data, size);
    char magic[4];
    if (!in.bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
    // The operands are evaluated left to right, which matches the order the writer put them in.
    // The reader's state is asked last, so that values from a header cut short are not accepted.
    if (in.get<uint64_t>() != key.itemsSize || in.get<uint64_t>() != key.registriesSize ||
        in.get<int64_t>() != key.itemsTime || in.get<int64_t>() != key.registriesTime || !in.ok())
        return false;
    // The count comes from the file, so it is held against the room left in the registry and the
    // smallest record size before the loop trusts it.
    const uint32_t count = in.get<uint32_t>();
    // A registry without record 0 is of no use to any reader.
    if (!in.ok() || count == 0 || count > kMaxItems - registry.items.size() || !in.has(count, kMinRecord))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ItemInfo item;
        item.name = in.string();
        item.nameKey = in.string();
        item.model = in.string();
        item.useRemainder = in.string();
        item.maxStackSize = in.get<int32_t>();
        item.maxDamage = in.get<int32_t>();
        // This byte and the two slot bytes stay plain integers until their ranges are checked;
        // only then are they cast to enumerations.
        const uint8_t rarity = in.get<uint8_t>();
        item.glint = flag(in);
        const bool hasFood = flag(in);
        FoodInfo food;
        // The food fields are present in each record, even for an item without food, so they must
        // be consumed whatever the flag says.
        food.nutrition = in.get<int32_t>();
        food.saturation = in.get<float>();
        food.canAlwaysEat = in.get<uint8_t>() != 0;
        uint8_t reserved[3];
        // The padding is read only to move past it; without this the tool flag would be taken from
        // the wrong byte.
        in.bytes(reserved, 3);
        if (hasFood) item.food = food;
        item.isTool = flag(in);
        item.damagePerBlock = in.get<int32_t>();
        const uint16_t rules = in.get<uint16_t>();
        // Checked before the loop, so a damaged count of up to 65535 does not fill the list with
        // rules the data cannot hold.
        if (!in.has(rules, kMinToolRule)) return false;
        for (uint16_t r = 0; r < rules; ++r) {
            ToolRule rule;
            rule.blocks = in.string();
            rule.hasSpeed = flag(in);
            rule.speed = in.get<float>();
            rule.correctForDrops = in.get<int32_t>();
            item.toolRules.push_back(std::move(rule));
        }
        item.attackDamage = in.get<float>();
        item.attackSpeed = in.get<float>();
        item.hasAttackModifiers = flag(in);
        item.armor = in.get<float>();
        item.armorToughness = in.get<float>();
        const uint8_t armorSlot = in.get<uint8_t>();
        const uint8_t equipSlot = in.get<uint8_t>();
        item.burnTicks = in.get<int32_t>();
        item.consumable = flag(in);
        item.consumeSeconds = in.get<float>();
        item.animation = in.string();
        item.sound = in.string();
        item.consumeParticles = flag(in);
        // One check covers all the reads of the record, and it comes before the item is added.
        if (!in.ok()) return false;
        // The enumerations hold only their named values; anything else is a damaged file.
        if (rarity > 3 || armorSlot > 8 || equipSlot > 8) return false;
        item.rarity = static_cast<Rarity>(rarity);
        item.armorSlot = static_cast<EquipmentSlot>(armorSlot);
        item.equipSlot = static_cast<EquipmentSlot>(equipSlot);
        registry.addItem(std::move(item));
    }
    return true;
}

void writeItemCache(const fs::path& cacheFile, const ItemDataKey& key, const ItemRegistry& registry) {
    if (!key.valid || registry.items.empty() || registry.items.size() > kMaxItems) return;
    // The whole image is built in memory, so an early return below leaves an existing cache file
    // as it was.
    datacache::Writer out;
    out.bytes(kMagic, 4);
    out.put<uint64_t>(key.itemsSize);
    out.put<uint64_t>(key.registriesSize);
    out.put<int64_t>(key.itemsTime);
    out.put<int64_t>(key.registriesTime);
    out.put<uint32_t>(static_cast<uint32_t>(registry.items.size()));
    for (const ItemInfo& item : registry.items) {
        if (!out.string(item.name) || !out.string(item.nameKey) || !out.string(item.model) ||
            !out.string(item.useRemainder))
            return;
        out.put<int32_t>(item.maxStackSize);
        out.put<int32_t>(item.maxDamage);
        out.put<uint8_t>(static_cast<uint8_t>(item.rarity));
        out.put<uint8_t>(item.glint);
        out.put<uint8_t>(item.food.has_value());
        // The default value only makes the fields readable; an item without food is written with
        // zeros, which keeps the layout the same for both cases.
        const FoodInfo food = item.food.value_or(FoodInfo{});
        out.put<int32_t>(item.food ? food.nutrition : 0);
        out.put<float>(item.food ? food.saturation : 0.0f);
        out.put<uint8_t>(item.food ? food.canAlwaysEat : 0);
        const uint8_t reserved[3] = {0, 0, 0};
        out.bytes(reserved, 3);
        out.put<uint8_t>(item.isTool);
        out.put<int32_t>(item.damagePerBlock);
        // The count is stored in 16 bits: without this check 65536 rules would be written as 0 and
        // the reader would take the rules for the next fields.
        if (item.toolRules.size() > 65535) return;
        out.put<uint16_t>(static_cast<uint16_t>(item.toolRules.size()));
        for (const ToolRule& rule : item.toolRules) {
            if (!out.string(rule.blocks)) return;
            out.put<uint8_t>(rule.hasSpeed);
            out.put<float>(rule.speed);
            out.put<int32_t>(rule.correctForDrops);
        }
        out.put<float>(item.attackDamage);
        out.put<float>(item.attackSpeed);
        out.put<uint8_t>(item.hasAttackModifiers);
        out.put<float>(item.armor);
        out.put<float>(item.armorToughness);
        out.put<uint8_t>(static_cast<uint8_t>(item.armorSlot));
        out.put<uint8_t>(static_cast<uint8_t>(item.equipSlot));
        out.put<int32_t>(item.burnTicks);
        out.put<uint8_t>(item.consumable);
        out.put<float>(item.consumeSeconds);
        if (!out.string(item.animation) || !out.string(item.sound)) return;
        out.put<uint8_t>(item.consumeParticles);
    }
    // Reached only when every record fitted the format, so a partial image is not written out.
    datacache::replaceFile(cacheFile.parent_path(), cacheFile.filename().string(), out.out);
}

}  // namespace drovik
