/*
 * Builds the kit's data folder and the fixed lists of names and ids that go with it, and gives
 * tests a few file and shell helpers. writeDataFolder turns the options into a text key, lets
 * writeDataFolderFresh fill a template folder when the key is new, and copies that template to the
 * caller's folder. writeDataFolderFresh numbers the states and items once and hands the same
 * numbers to the writers of the single files. The templates are shared by the whole process behind
 * one mutex.
 */
#include "tests/kit/kit.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "client/app/core/nbt.h"
#include "tests/kit/kit_detail.h"
#include "tests/kit/kit_mobs.h"

namespace drovik::kit {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// The items in id order: air, the blocks' items, then the items that place no block.
std::vector<std::string> itemNamesOf(const std::vector<KitBlock>& blocks, const KitOptions& options) {
    // A name's position in this list is its item id, and `seen` keeps a name from getting a second
    // one. A name put in the middle shifts the id of everything after it, so new names belong at
    // the end of the fixed ones.
    std::vector<std::string> items;
    std::set<std::string> seen;
    items.push_back("air");
    seen.insert("air");
    // Blocks may share an item: the first block that names it fixes the id, and later ones add
    // nothing.
    for (const auto& b : blocks)
        if (!b.item.empty() && seen.insert(b.item).second) items.push_back(b.item);
    for (const char* extra : {"stick", "coal", "diamond", "apple", "bread", "wooden_pickaxe", "iron_sword",
                              "iron_helmet", "bucket", "water_bucket", "flint_and_steel", "oak_boat",
                              "iron_chestplate", "golden_apple", "honey_bottle", "glass_bottle", "shield",
                              "blaze_rod", "lapis_lazuli", "shulker_box", "red_shulker_box"})
        if (seen.insert(extra).second) items.push_back(extra);
    appendMobItems(items, seen);
    // The tools the loot tables' tool tests tell apart.
    for (const char* tool : {"diamond_pickaxe", "diamond_axe"})
        if (seen.insert(tool).second) items.push_back(tool);
    // After the mob items and those tools, so that their ids stay as they were.
    for (const char* late : {"elytra", "lava_bucket", "stone_pickaxe", "diamond_sword", "leather_chestplate"})
        if (seen.insert(late).second) items.push_back(late);
    // The thrown items a server's projectiles are drawn as.
    for (const char* thrown : {"snowball", "experience_bottle", "fire_charge", "ender_eye", "wind_charge"})
        if (seen.insert(thrown).second) items.push_back(thrown);
    // The items the use key uses.
    for (const char* used : {"spyglass", "firework_rocket", "potion", "milk_bucket"})
        if (seen.insert(used).second) items.push_back(used);
    // The limit is the total, not the number of fillers: with 100 items so far and a
    // largeItemCount of 1500, filler_item_0 to filler_item_1399 are added. A list that is already
    // long enough gets none.
    if (options.large)
        for (uint32_t i = 0; items.size() < options.largeItemCount; ++i)
            if (std::string name = "filler_item_" + std::to_string(i); seen.insert(name).second)
                items.push_back(std::move(name));
    return items;
}

}  // namespace

// Takes the same path as writeDataFolderFresh, so for equal options the positions here are the ids
// in the written folder.
std::vector<std::string> kitItemNames(const KitOptions& options) { return itemNamesOf(kitBlocks(options), options); }

namespace {

// Declared ahead because writeDataFolder calls it before its definition; both unnamed namespaces
// are the same one within this source file.
KitSummary writeDataFolderFresh(const fs::path& folder, const KitOptions& options);

// Every option of a data folder, as text: equal keys write equal folders.
std::string optionsKey(const KitOptions& o) {
    // A new option must join the key, or folders of different options would be taken as one.
    static_assert(sizeof(KitOptions) == 40 + sizeof(std::set<std::string>), "add the new option to optionsKey");
    // Numbers are set apart by blanks, while flags may stand side by side because each is a single
    // 0 or 1. The default options give "0 65000 60000 1500 0 0 0000000 0 001", where the last 1 is
    // gzipNbt.
    std::string key = std::to_string(o.large) + " " + std::to_string(o.largeStateCount) + " " +
                      std::to_string(o.largeDistinctShapes) + " " + std::to_string(o.largeItemCount) + " " +
                      std::to_string(o.largeCommands) + " " + std::to_string(o.recipesCookingOnly) + " " +
                      std::to_string(o.gameplayFactsDropLastState) + std::to_string(o.gameplayFactsDuplicateState) +
                      std::to_string(o.gameplayFactsTrailingText) + std::to_string(o.modelStatesWrongOrder) +
                      std::to_string(o.modelStatesShortList) + std::to_string(o.collisionStateCountOffByOne) +
                      std::to_string(o.collisionNoEmptyShape) + " " + std::to_string(o.collisionPadShapesTo) + " " +
                      std::to_string(o.behavioursPretty) + std::to_string(o.behavioursNotJson) +
                      std::to_string(o.gzipNbt);
    // The set is walked in sorted order, so the order in which a test added the names does not
    // change the key.
    for (const std::string& omitted : o.omitFiles) key += " -" + omitted;
    return key;
}

}  // namespace

