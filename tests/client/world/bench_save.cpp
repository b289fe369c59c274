// Figures of the save file: the time to write and to load a world with 10 000 edited blocks in
// 100 chunks, 200 block storages and a full inventory, and the file's size.
#include <chrono>
#include <cstdio>
#include <string>

#include "client/data/item_registry.h"
#include "client/world/block_storages.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "tests/client/world/world_kit.h"

using namespace drovik;
using Clock = std::chrono::steady_clock;

namespace {

// Builds one large world state in memory, then writes it to disk and reads it back 20 times,
// timing the two halves separately. Edits, storages and player slots are prepared once, and each
// round loads into fresh objects so that nothing carries over from the round before. A failed
// write or load ends the run with exit code 1 before any figure is printed.
double millis(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main() {
    const BlockRegistry& registry = worldtest::kitRegistry();
    const Block states[] = {worldtest::kitState("stone"), worldtest::kitState("oak_log[axis=x]"),
                            worldtest::kitState("torch"), worldtest::kitState("water[level=3]"), 0};
    WorldEdits edits;
    uint32_t r = 12345;
    for (int chunk = 0; chunk < 100; ++chunk)
        for (int i = 0; i < 100; ++i) {
            // A fixed seed and unsigned wrap-around give the same edits on each run.
            r = r * 1103515245u + 12345u;
            // Distinct blocks: one column layer per edit, so 10 000 entries stay 10 000.
            edits.record((chunk % 10) * 16 + i % 16, -64 + i / 16 * 7 + static_cast<int>(r >> 28), (chunk / 10) * 16 + i / 16,
                         states[(r >> 16) % 5]);
        }

    const ItemRegistry& items = itemRegistry();
    const uint16_t stone = items.findItem("stone").value(), coal = items.findItem("coal").value();
    BlockStorages storages;
    for (int i = 0; i < 200; ++i) {
        // Every fourth storage is a furnace, which makes 50 furnaces and 150 chests.
        const auto kind = i % 4 == 0 ? StorageKind::Furnace : StorageKind::Chest;
        BlockStorage* s = storages.getOrCreate({i, 64, -i}, kind);
        for (int slot = 0; slot < s->container.size(); ++slot) s->container.item(slot) = ItemStack(slot % 2 ? stone : coal, 64);
        if (kind == StorageKind::Furnace) s->used["zuriredev:coal_from_smelting"] = i;
    }
    SaveData save;
    save.hasPlayer = true;
    for (int32_t slot = 0; slot < kInventorySlots; ++slot) save.inventory.push_back({slot, ItemStack(stone, 64)});
    for (int32_t slot = 0; slot < kEnderChestSlots; ++slot) save.enderChest.push_back({slot, ItemStack(coal, 16)});
    // Converted once, outside the clock: the write figure leaves out turning storages into NBT,
    // while the load figure includes reading them back.
    save.containers = storages.toNbt();

    const auto folder = kit::freshFolder("bench_save");
    const auto file = mainSaveFile(folder);
    const int rounds = 20;
    double writeTotal = 0, loadTotal = 0;
    size_t loadedEdits = 0;
    for (int round = 0; round < rounds; ++round) {
        // Repeated before each write, outside the clock, so that every round starts with the edits
        // marked as changed.
        edits.markDirty();
        auto t0 = Clock::now();
        const std::string error = writeSave(file, save, edits, registry);
        auto t1 = Clock::now();
        // An empty string means success; otherwise it holds the message.
        if (!error.empty()) {
            std::fprintf(stderr, "save failed: %s\n", error.c_str());
            return 1;
        }
        SaveData loaded;
        WorldEdits loadedRecord;
        std::string loadError;
        auto t2 = Clock::now();
        if (!loadSave(file, loaded, loadedRecord, registry, loadError)) {
            std::fprintf(stderr, "load failed: %s\n", loadError.c_str());
            return 1;
        }
        BlockStorages back;
        // Part of the timed load, since loadSave only fills loaded.containers and the storages are
        // rebuilt from it here.
        back.load(loaded.containers);
        auto t3 = Clock::now();
        writeTotal += millis(t0, t1);
        loadTotal += millis(t2, t3);
        // Keeps the last round's count, printed beside the load time so it can be compared with
        // the edits written.
        loadedEdits = loadedRecord.editCount();
    }
    std::printf("save file: %zu edits in %zu chunks, %zu storages, %zu inventory slots, %ju bytes\n", edits.editCount(),
                edits.chunkCount(), storages.size(), save.inventory.size(),
                static_cast<uintmax_t>(std::filesystem::file_size(file)));
    std::printf("write (build, serialise, gzip frame, .tmp, fsync, _old copy, rename): %.2f ms\n", writeTotal / rounds);
    std::printf("load (read, parse, edits, storages): %.2f ms (%zu edits read back)\n", loadTotal / rounds, loadedEdits);
    return 0;
}
