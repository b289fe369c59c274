// Microseconds per click on a 6-row chest menu (pickup, quick move, collect), without a click
// listener and with one (the snapshot and change list a server world pays for).
#include <cstdio>

#include "client/inventory/remote_menu.h"
#include "tests/client/inventory/menu_kit.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::menutest;

namespace {

struct Figures {
    double pickup, quickMove, collect;
};

Figures measure(bool listener) {
    Inventory inventory;
    MenuPlayer player;
    player.inventory = &inventory;
    RemoteMenu chest(std::move(player), RemoteMenuKind::Generic, 6, 2, nullptr, false);
    size_t reported = 0;
    if (listener)
        chest.clickListener = [&](int, int, ClickType, const ContainerMenu::ChangedSlots& changed, const ItemStack&) {
            reported += changed.size();
        };
    constexpr int kRounds = 20000;
    Figures f{};
    // Pick up a stack and put it back: two clicks a round.
    chest.slot(10).stack() = stack(kPebble, 32);
    f.pickup = kit::best(3, [&] {
                   for (int i = 0; i < kRounds; ++i) {
                       chest.clicked(10, 0, ClickType::Pickup);
                       chest.clicked(10, 0, ClickType::Pickup);
                   }
               }) * 1000.0 / (2.0 * kRounds);
    // Shift-click a stack to the player and back.
    for (int i = 0; i < 54; i += 2) chest.slot(i).stack() = stack(kLapis, 64);
    chest.slot(1).stack() = stack(kPebble, 20);
    f.quickMove = kit::best(3, [&] {
                      for (int i = 0; i < kRounds; ++i) {
                          chest.clicked(1, 0, ClickType::QuickMove);
                          chest.clicked(54 + 35, 0, ClickType::QuickMove);
                      }
                  }) * 1000.0 / (2.0 * kRounds);
    // Collect three partial stacks from a full chest onto the cursor, then spread them back.
    f.collect = kit::best(3, [&] {
                    for (int i = 0; i < kRounds; ++i) {
                        chest.slot(1).stack() = stack(kPebble, 10);
                        chest.slot(21).stack() = stack(kPebble, 10);
                        chest.slot(41).stack() = stack(kPebble, 10);
                        chest.setCarried(stack(kPebble, 1));
                        chest.clicked(53, 0, ClickType::CollectAll);
                        chest.setCarried(ItemStack());
                    }
                }) * 1000.0 / kRounds;
    if (reported == 1) std::printf(" ");
    return f;
}

}  // namespace

int main() {
    PublishItems published;
    for (const bool listener : {false, true}) {
        const Figures f = measure(listener);
        std::printf("6-row chest, %s listener: pickup %.3f us, quick move %.3f us, collect %.3f us per click\n",
                    listener ? "with a" : "without a", f.pickup, f.quickMove, f.collect);
    }
    return 0;
}
