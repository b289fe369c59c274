#pragma once
// The painter of the mods' 2D draw commands, shared by their HUD elements and their screens:
// fills, gradients one fill per row (at most a caller-given number of rows), text (centred on
// x0 when asked), GUI sprites and texture regions by the mods' naming rules, items (where the
// caller draws them) and clipping rectangles that do not nest. Coordinates are rounded to the
// nearest whole number, halves away from zero. A texture or sprite that cannot be had is put in
// one process-wide set of failed names and never tried again; the set stops at kMaxFailedNames,
// and past that a texture not yet loaded is skipped without a lookup. Text is laid out only where
// it can show: on the canvas's screen and inside the open clip (a line off it costs nothing, a
// line leaving it stops there), and a long centred line drawn from a String is measured once per
// font, kept with the String, so a frame's text costs what the screen shows, not what a mod
// queued. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/jvm/vm/mod_records.h"

namespace drovik {

class GuiGraphics;
class ResourceManager;

namespace jvm {

// What the painter draws on: the GUI drawing context in the game (GuiCanvas), a recorder in tests.
class ModCanvas {
public:
    virtual ~ModCanvas() = default;
    virtual void fill(int x0, int y0, int x1, int y1, uint32_t argb) = 0;
    virtual void text(std::string_view text, float x, float y, uint32_t argb, bool shadow) = 0;
    virtual int textWidth(const std::string& text) = 0;
    // The advance of one code point in GUI pixels (what textWidth adds up).
    virtual int advance(char32_t codePoint) = 0;
    // A stamp of the font the canvas measures in: canvases of one non-zero stamp give every code
    // point the same advance, so a long line's measures kept with its String under that stamp hold
    // for them; 0 keeps none.
    virtual uint64_t fontStamp() { return 0; }
    // The screen's size in GUI pixels, which text is clipped to; false when there is none to clip to.
    virtual bool screenSize(int& width, int& height) {
        (void)width;
        (void)height;
        return false;
    }
    virtual void sprite(const std::string& name, int x, int y, int w, int h) = 0;
    // The region (u, v, regionWidth, regionHeight) of a textureWidth x textureHeight texture
    // stretched over (x, y, w, h); false (nothing drawn) when the texture cannot be had. With
    // `mayLoad` false only a texture already loaded is drawn.
    virtual bool texture(const std::string& name, int x, int y, int w, int h, float u, float v, int regionWidth,
                         int regionHeight, int textureWidth, int textureHeight, bool mayLoad) = 0;
    virtual void item(const std::string& id, int x, int y) = 0;
    virtual void setScissor(int x0, int y0, int x1, int y1) = 0;
    virtual void clearScissor() = 0;
};

struct PaintRules {
    int maxGradientRows = 600;  // the HUD's; a mod screen's is 800
    bool items = true;          // a mod screen draws no items
};

inline constexpr size_t kMaxFailedNames = 4096;

// Halves away from zero.
int roundCoordinate(float value);
// The sprite of a "sprite:" text (a leading "zuriredev:" dropped from a rest longer than 9
// bytes); false for a text that is no sprite.
bool modSpriteName(const std::string& text, std::string& name);
// The texture manager's name of a texture text: split at the first ':' (none: "zuriredev"), a
// leading "textures/" dropped from a path longer than 8 bytes, the namespace kept before a ':'
// unless it is "zuriredev".
std::string modTextureName(const std::string& text);

// Draws the commands in order and closes every clip still open at the end.
void paintDrawCommands(const std::vector<DrawCommand>& commands, ModCanvas& canvas, const PaintRules& rules);

// The bytes of long centred lines the painter has read to measure them, or found equal to the
// last one measured, in this process. (Tests read it.)
size_t longTextBytesMeasured();

// Whether the text is in the failed set; its size. (Tests and the screens read them.)
bool isFailedModTexture(const std::string& text);
size_t failedModTextureCount();

// The canvas over the GUI drawing context: fills through its renderer, text in its font, sprites,
// and the texture manager's textures, asked for only when the resources hold the file (so a
// missing name never reaches the manager; null resources: no textures), items through `drawItem`
// (null: none).
class GuiCanvas final : public ModCanvas {
public:
    GuiCanvas(GuiGraphics& g, const ResourceManager* resources,
              std::function<void(const std::string& id, int x, int y)> drawItem)
        : g_(g), resources_(resources), drawItem_(std::move(drawItem)) {}
    void fill(int x0, int y0, int x1, int y1, uint32_t argb) override;
    void text(std::string_view text, float x, float y, uint32_t argb, bool shadow) override;
    int textWidth(const std::string& text) override;
    int advance(char32_t codePoint) override;
    uint64_t fontStamp() override;
    bool screenSize(int& width, int& height) override;
    void sprite(const std::string& name, int x, int y, int w, int h) override;
    bool texture(const std::string& name, int x, int y, int w, int h, float u, float v, int regionWidth,
                 int regionHeight, int textureWidth, int textureHeight, bool mayLoad) override;
    void item(const std::string& id, int x, int y) override;
    void setScissor(int x0, int y0, int x1, int y1) override;
    void clearScissor() override;

private:
    GuiGraphics& g_;
    const ResourceManager* resources_;
    std::function<void(const std::string&, int, int)> drawItem_;
};

}  // namespace jvm
}  // namespace drovik
