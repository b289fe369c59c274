// Loading the recipe folder, and the recipes cache: its key, its layout (read by a Python decoder
// of its own), what makes the reader refuse it, and the write through a temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/data/json_file.h"
#include "tests/client/data/recipe_test_support.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using recipetest::item;

// Runs the recipe loader on temporary data folders and checks both the recipes and the binary
// cache it leaves behind. The RecipeLoading tests load, change files, folder times or the
// registry, and load again, using fromCache() to tell which source answered. The RecipeCacheBytes
// tests mostly skip the disk: they build a cache in memory and patch fields at known offsets to
// see what the reader refuses. A Python script then decodes a real cache for comparison, and a
// last pair of tests ends a child process in the middle of a load.
std::vector<uint8_t> readFileBytesOf(const fs::path& path) {
    const std::string text = kit::readTextFile(path);
    return {text.begin(), text.end()};
}

// The string is built from the iterator range and so carries its length; zero bytes, which the
// cache is full of, do not cut it short.
void writeFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    kit::writeTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// Gives each test its own data and cache folders, so that tests can delete files and shift times
// freely. The registry is the kit's shared object and not a copy, so a test that needs another
// item has to copy it first.
class RecipeLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy of the shared kit folder is quicker than writing one.
        data = kit::freshFolder("recipes-data");
        cache = kit::freshFolder("recipes-cache");
        // The target folder already exists, so the copy merges into it: recursive brings the
        // subfolders along, and overwrite_existing replaces a file of the same name instead of
        // failing.
        fs::copy(recipetest::kitItems().data, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        registry = recipetest::kitItems().registry;
        recipes = recipeFolder(data);
    }
    // Replaces the folders from SetUp with ones written to the given options. The recipe path is
    // worked out again because it derives from data. The registry stays the kit's, so item ids do
    // not change with the options.
    void makeFolder(const kit::KitOptions& options) {
        data = kit::freshFolder("recipes-data");
        cache = kit::freshFolder("recipes-cache");
        kit::writeDataFolder(data, options);
        registry = recipetest::kitItems().registry;
        recipes = recipeFolder(data);
    }
    // The message is cleared first, so what a test reads afterwards belongs to this call. On
    // failure the result is null and error says why. Passing a registry replaces the fixture's for
    // this one load.
    std::shared_ptr<RecipeManager> load(const ItemRegistry* items = nullptr) {
        error.clear();
        return RecipeManager::loadFromGameData(data, cache, items ? *items : *registry, error);
    }
    fs::path cacheFile() const { return cache / "recipes.cache"; }
    // A manager read from the cache has empty groups; one from the files keeps them.
    static bool fromCache(const RecipeManager& m) {
        // The line below reads shapeless[0], so this helper needs a manager with at least one
        // shapeless recipe. Tags are the main sign: the cache does not store them, while a load
        // from files fills them as long as the tag folder is there.
        EXPECT_FALSE(m.shapeless.empty());
        return m.tags.tags.empty() && m.shapeless[0].group.empty();
    }

    fs::path data, cache, recipes;
    std::shared_ptr<ItemRegistry> registry;
    std::string error;
};

