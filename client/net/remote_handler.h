#pragma once
// The one channel through which the multiplayer client hands what the server says to the game:
// a record of callbacks, one per kind of event, all called on the main thread from inside the
// client's update. Any member may be empty (the game takes no interest); the client tests each
// before calling it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/item_stack.h"
#include "client/data/trade_offers.h"
#include "client/ui/styled_text.h"
#include "client/world/chunk_light.h"
#include "client/world/world.h"

namespace drovik::net {

// The local player's pose as the game knows it: for the teleport confirmation.
struct PlayerPose {
    double x = 0.0, y = 0.0, z = 0.0;   // block units
    float yaw = 0.0f, pitch = 0.0f;      // degrees
    bool onGround = false;
    bool horizontalCollision = false;    // pushing against a wall
};

// One block of a section-update packet.
struct BlockChange {
    int x = 0, y = 0, z = 0;
    Block state = 0;
    friend bool operator==(const BlockChange&, const BlockChange&) = default;
};

struct RemoteHandler {
    std::function<PlayerPose()> playerPose;
    std::function<void(ChunkPos, std::shared_ptr<Chunk>)> onChunk;
    std::function<void(ChunkPos, const ChunkLightPatch&)> onLight;
    std::function<void(ChunkPos)> onChunkUnload;
    std::function<void(int x, int y, int z, Block)> onBlockChange;
    // A section-update packet's blocks together (at most 4096: the last state named for each
    // block, in the order first named), so that the section is rebuilt once; without this member
    // each goes to onBlockChange.
    std::function<void(const std::vector<BlockChange>&)> onBlockChanges;
    // `flags`: the relative-movement mask (bit 0 x, 1 y, 2 z, 3 yaw, 4 pitch, 5 vx, 6 vy, 7 vz).
    std::function<void(double x, double y, double z, double vx, double vy, double vz, float yaw, float pitch, int flags)>
        onPlayerPosition;
    std::function<void(const std::vector<TextSpan>&, bool overlay)> onChat;
    std::function<void(float health, int food, float saturation)> onHealth;
    std::function<void(float progress, int level)> onExperience;
    std::function<void(int mode)> onGameMode;
    std::function<void(bool flying, bool mayFly, bool instabuild, bool invulnerable)> onAbilities;
    std::function<void(int index, const ItemStack&)> onInventorySlot;   // 0 to 40
    std::function<void(const std::string& name, int category, double x, double y, double z, float volume, float pitch)>
        onSound;
    std::function<void(int event, int x, int y, int z, int data)> onWorldEvent;
    std::function<void(int flags)> onPlayerFlags;
    // When empty, the client refuses the window with a close-container packet at once.
    std::function<void(int windowId, int menuType, const std::vector<TextSpan>& title)> onOpenMenu;
    std::function<void(int windowId, const std::vector<ItemStack>& items, const ItemStack& carried)> onMenuContent;
    std::function<void(int windowId, int slot, const ItemStack&)> onMenuSlot;
    std::function<void(int windowId, int property, int value)> onMenuData;
    std::function<void(int windowId)> onMenuClose;
    std::function<void(const ItemStack&)> onCarriedItem;
    std::function<void(double x, double y, double z, float yaw, float pitch)> onVehicleMove;
    std::function<void()> onWorldReset;
    std::function<void(const TradeOffers&)> onTradeOffers;
    std::function<void(int slot)> onHeldSlot;
    // Once per connection, after the socket is closed.
    std::function<void(const std::string& reason)> onDisconnect;
};

}  // namespace drovik::net
