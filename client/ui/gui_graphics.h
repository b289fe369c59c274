#pragma once
// The 2D drawing context handed to every screen, widget and the HUD: textures and parts of them,
// GUI sprites by their scaling kind (stretched, tiled, nine-sliced), text with shadow, underline
// and bold, button labels shortened with "...", the scissor with a save/restore stack, and the
// one tooltip of the frame, drawn over everything once the screen has drawn its widgets. It also
// carries the client-wide drawing services: the renderer, the sprites, the textures and the font.
// Positions are GUI units, y down; colours ARGB in one 32-bit value (0xAARRGGBB). Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/tooltip_line.h"

namespace drovik {

class Font;
class GuiRenderer;
class TextRunCache;
class SpriteManager;
class Texture;
class TextureManager;
struct GuiSprite;

// One drawing call of the context as an observer hears of it: the call's kind and its own
// arguments (the fields a kind does not use stay at their defaults).
struct DrawCall {
    enum Kind : uint8_t { Blit, Sprite, Text, Fill, Scissor, Tooltip };
    Kind kind = Blit;
    const Texture* texture = nullptr;  // Blit
    std::string text;                  // Sprite: the sprite's name; Text: the text
    float x = 0, y = 0;                // Blit, Sprite, Text: the position; Fill: the first corner
    float x1 = 0, y1 = 0;              // Fill: the second corner
    int w = 0, h = 0;                  // Blit, Sprite: the size drawn
    float u = 0, v = 0;                // Blit: the region's corner in the texture
    int regionWidth = 0, regionHeight = 0, textureWidth = 0, textureHeight = 0;  // Blit
    uint32_t argb = 0;
    bool shadow = false;  // Text
    bool on = false;      // Scissor: the scissor after the change, and its rectangle
    int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    std::vector<TooltipLine> lines;  // Tooltip: the lines drawn (a text tooltip as its lines)
};

// Told of every drawing operation called on a context, one call per operation: what an
// operation draws through the others (a sprite's pieces, a tooltip's box and lines, a string's
// underline) is not reported again. Tests set one to check what a screen draws; the client
// never does.
class DrawObserver {
public:
    virtual ~DrawObserver() = default;
    virtual void drawn(const DrawCall& call) = 0;
};

// The colour's RGB with alpha floor(alpha x 255), clamped to 0..255 (NaN: 0), in the top byte.
uint32_t withAlpha(uint32_t rgb, float alpha);
// White with that alpha.
uint32_t whiteWithAlpha(float alpha);
// R, G and B each times 1.25, truncated and clamped to 255; the alpha byte is 0.
uint32_t brighten(uint32_t rgb);

class GuiGraphics {
public:
    GuiGraphics(GuiRenderer& renderer, SpriteManager& sprites, TextureManager& textures, Font& font);
    ~GuiGraphics();
    GuiGraphics(const GuiGraphics&) = delete;
    GuiGraphics& operator=(const GuiGraphics&) = delete;

    // The services and the frame's figures; screens and widgets read them directly.
    GuiRenderer& renderer;
    SpriteManager& sprites;
    TextureManager& textures;
    Font& font;
    int guiWidth = 0;
    int guiHeight = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    // Milliseconds since the client started, copied in by the screen before it draws its
    // widgets; beginFrame leaves it alone.
    double timeMs = 0;
    // The cursor kind a hovered widget asks for (0 at the start of each frame).
    int requestedCursor = 0;
    // Told of each drawing operation when set (tests only).
    DrawObserver* observer = nullptr;

    // Stores the sizes, asks for the arrow and turns the scissor off; the scissor stack and a
    // pending tooltip stay.
    void beginFrame(int guiWidth, int guiHeight, int framebufferWidth, int framebufferHeight);

    // ---- textures and sprites ----

    // The sprite atlas on or off (SpriteManager::setAtlas), with the renderer's solid rectangles
    // drawn from its white block while it is on, so that sprites and fills share their draws.
    // The client turns it on before its first sprite.
    void setSpriteAtlas(bool on);

    // The w x h region at pixel (u, v) of a texture said to be textureWidth x textureHeight,
    // unscaled at (x, y).
    void blit(const Texture& texture, int x, int y, float u, float v, int w, int h, int textureWidth, int textureHeight,
              uint32_t argb);
    // The regionWidth x regionHeight region at (u, v) stretched over (x, y, w, h).
    void blitRegion(const Texture& texture, int x, int y, float u, float v, int w, int h, int regionWidth,
                    int regionHeight, int textureWidth, int textureHeight, uint32_t argb);
    // A source rectangle in the texture's own pixels stretched over the destination; nothing
    // when a size is 0 or less.
    void blitTexturePart(const Texture& texture, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                         uint32_t argb);
    // The destination filled with repeats of the source rectangle (edge tiles show the tile's
    // top-left part), or the source stretched over it.
    void blitTiled(const Texture& texture, int sx, int sy, int sw, int sh, int x, int y, int w, int h, bool stretch,
                   uint32_t argb);
    // A GUI sprite by its scaling kind.
    void blitSprite(const std::string& name, int x, int y, int w, int h, uint32_t argb);
    // Corners unscaled, edges and centre tiled (or stretched with stretch_inner); borders capped
    // at half of a destination size that differs from the sprite's.
    void blitNineSlice(const GuiSprite& sprite, int x, int y, int w, int h, uint32_t argb);
    // Band `frame` of `frames` equal horizontal bands of the sprite's image, stretched.
    void blitSpriteFrame(const std::string& name, int x, int y, int w, int h, int frame, int frames, uint32_t argb);

