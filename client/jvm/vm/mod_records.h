#pragma once
// The records a mod's drawing and registration calls leave in its Vm for the mod host: 2D draw
// commands, world-space shapes, and the items, blocks and key bindings declared through the mod
// API.
#include <cstdint>
#include <string>
#include <vector>

namespace drovik::jvm {

// What a draw command draws.
enum class DrawKind : uint8_t {
    Fill = 0,        // the rectangle in `color`
    Gradient = 1,    // the rectangle, `color` at the top edge to `color2` at the bottom
    Text = 2,        // `text` at (x0, y0) in `color`; moved left by half its width when `centered`
    Texture = 3,     // "sprite:" + name: that GUI sprite over the rectangle; else the region of the texture
    Item = 4,        // the icon of the item whose id is `text` at (x0, y0)
    ScissorOn = 5,   // clips later commands to the rectangle (one clip opened)
    ScissorOff = 6,  // closes one open clip
};

// One 2D drawing command, in GUI pixels. A new record is the default every drawing call starts
// from: opaque white, a shadow, scale 1, a 256 x 256 texture.
struct DrawCommand {
    DrawKind kind = DrawKind::Fill;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t color = 0xFFFFFFFFu;   // ARGB
    uint32_t color2 = 0xFFFFFFFFu;  // a gradient's bottom colour
    uint8_t shadow = 1;
    uint8_t centered = 0;
    float scale = 1.0f;             // the pose's horizontal scale of a text or item command
    std::string text;               // text, texture or sprite name, item id
    float u = 0, v = 0, regionWidth = 0, regionHeight = 0;
    int32_t textureWidth = 256, textureHeight = 256;
};

// One world-space shape: 9 floats per vertex (x, y, z, red, green, blue, alpha and two more).
struct ModShape {
    std::vector<float> vertices;
    int32_t mode = 0;   // 0 lines, 2 quads, anything else triangles
    int32_t flags = 0;  // bit 0: depth-tested; bit 4 with lines: one connected strip
    float lineWidth = 0;
};

// An item declared by a mod.
struct ItemDefinition {
    std::string id;
    std::string className;
    std::string blockId;        // the block the item stands for; empty for a plain item
    std::string tab;            // the creative tab that shows it
    int32_t maxStackSize = 64;
    int32_t durability = 0;     // 0: takes no damage
    bool fireResistant = false;
    bool food = false;
    int32_t nutrition = 0;
    float saturation = 0;
    std::string rarity;         // empty: common
};

// A block declared by a mod.
struct BlockDefinition {
    std::string id;
    std::string className;
    float hardness = 0;
    float resistance = 0;
    int32_t lightLevel = 0;
    bool requiresTool = false;
    bool noOcclusion = false;
    bool instabreak = false;
    std::string sound = "stone";
};

// A key binding declared by a mod.
struct KeyDefinition {
    std::string name;
    std::string category;
    int32_t keyCode = -1;  // a key code, or a mouse button when `mouse`; -1 unbound
    bool mouse = false;
};

}  // namespace drovik::jvm
