// recipes.cache: the recipes in binary form, keyed by registries.json, the recipe and item tag
// folders' own times and the item count. Every distinct ingredient list is stored once, in a table
// the records refer to by index (0 the empty list).
#include <cstring>
#include <unordered_map>

#include "client/data/data_cache.h"
#include "client/data/item_registry.h"
#include "client/data/recipes.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {

// The only mark of the file's layout. If the order or width of a field changes, this must change
// too, or files written earlier would be read with the wrong layout.
constexpr char kMagic[4] = {'D', 'R', 'C', '2'};
// The most lists and the most records of one kind a cache may hold.
constexpr uint32_t kMaxEntries = 100000;
// Far above any real cache (the game's recipes take some hundred kilobytes).
constexpr uint64_t kMaxCacheBytes = uint64_t{64} << 20;

// A folder that cannot be measured yields one fixed value, so a data folder without item tags
// still gets the same key on each start. The count is in raw clock ticks and is only compared for
// equality.
int64_t folderTime(const fs::path& folder) {
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(folder, ec);
    return (ec ? fs::file_time_type::min() : time).time_since_epoch().count();
}

// Numbers the distinct non-empty ingredients from 1 in the order they are first met.
class IngredientTable {
public:
    // Looks up by storage address first, then by content. The content step catches equal lists
    // that were built separately, so they still get one number.
    uint32_t indexOf(const Ingredient& ingredient) {
        if (ingredient.empty()) return 0;
        // Copies of one ingredient share their storage: found without comparing the ids.
        if (auto it = byStorage_.find(ingredient.begin()); it != byStorage_.end()) return it->second;
        const size_t hash = ingredientHash(ingredient);
        auto [first, last] = byContent_.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (lists_[it->second - 1] == ingredient) {
                // This address belongs to the caller's list and is not kept alive by lists_, so
                // the recipes must outlive the table.
                byStorage_.emplace(ingredient.begin(), it->second);
                return it->second;
            }
        lists_.push_back(ingredient);
        // Taken after the push, so the first list gets 1 and 0 stays free for the empty list. The
        // list numbered k is therefore lists_[k - 1].
        const auto index = static_cast<uint32_t>(lists_.size());
        byContent_.emplace(hash, index);
        byStorage_.emplace(ingredient.begin(), index);
        return index;
    }
    const std::vector<Ingredient>& lists() const { return lists_; }

private:
    std::vector<Ingredient> lists_;
    std::unordered_map<const uint16_t*, uint32_t> byStorage_;
    std::unordered_multimap<size_t, uint32_t> byContent_;
};

// Every ingredient in the order the cache writes them.
template <class Visit>
void forEachIngredient(const RecipeManager& m, Visit&& visit) {
    // Every ingredient a record refers to has to be visited here. One left out would be numbered
    // only after the table was written, and the reader refuses an index beyond the table.
    for (const ShapedRecipe& r : m.shaped)
        for (const Ingredient& cell : r.cells) visit(cell);
    for (const ShapelessRecipe& r : m.shapeless)
        for (const Ingredient& i : r.ingredients) visit(i);
    for (const TransmuteRecipe& r : m.transmute) {
        visit(r.input);
        visit(r.material);
    }
    for (const CookingRecipe& r : m.cooking) visit(r.ingredient);
}

void putResult(datacache::Writer& out, const ItemStack& result) {
    // The id keeps its bits through the signed type: 40000 is stored as -25536 and cast back to
    // 40000 on reading. Of the stack, only id and count are written.
    out.put<int16_t>(static_cast<int16_t>(result.id));
    out.put<int32_t>(result.count);
}

}  // namespace

RecipeCacheKey RecipeManager::cacheKey(const fs::path& dataFolder, const ItemRegistry& items) {
    RecipeCacheKey key;
    const auto registries = datacache::fileStamp(dataFolder / "registries.json");
    // The key stays invalid here, and loadFromGameData then neither reads nor writes a cache.
    if (!registries) return key;
    key.registriesSize = registries->size;
    key.registriesTime = registries->time;
    key.recipeFolderTime = folderTime(recipeFolder(dataFolder));
    key.itemTagFolderTime = folderTime(dataFolder / "data" / "zuriredev" / "tags" / "item");
    key.itemCount = static_cast<uint32_t>(items.items.size());
    key.valid = true;
    return key;
}

