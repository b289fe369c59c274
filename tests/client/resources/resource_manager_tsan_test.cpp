// Lookups on many threads while another thread keeps installing one of two source lists: every
// answer must come wholly from one list, never from a mix or a half-built list.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "client/resources/resource_manager.h"
#include "tests/client/resources/resource_test_support.h"

namespace drovik {
namespace {

using testing::ScratchFolder;
using testing::writeFile;

// A source held in memory, so that the test spends its time in the manager, not in the file
// system; one folder pack per list keeps real file reads in the mix.
class MemorySource final : public ResourceSource {
public:
    MemorySource(std::string path, std::string content) : path(std::move(path)), content(std::move(content)) {}
    bool contains(const ResourceLocation& location) const override { return location.path == path; }
    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        if (location.path != path) return std::nullopt;
        return std::vector<uint8_t>(content.begin(), content.end());
    }

private:
    std::string path;
    std::string content;
};

TEST(ResourceManagerThreads, EveryLookupSeesOneWholeList) {
    ScratchFolder dir;
    writeFile(dir / "a/assets/zuriredev/r.txt", "A");
    writeFile(dir / "b/assets/zuriredev/r.txt", "B");
    writeFile(dir / "assets/zuriredev/base.txt", "base");
    // List A: three sources saying "A"; list B: five saying "B".
    ResourceSourceList listA{std::make_shared<MemorySource>("r.txt", "A"), makeDirectoryPack(dir / "a"),
                             std::make_shared<MemorySource>("r.txt", "A")};
    ResourceSourceList listB{std::make_shared<MemorySource>("r.txt", "B"), std::make_shared<MemorySource>("r.txt", "B"),
                             makeDirectoryPack(dir / "b"), std::make_shared<MemorySource>("r.txt", "B"),
                             std::make_shared<MemorySource>("r.txt", "B")};
    auto inList = [](const ResourceSourceList& list, const ResourceSource* source) {
        for (const auto& s : list)
            if (s.get() == source) return true;
        return false;
    };

    ResourceManager resources(dir / "assets", listA);
    const ResourceLocation r = ResourceLocation::parse("r.txt");
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<long> lookups{0};

    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            while (!stop.load(std::memory_order_relaxed)) {
                switch (t % 4) {
                case 0: {
                    auto all = resources.readAll(r);
                    bool wholeA = all == std::vector<std::string>(3, "A");
                    bool wholeB = all == std::vector<std::string>(5, "B");
                    if (!wholeA && !wholeB) ++mixed;
                    break;
                }
                case 1: {
                    auto places = resources.sourcesWith(r);
                    const ResourceSourceList& list = places.size() == 3 ? listA : listB;
                    bool whole = places.size() == 3 || places.size() == 5;
                    for (auto* place : places) whole = whole && inList(list, place);
                    if (!whole) ++mixed;
                    break;
                }
                case 2: {
                    auto bytes = testing::text(resources.read(r));
                    if (bytes != "A" && bytes != "B") ++mixed;
                    if (testing::text(resources.read(ResourceLocation::parse("base.txt"))) != "base") ++mixed;
                    break;
                }
                default: {
                    // Copies taken mid-swap hold one list as well.
                    ResourceManager copy(resources);
                    auto snapshot = copy.sourceSnapshot();
                    if (*snapshot != listA && *snapshot != listB) ++mixed;
                    if (!copy.exists(r)) ++mixed;
                }
                }
                ++lookups;
            }
        });
    }
    std::thread switcher([&] {
        // Swaps until the readers have done a good number of lookups under way.
        for (long i = 0; i < 2000 || (lookups.load() < 20000 && i < 50000000); ++i)
            resources.setSources(i % 2 ? listA : listB);
        stop = true;
    });
    switcher.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(lookups.load(), 0);
}

}  // namespace
}  // namespace drovik
