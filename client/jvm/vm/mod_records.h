#pragma once
// The records a mod's drawing and registration calls leave in its Vm for the mod host: 2D draw
// commands, world-space shapes, and the items, blocks and key bindings declared through the mod
// API.
#include <cstddef>
#include <cstdint>
#include <memory>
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

// A centred text longer than this is measured by the painter itself, and one drawn from a String
// carries the String's TextMeasures.
inline constexpr size_t kMeasuredTextBytes = 4096;

// A place in a long text: a glyph's first byte and the width of the glyphs before it.
struct TextMark {
    size_t at = 0;
    int64_t width = 0;
};

// What the painter measured of a long text in one font: its width and a mark every few KiB, from
// which the glyphs left of what shows are skipped.
struct TextMeasure {
    uint64_t font = 0;       // the canvas's font stamp (ModCanvas::fontStamp)
    int64_t width = 0;
    bool advancing = true;   // no advance is negative (the marks may be skipped to)
    std::vector<TextMark> marks;
};

// The measures of one long String's text, kept with the String (whose text never changes) and
// handed with every draw command of it, so that a frame reads only the glyphs that show: one per
// font it was measured in, at most kTextMeasureFonts (the oldest replaced). About 16 bytes per
// 4 KiB of text per font. Only the painter's thread reads or writes them.
inline constexpr size_t kTextMeasureFonts = 4;
struct TextMeasures {
    size_t bytes = 0;  // the text's size, which a command's text must have for them to apply
    std::vector<TextMeasure> fonts;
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
    // A long centred text's measures, shared with the String it was drawn from; null for others.
    std::shared_ptr<TextMeasures> measures;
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