// Keeps the list order, so one comparison covers both which recipes were read and in what
// sequence.
std::vector<std::string> ids(const std::vector<ShapedRecipe>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

// Names are ordered by character code, where capitals come before small letters: 'T' is 84 and 'b'
// is 98, so "Torch" precedes "bucket". The order matters beyond looks, since crafting takes the
// first match.
TEST_F(RecipeLoading, KitFolderInNameOrder) {
    auto m = load();
    ASSERT_TRUE(m) << error;
    // The capitalised name first; ".JSON", ".txt", the subfolder, other types and namespaces unread.
    EXPECT_EQ(ids(m->shaped), (std::vector<std::string>{"Torch", "bucket", "chest", "crafting_table", "flint_and_steel",
                                                         "furnace", "stick", "wooden_pickaxe"}));
    ASSERT_EQ(m->shapeless.size(), 2u);
    EXPECT_EQ(m->shapeless[0].id, "golden_apple");
    EXPECT_EQ(m->shapeless[1].id, "oak_planks");
    EXPECT_EQ(m->shapeless[1].group, "planks");
    EXPECT_EQ(m->shapeless[1].ingredients[0].ids(), recipetest::kitItems().tags.items("logs"));
    ASSERT_EQ(m->transmute.size(), 1u);
    ASSERT_EQ(m->cooking.size(), 4u);
    EXPECT_EQ(m->cooking[0].id, "bread_from_smoking");
    EXPECT_EQ(m->cooking[3].id, "stone");
    EXPECT_EQ(m->cooking[3].cookingTime, 200);
    EXPECT_FALSE(m->tags.tags.empty());
    for (const auto& r : m->shapeless) EXPECT_NE(r.result.id, item("diamond")) << r.id;
    // The cache is written under a temporary name first. After a good load the final file exists
    // and the temporary one is gone.
    EXPECT_TRUE(fs::is_regular_file(cacheFile()));
    EXPECT_FALSE(fs::exists(cache / "recipes.cache.tmp"));
}

// Both recipes take one dirt, so the order alone decides. "Dirt_to.json" sorts before
// "dirt_to.json" because 'D' is 68 and 'd' is 100, and it wins although it was written second. The
// two names need a file system that tells case apart.
TEST_F(RecipeLoading, CapitalFirstLetterTakesPrecedence) {
    const std::string recipe = R"({"type": "crafting_shaped", "pattern": ["D"], "key": {"D": "dirt"}, "result": {"id": "%s"}})";
    char text[256];
    std::snprintf(text, sizeof text, recipe.c_str(), "coal");
    kit::writeTextFile(recipes / "dirt_to.json", text);
    std::snprintf(text, sizeof text, recipe.c_str(), "diamond");
    kit::writeTextFile(recipes / "Dirt_to.json", text);
    auto m = load();
    ASSERT_TRUE(m) << error;
    const auto out = m->craft(CraftingInput::fromGrid(1, 1, recipetest::stacks({"dirt"})));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->id, item("diamond"));
}

TEST_F(RecipeLoading, FolderErrors) {
    kit::KitOptions cookingOnly;
    // Cooking recipes alone do not make a load succeed. The loader reports that no crafting recipe
    // was read, and it leaves no cache, so the next start looks at the files again.
    cookingOnly.recipesCookingOnly = true;
    makeFolder(cookingOnly);
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(error, "no crafting recipe could be read from " + recipes.string());
    EXPECT_FALSE(fs::exists(cacheFile()));

    kit::KitOptions none;
    none.omitFiles = {"recipes"};
    makeFolder(none);
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(error, "no recipes in " + recipes.string());

    // A file where the folder should be.
    kit::writeTextFile(recipes, "{}");
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(error, "no recipes in " + recipes.string());
}

TEST_F(RecipeLoading, NoRegistriesFileNoCache) {
    // The junk serves as a marker. Without registries.json the key is not valid, so the loader
    // must neither use nor replace the cache file; finding the same four bytes afterwards shows
    // that nothing was written.
    writeFileBytes(cacheFile(), {'j', 'u', 'n', 'k'});
    fs::remove(data / "registries.json");
    EXPECT_FALSE(RecipeManager::cacheKey(data, *registry).valid);
    auto m = load();
    ASSERT_TRUE(m) << error;
    EXPECT_FALSE(fromCache(*m));
    EXPECT_EQ(readFileBytesOf(cacheFile()), (std::vector<uint8_t>{'j', 'u', 'n', 'k'}));
}

