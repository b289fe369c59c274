#pragma once
// The hand renderer: what is drawn of items outside the GUI (the first-person item or bare arm,
// items held by bodies, dropped items, falling blocks). This holds the object itself: the "hand"
// program with its arm vertices, the skin of the first-person arm, and the first-person hand's
// animation, advanced once a game tick (which stack is shown, how far the hand is raised, the
// swing, and the hand's lag behind the view). One per game session; main thread only, with the
// GL context current.
#include <cstdint>

#include "client/data/item_stack.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/shader_program.h"

namespace drovik {

class BlockModels;
class ItemIcons;
class ResourceManager;
class ItemRegistry;

// One vertex of the arm: view space (camera at the origin), the skin's u and v (0..1), the shade.
struct ArmVertex {
    float x, y, z;
    float u, v;
    float shade;
};
static_assert(sizeof(ArmVertex) == 24);

class HandRenderer {
public:
    // The arm's skin is the wide fallback skin when it decodes at width 64 and height 32 or
    // more, else a flat 64 x 64 skin colour. `items` gives the held items' attack speed (may be
    // null: no bonus). Throws what ShaderProgram throws ("shader 'hand' failed to ...").
    HandRenderer(const ResourceManager& resources, const BlockModels* models, const ItemIcons* icons,
                 const ItemRegistry* items);
    ~HandRenderer();
    HandRenderer(const HandRenderer&) = delete;
    HandRenderer& operator=(const HandRenderer&) = delete;

    // Once a game tick: `held` is the selected hotbar stack, yaw and pitch the view (degrees).
    void tick(const ItemStack& held, float yaw, float pitch);
    // Starts the first-person swing (ignored while the running one is in its first three ticks).
    void swing();
    // The swing between the ticks, without a jump back when a swing has just ended.
    float swingProgress(float partialTick) const;

    const Texture& handTexture() const { return handTexture_; }
    GLuint programId() const { return program_.id(); }

    // The animation state (tests and the drawing read it; the session writes attackTicker).
    ItemStack shownStack;
    float equip = 0, prevEquip = 0;
    bool swinging = false;
    int32_t swingTick = 0;
    float swingValue = 0, prevSwing = 0;  // the swing progress, 0..1
    float handPitch = 0, handYaw = 0, prevHandPitch = 0, prevHandYaw = 0;
    int32_t attackTicker = 100;
    bool easedSet = false;

private:
    const BlockModels* models_;
    const ItemIcons* icons_;
    const ItemRegistry* items_;
    Texture handTexture_;
    ShaderProgram program_;
    GLint uProj_ = -1, uLight_ = -1, uSkin_ = -1;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0;
};

}  // namespace drovik