// Works in two passes, because the table precedes the records in the file: the first numbers the
// lists, the second writes records that look those numbers up. The order of the fields must stay
// the same as in readCacheBytes. An empty vector means failure, since a finished cache holds at
// least its header.
std::vector<uint8_t> RecipeManager::cacheBytes(const RecipeCacheKey& key, const RecipeManager& m) {
    IngredientTable table;
    forEachIngredient(m, [&](const Ingredient& i) { table.indexOf(i); });

    datacache::Writer out;
    out.bytes(kMagic, 4);
    out.put<uint64_t>(key.registriesSize);
    out.put<int64_t>(key.registriesTime);
    out.put<int64_t>(key.recipeFolderTime);
    out.put<int64_t>(key.itemTagFolderTime);
    out.put<uint32_t>(key.itemCount);
    out.put<uint32_t>(0);  // reserved

    out.put<uint32_t>(static_cast<uint32_t>(table.lists().size()));
    for (const Ingredient& list : table.lists()) {
        // The length is stored in 16 bits; a list of all 65536 possible ids would be written as
        // length 0.
        if (list.size() > 65535) return {};
        out.put<uint16_t>(static_cast<uint16_t>(list.size()));
        // The ids go out as they lie in memory, in the machine's own byte order, and are read back
        // the same way.
        out.bytes(list.begin(), list.size() * sizeof(uint16_t));
    }

    // The one-byte fields hold what a grid can match; a record beyond them leaves the cache unwritten.
    out.put<uint32_t>(static_cast<uint32_t>(m.shaped.size()));
    for (const ShapedRecipe& r : m.shaped) {
        // The number of cells is not stored. The reader works it out as width x height, so a
        // differing cell list would shift everything after it.
        if (r.width < 0 || r.width > 255 || r.height < 0 || r.height > 255 || r.ingredientCount < 0 ||
            r.ingredientCount > 255 || r.cells.size() != static_cast<size_t>(r.width) * static_cast<size_t>(r.height))
            return {};
        if (!out.string(r.id)) return {};
        out.put<uint8_t>(static_cast<uint8_t>(r.width));
        out.put<uint8_t>(static_cast<uint8_t>(r.height));
        out.put<uint8_t>(r.symmetric ? 1 : 0);
        out.put<uint8_t>(static_cast<uint8_t>(r.ingredientCount));
        for (const Ingredient& cell : r.cells) out.put<uint32_t>(table.indexOf(cell));
        putResult(out, r.result);
    }
    out.put<uint32_t>(static_cast<uint32_t>(m.shapeless.size()));
    for (const ShapelessRecipe& r : m.shapeless) {
        if (r.ingredients.size() > 255 || !out.string(r.id)) return {};
        out.put<uint8_t>(static_cast<uint8_t>(r.ingredients.size()));
        for (const Ingredient& i : r.ingredients) out.put<uint32_t>(table.indexOf(i));
        putResult(out, r.result);
    }
    out.put<uint32_t>(static_cast<uint32_t>(m.transmute.size()));
    for (const TransmuteRecipe& r : m.transmute) {
        if (!out.string(r.id)) return {};
        out.put<uint32_t>(table.indexOf(r.input));
        out.put<uint32_t>(table.indexOf(r.material));
        out.put<uint16_t>(r.resultItem);
    }
    out.put<uint32_t>(static_cast<uint32_t>(m.cooking.size()));
    for (const CookingRecipe& r : m.cooking) {
        if (!out.string(r.id)) return {};
        out.put<uint8_t>(static_cast<uint8_t>(r.type));
        out.put<uint32_t>(table.indexOf(r.ingredient));
        putResult(out, r.result);
        out.put<int32_t>(r.cookingTime);
        out.put<float>(r.experience);
    }
    // The result is a member of a local object, which a plain return would copy; hence the
    // explicit move.
    return std::move(out.out);
}

void RecipeManager::writeCache(const fs::path& cacheFile, const RecipeCacheKey& key, const RecipeManager& manager) {
    const std::vector<uint8_t> bytes = cacheBytes(key, manager);
    // Nothing is replaced when the recipes could not be encoded, so a file already there stays as
    // it was.
    if (bytes.empty()) return;
    datacache::replaceFile(cacheFile.parent_path(), cacheFile.filename().string(), bytes);
}

bool RecipeManager::readCache(const fs::path& cacheFile, const RecipeCacheKey& key, RecipeManager& manager) {
    auto bytes = datacache::readWholeFile(cacheFile, kMaxCacheBytes);
    if (!bytes) return false;
    return readCacheBytes(bytes->data(), bytes->size(), key, manager);
}