TEST_F(RecipeLoading, CacheHitReadsNoRecipeFile) {
    auto first = load();
    ASSERT_TRUE(first) << error;
    // The time is saved before the folder is emptied and put back last, since deleting and
    // creating both change it. The key then still matches while no recipe file is left, so
    // whatever the second load returns can only have come from the cache.
    const auto folderTime = fs::last_write_time(recipes);
    fs::remove_all(recipes);
    fs::create_directories(recipes);
    fs::last_write_time(recipes, folderTime);

    auto second = load();
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(fromCache(*second));
    // Record by record the same but for the groups.
    ASSERT_EQ(second->shaped.size(), first->shaped.size());
    for (size_t i = 0; i < first->shaped.size(); ++i) {
        const ShapedRecipe &a = first->shaped[i], &b = second->shaped[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.symmetric, b.symmetric);
        EXPECT_EQ(a.ingredientCount, b.ingredientCount);
        // Ingredients compare by their ids, so this holds although the two managers keep separate
        // storage.
        EXPECT_EQ(a.cells, b.cells);
        EXPECT_EQ(a.result.id, b.result.id);
        EXPECT_EQ(a.result.count, b.result.count);
        EXPECT_EQ(b.group, "");
    }
    ASSERT_EQ(second->shapeless.size(), first->shapeless.size());
    for (size_t i = 0; i < first->shapeless.size(); ++i) {
        EXPECT_EQ(first->shapeless[i].ingredients, second->shapeless[i].ingredients);
        EXPECT_EQ(first->shapeless[i].result.count, second->shapeless[i].result.count);
    }
    ASSERT_EQ(second->transmute.size(), 1u);
    EXPECT_EQ(second->transmute[0].resultItem, first->transmute[0].resultItem);
    EXPECT_EQ(second->transmute[0].material, first->transmute[0].material);
    ASSERT_EQ(second->cooking.size(), first->cooking.size());
    for (size_t i = 0; i < first->cooking.size(); ++i) {
        EXPECT_EQ(first->cooking[i].id, second->cooking[i].id);
        EXPECT_EQ(first->cooking[i].type, second->cooking[i].type);
        EXPECT_EQ(first->cooking[i].cookingTime, second->cooking[i].cookingTime);
        EXPECT_EQ(first->cooking[i].experience, second->cooking[i].experience);
        EXPECT_EQ(first->cooking[i].ingredient, second->cooking[i].ingredient);
    }
    // Cells that named one list in the files share one list from the cache too.
    EXPECT_TRUE(second->shaped[2].cells[0].sharesStorage(second->shaped[7].cells[0]));  // chest, pickaxe planks
}

// The steps build on each other: each load that misses rewrites the cache, and the next step
// starts from that state. Reordering them changes what the expectations mean.
TEST_F(RecipeLoading, WhatInvalidatesTheCache) {
    ASSERT_TRUE(load());
    auto again = load();
    ASSERT_TRUE(again);
    EXPECT_TRUE(fromCache(*again));

    // A recipe file changed without the folder's time changing: the cache still holds.
    const auto folderTime = fs::last_write_time(recipes);
    kit::writeTextFile(recipes / "stick.json", "{}");
    // The time is set back in case writing the file moved it. File contents are not part of the
    // key, so the old stick recipe is still served and the count stays at 8.
    fs::last_write_time(recipes, folderTime);
    again = load();
    EXPECT_TRUE(fromCache(*again));
    EXPECT_EQ(again->shaped.size(), 8u);

    // The folder's own time.
    fs::last_write_time(recipes, folderTime + std::chrono::seconds(5));
    again = load();
    ASSERT_TRUE(again);
    EXPECT_FALSE(fromCache(*again));
    EXPECT_EQ(again->shaped.size(), 7u);  // the emptied stick recipe is gone now
    EXPECT_TRUE(fromCache(*load()));     // and the cache rewritten

    // One item more (a mod's).
    ItemRegistry more = *registry;
    ItemInfo extra;
    extra.name = "mod_item";
    more.addItem(extra);
    again = load(&more);
    EXPECT_FALSE(fromCache(*again));
    // There is one cache file for all registries. The load before this wrote it for the larger
    // item count, so this one hits, and going back to the original registry on the next line
    // misses and rewrites it once more.
    EXPECT_TRUE(fromCache(*load(&more)));
    EXPECT_FALSE(fromCache(*load()));

    // The item tag folder's time.
    const fs::path tagFolder = data / "data" / "zuriredev" / "tags" / "item";
    fs::last_write_time(tagFolder, fs::last_write_time(tagFolder) + std::chrono::seconds(5));
    EXPECT_FALSE(fromCache(*load()));

    // The reserved bytes are not compared.
    std::vector<uint8_t> bytes = readFileBytesOf(cacheFile());
    // The header is 44 bytes long and its last four, 40 to 43, are the reserved ones.
    ASSERT_GT(bytes.size(), 44u);
    for (size_t i = 40; i < 44; ++i) bytes[i] = 0xA5;
    writeFileBytes(cacheFile(), bytes);
    EXPECT_TRUE(fromCache(*load()));
}

