#pragma once
// What the session's own actions ask of the server it plays on: the requests of digging, swings,
// attacks, entity and block use, item use, drops, the hand swap and chat, and the entities the
// server has told about (for the entity under the crosshair). The multiplayer client provides it
// once the session plays on a server; tests give the session a recording one. Main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace drovik {

// One entity of the server as the crosshair needs it: its type name ("player", "item_frame",
// "painting", ...), its position of this tick and the last, and what sizes its box.
struct RemoteEntity {
    std::string type;
    double x = 0, y = 0, z = 0;
    double previousX = 0, previousY = 0, previousZ = 0;
    bool crouching = false;          // a player's lower box
    int32_t facing = 0;              // frames and paintings: 0 down, 1 up, 2 north, 3 south, 4 west, 5 east
    std::string paintingVariant;     // a painting's variant id
};

// A painting variant's size in blocks.
struct PaintingSize {
    int32_t width = 1;
    int32_t height = 1;
};

class ServerLink {
public:
    virtual ~ServerLink() = default;
    // Status 0 start, 1 abort, 2 finish; the face in the session's numbering.
    virtual void sendDigging(int32_t status, int32_t x, int32_t y, int32_t z, int face) = 0;
    virtual void sendSwing() = 0;
    virtual void sendAttack(int32_t entityId) = 0;
    // The hit point relative to the entity's position.
    virtual void sendInteract(int32_t entityId, double dx, double dy, double dz, bool crouching) = 0;
    // The hit point relative to the block.
    virtual void sendUseItemOn(int32_t x, int32_t y, int32_t z, int face, double cursorX, double cursorY,
                               double cursorZ) = 0;
    virtual void sendUseItem(float yaw, float pitch) = 0;
    // Status 3 drop the stack, 4 drop one item, 5 the used item is released, 6 swap the hands.
    virtual void sendPlayerAction(int32_t status) = 0;
    // A chat command without its "/" (signed when the server wants signatures), and a chat line.
    virtual void sendChatCommand(const std::string& command) = 0;
    virtual void sendChatMessage(const std::string& text) = 0;
    // The server's entities by id, and the painting variants it named.
    virtual const std::map<int32_t, RemoteEntity>& entities() const = 0;
    virtual const std::map<std::string, PaintingSize>& paintingVariants() const = 0;
    // The enchantment registry's names as the server sent them ("zuriredev:sharpness"), by id.
    virtual const std::vector<std::string>& enchantments() const = 0;
};

}  // namespace drovik
