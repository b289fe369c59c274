// A FIFO standing where a data file should be is refused at once: no loader of the data tables
// waits for a writer that never comes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "client/data/block_behaviours.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "tests/kit/guards.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Each case writes a full kit data folder, swaps one file for a FIFO and runs the loaders under a
// 30-second limit, since a plain blocking open for reading would wait for a writer. The folder has
// to be written first and the regular file removed before mkfifo, which fails on a name that
// already exists. A required file must make its loader fail with a message, while a provider file
// costs only the value that depends on it.
fs::path kitFolderWithFifo(const std::string& name, const fs::path& file) {
    const fs::path folder = kit::freshFolder(name);
    kit::writeDataFolder(folder);
    fs::remove(folder / file);
    if (::mkfifo((folder / file).c_str(), 0600) != 0) throw std::runtime_error("no FIFO could be made");
    return folder;
}

TEST(DataFiles, FifosInPlaceOfDataFilesAreRefusedWithoutWaiting) {
    {
        const fs::path folder = kitFolderWithFifo("fifo_registries", "registries.json");
        EXPECT_TRUE(kit::returnsWithin(30, [&] {
            std::string error;
            // Loading successfully and failing without a message both count as errors. The exit
            // codes differ so that the failing step can be told apart.
            if (BlockRegistry::loadFromGameData(folder, folder / "cache", error) || error.empty()) ::_exit(1);
            if (ItemRegistry::loadFromGameData(folder, folder / "cache", nullptr, error) || error.empty()) ::_exit(2);
        }));
    }
    {
        const fs::path folder = kitFolderWithFifo("fifo_behaviours", "block-behaviours.json");
        EXPECT_TRUE(kit::returnsWithin(30, [&] {
            std::string error;
            auto blocks = BlockRegistry::loadFromGameData(folder, folder / "cache", error);
            // The block registry must still load here, which shows that the later refusal comes
            // from the behaviours file.
            if (!blocks) ::_exit(1);
            if (BlockBehaviours::loadFromGameData(folder, *blocks, error) || error.empty()) ::_exit(2);
        }));
    }
    {
        // A provider file: the fuel value it names reads as 0, the rest loads.
        const fs::path folder =
            kitFolderWithFifo("fifo_provider", fs::path("data/zuriredev/context_int_provider/fuel/boat.json"));
        EXPECT_TRUE(kit::returnsWithin(30, [&] {
            std::string error;
            auto items = ItemRegistry::loadFromGameData(folder, folder / "cache", nullptr, error);
            if (!items) ::_exit(1);
            auto boat = items->findItem("oak_boat");
            if (!boat || items->items[*boat].burnTicks != 0) ::_exit(2);
            // Coal keeps its 1600 ticks, so one unreadable provider does not wipe out the other
            // fuel values.
            auto coal = items->findItem("coal");
            if (!coal || items->items[*coal].burnTicks != 1600) ::_exit(3);
        }));
    }
}

}  // namespace
}  // namespace drovik