TEST_F(RecipeLoading, MissingTagFolderGivesTheClockMinimum) {
    fs::remove_all(data / "data" / "zuriredev" / "tags" / "item");
    const RecipeCacheKey key = RecipeManager::cacheKey(data, *registry);
    EXPECT_TRUE(key.valid);
    // A missing tag folder still gives a valid key, with the smallest file time standing for "no
    // folder". If the folder appears later its real time differs, and the cache is read anew.
    EXPECT_EQ(key.itemTagFolderTime, fs::file_time_type::min().time_since_epoch().count());
    EXPECT_NE(key.recipeFolderTime, key.itemTagFolderTime);
    EXPECT_EQ(key.itemCount, registry->items.size());
    EXPECT_EQ(key.registriesSize, fs::file_size(data / "registries.json"));
    // The recipes still load, "#" ingredients finding nothing.
    auto m = load();
    ASSERT_TRUE(m) << error;
    EXPECT_TRUE(m->tags.tags.empty());
}

TEST_F(RecipeLoading, AFailedWriteLeavesTheOldCache) {
    ASSERT_TRUE(load());
    const std::vector<uint8_t> old = readFileBytesOf(cacheFile());
    // A folder that holds a file blocks the temporary name: it cannot be opened for writing, nor
    // removed by a plain, non-recursive delete. This makes the write fail without depending on
    // file permissions, which would not stop a root user.
    fs::create_directories(cache / "recipes.cache.tmp");
    kit::writeTextFile(cache / "recipes.cache.tmp" / "keep", "x");
    // Makes the existing cache stale. Without this the load would be a hit and no write would be
    // tried.
    fs::last_write_time(recipes, fs::last_write_time(recipes) + std::chrono::seconds(5));
    auto m = load();
    // A cache that cannot be written does not fail the load; the recipes come from the files, and
    // the old cache stays byte for byte as it was.
    ASSERT_TRUE(m) << error;
    EXPECT_FALSE(fromCache(*m));
    EXPECT_EQ(readFileBytesOf(cacheFile()), old);
    EXPECT_TRUE(fs::is_regular_file(cache / "recipes.cache.tmp" / "keep"));
}

