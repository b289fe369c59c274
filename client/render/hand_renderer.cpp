#include "client/render/hand_renderer.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "client/app/core/image.h"
#include "client/data/item_registry.h"
#include "client/render/gl/shader_sources.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

// The skin of the first-person arm: the fallback skin when it fits the arm's texture layout.
Image handSkin(const ResourceManager& resources) {
    if (const std::optional<std::vector<uint8_t>> bytes =
            resources.read(ResourceLocation{"zuriredev", "textures/entity/player/wide/steve.png"}))
        if (std::optional<Image> image = decodeImage(*bytes); image && image->width == 64 && image->height >= 32)
            return std::move(*image);
    Image flat;
    flat.width = 64;
    flat.height = 64;
    flat.pixels.resize(size_t(64) * 64 * 4);
    for (size_t i = 0; i < flat.pixels.size(); i += 4) {
        flat.pixels[i] = 198;
        flat.pixels[i + 1] = 146;
        flat.pixels[i + 2] = 110;
        flat.pixels[i + 3] = 255;
    }
    return flat;
}

bool emptyStack(const ItemStack& s) { return s.id == 0 || s.count <= 0; }

}  // namespace

HandRenderer::HandRenderer(const ResourceManager& resources, const BlockModels* models, const ItemIcons* icons,
                           const ItemRegistry* items)
    : models_(models),
      icons_(icons),
      items_(items),
      handTexture_(handSkin(resources), false),
      program_("hand", shaderSource("hand", GL_VERTEX_SHADER), shaderSource("hand", GL_FRAGMENT_SHADER)) {
    uProj_ = program_.uniformLocation("uProj");
    uLight_ = program_.uniformLocation("uLight");
    uSkin_ = program_.uniformLocation("uSkin");
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ArmVertex), reinterpret_cast<const void*>(offsetof(ArmVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ArmVertex), reinterpret_cast<const void*>(offsetof(ArmVertex, u)));
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(ArmVertex),
                          reinterpret_cast<const void*>(offsetof(ArmVertex, shade)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

HandRenderer::~HandRenderer() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
}

void HandRenderer::tick(const ItemStack& held, float yaw, float pitch) {
    // 1. The first tick starts the eased view where the view is.
    if (!easedSet) {
        easedSet = true;
        handPitch = prevHandPitch = pitch;
        handYaw = prevHandYaw = yaw;
    }
    // 2. The swing's six ticks.
    prevSwing = swingValue;
    if (swinging) {
        if (++swingTick > 5) {
            swingTick = 0;
            swinging = false;
            swingValue = 0;
        } else {
            swingValue = float(swingTick) / 6.0f;
        }
    } else {
        swingTick = 0;
        swingValue = 0;
    }
    // 3. The hand lags half-way behind the view.
    prevHandPitch = handPitch;
    prevHandYaw = handYaw;
    handPitch += (pitch - handPitch) * 0.5f;
    handYaw += (yaw - handYaw) * 0.5f;
    // 4.
    attackTicker += 1;
    prevEquip = equip;
    // 5. How high the hand wants to be: down while the stack changes, rising with the attack
    // cooldown while it stays.
    float target = 0;
    const bool shownEmpty = emptyStack(shownStack), heldEmpty = emptyStack(held);
    std::optional<float> r;
    if (shownEmpty && heldEmpty) {
        r = (float(attackTicker) + 0.5f) / 5.0f;
    } else if (!shownEmpty && !heldEmpty && shownStack.id == held.id) {
        const float bonus = items_ && held.id < items_->items.size() ? items_->items[held.id].attackSpeed : 0.0f;
        r = (float(attackTicker) + 0.5f) / (20.0f / std::max(4.0f + bonus, 0.1f));
    }
    if (r) {
        const float c = std::clamp(*r, 0.0f, 1.0f);
        target = c * c * c;
    }
    // 6, 7. At most 0.4 a tick; the shown stack changes while the hand is down.
    equip += std::clamp(target - equip, -0.4f, 0.4f);
    if (equip < 0.1f) shownStack = held;
}

void HandRenderer::swing() {
    if (swinging && static_cast<uint32_t>(swingTick) <= 2) return;
    swingTick = -1;
    swinging = true;
}

float HandRenderer::swingProgress(float partialTick) const {
    float d = swingValue - prevSwing;
    if (d < 0) d += 1;
    return prevSwing + d * partialTick;
}

}  // namespace drovik
