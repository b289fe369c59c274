// The icon atlas on Mesa (read back with glGetTexImage) and the bake worker: sizes, slots and
// their ring, keys, the prefetch queue, stale results, destruction and the worker's priority.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/render/item_icon_raster.h"
#include "client/render/item_icons.h"
#include "tests/client/render/item_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

// Exercises both ways an icon reaches the atlas: iconPosition gives it a slot at once, while
// prefetch hands it to a worker thread whose finished image waits until iconPosition places it.
// The worker runs on its own schedule, so the tests poll its counters with eventually and hold the
// model lock to stop it at a known point. Tests of bare sizes and keys do without the GL fixture.
class ItemAtlasGl : public gltest::GlTest {};

// Waits (at most ten seconds) until the condition holds.
template <typename F>
bool eventually(F condition) {
    for (int i = 0; i < 10000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

std::vector<itemtest::ScopedItems::Item> namedItems(int count) {
    std::vector<itemtest::ScopedItems::Item> items;
    for (int i = 0; i < count; ++i) items.push_back({"i" + std::to_string(i), "", 0});
    return items;
}

// The iconSize x iconSize corner of a slot's cell as the atlas holds it.
Image cellOf(const ItemIcons& icons, int slot) {
    const gltest::TexImage atlas = gltest::readTexImage(GL_TEXTURE_2D, icons.atlas().id(), 0);
    // Cells are 64 pixels apart whatever the icon size, 32 to a row: slot 33 starts at (64, 64),
    // and an icon of 16 fills just the corner of its cell.
    const int n = icons.iconSize(), x0 = 64 * (slot % 32), y0 = 64 * (slot / 32);
    Image cell = blankIcon(n);
    // Rows are copied one by one because an atlas row is 2048 pixels long and a cell row n; at 4
    // bytes a pixel, slot 33 begins at byte (64 * 2048 + 64) * 4 = 524544.
    for (int y = 0; y < n; ++y)
        std::copy_n(&atlas.pixels[(size_t(y0 + y) * 2048 + size_t(x0)) * 4], n * 4, &cell.pixels[size_t(y) * size_t(n) * 4]);
    return cell;
}

// Reads the nice value of one thread of this process from Linux's per-thread stat file, so tid
// must be a kernel thread id, not a std::thread id.
int niceOf(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // After the command's closing bracket: state is field 3, nice field 19.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    // Seventeen reads, fields 3 to 19, each overwriting the last, so the nice value is what
    // remains.
    for (int i = 3; i <= 19; ++i) fields >> field;
    return std::stoi(field);
}

TEST(ItemAtlas, GuiScaleGivesTheIconSize) {
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    EXPECT_EQ(icons.iconSize(), 48);
    // The size is 16 times the scale, held between 16 and 64: scale 5 would give 80 and becomes
    // 64, while 0 and -2 become 16.
    const std::pair<int, int> cases[] = {{0, 16}, {3, 48}, {5, 64}, {6, 64}, {1, 16}, {2, 32}, {4, 64}, {-2, 16}};
    for (const auto& [scale, size] : cases) {
        icons.setGuiScale(scale);
        EXPECT_EQ(icons.iconSize(), size) << scale;
    }
}

TEST(ItemAtlas, KeysTakeTheColourValueWhenItIsSet) {
    itemtest::ScopedItems items({{"leather", "zuriredev:leather_tunic", 0}});
    ItemStack stack = items.stack("leather", 5);
    EXPECT_EQ(iconKey(stack), "zuriredev:leather_tunic");
    // Colour 0 is black and counts as set, so the key must tell it from no colour at all.
    stack.dyeColor = 0;
    EXPECT_EQ(iconKey(stack), "zuriredev:leather_tunic#0");
    stack.dyeColor = 0xA06540;
    // Damage and name stay out of the key, as the count of 5 does; 0xA06540 is 10511680 in
    // decimal.
    stack.damage = 7;
    stack.customName = "Mine";
    EXPECT_EQ(iconKey(stack), "zuriredev:leather_tunic#10511680");
    EXPECT_EQ(iconKey(ItemStack(60000, 1)), "air");
}

TEST_F(ItemAtlasGl, SlotsAreCellsOfTheAtlasHoldingTheIcon) {
    itemtest::ScopedItems items(namedItems(40));
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    // The texture is made when the first icon is placed, so before that its id is 0.
    EXPECT_EQ(icons.atlas().id(), 0u);
    icons.setGuiScale(1);
    for (int i = 0; i < 40; ++i) {
        const auto [u, v] = icons.iconPosition(items.stack("i" + std::to_string(i)));
        EXPECT_EQ(u, float(64 * (i % 32)));
        EXPECT_EQ(v, float(64 * (i / 32)));
    }
    EXPECT_EQ(icons.atlas().width(), 2048);
    EXPECT_EQ(icons.atlas().height(), 1024);
    // Asking again is the same slot, rendered once.
    const uint64_t rendered = icons.renderedIcons();
    EXPECT_EQ(icons.iconPosition(items.stack("i33", 12)), (std::pair<float, float>{64.0f, 64.0f}));
    EXPECT_EQ(icons.renderedIcons(), rendered);
    // The cells hold the icons (every one the missing icon here), and beside them nothing.
    const Image missing = icons.renderIcon(items.stack("i0"), 16);
    EXPECT_EQ(cellOf(icons, 0), missing);
    EXPECT_EQ(cellOf(icons, 33), missing);
    // Slot 100 was never given out, so its cell shows that the texture starts out transparent.
    EXPECT_TRUE(itemtest::isBlank(cellOf(icons, 100)));
}

TEST_F(ItemAtlasGl, TheRingOf512SlotsEvictsTheOldest) {
    itemtest::ScopedItems items({{"dyed", "", 0}});
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    icons.setGuiScale(1);
    // The colour is part of the key, so one registered item yields as many distinct icons as the
    // ring needs.
    auto stack = [&](int colour) {
        ItemStack s = items.stack("dyed");
        s.dyeColor = colour;
        return s;
    };
    for (int i = 0; i < 512; ++i) icons.iconPosition(stack(i));
    EXPECT_EQ(icons.slotOf("dyed#0"), 0);
    EXPECT_EQ(icons.slotOf("dyed#511"), 511);
    // Icon 513 wraps round to slot 0 and pushes out colour 0.
    EXPECT_EQ(icons.iconPosition(stack(512)), (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_EQ(icons.slotOf("dyed#0"), -1);
    // An evicted icon does not get its old cell back: it takes the next one in the ring, slot 1,
    // and evicts colour 1.
    EXPECT_EQ(icons.iconPosition(stack(0)), (std::pair<float, float>{64.0f, 0.0f}));
    EXPECT_EQ(icons.slotOf("dyed#1"), -1);
    EXPECT_EQ(icons.slotOf("dyed#512"), 0);
    EXPECT_EQ(icons.slotOf("dyed#0"), 1);
}

TEST_F(ItemAtlasGl, PrefetchQueuesOnlyWhatIsNeitherPlacedFinishedNorPending) {
    itemtest::ScopedItems items(namedItems(4));
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    icons.iconPosition(items.stack("i0"));
    icons.prefetch(items.stack("i0"));  // placed
    icons.prefetch(ItemStack());        // empty
    EXPECT_EQ(icons.pendingKeys(), 0u);
    EXPECT_EQ(icons.workerThreadId(), 0);

    icons.prefetch(items.stack("i1"));
    ASSERT_TRUE(eventually([&] { return icons.finishedIcons() == 1; }));
    icons.prefetch(items.stack("i1", 30));  // finished
    EXPECT_EQ(icons.queuedJobs(), 0u);
    EXPECT_EQ(icons.pendingKeys(), 0u);

    {
        auto held = icons.lockModel();  // the worker stops at its next render
        icons.prefetch(items.stack("i2"));
        // An empty queue means the worker has taken i2 and is stuck on the lock, so i2 now counts
        // as pending but not as queued.
        ASSERT_TRUE(eventually([&] { return icons.queuedJobs() == 0; }));
        icons.prefetch(items.stack("i2"));  // pending while rendered
        icons.prefetch(items.stack("i3"));
        icons.prefetch(items.stack("i3"));  // pending while queued
        EXPECT_EQ(icons.queuedJobs(), 1u);
        EXPECT_EQ(icons.pendingKeys(), 2u);
    }
    ASSERT_TRUE(eventually([&] { return icons.finishedIcons() == 3; }));
    EXPECT_EQ(icons.pendingKeys(), 0u);
    // A finished image is placed without rendering it again.
    const uint64_t rendered = icons.renderedIcons();
    icons.iconPosition(items.stack("i3"));
    EXPECT_EQ(icons.renderedIcons(), rendered);
    EXPECT_EQ(icons.finishedIcons(), 2u);
}

TEST_F(ItemAtlasGl, AScaleChangeClearsSlotsAndQueuesAndAnOldSizeIsRenderedAgain) {
    itemtest::ScopedItems items(namedItems(3));
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    icons.iconPosition(items.stack("i0"));
    {
        auto held = icons.lockModel();
        icons.prefetch(items.stack("i1"));  // taken by the worker at size 48
        ASSERT_TRUE(eventually([&] { return icons.queuedJobs() == 0; }));
        icons.prefetch(items.stack("i2"));
        // Called while this thread holds the model lock, so setGuiScale must not wait for that
        // lock. It also forgets the key of i1, which the worker still has in hand.
        icons.setGuiScale(1);
        EXPECT_EQ(icons.slotOf("i0"), -1);
        EXPECT_EQ(icons.queuedJobs(), 0u);
        EXPECT_EQ(icons.pendingKeys(), 0u);
        icons.setGuiScale(1);  // no change: nothing happens
    }
    // The worker's 48-pixel result arrives after the change and is not used at 16.
    ASSERT_TRUE(eventually([&] { return icons.finishedIcons() == 1; }));
    const uint64_t rendered = icons.renderedIcons();
    EXPECT_EQ(icons.iconPosition(items.stack("i1")), (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_EQ(icons.renderedIcons(), rendered + 1);
    EXPECT_EQ(icons.finishedIcons(), 0u);
    EXPECT_EQ(cellOf(icons, 0), icons.renderIcon(items.stack("i1"), 16));
}

TEST_F(ItemAtlasGl, DestructionDropsQueuedJobs) {
    itemtest::ScopedItems items(namedItems(101));
    itemtest::ItemPack pack;
    std::atomic<bool> locked{false}, destroying{false};
    std::thread holder;
    {
        // A separate ItemIcons, so that the end of this block runs its destructor while pack,
        // which counts the file reads, lives on.
        ItemIcons icons(pack.provider());
        // Another thread holds the model mutex, so the worker stops in its first render; it lets
        // go a while after the destructor began (which drops the queued jobs first).
        holder = std::thread([&] {
            ItemIcons::ModelLock held = icons.lockModel();
            locked = true;
            while (!destroying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The pause gives the destructor time to empty the queue before the worker can go on;
            // released too early, the worker could start on i1.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        // The lock must be held before i0 is queued, or the worker could finish it and go on.
        ASSERT_TRUE(eventually([&] { return locked.load(); }));
        icons.prefetch(items.stack("i0"));
        ASSERT_TRUE(eventually([&] { return icons.queuedJobs() == 0 && icons.pendingKeys() == 1; }));
        for (int i = 1; i <= 100; ++i) icons.prefetch(items.stack("i" + std::to_string(i)));
        EXPECT_EQ(icons.queuedJobs(), 100u);
        destroying = true;
    }
    holder.join();
    // The job already in hand is carried through, so its definition was read once, while the
    // hundred behind it were never opened.
    EXPECT_EQ(pack.reads("zuriredev:items/i0.json"), 1);
    int others = 0;
    for (int i = 1; i <= 100; ++i) others += pack.reads("zuriredev:items/i" + std::to_string(i) + ".json");
    EXPECT_EQ(others, 0);
}

TEST_F(ItemAtlasGl, TheWorkerRunsBelowTheMainThreadsPriority) {
    itemtest::ScopedItems items(namedItems(1));
    itemtest::ItemPack pack;
    ItemIcons& icons = pack.icons();
    icons.prefetch(items.stack("i0"));
    ASSERT_TRUE(eventually([&] { return icons.workerThreadId() != 0; }));
    // On Linux a higher nice value means a lower priority.
    EXPECT_GT(niceOf(icons.workerThreadId()), niceOf(static_cast<long>(::syscall(SYS_gettid))));
}

}  // namespace
}  // namespace drovik