// A test program writes the same folder many times (a fresh one for each case, most with the
// default options), and the writers' JSON and NBT take a large share of a sanitized case's time:
// each set of options is written once a process into a folder of its own, which later calls
// copy. The copies are new files (their times are the copy's), as written ones would be.
KitSummary writeDataFolder(const fs::path& folder, const KitOptions& options) {
    struct Written {
        fs::path folder;
        KitSummary summary;
    };
    static std::mutex mutex;
    static std::map<std::string, Written> written;
    // The key needs only the caller's options, so it is made before the lock is taken.
    const std::string key = optionsKey(options);
    std::unique_lock<std::mutex> lock(mutex);
    auto found = written.find(key);
    if (found != written.end() && !fs::is_directory(found->second.folder)) {
        // The erase invalidates `found`, so it is set to the end by hand, which also leads into
        // the branch that writes the folder anew.
        written.erase(found);  // a test emptied the temporary folder
        found = written.end();
    }
    if (found == written.end()) {
        // The number may come up again after an erase; the counter in freshFolder still makes the
        // path a new one.
        const fs::path original = freshFolder("kit-data-" + std::to_string(written.size()));
        // Runs with the mutex held, so a second thread asking for the same key waits and then
        // finds the entry instead of writing it again. If a writer throws, no entry is stored and
        // the next call starts over. The mutex is not recursive, so nothing called from here may
        // call writeDataFolder.
        KitSummary summary = writeDataFolderFresh(original, options);
        found = written.emplace(key, Written{original, std::move(summary)}).first;
    }
    const Written& w = found->second;
    // The copy needs no lock against new entries: inserting other keys into a std::map leaves
    // references to its elements valid.
    lock.unlock();
    fs::create_directories(folder);
    // Files of the same name are replaced, but others already in the folder stay. A test that
    // relies on omitFiles should therefore start from a folder without the omitted file.
    fs::copy(w.folder, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return w.summary;
}

namespace {

KitSummary writeDataFolderFresh(const fs::path& folder, const KitOptions& options) {
    fs::create_directories(folder);
    const std::vector<KitBlock> blocks = kitBlocks(options);

    KitSummary summary;
    summary.blockCount = static_cast<uint32_t>(blocks.size());
    std::vector<uint32_t> first;
    for (const auto& b : blocks) {
        // The id of the block's state 0 is the number of states before it: blocks with 1, 3 and 2
        // states start at 0, 1 and 4, and the total ends at 6.
        first.push_back(summary.stateCount);
        summary.stateCount += b.stateCount();
        summary.blockNames.push_back(b.name);
    }
    // Filler states of the large mode get distinct shapes up to a count.
    auto boxesOf = [&](size_t bi, uint32_t j) {
        const KitBlock& b = blocks[bi];
        if (b.shape == "filler") {
            // k is the state's id in the whole registry, so the states of earlier blocks use up
            // part of largeDistinctShapes. State 0 would get 1/65536 as its fifth number and state
            // 59999 gets 60000/65536; from largeDistinctShapes on, the fillers share the full
            // cube. The numbers repeat after 65000 states.
            const uint32_t k = first[bi] + j;
            if (k < options.largeDistinctShapes) return std::vector<Box>{{0, 0, 0, 1, (k % 65000 + 1) / 65536.0, 1}};
            return std::vector<Box>{{0, 0, 0, 1, 1, 1}};
        }
        return kitShapeBoxes(b, valueIndices(b, j));
    };

    // registries.json: blocks and items, written in name order (the ids give the order).
    std::vector<std::string> items = itemNamesOf(blocks, options);
    summary.itemCount = static_cast<uint32_t>(items.size());
    summary.itemNames = items;
    // The state count is passed here because the loop above has completed it. boxesOf refers to
    // locals of this function, so it must not be kept beyond the return.
    KitWrite w{folder, options, blocks, first, items, summary.stateCount, boxesOf};
    writeRegistryFiles(w);
    writeItemFiles(w);
    writeTagFiles(w);
    writeBehaviourFiles(w);
    writeRecipeFiles(w);
    writeCommandFiles(w);
    writeLootFiles(w);
    writeCreativeFiles(w);
    writeAdvancementFiles(w);
    return summary;
}

}  // namespace

std::vector<std::pair<std::string, int>> kitEntityTypes() {
    return {{"pig", 0},         {"player", 1}, {"item", 2},     {"arrow", 3},
            {"snowball", 4},    {"ender_pearl", 5}, {"zombie", 6}, {"painting", 7},
            {"experience_bottle", 8}, {"husk", 9}, {"eye_of_ender", 10}, {"small_fireball", 11},
            {"fireball", 12}, {"wind_charge", 13}, {"egg", 14}};
}

std::vector<std::pair<std::string, int>> kitMenuTypes() {
    // The ids have gaps, so a menu's place in this list is not its id.
    return {{"generic_9x1", 0}, {"generic_9x3", 2}, {"crafting", 11}, {"furnace", 14}};
}

std::vector<std::pair<std::string, int>> kitSoundEvents() {
    return {{"block.stone.break", 0},  {"block.stone.step", 1},   {"block.wood.break", 2},
            {"entity.pig.ambient", 3}, {"entity.player.hurt", 4}, {"ui.button.click", 5}};
}

std::vector<std::pair<std::string, int>> kitDataComponentTypes() {
    static const char* const known[] = {
        "custom_data", "max_stack_size", "max_damage", "damage", "unbreakable", "use_effects", "custom_name",
        "minimum_attack_charge", "damage_type", "item_name", "item_model", "lore", "rarity", "enchantments",
        "attribute_modifiers", "custom_model_data", "tooltip_display", "repair_cost", "enchantment_glint_override",
        "food", "consumable", "use_remainder", "use_cooldown", "damage_resistant", "tool", "weapon", "attack_range",
        "enchantable", "equippable", "repairable", "glider", "tooltip_style", "death_protection", "piercing_weapon",
        "attack_animation", "interact_animation", "additional_trade_cost", "villager_food", "stored_enchantments",
        "dye", "dyed_color", "map_id", "map_post_processing", "charged_projectiles", "bundle_contents",
        "potion_contents", "potion_duration_scale", "suspicious_stew_effects", "writable_book_content",
        "written_book_content", "entity_data", "bucket_entity_data", "block_entity_data", "ominous_bottle_amplifier",
        "lodestone_tracker", "profile", "note_block_sound", "banner_patterns", "base_color", "pot_decorations",
        "container", "block_state", "break_sound", "waxed"};
    std::vector<std::pair<std::string, int>> out;
    // The size is read before the element is added, so the first name gets 0 and the 64th gets 63;
    // "trim" then follows with 64.
    for (const char* name : known) out.emplace_back(name, static_cast<int>(out.size()));
    out.emplace_back("trim", static_cast<int>(out.size()));
    out.emplace_back("broken", -1);
    return out;
}

std::vector<std::pair<std::string, int>> kitParticleTypes() {
    static const char* const names[] = {
        "block", "block_marker", "falling_dust", "dust_pillar", "block_crumble", "geyser", "geyser_plume",
        "entity_effect", "tinted_leaves", "flash", "geyser_base", "geyser_poof", "dust", "effect", "instant_effect",
        "dragon_breath", "sculk_charge", "dust_color_transition", "shriek", "trail", "item", "vibration", "flame",
        "smoke"};
    std::vector<std::pair<std::string, int>> out;
    // Ids count up from 0 as the names are added, which gives "flame" 22 and "smoke" 23. Inserting
    // a name moves all ids behind it.
    for (const char* name : names) out.emplace_back(name, static_cast<int>(out.size()));
    out.emplace_back("vanished", -3);
    return out;
}

void writeTextFile(const fs::path& path, const std::string& text) {
    // A bare file name has no parent path, so there is no folder to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open leaves the stream in a failed state and the write then does nothing, so this
    // check covers both.
    if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

std::string readTextFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string and no exception, the same result as an
    // empty file.
    s << in.rdbuf();
    return s.str();
}

fs::path freshFolder(const std::string& name) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the atomic counter does
    // so for threads. Process 4321 asking first for "a" gets drovik-kit-4321-0-a.
    const fs::path p = fs::temp_directory_path() /
                       ("drovik-kit-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    // Process ids are reused, so a folder of that name may be left from an earlier run.
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string runSelf(const std::string& environment, const std::string& filter) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "exit=-1 (no /proc/self/exe)";
    // readlink writes no terminating zero; the buffer size passed above leaves one byte for it.
    self[n] = 0;
    // The path is quoted, but `environment` and `filter` enter the shell line as given, so values
    // with blanks must bring their own quotes. The echo runs whatever the program returned and
    // puts its status in the text.
    return commandOutput(environment + " '" + std::string(self) + "' --gtest_filter=" + filter + " 2>&1; echo \"exit=$?\"");
}

std::string commandOutput(const std::string& command) {
    std::string out;
    // If the shell cannot be started, the result is an empty string.
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
        // Waits for the command to end. Its status is dropped here, which is why runSelf prints it
        // into the output.
        pclose(f);
    }
    return out;
}

}  // namespace drovik::kit