// A tiny cache whose offsets the test knows: the table holds one list (stick, coal in id order),
// one 1 x 1 shaped recipe "s" and one smelting recipe "c" use it.
class RecipeCacheBytes : public ::testing::Test {
protected:
    void SetUp() override {
        registry = recipetest::kitItems().registry;
        // The first four values are made up and differ from one another. The item count is the
        // real one, because the reader checks the item ids against it. The final true marks the
        // key as valid.
        key = {11, 22, 33, 44, static_cast<uint32_t>(registry->items.size()), true};
        Ingredient list({item("stick"), item("coal")});
        ShapedRecipe s;
        s.id = "s";
        s.width = s.height = 1;
        s.cells = {list};
        s.symmetric = true;
        s.ingredientCount = 1;
        s.result = ItemStack(item("diamond"), 3);
        manager.shaped.push_back(s);
        CookingRecipe c;
        c.id = "c";
        // The same list as in the shaped recipe, so the table stores it once and both records
        // refer to it by index 1.
        c.ingredient = list;
        c.result = ItemStack(item("coal"), 1);
        c.cookingTime = 150;
        c.experience = 0.5f;
        manager.cooking.push_back(c);
        bytes = RecipeManager::cacheBytes(key, manager);
    }
    // Reads into a new manager each time, so a refused read cannot leave records behind for the
    // next one.
    bool reads(const std::vector<uint8_t>& b) const {
        RecipeManager m;
        return RecipeManager::readCacheBytes(b.data(), b.size(), key, m);
    }
    // Returns a changed copy and leaves the original bytes alone. The type given for T sets how
    // many bytes are overwritten, which is why callers spell it out, and offset plus that size
    // must stay within the buffer. memcpy is used because fields such as the one at 65 are not
    // aligned.
    template <class T>
    std::vector<uint8_t> with(size_t offset, T value) const {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data() + offset, &value, sizeof value);
        return b;
    }

    std::shared_ptr<ItemRegistry> registry;
    RecipeCacheKey key;
    RecipeManager manager;
    std::vector<uint8_t> bytes;
};

