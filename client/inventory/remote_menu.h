#pragma once
// The menu of every container but the player's own inventory: the storage blocks, furnaces and
// crafting table of a local world, and the windows a server opens. The kind fixes the slots, their
// places, the quick-move rule and the panel's height; the game session installs what clicks,
// renames, enchanting and trade choices do and feeds in the server's slots and properties. Also the
// name lookups that choose a kind, and two furnace helpers. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "client/app/core/storage_kind.h"
#include "client/data/recipes.h"
#include "client/inventory/container_menu.h"
#include "client/data/trade_offers.h"
#include "client/world/furnace.h"

namespace drovik {

// Numbered as the server's menu types are named (without namespace).
enum class RemoteMenuKind : int32_t {
    Generic = 0,       // "generic_9x1" .. "generic_9x6": a chest of 1 to 6 rows
    ShulkerBox = 1,    // "shulker_box"
    Dispenser = 2,     // "generic_3x3"
    Hopper = 3,        // "hopper"
    Furnace = 4,       // "furnace"
    BlastFurnace = 5,  // "blast_furnace"
    Smoker = 6,        // "smoker"
    Crafting = 7,      // "crafting"
    Anvil = 8,         // "anvil"
    Enchantment = 9,   // "enchantment"
    Merchant = 10,     // "merchant"
};

class RemoteMenu : public ContainerMenu {
public:
    static constexpr int kProperties = 12;

    // The player's experience level (anvil costs, enchanting); may be empty.
    std::function<int()> experienceLevel;
    // The anvil's name field changed.
    std::function<void(const std::string&)> rename;
    // An enchanting option 0-2 was chosen.
    std::function<void(int)> chooseOption;
    // A merchant offer was chosen, by its index.
    std::function<void(int)> selectOffer;
    // The merchant's offers as last received.
    net::TradeOffers offers;
    // The fuel and cooking tests of a local furnace; may be empty.
    std::function<bool(const ItemStack&)> isFuel;
    std::function<bool(const ItemStack&)> isCookable;
    // Run when the player takes from a furnace's output.
    std::function<void()> outputTaken;
    // The container's properties as the server sets them (0 of an anvil: the repair cost).
    std::array<int32_t, kProperties> properties{};

    // `container` is shown and never owned; null gives the menu its own empty container (server
    // windows). With localCrafting a crafting menu computes its results itself over its own grid.
    RemoteMenu(MenuPlayer player, RemoteMenuKind kind, int rows, int windowId, Container* container, bool localCrafting);
    ~RemoteMenu() override;

    RemoteMenuKind kind() const { return kind_; }
    int rows() const { return rows_; }
    int windowId() const { return windowId_; }
    // Menu slots before the player's inventory slots.
    int containerSlotCount() const { return containerSlotCount_; }
    // The container under the container slots; null for local crafting and unknown kinds.
    Container* container() const { return container_; }
    bool localCrafting() const { return localCrafting_; }
    SimpleContainer& craftGrid() { return craftGrid_; }
    ResultContainer& craftResult() { return craftResult_; }

    // Puts a server's stack into menu slot n; the inventory position 0-35 that slot shows, or -1
    // for a container slot and for an n that names no slot (nothing is stored then).
    int setSlotFromServer(int n, ItemStack stack);
    ItemStack quickMove(int index) override;
    void slotsChanged(Container& container) override;
    void updateCraftingResult();
    void removed() override;
    // The height of the panel the screen draws.
    int panelHeight() const;

private:
    ItemStack quickMoveLocal(int index);
    void installGridListener();

    RemoteMenuKind kind_;
    int rows_;
    int windowId_;
    int containerSlotCount_ = 0;
    Container* container_ = nullptr;
    SimpleContainer ownContainer_;
    SimpleContainer craftGrid_{9};
    ResultContainer craftResult_{1};
    // Stands in for the player's inventory when the menu was given none.
    SimpleContainer noInventory_;
    bool localCrafting_ = false;
    bool updatingResult_ = false;
};

// The kind and row count of a server's menu type name (without namespace); false, with rows 0,
// for a name the menus do not know.
bool remoteMenuKindFor(const std::string& name, RemoteMenuKind& kind, int& rows);
// The storage kind of a block name (without namespace).
StorageKind storageKindFor(std::string_view name);
// cookingRecipeType and furnaceOutputAccepts, which the furnace menus use, are the furnace tick's
// (client/world/furnace.h).

}  // namespace drovik