    // A solid rectangle through the renderer (GuiRenderer::fillRect).
    void fillRect(float x0, float y0, float x1, float y1, uint32_t argb);

    // ---- text ----

    // The glyph quads of a UTF-8 text in one colour; bold draws each glyph again 1 to the right
    // and advances 1 more.
    void drawGlyphs(std::string_view utf8, float x, float y, uint32_t argb, bool bold);
    // Text with the alpha cutoff on (put back as it was after); nothing when the alpha byte is
    // below 4. The shadow goes
    // first at (+1, +1) in a quarter of the colour; an underline is a 1-high rectangle at y + 8.
    void drawString(std::string_view utf8, float x, float y, uint32_t argb, bool shadow, bool underline = false,
                    bool bold = false);
    // Cached text runs (text_runs.h) on or off; answers the setting it replaces. Off (the start),
    // every string is drawn glyph by glyph. On, a string that can be drawn as a cached run is
    // (the same pixels, one quad, two for translucent text with a shadow): no underline, at
    // whole GUI units under a pose that only moves, and the conditions of text_runs.h. Panels that draw the same lines frame after frame turn it on.
    bool setCachedTextRuns(bool on);
    bool cachedTextRuns() const { return cachedTextRuns_; }
    // The cache (made on first use).
    TextRunCache& textRuns();

    // A button's label centred in the rectangle, shortened with "..." to w - 4, white when active
    // and 0xA0A0A0 when not, with the shadow.
    void drawButtonLabel(const std::string& text, int x, int y, int w, int h, bool active, float alpha);

    // ---- scissor ----

    // Sets or switches off the scissor directly, ignoring the stack.
    void setScissor(int x0, int y0, int x1, int y1);
    void clearScissor();
    // A nested scissor: saves the current state and intersects the new rectangle with it (an
    // empty intersection is a zero-size rectangle).
    void pushScissor(int x0, int y0, int x1, int y1);
    // Puts back the state the last push saved; nothing with an empty stack.
    void popScissor();
    // True when no scissor is on or the point lies in its rectangle.
    bool inScissor(int x, int y) const;

    bool scissorOn() const { return scissorOn_; }
    struct ScissorRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool operator==(const ScissorRect&) const = default;
    };
    ScissorRect scissorRect() const { return scissor_; }
    size_t scissorDepth() const { return scissorStack_.size(); }

    // ---- tooltip ----

    // The text form: text (may hold "\n"), the mouse and the anchor (the hovered widget). A later
    // call in the frame replaces it; it clears the line form.
    void setTooltip(const std::string& text, int mouseX, int mouseY, int anchorX, int anchorY, int anchorWidth,
                    int anchorHeight);
    // The line form; pending only when the list is not empty. It clears the text form.
    void setTooltipLines(std::vector<TooltipLine>&& lines, int mouseX, int mouseY);
    // Draws the pending tooltip, if any, and clears the pending flag.
    void renderTooltip();
    bool tooltipPending() const { return tooltipPending_; }

private:
    // Reports one operation to the observer unless another operation is already being drawn,
    // and marks the context busy while it lives.
    class Report;
    void reportScissor();
    // blitTexturePart and blitTiled of the picture whose corner lies at (ox, oy) of the texture
    // (a sprite in an atlas page): the source rectangle counts from that corner.
    void partAt(const Texture& texture, int ox, int oy, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                uint32_t argb);
    void tiledAt(const Texture& texture, int ox, int oy, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                 bool stretch, uint32_t argb);

    void drawTooltipBox(int x, int y, int width, int height);
    void renderTooltipLines();
    void renderTooltipText();

    bool scissorOn_ = false;
    ScissorRect scissor_;
    struct SavedScissor {
        bool on = false;
        ScissorRect rect;
    };
    std::vector<SavedScissor> scissorStack_;

    // Draws the string as a cached run when it can; false when the caller draws the glyphs.
    bool drawCachedRun(std::string_view utf8, float x, float y, uint32_t argb, bool shadow, bool bold);

    bool cachedTextRuns_ = false;
    std::unique_ptr<TextRunCache> textRuns_;
    int reporting_ = 0;  // operations under way; only the outermost is reported
    bool tooltipPending_ = false;
    std::string tooltipText_;
    int tooltipMouseX_ = 0;
    int tooltipMouseY_ = 0;
    int anchorX_ = 0;
    int anchorY_ = 0;
    int anchorWidth_ = 0;
    int anchorHeight_ = 0;
    std::vector<TooltipLine> tooltipLines_;

    // Long button labels shortened earlier, so that a label drawn every frame is not walked every
    // frame: keyed by the text, the width and the font's stamp, the oldest replaced first.
    struct ShortenedLabel {
        std::string text;
        int maxWidth = 0;
        uint64_t fontStamp = 0;
        std::string label;
    };
    const std::string& shortenedLabel(const std::string& text, int maxWidth);
    std::vector<ShortenedLabel> shortened_;
    size_t nextShortened_ = 0;
};

// Cached text runs on for a scope; the setting before it comes back at the end of the scope.
class ScopedCachedTextRuns {
public:
    explicit ScopedCachedTextRuns(GuiGraphics& g) : g_(g), was_(g.setCachedTextRuns(true)) {}
    ~ScopedCachedTextRuns() { g_.setCachedTextRuns(was_); }
    ScopedCachedTextRuns(const ScopedCachedTextRuns&) = delete;
    ScopedCachedTextRuns& operator=(const ScopedCachedTextRuns&) = delete;

private:
    GuiGraphics& g_;
    bool was_;
};

}  // namespace drovik
