// The container menus of a local world's blocks (chests and their doubles, the ender chest,
// barrels, shulker boxes, hoppers, dispensers, droppers, the furnaces and the crafting table),
// the furnace values of an open menu, and the container test of DROVIK_TEST_CONTAINER.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/data/recipes.h"
#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/resources/language.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/ui/screen_services.h"
#include "client/world/furnace.h"
#include "client/world/placement.h"

namespace drovik {

namespace {

// Opens menus on blocks in a local world. openContainerBlock sorts the block by name and storage
// kind, finds the container behind it and passes both to openLocalMenu, which builds the menu,
// attaches its callbacks and marks it open. From then on the session's open flag and stored block
// position link the menu to its block: copyFurnaceValuesToMenu uses them to find the furnace whose
// counters it copies. openTestContainer takes a separate path and fills a menu with sample
// contents that have no block behind them.
const char* const kUnsupportedBlockWindow = "\xC2\xA7" "7Drovik cannot show this window yet.";

// The blocks whose window a local world cannot show.
bool unsupportedWindowBlock(std::string_view name) {
    // Whole names are compared, so each worn anvil needs its own entry.
    static constexpr std::string_view kBlocks[] = {
        "anvil",     "chipped_anvil",     "damaged_anvil",  "enchanting_table", "brewing_stand",
        "beacon",    "grindstone",        "loom",           "stonecutter",      "cartography_table",
        "smithing_table", "lectern",      "crafter"};
    for (std::string_view b : kBlocks)
        if (b == name) return true;
    return false;
}

// The open and close sounds' base of a storage kind; null for none.
const char* soundBaseOf(StorageKind kind) {
    // A kind without a base gives null, which openLocalMenu turns into an empty string and so into
    // silence.
    switch (kind) {
    case StorageKind::Chest: return "block.chest";
    case StorageKind::EnderChest: return "block.ender_chest";
    case StorageKind::Barrel: return "block.barrel";
    case StorageKind::ShulkerBox: return "block.shulker_box";
    default: return nullptr;
    }
}

// The test's value, read once per process; none when unset.
const std::optional<std::string>& testContainerSetting() {
    // The value is copied into a string, so later changes to the environment have no effect. A
    // variable that is set but empty still counts as set.
    static const std::optional<std::string> value = []() -> std::optional<std::string> {
        const char* text = std::getenv("DROVIK_TEST_CONTAINER");
        if (!text) return std::nullopt;
        return std::string(text);
    }();
    return value;
}

}  // namespace

// True means the block has taken the use, even when no window appears: a covered chest and an
// unsupported block both return true. False means there is nothing to open here, or that a server
// decides.
bool GameSession::openContainerBlock(int x, int y, int z) {
    // 1. A server decides itself.
    if (multiplayer) return false;
    // 2. The block.
    const Block state = worldRenderer.world.getBlock(x, y, z);
    const BlockRegistry& registry = *blockRegistry;
    const std::string& name = registry.blockOf(state).name;
    const std::array<int, 3> here{x, y, z};
    // The position passed in is the one tested, so callers add the 1 to y themselves.
    const auto solidAbove = [&](int ax, int ay, int az) {
        return (registry.stateInfo(worldRenderer.world.getBlock(ax, ay, az)).flags & BlockStateFlag::SolidRender) != 0;
    };
    // 3. The crafting table crafts on its own grid.
    if (name == "crafting_table") {
        // With no storage kind and no position, this menu gets no sounds, no furnace callbacks and
        // no stored block position.
        openLocalMenu(RemoteMenuKind::Crafting, 0, nullptr, true, translation("container.crafting"), StorageKind::None,
                      nullptr);
        return true;
    }
    // 4. Blocks without a storage.
    const StorageKind kind = storageKindFor(name);
    if (kind == StorageKind::None) {
        if (!unsupportedWindowBlock(name)) return false;
        // Only the message is limited to one showing; later uses of such a block still return
        // true, silently.
        if (!unsupportedWindowNoticeShown) addChatMessage(kUnsupportedBlockWindow);
        unsupportedWindowNoticeShown = true;
        return true;
    }
    // This has to stay ahead of the getOrCreate calls, or a refused kind would still get a storage
    // at this position.
    if (int32_t(kind) > 9) return false;
    const StoragePos pos{x, y, z};
    switch (kind) {
    case StorageKind::Chest: {
        // 5. A chest under a solid block stays shut; a double chest shows both halves.
        if (solidAbove(x, y + 1, z)) return true;
        // This pointer is used again after the partner's getOrCreate below, so adding a storage
        // must not move the existing ones.
        BlockStorage* storage = blockStorages.getOrCreate(pos, kind);
        const std::string type(registry.propertyValue(state, "type"));
        const int facing = facingIndex(registry.propertyValue(state, "facing"));
        if ((type == "left" || type == "right") && facing >= 0) {
            // The sides run 0 = -Z, 1 = +X, 2 = +Z, 3 = -X. For a chest at x 10, z 5, side 1 puts
            // the partner at x 11, z 5.
            static constexpr int kDx[4] = {0, 1, 0, -1}, kDz[4] = {-1, 0, 1, 0};
            const int side = chestPartnerSide(facing, type);
            const int px = x + kDx[side], pz = z + kDz[side];
            const Block partner = worldRenderer.world.getBlock(px, y, pz);
            // The neighbour must be the same block and not a single chest. Otherwise the code
            // falls through and opens this half alone with three rows.
            if (registry.blockOf(partner).name == name && registry.propertyValue(partner, "type") != "single") {
                // A solid block over either half keeps the whole double chest shut.
                if (solidAbove(px, y + 1, pz)) return true;
                BlockStorage* other = blockStorages.getOrCreate(StoragePos{px, y, pz}, kind);
                // The right half goes first whichever half was used: from the right one it is this
                // storage, from the left one it is the partner's. The slots therefore keep their
                // order. The session owns the joined view because the menu gets only a bare
                // pointer, and a local object would be gone on return.
                doubleChest = type == "right" ? std::make_unique<CompoundContainer>(&storage->container, &other->container)
                                              : std::make_unique<CompoundContainer>(&other->container, &storage->container);
                openLocalMenu(RemoteMenuKind::Generic, 6, doubleChest.get(), false, translation("container.chestDouble"),
                              kind, &here);
                return true;
            }
        }
        openLocalMenu(RemoteMenuKind::Generic, 3, &storage->container, false, translation("container.chest"), kind, &here);
        return true;
    }
    case StorageKind::EnderChest:
        // 6.
        if (solidAbove(x, y + 1, z)) return true;
        // Every ender chest opens this one container of the session, so no storage is made for the
        // position, which serves only the sound and the open block.
        openLocalMenu(RemoteMenuKind::Generic, 3, &enderChest, false, translation("container.enderchest"), kind, &here);
        return true;
    default: break;
    }
    // 7. The other storages by their table.
    BlockStorage* storage = blockStorages.getOrCreate(pos, kind);
    // Generic with 0 rows is only a starting value: the barrel keeps the kind and must set its
    // rows, while the others replace the kind.
    RemoteMenuKind menuKind = RemoteMenuKind::Generic;
    int rows = 0;
    std::string title;
    switch (kind) {
    case StorageKind::Barrel:
        rows = 3;
        title = translation("container.barrel");
        break;
    case StorageKind::ShulkerBox:
        menuKind = RemoteMenuKind::ShulkerBox;
        rows = 3;
        // The key is built from the block's name, so each shulker box block has its own title.
        title = translation("block.zuriredev." + name);
        break;
    case StorageKind::Hopper:
        menuKind = RemoteMenuKind::Hopper;
        title = translation("container.hopper");
        break;
    case StorageKind::Dispenser:
        menuKind = RemoteMenuKind::Dispenser;
        // Droppers share the dispenser's storage kind and menu, and differ only in the title.
        title = translation(name == "dropper" ? "container.dropper" : "container.dispenser");
        break;
    case StorageKind::Furnace:
        menuKind = RemoteMenuKind::Furnace;
        title = translation("container.furnace");
        break;
    case StorageKind::BlastFurnace:
        menuKind = RemoteMenuKind::BlastFurnace;
        title = translation("container.blast_furnace");
        break;
    case StorageKind::Smoker:
        menuKind = RemoteMenuKind::Smoker;
        title = translation("container.smoker");
        break;
    default: return false;
    }
    openLocalMenu(menuKind, rows, &storage->container, false, title, kind, &here);
    return true;
}

// The menu kind picks the layout, while the storage kind picks the sounds and the furnace
// callbacks. The container stays the caller's and must outlive the menu. A null position means a
// menu that belongs to no block.
void GameSession::openLocalMenu(RemoteMenuKind kind, int rows, Container* container, bool localCrafting,
                                const std::string& title, StorageKind storage, const std::array<int, 3>* position) {
    // 7 first: the title may be this very field.
    const std::string menuTitle = title;
    // 1, 2.
    remoteMenu.reset();
    remoteMenu = std::make_unique<RemoteMenu>(inventoryMenu->player(), kind, rows, 1, container, localCrafting);
    // 3. The sound.
    const char* base = soundBaseOf(storage);
    // Sounds come from the middle of the block: 10, 64, -3 becomes 10.5, 64.5, -2.5.
    const std::array<double, 3> at = position ? std::array<double, 3>{(*position)[0] + 0.5, (*position)[1] + 0.5,
                                                                       (*position)[2] + 0.5}
                                              : std::array<double, 3>{0, 0, 0};
    // Null must not reach the std::string constructor. The string and the point are then captured
    // by value, because closing happens long after this call has returned.
    const std::string soundBase = base ? base : "";
    // 4. Closing.
    remoteMenu->onRemoved = [this, soundBase, at] {
        containerOpen = false;
        openBlockPosValid = false;
        // A draw of 0.5 gives a pitch of 0.95.
        if (!soundBase.empty()) playSound(soundBase + ".close", 4, 0.5f, 0.9f + 0.1f * uniformDraw(random), at.data());
    };
    // 5.
    remoteMenu->experienceLevel = [this] { return int(xpLevel); };
    // 6. The furnaces' tests and their experience.
    if (isFurnaceKind(storage) && position) {
        // The callbacks need a copy, since the pointer leads to a local array of
        // openContainerBlock.
        const StoragePos pos{(*position)[0], (*position)[1], (*position)[2]};
        remoteMenu->isFuel = [storage](const ItemStack& stack) { return fuelBurnTicks(stack, storage) > 0; };
        remoteMenu->isCookable = [storage](const ItemStack& stack) {
            // The recipes are fetched anew for each test and held while it runs. Without them
            // nothing counts as cookable.
            const std::shared_ptr<const RecipeManager> recipes = recipeManager();
            return recipes && recipes->findCookingRecipe(cookingRecipeType(storage), stack) != nullptr;
        };
        remoteMenu->outputTaken = [this, pos] {
            // The storage is looked up again each time, so if it is gone by then, no experience is
            // given.
            if (BlockStorage* found = blockStorages.find(pos)) awardFurnaceXp(*found);
        };
    }
    // 7-9.
    containerTitle = menuTitle;
    containerOpen = true;
    // The closing callback clears containerOpen but leaves this flag alone.
    containerOpened = true;
    if (position) {
        openBlockPos = *position;
        openBlockPosValid = true;
    }
    // 10.
    if (!soundBase.empty()) playSound(soundBase + ".open", 4, 0.5f, 0.9f + 0.1f * uniformDraw(random), at.data());
}

// This is a one-way snapshot of the counters, so it has to be called again for the menu to follow
// the furnace.
void GameSession::copyFurnaceValuesToMenu() {
    if (!containerOpen || !openBlockPosValid || !remoteMenu) return;
    // find is used rather than getOrCreate, so a furnace that is gone is not created again.
    const BlockStorage* storage = blockStorages.find(StoragePos{openBlockPos[0], openBlockPos[1], openBlockPos[2]});
    // Chests and barrels store an open position too, so the kind has to be checked.
    if (!storage || !isFurnaceKind(storage->kind)) return;
    remoteMenu->properties[0] = storage->lit;
    remoteMenu->properties[1] = storage->litTotal;
    remoteMenu->properties[2] = storage->cook;
    remoteMenu->properties[3] = storage->cookTotal;
}

void GameSession::openTestContainer() {
    // 1. Once per process, in a ready local world.
    static bool done = false;
    const std::optional<std::string>& value = testContainerSetting();
    // The try is used up only once the world is ready, so earlier calls do no harm. An unknown
    // menu name still uses it up.
    if (!value || done || !ready || isRemote()) return;
    done = true;
    // 2.
    RemoteMenuKind kind{};
    int rows = 0;
    if (!remoteMenuKindFor(*value, kind, rows)) return;
    // 3.
    remoteMenu = std::make_unique<RemoteMenu>(inventoryMenu->player(), kind, rows, 1, nullptr, false);
    // 4. The first slots from the item list, 8, 15, ... 64 of each.
    static constexpr const char* kItems[9] = {"stone", "oak_planks", "diamond", "iron_ingot", "coal",
                                              "apple", "cobblestone", "stick", "torch"};
    const auto itemOf = [this](int i) { return items ? items->findItem(kItems[i % 9]) : std::nullopt; };
    // Smaller menus take only the start of the list: three slots get 8 stone, 15 oak_planks and 22
    // diamond.
    const int filled = std::min(remoteMenu->containerSlotCount(), 9);
    for (int i = 0; i < filled; ++i)
        if (const std::optional<uint16_t> id = itemOf(i)) remoteMenu->setSlotFromServer(i, ItemStack(*id, 8 + 7 * i));
    // 5. A furnace half burnt and 40 % cooked.
    remoteMenu->properties[0] = 120;
    // These four values are written for every kind, so the anvil and enchantment values below must
    // come after them.
    remoteMenu->properties[1] = 200;
    remoteMenu->properties[2] = 80;
    remoteMenu->properties[3] = 200;
    // 6. A merchant's nine offers.
    if (kind == RemoteMenuKind::Merchant) {
        for (int i = 0; i < 9; ++i) {
            // The offsets 3 and 5 keep the three items of an offer different: offer 6 uses
            // cobblestone, stone and diamond.
            const std::optional<uint16_t> first = itemOf(i), second = itemOf((i + 3) % 9), result = itemOf((i + 5) % 9);
            // An offer with an unknown item is left out whole, so nine is the most there can be.
            if (!first || !second || !result) continue;
            net::TradeOffer offer;
            offer.firstCost = ItemStack(*first, i + 3);
            // Offers 0, 2, 4, 6 and 8 ask a second price, of 1, 3, 2, 1 and 3 items.
            if (i % 2 == 0) offer.secondCost = ItemStack(*second, i % 3 + 1);
            offer.result = ItemStack(*result, i % 4 + 1);
            offer.priceMultiplier = 0.05f;
            // One offer out of stock and one with demand put both states among the ordinary ones.
            offer.outOfStock = i == 4;
            offer.demand = i == 2 ? 2 : 0;
            remoteMenu->offers.offers.push_back(std::move(offer));
        }
        remoteMenu->offers.level = 2;
        remoteMenu->offers.experience = 40;
        remoteMenu->offers.regularVillager = true;
    }
    // 7.
    if (kind == RemoteMenuKind::Anvil) remoteMenu->properties[0] = 7;
    // Property 3 keeps the 200 written above.
    if (kind == RemoteMenuKind::Enchantment) {
        remoteMenu->properties[0] = 5;
        remoteMenu->properties[1] = 15;
        remoteMenu->properties[2] = 30;
    }
    // 8.
    containerTitle = *value;
    containerOpen = true;
    containerOpened = true;
}

}  // namespace drovik