TEST_F(RecipeCacheBytes, LayoutAndRejections) {
    // The sum is 44 for the header, 10 for the table (size 4, length 2, two ids of 2), 4 for the
    // shaped count, 17 for the shaped record, 8 for the two empty counts, 4 for the cooking count
    // and 22 for the cooking record. A change of format moves the offsets used below.
    ASSERT_EQ(bytes.size(), 109u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DRC2");
    RecipeManager m;
    ASSERT_TRUE(RecipeManager::readCacheBytes(bytes.data(), bytes.size(), key, m));
    ASSERT_EQ(m.shaped.size(), 1u);
    EXPECT_EQ(m.shaped[0].result.count, 3);
    ASSERT_EQ(m.cooking.size(), 1u);
    EXPECT_EQ(m.cooking[0].cookingTime, 150);
    EXPECT_EQ(m.cooking[0].experience, 0.5f);
    EXPECT_TRUE(m.cooking[0].ingredient.sharesStorage(m.shaped[0].cells[0]));

    // Which of the two items has the smaller id depends on the registry, so the stored order is
    // worked out here. The list's ids lie at offsets 50 and 52.
    const uint16_t low = std::min(item("stick"), item("coal")), high = std::max(item("stick"), item("coal"));
    // Valid ids run from 0 to count - 1, so the count itself is the smallest id that must be
    // refused.
    const uint16_t count = static_cast<uint16_t>(key.itemCount);
    struct Change {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // Each row alters one thing in a cache that is otherwise accepted, so a refusal can be traced
    // to that field. List indexes count from 1 and 0 means no list: with one list in the table, 2
    // is the first index out of range, and 0 is refused for a cooking recipe because it needs an
    // ingredient.
    const std::vector<Change> changes = {
        {"reserved bytes", with<uint32_t>(40, 0xFFFFFFFF), true},
        {"trailing bytes", [&] { auto b = bytes; b.push_back(7); return b; }(), true},
        {"magic", with<char>(3, '1'), false},
        {"registries size", with<uint64_t>(4, 12), false},
        {"item count", with<uint32_t>(36, count + 1), false},
        {"index N + 1", with<uint32_t>(65, 2), false},
        {"shaped count 100001", with<uint32_t>(54, 100001), false},
        {"table size 100001", with<uint32_t>(44, 100001), false},
        {"cooking type 3", with<uint8_t>(90, 3), false},
        {"unsorted list", with<uint16_t>(50, high), false},
        {"list with a repeat", with<uint16_t>(52, low), false},
        {"id past the item count", with<uint16_t>(52, count), false},
        {"empty list in the table", with<uint16_t>(48, 0), false},
        {"width 0", with<uint8_t>(61, 0), false},
        {"width 4", with<uint8_t>(61, 4), false},
        {"ingredient count off", with<uint8_t>(64, 0), false},
        {"result item past the count", with<int16_t>(69, static_cast<int16_t>(count)), false},
        {"cooking without ingredient", with<uint32_t>(91, 0), false},
        {"cooking result past the count", with<int16_t>(95, static_cast<int16_t>(count)), false},
    };
    for (const Change& c : changes) EXPECT_EQ(reads(c.bytes), c.accepted) << c.what;
    // Tries each cut from 0 to 108 bytes. The reader must notice the end of the data wherever it
    // falls, even between two records, while the extra byte in the table above is accepted.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(reads(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n))) << n << " bytes";
}

TEST_F(RecipeCacheBytes, RejectedCacheMakesTheLoaderReadTheFiles) {
    const fs::path data = kit::freshFolder("recipes-reject");
    const fs::path cache = kit::freshFolder("recipes-reject-cache");
    kit::writeDataFolder(data);
    std::string error;
    auto first = RecipeManager::loadFromGameData(data, cache, *registry, error);
    ASSERT_TRUE(first) << error;
    // Index N + 1 in the first shaped cell.
    std::vector<uint8_t> b = readFileBytesOf(cache / "recipes.cache");
    uint32_t n = 0;
    std::memcpy(&n, b.data() + 44, 4);
    // Walks the variable-length parts to find the first cell. In the tiny cache of this fixture
    // the same steps go from 48 over one list of 2 ids (2 + 4) to 54, over the shaped count to 58,
    // and over an id of one letter (2 + 1 + 4) to 65, the offset patched in the test above.
    size_t at = 48;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t len = 0;
        std::memcpy(&len, b.data() + at, 2);
        at += 2 + 2 * size_t{len};
    }
    at += 4;  // shaped count
    uint16_t idLength = 0;
    std::memcpy(&idLength, b.data() + at, 2);
    // Skips the id length, the id and four single bytes: width, height, symmetric flag and
    // ingredient count.
    at += 2 + idLength + 4;
    const uint32_t past = n + 1;
    std::memcpy(b.data() + at, &past, 4);
    writeFileBytes(cache / "recipes.cache", b);
    auto second = RecipeManager::loadFromGameData(data, cache, *registry, error);
    ASSERT_TRUE(second) << error;
    // The groups are not kept in the cache, so an equal group here, like the tags below, fits a
    // load from the files.
    EXPECT_EQ(second->shaped[0].group, first->shaped[0].group);
    EXPECT_FALSE(second->tags.tags.empty());  // from the files
}

TEST_F(RecipeCacheBytes, RecordsTheFormatCannotHoldLeaveNoCache) {
    RecipeManager wide = manager;
    // The width has one byte in the file, so 300 does not fit. The cells are resized along with it
    // to keep the recipe consistent at 300 x 1.
    wide.shaped[0].width = 300;
    wide.shaped[0].cells.resize(300);
    EXPECT_TRUE(RecipeManager::cacheBytes(key, wide).empty());
    RecipeManager longId = manager;
    // The id length is stored in 16 bits, which ends at 65535. Cutting the length down would shift
    // everything after it, so cacheBytes returns nothing and writeCache creates no file.
    longId.cooking[0].id.assign(70000, 'x');
    EXPECT_TRUE(RecipeManager::cacheBytes(key, longId).empty());
    const fs::path file = kit::freshFolder("recipes-unwritable") / "recipes.cache";
    RecipeManager::writeCache(file, key, longId);
    EXPECT_FALSE(fs::exists(file));
}

// The Python decoder reads a cache the loader wrote, and its records agree with the manager's.
TEST_F(RecipeLoading, PythonDecoderAgrees) {
    auto m = load();
    ASSERT_TRUE(m) << error;
    const fs::path out = cache / "decoded.json";
    // The paths stand in single quotes so that spaces in them do not split the arguments. The
    // decoder's output goes to a file that is then read like other JSON.
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/data/recipes_cache_decode.py' '" +
                                cacheFile().string() + "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto decoded = readJsonFile(out);
    ASSERT_TRUE(decoded);
    const json& d = *decoded;
    const RecipeCacheKey key = RecipeManager::cacheKey(data, *registry);
    EXPECT_EQ(d["key"]["registriesSize"].get<uint64_t>(), key.registriesSize);
    EXPECT_EQ(d["key"]["registriesTime"].get<int64_t>(), key.registriesTime);
    EXPECT_EQ(d["key"]["recipeFolderTime"].get<int64_t>(), key.recipeFolderTime);
    EXPECT_EQ(d["key"]["itemTagFolderTime"].get<int64_t>(), key.itemTagFolderTime);
    EXPECT_EQ(d["key"]["itemCount"].get<uint32_t>(), key.itemCount);
    EXPECT_EQ(d["key"]["reserved"].get<uint32_t>(), 0u);

    // The table in order of first use, each list once.
    std::vector<Ingredient> firstUse;
    // Rebuilds the expected table by value: a list equal to an earlier one is not added again.
    // Empty cells are skipped because they are stored as index 0 and take no place in the table.
    auto note = [&](const Ingredient& i) {
        if (!i.empty() && std::find(firstUse.begin(), firstUse.end(), i) == firstUse.end()) firstUse.push_back(i);
    };
    // The loops must run in the order the records are written: shaped, shapeless, transmute with
    // input before material, then cooking. Another order would give the same lists at other
    // positions.
    for (const auto& r : m->shaped) for (const auto& c : r.cells) note(c);
    for (const auto& r : m->shapeless) for (const auto& c : r.ingredients) note(c);
    for (const auto& r : m->transmute) note(r.input), note(r.material);
    for (const auto& r : m->cooking) note(r.ingredient);
    ASSERT_EQ(d["table"].size(), firstUse.size());
    for (size_t i = 0; i < firstUse.size(); ++i) EXPECT_EQ(d["table"][i].get<std::vector<uint16_t>>(), firstUse[i].ids()) << i;
    // Turns a stored index back into ids: 0 gives an empty list and 1 gives table[0].
    auto list = [&](uint32_t index) { return index ? d["table"][index - 1].get<std::vector<uint16_t>>() : std::vector<uint16_t>{}; };

    ASSERT_EQ(d["shaped"].size(), m->shaped.size());
    for (size_t i = 0; i < m->shaped.size(); ++i) {
        const json& r = d["shaped"][i];
        const ShapedRecipe& s = m->shaped[i];
        EXPECT_EQ(r["id"], s.id);
        EXPECT_EQ(r["width"], s.width);
        EXPECT_EQ(r["height"], s.height);
        EXPECT_EQ(r["symmetric"], s.symmetric ? 1 : 0);
        EXPECT_EQ(r["ingredientCount"], s.ingredientCount);
        ASSERT_EQ(r["cells"].size(), s.cells.size());
        for (size_t c = 0; c < s.cells.size(); ++c) EXPECT_EQ(list(r["cells"][c]), s.cells[c].ids()) << s.id << " " << c;
        EXPECT_EQ(r["resultItem"], s.result.id);
        EXPECT_EQ(r["resultCount"], s.result.count);
    }
    ASSERT_EQ(d["shapeless"].size(), m->shapeless.size());
    for (size_t i = 0; i < m->shapeless.size(); ++i) {
        const json& r = d["shapeless"][i];
        EXPECT_EQ(r["id"], m->shapeless[i].id);
        ASSERT_EQ(r["ingredients"].size(), m->shapeless[i].ingredients.size());
        for (size_t c = 0; c < r["ingredients"].size(); ++c)
            EXPECT_EQ(list(r["ingredients"][c]), m->shapeless[i].ingredients[c].ids());
        EXPECT_EQ(r["resultItem"], m->shapeless[i].result.id);
        EXPECT_EQ(r["resultCount"], m->shapeless[i].result.count);
    }
    ASSERT_EQ(d["transmute"].size(), m->transmute.size());
    for (size_t i = 0; i < m->transmute.size(); ++i) {
        const json& r = d["transmute"][i];
        EXPECT_EQ(r["id"], m->transmute[i].id);
        EXPECT_EQ(list(r["input"]), m->transmute[i].input.ids());
        EXPECT_EQ(list(r["material"]), m->transmute[i].material.ids());
        EXPECT_EQ(r["resultItem"], m->transmute[i].resultItem);
    }
    ASSERT_EQ(d["cooking"].size(), m->cooking.size());
    for (size_t i = 0; i < m->cooking.size(); ++i) {
        const json& r = d["cooking"][i];
        const CookingRecipe& c = m->cooking[i];
        EXPECT_EQ(r["id"], c.id);
        EXPECT_EQ(r["type"], static_cast<int>(c.type));
        EXPECT_EQ(list(r["ingredient"]), c.ingredient.ids());
        EXPECT_EQ(r["resultItem"], c.result.id);
        EXPECT_EQ(r["resultCount"], c.result.count);
        EXPECT_EQ(r["cookingTime"], c.cookingTime);
        // Read back as a float, since the JSON number is a double; comparing it after the
        // conversion avoids a difference that comes from the wider type alone.
        EXPECT_EQ(r["experience"].get<float>(), c.experience);
    }
    // The decoder found no bytes after the last record, so both sides agree on where the file
    // ends.
    EXPECT_EQ(d["trailing"], 0);
}

// The child half of the next test: starts the loader on a large folder and ends the process while
// it still reads.
TEST(RecipeLoadingExit, Child) {
    const char* folder = std::getenv("DROVIK_RECIPE_EXIT_CHILD");
    // In an ordinary run the variable is not set and the test skips itself, because std::exit
    // below would end the whole test program.
    if (!folder) GTEST_SKIP() << "runs only as the child of EndsCleanlyWhileLoading";
    std::string error;
    std::shared_ptr<const ItemRegistry> items =
        ItemRegistry::loadFromGameData(folder, fs::path(folder) / "item-cache", nullptr, error);
    // Ends at once with a code other than 0, so the parent's search for "exit=0" fails if the
    // items could not be loaded.
    if (!items) std::_Exit(3);
    startRecipeLoading(folder, fs::path(folder) / "recipe-cache", items);
    items.reset();  // the thread keeps its own share
    // Gives the loading thread time to get going. A null recipeManager() afterwards means that the
    // load has not finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::printf("still loading: %s\n", recipeManager() ? "no" : "yes");
    std::fflush(stdout);
    // std::exit runs the exit handlers and destroys static objects while the loading thread is
    // still busy, which is the situation under test. Returning from the test would let the load go
    // on and perhaps finish first.
    std::exit(0);
}

TEST(RecipeLoadingExit, EndsCleanlyWhileLoading) {
    const fs::path data = kit::freshFolder("recipes-exit");
    kit::writeDataFolder(data);
    // Enough recipe files that the load is still running when the child ends.
    const std::string text = R"({"type": "crafting_shaped", "pattern": ["AB", "BA"],
        "key": {"A": ["#zuriredev:wooden_things", "zuriredev:coal"], "B": "#zuriredev:planks"}, "result": {"id": "zuriredev:diamond"}})";
    // The files are valid recipes with tags to resolve, so each costs real work. If the load ever
    // finished within the child's 30 milliseconds, the "still loading" check below would fail
    // rather than let the test pass without testing anything.
    for (int i = 0; i < 4000; ++i) kit::writeTextFile(recipeFolder(data) / ("extra_" + std::to_string(i) + ".json"), text);
    const std::string out = kit::runSelf("DROVIK_RECIPE_EXIT_CHILD='" + data.string() + "'", "RecipeLoadingExit.Child");
    EXPECT_NE(out.find("still loading: yes"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    // In a build with sanitizers their reports carry this word, so a race or a use after
    // destruction during the exit fails the test even when the exit code is 0.
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}

}  // namespace
}  // namespace drovik