// Records go into the manager as they are read, so a false result can leave it partly filled. Some
// errors return at once; those met inside the helper lambdas clear `sound`, which the loops and
// the final return test.
bool RecipeManager::readCacheBytes(const uint8_t* data, size_t size, const RecipeCacheKey& key, RecipeManager& m) {
    datacache::Reader in(data, size);
    char magic[4];
    if (!in.bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
    // The operands run from left to right, so the reads follow the order in which cacheBytes wrote
    // the key. ok() comes last to catch data that ended within it.
    if (in.get<uint64_t>() != key.registriesSize || in.get<int64_t>() != key.registriesTime ||
        in.get<int64_t>() != key.recipeFolderTime || in.get<int64_t>() != key.itemTagFolderTime ||
        in.get<uint32_t>() != key.itemCount || !in.ok())
        return false;
    in.get<uint32_t>();  // reserved

    // The table; entry 0 is the empty list. Lists are strictly ascending ids of registered items.
    const uint32_t n = in.get<uint32_t>();
    if (!in.ok() || n > kMaxEntries) return false;
    // The default entry at 0 lets stored indexes be used unchanged: with n lists the table has n +
    // 1 entries, and n is the highest valid index.
    std::vector<Ingredient> table(1);
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t count = in.get<uint16_t>();
        // The length is checked against the remaining data before the ids are read, as the outcome
        // of that read is not looked at.
        if (!in.ok() || count == 0 || !in.has(count, 2)) return false;
        ids.resize(count);
        in.bytes(ids.data(), count * sizeof(uint16_t));
        // A list out of order is refused, not repaired: 3, 7, 7 fails at the third id. The test on
        // k keeps the first id from being compared with one before it.
        for (size_t k = 0; k < ids.size(); ++k)
            if (ids[k] >= key.itemCount || (k && ids[k] <= ids[k - 1])) return false;
        table.emplace_back(ids);
    }
    // An index into the table; the empty list only where a blank is allowed.
    bool sound = true;
    // On a bad index it hands back the empty list, so the record can be finished before the loop
    // stops. The table no longer grows at this point, which keeps the returned references valid,
    // and recipes copying one entry share its storage again.
    auto ingredient = [&](bool blankAllowed) -> const Ingredient& {
        const uint32_t index = in.get<uint32_t>();
        if (!in.ok() || index > n || (index == 0 && !blankAllowed)) {
            sound = false;
            return table[0];
        }
        return table[index];
    };
    auto item = [&](uint16_t id) {
        if (id >= key.itemCount) sound = false;
        return id;
    };
    auto result = [&] {
        // The id is read in a statement of its own because the order in which constructor
        // arguments are evaluated is not fixed, and the id comes before the count in the data.
        const uint16_t id = item(static_cast<uint16_t>(in.get<int16_t>()));
        return ItemStack(id, in.get<int32_t>());
    };
    auto sectionCount = [&] {
        const uint32_t count = in.get<uint32_t>();
        // A count over the limit clears `sound`, which each loop tests before its first record.
        if (count > kMaxEntries) sound = false;
        return count;
    };

    const uint32_t shapedCount = sectionCount();
    for (uint32_t i = 0; sound && in.ok() && i < shapedCount; ++i) {
        ShapedRecipe r;
        r.id = in.string();
        r.width = in.get<uint8_t>();
        r.height = in.get<uint8_t>();
        r.symmetric = in.get<uint8_t>() != 0;
        r.ingredientCount = in.get<uint8_t>();
        // Checked before the loop below, which therefore reads nine cells at most.
        if (!in.ok() || r.width < 1 || r.width > 3 || r.height < 1 || r.height > 3) return false;
        int32_t filled = 0;
        for (int32_t c = 0; c < r.width * r.height; ++c) {
            r.cells.push_back(ingredient(true));
            filled += r.cells.back().empty() ? 0 : 1;
        }
        // craft compares ingredientCount with the number of occupied cells before it looks at any
        // cell, so a wrong count would keep the recipe from ever matching. A 2x2 recipe with one
        // blank must say 3.
        if (filled != r.ingredientCount) return false;
        r.result = result();
        m.shaped.push_back(std::move(r));
    }
    const uint32_t shapelessCount = sectionCount();
    for (uint32_t i = 0; sound && in.ok() && i < shapelessCount; ++i) {
        ShapelessRecipe r;
        r.id = in.string();
        const uint8_t count = in.get<uint8_t>();
        // Nine is also the most that assignable can handle.
        if (!in.ok() || count < 1 || count > 9) return false;
        // No blanks here: an empty ingredient accepts no item, so the recipe could never be made.
        for (uint8_t k = 0; k < count; ++k) r.ingredients.push_back(ingredient(false));
        r.result = result();
        m.shapeless.push_back(std::move(r));
    }
    const uint32_t transmuteCount = sectionCount();
    for (uint32_t i = 0; sound && in.ok() && i < transmuteCount; ++i) {
        TransmuteRecipe r;
        r.id = in.string();
        r.input = ingredient(false);
        r.material = ingredient(false);
        r.resultItem = item(in.get<uint16_t>());
        m.transmute.push_back(std::move(r));
    }
    const uint32_t cookingCount = sectionCount();
    for (uint32_t i = 0; sound && in.ok() && i < cookingCount; ++i) {
        CookingRecipe r;
        r.id = in.string();
        const uint8_t type = in.get<uint8_t>();
        // Checked before the cast, so that only the three declared kinds come out of it.
        if (type > 2) return false;
        r.type = static_cast<CookingRecipeType>(type);
        r.ingredient = ingredient(false);
        r.result = result();
        r.cookingTime = in.get<int32_t>();
        r.experience = in.get<float>();
        m.cooking.push_back(std::move(r));
    }
    // An error in the last record of the last section shows only here, after its loop has ended.
    return sound && in.ok();
}

}  // namespace drovik
