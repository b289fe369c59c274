/*
 * Turns drawing requests in GUI units into quads, rectangles and scissor changes for the renderer.
 * Operations such as blitRegion, blitSprite and drawString open a Report, which tells the observer
 * first and then silences the operations called inside. Sprites and tiled pictures come down to
 * partAt and tiledAt, which work the same for a stand-alone texture and for a picture inside an
 * atlas page. Text goes out as a cached run where drawCachedRun accepts it, otherwise glyph by
 * glyph. The scissor state is kept here beside the renderer's, clamped to the GUI size, so
 * beginFrame has to supply that size first. A tooltip is merely stored when set and drawn by a
 * later renderTooltip.
 */
#include "client/ui/gui_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "client/render/gl/gl_resources.h"
#include "client/ui/font.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "client/ui/text_layout.h"
#include "client/ui/text_runs.h"

namespace drovik {
namespace {

// Applies to the text form of the tooltip; lines given through setTooltipLines are drawn as they
// come.
constexpr int kTooltipWrapWidth = 170;

float toFloat(int v) { return static_cast<float>(v); }

// Whole GUI units of an int sum or difference, without overflowing int.
int clampedSum(int64_t v) {
    // Callers widen an operand to int64_t before adding; a sum made in int would already have
    // overflowed before it got here.
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

uint32_t withAlpha(uint32_t rgb, float alpha) {
    const float scaled = std::floor(alpha * 255.0f);
    // NaN is tested first because std::clamp would pass it through, and converting it to an
    // unsigned integer is undefined. An alpha of 0.5 gives 127.5, floored to 127, so the top byte
    // is 0x7F.
    const uint32_t a = std::isnan(scaled) ? 0u : static_cast<uint32_t>(std::clamp(scaled, 0.0f, 255.0f));
    return (a << 24) | (rgb & 0x00FFFFFFu);
}

uint32_t whiteWithAlpha(float alpha) { return withAlpha(0xFFFFFF, alpha); }

uint32_t brighten(uint32_t rgb) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t channel = (rgb >> shift) & 0xFFu;
        // A channel of 160 becomes 200, and 240 becomes 300, which the next line cuts to 255.
        // Without that cut the ninth bit would spill into the neighbouring channel.
        const auto brighter = static_cast<uint32_t>(static_cast<float>(channel) * 1.25f);
        out |= std::min<uint32_t>(brighter, 255u) << shift;
    }
    return out;
}

// Must be a named local in the operation it reports: the nesting count is raised for as long as
// the object lives, and a temporary would lower it again before anything is drawn. `fill` runs
// inside the constructor, so it may capture the operation's arguments by reference.
class GuiGraphics::Report {
public:
    // `fill` completes the call; it runs only when an observer hears of it.
    template <class Fill>
    Report(GuiGraphics& g, DrawCall::Kind kind, Fill&& fill) : g_(g) {
        if (g.observer && g.reporting_ == 0) {
            DrawCall call;
            call.kind = kind;
            fill(call);
            g.observer->drawn(call);
        }
        // Raised whether or not an observer is set, so that the destructor's decrement balances
        // even if the observer changes in between.
        ++g.reporting_;
    }
    ~Report() { --g_.reporting_; }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

private:
    GuiGraphics& g_;
};

GuiGraphics::GuiGraphics(GuiRenderer& renderer, SpriteManager& sprites, TextureManager& textures, Font& font)
    : renderer(renderer), sprites(sprites), textures(textures), font(font) {}

void GuiGraphics::beginFrame(int guiWidth, int guiHeight, int framebufferWidth, int framebufferHeight) {
    this->guiWidth = guiWidth;
    this->guiHeight = guiHeight;
    this->framebufferWidth = framebufferWidth;
    this->framebufferHeight = framebufferHeight;
    requestedCursor = 0;
    scissorOn_ = false;
    // The cache exists once textRuns() has been called; until then there is nothing to prepare.
    if (textRuns_) textRuns_->beginFrame(renderer);
}

// Defined here because the header merely forward-declares TextRunCache, and the unique_ptr needs
// the complete type to delete it.
GuiGraphics::~GuiGraphics() = default;

void GuiGraphics::setSpriteAtlas(bool on) {
    sprites.setAtlas(on);
    if (on) renderer.setWhiteTexel(sprites.whitePage(), SpriteManager::kWhiteU, SpriteManager::kWhiteV);
    else renderer.setWhiteTexel(nullptr, 0, 0);
}

bool GuiGraphics::setCachedTextRuns(bool on) {
    const bool was = cachedTextRuns_;
    cachedTextRuns_ = on;
    return was;
}

// A cache made in the middle of a frame gets its first beginFrame call with the next frame.
TextRunCache& GuiGraphics::textRuns() {
    if (!textRuns_) textRuns_ = std::make_unique<TextRunCache>();
    return *textRuns_;
}

// Each false return comes before the first quad, so drawString can fall back to drawing the glyphs
// without drawing anything twice.
bool GuiGraphics::drawCachedRun(std::string_view utf8, float x, float y, uint32_t argb, bool shadow, bool bold) {
    const Matrix& m = renderer.pose;
    // The quads below map one page pixel to one GUI unit, so a pose that scales, rotates or skews
    // is left to the glyph path.
    if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1) return false;
    // NaN fails the first test because it is unequal to itself; infinity passes that one but fails
    // the limit of 4194304, below which a float can still hold a fraction for floor to find.
    const auto whole = [](float v) { return std::floor(v) == v && std::fabs(v) < float(1 << 22); };
    // Both the position and the moved position are tested, since two fractions can add up to a
    // whole number: 0.5 moved by 0.5 lands on 1.
    if (!whole(x) || !whole(y) || !whole(x + m.tx) || !whole(y + m.ty)) return false;
    const TextRunCache::Run* run = textRuns().run(font, renderer, utf8, argb, shadow, bold);
    if (!run) return false;
    // An empty run counts as drawn; there is nothing left for the glyph path to do.
    if (run->width == 0) return true;
    const bool cutoffBefore = renderer.cutoff();
    renderer.setCutoff(true);
    constexpr float kW = TextRunCache::kPageWidth, kH = TextRunCache::kPageHeight;
    const float x0 = x + float(run->left), y0 = y + float(run->top);
    for (int layer = 0; layer < run->layers; ++layer) {
        // The layers lie below one another in the page and are drawn in order onto the same place.
        // With v = 10 and height = 9, layer 0 starts at row 10 and layer 1 at row 19.
        const int v = run->v + layer * run->height;
        // The colour was already passed to run(), so the quads themselves are plain white.
        renderer.addQuad(*run->page, x0, y0, x0 + float(run->width), y0 + float(run->height), float(run->u) / kW,
                         float(v) / kH, float(run->u + run->width) / kW, float(v + run->height) / kH, 0xFFFFFFFFu);
    }
    renderer.setCutoff(cutoffBefore);
    return true;
}

// ---- textures and sprites ----

void GuiGraphics::blit(const Texture& texture, int x, int y, float u, float v, int w, int h, int textureWidth,
                       int textureHeight, uint32_t argb) {
    blitRegion(texture, x, y, u, v, w, h, w, h, textureWidth, textureHeight, argb);
}

void GuiGraphics::blitRegion(const Texture& texture, int x, int y, float u, float v, int w, int h, int regionWidth,
                             int regionHeight, int textureWidth, int textureHeight, uint32_t argb) {
    const Report report(*this, DrawCall::Blit, [&](DrawCall& c) {
        c.texture = &texture;
        c.x = toFloat(x), c.y = toFloat(y), c.w = w, c.h = h, c.u = u, c.v = v;
        c.regionWidth = regionWidth, c.regionHeight = regionHeight;
        c.textureWidth = textureWidth, c.textureHeight = textureHeight, c.argb = argb;
    });
    // Coordinates are divided by the size the caller states, not by the texture's real one. With
    // textureWidth 64, a region 16 wide at u = 16 covers 0.25 to 0.5 whatever the real width is.
    const float tw = toFloat(textureWidth);
    const float th = toFloat(textureHeight);
    renderer.addQuad(texture, toFloat(x), toFloat(y), toFloat(x) + toFloat(w), toFloat(y) + toFloat(h), u / tw, v / th,
                     (u + toFloat(regionWidth)) / tw, (v + toFloat(regionHeight)) / th, argb);
}

void GuiGraphics::blitTexturePart(const Texture& texture, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                                  uint32_t argb) {
    partAt(texture, 0, 0, sx, sy, sw, sh, x, y, w, h, argb);
}

void GuiGraphics::partAt(const Texture& texture, int ox, int oy, int sx, int sy, int sw, int sh, int x, int y, int w,
                         int h, uint32_t argb) {
    // Comes before the Report, so an empty part is not reported either. Nine-slice borders of size
    // 0 end here.
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
    // The picture's corner is added before the Report, so an observer hears of the position in the
    // whole texture.
    sx = clampedSum(int64_t{sx} + ox);
    sy = clampedSum(int64_t{sy} + oy);
    const Report report(*this, DrawCall::Blit, [&](DrawCall& c) {
        c.texture = &texture;
        c.x = toFloat(x), c.y = toFloat(y), c.w = w, c.h = h, c.u = toFloat(sx), c.v = toFloat(sy);
        c.regionWidth = sw, c.regionHeight = sh, c.textureWidth = texture.width(), c.textureHeight = texture.height();
        c.argb = argb;
    });
    const float tw = toFloat(texture.width());
    const float th = toFloat(texture.height());
    // Position and size are converted before they are added, which keeps the far edge from
    // overflowing int.
    renderer.addQuad(texture, toFloat(x), toFloat(y), toFloat(x) + toFloat(w), toFloat(y) + toFloat(h), toFloat(sx) / tw,
                     toFloat(sy) / th, (toFloat(sx) + toFloat(sw)) / tw, (toFloat(sy) + toFloat(sh)) / th, argb);
}

void GuiGraphics::blitTiled(const Texture& texture, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                            bool stretch, uint32_t argb) {
    tiledAt(texture, 0, 0, sx, sy, sw, sh, x, y, w, h, stretch, argb);
}

void GuiGraphics::tiledAt(const Texture& texture, int ox, int oy, int sx, int sy, int sw, int sh, int x, int y, int w,
                          int h, bool stretch, uint32_t argb) {
    // Besides dropping empty destinations, this keeps the loops below finite: a tile size of 0
    // would never advance them.
    if (sh <= 0 || sw <= 0 || w <= 0 || h <= 0) return;
    const Report report(*this, DrawCall::Blit, [&](DrawCall& c) {
        c.texture = &texture;
        c.x = toFloat(x), c.y = toFloat(y), c.w = w, c.h = h;
        c.u = toFloat(clampedSum(int64_t{sx} + ox)), c.v = toFloat(clampedSum(int64_t{sy} + oy));
        c.regionWidth = sw, c.regionHeight = sh, c.textureWidth = texture.width(), c.textureHeight = texture.height();
        c.argb = argb;
    });
    if (stretch) {
        partAt(texture, ox, oy, sx, sy, sw, sh, x, y, w, h, argb);
        return;
    }
    // The counters are 64-bit because the last step may go past the largest int. For w = 50 and sw
    // = 16 the tiles start at 0, 16, 32 and 48, and the last is cut to 2 wide.
    for (int64_t dy = 0; dy < h; dy += sh) {
        const int ch = static_cast<int>(std::min<int64_t>(sh, h - dy));
        for (int64_t dx = 0; dx < w; dx += sw) {
            const int cw = static_cast<int>(std::min<int64_t>(sw, w - dx));
            // Source and destination get the same cut size, so an edge tile is cropped rather than
            // squeezed.
            partAt(texture, ox, oy, sx, sy, cw, ch, clampedSum(x + dx), clampedSum(y + dy), cw, ch, argb);
        }
    }
}

void GuiGraphics::blitSprite(const std::string& name, int x, int y, int w, int h, uint32_t argb) {
    const Report report(*this, DrawCall::Sprite, [&](DrawCall& c) {
        c.text = name;
        c.x = toFloat(x), c.y = toFloat(y), c.w = w, c.h = h, c.argb = argb;
    });
    const GuiSprite& sprite = sprites.get(name);
    switch (sprite.kind) {
        case ScalingKind::Stretch:
            if (!sprite.atlasPage) {
                renderer.addQuad(sprite.texture, toFloat(x), toFloat(y), toFloat(x) + toFloat(w), toFloat(y) + toFloat(h),
                                 0, 0, 1, 1, argb);
            } else {
                // In an atlas the sprite is a rectangle of the page, not the whole 0 to 1 range.
                // With atlasX 32, atlasWidth 16 and a page 256 wide, u runs from 0.125 to 0.1875.
                const float pw = toFloat(sprite.atlasPage->width()), ph = toFloat(sprite.atlasPage->height());
                renderer.addQuad(*sprite.atlasPage, toFloat(x), toFloat(y), toFloat(x) + toFloat(w),
                                 toFloat(y) + toFloat(h), toFloat(sprite.atlasX) / pw, toFloat(sprite.atlasY) / ph,
                                 toFloat(sprite.atlasX + sprite.atlasWidth) / pw,
                                 toFloat(sprite.atlasY + sprite.atlasHeight) / ph, argb);
            }
            break;
        case ScalingKind::Tile:
            tiledAt(sprite.source(), sprite.pictureX(), sprite.pictureY(), 0, 0, sprite.width, sprite.height, x, y, w, h,
                    false, argb);
            break;
        case ScalingKind::NineSlice:
            blitNineSlice(sprite, x, y, w, h, argb);
            break;
    }
}

void GuiGraphics::blitNineSlice(const GuiSprite& sprite, int x, int y, int w, int h, uint32_t argb) {
    const Texture& t = sprite.source();
    const int ox = sprite.pictureX(), oy = sprite.pictureY();
    const int W = sprite.width;
    const int H = sprite.height;
    const bool s = sprite.stretchInner;
    // At the sprite's own size the pieces would join up to the whole picture, so one quad does.
    if (w == W && h == H) {
        partAt(t, ox, oy, 0, 0, W, H, x, y, W, H, argb);
        return;
    }
    int l = sprite.left, top = sprite.top, r = sprite.right, b = sprite.bottom;
    // Opposite borders are capped so that they cannot overlap. Left and right borders of 8 drawn
    // at w = 10 become 5 each and leave no middle; at w = 11 they are also 5 and leave one column.
    // An axis drawn at the sprite's own size keeps its borders.
    if (w != W) {
        l = std::min(l, w / 2);
        r = std::min(r, w / 2);
    }
    if (h != H) {
        top = std::min(top, h / 2);
        b = std::min(b, h / 2);
    }
    // Sums and differences of sizes from outside: kept in 64 bits, then saturated.
    auto at = [](int64_t v) { return clampedSum(v); };
    const int innerW = at(int64_t{W} - l - r);
    const int innerH = at(int64_t{H} - top - b);
    const int destInnerW = at(int64_t{w} - l - r);
    const int destInnerH = at(int64_t{h} - top - b);
    const int rightX = at(int64_t{x} + w - r);
    const int bottomY = at(int64_t{y} + h - b);
    // The height matches, so three full-height columns suffice and the top and bottom borders play
    // no part.
    if (w != W && h == H) {
        partAt(t, ox, oy, 0, 0, l, H, x, y, l, H, argb);
        tiledAt(t, ox, oy, l, 0, innerW, H, at(int64_t{x} + l), y, destInnerW, H, s, argb);
        partAt(t, ox, oy, at(int64_t{W} - r), 0, r, H, rightX, y, r, H, argb);
        return;
    }
    // The height is known to differ here, since equal sizes returned above; this is the same split
    // turned into three full-width rows.
    if (w == W) {
        partAt(t, ox, oy, 0, 0, W, top, x, y, W, top, argb);
        tiledAt(t, ox, oy, 0, top, W, innerH, x, at(int64_t{y} + top), W, destInnerH, s, argb);
        partAt(t, ox, oy, 0, at(int64_t{H} - b), W, b, x, bottomY, W, b, argb);
        return;
    }
    const int srcRight = at(int64_t{W} - r);
    const int srcBottom = at(int64_t{H} - b);
    const int innerX = at(int64_t{x} + l);
    const int innerY = at(int64_t{y} + top);
    // Both sizes differ: corners, then edges, then the centre. A 20 x 20 sprite with borders of 4
    // drawn at 50 x 30 has 4 x 4 corners, a 12 x 4 top strip filling 42 x 4, and a 12 x 12 centre
    // filling 42 x 22.
    partAt(t, ox, oy, 0, 0, l, top, x, y, l, top, argb);
    partAt(t, ox, oy, srcRight, 0, r, top, rightX, y, r, top, argb);
    partAt(t, ox, oy, 0, srcBottom, l, b, x, bottomY, l, b, argb);
    partAt(t, ox, oy, srcRight, srcBottom, r, b, rightX, bottomY, r, b, argb);
    tiledAt(t, ox, oy, l, 0, innerW, top, innerX, y, destInnerW, top, s, argb);
    tiledAt(t, ox, oy, l, srcBottom, innerW, b, innerX, bottomY, destInnerW, b, s, argb);
    tiledAt(t, ox, oy, 0, top, l, innerH, x, innerY, l, destInnerH, s, argb);
    tiledAt(t, ox, oy, srcRight, top, r, innerH, rightX, innerY, r, destInnerH, s, argb);
    tiledAt(t, ox, oy, l, top, innerW, innerH, innerX, innerY, destInnerW, destInnerH, s, argb);
}

void GuiGraphics::blitSpriteFrame(const std::string& name, int x, int y, int w, int h, int frame, int frames,
                                  uint32_t argb) {
    const GuiSprite& sprite = sprites.get(name);
    // `frames` is a divisor and must be above 0; `frame` counts from 0. For a stand-alone texture,
    // frame 1 of 4 covers v from 0.25 to 0.5.
    const float count = static_cast<float>(frames);
    if (!sprite.atlasPage) {
        renderer.addQuad(sprite.texture, toFloat(x), toFloat(y), toFloat(x) + toFloat(w), toFloat(y) + toFloat(h), 0,
                         static_cast<float>(frame) / count, 1, static_cast<float>(frame + int64_t{1}) / count, argb);
        return;
    }
    // The band's rows of the picture in its page.
    const float pw = toFloat(sprite.atlasPage->width()), ph = toFloat(sprite.atlasPage->height());
    const float rows = toFloat(sprite.atlasHeight);
    // With atlasY 64, atlasHeight 40 and 4 frames, frame 1 takes page rows 74 to 84. Adding 1 in
    // 64 bits keeps the largest frame number from overflowing.
    renderer.addQuad(*sprite.atlasPage, toFloat(x), toFloat(y), toFloat(x) + toFloat(w), toFloat(y) + toFloat(h),
                     toFloat(sprite.atlasX) / pw, (toFloat(sprite.atlasY) + rows * static_cast<float>(frame) / count) / ph,
                     toFloat(sprite.atlasX + sprite.atlasWidth) / pw,
                     (toFloat(sprite.atlasY) + rows * static_cast<float>(frame + int64_t{1}) / count) / ph, argb);
}

// ---- text ----

void GuiGraphics::drawGlyphs(std::string_view utf8, float x, float y, uint32_t argb, bool bold) {
    for (char32_t codePoint : decodeUtf8(utf8)) {
        const Glyph& g = font.glyph(codePoint);
        // A glyph without a texture draws nothing but still moves the pen by its advance.
        if (g.texture != nullptr) {
            renderer.addQuad(*g.texture, x + g.left, y + g.top, x + g.right, y + g.bottom, g.uMin, g.vMin, g.uMax, g.vMax,
                             argb);
            if (bold)
                renderer.addQuad(*g.texture, x + g.left + 1, y + g.top, x + g.right + 1, y + g.bottom, g.uMin, g.vMin,
                                 g.uMax, g.vMax, argb);
        }
        // The extra unit for bold has to agree with font.width(utf8, bold), from which drawString
        // takes the underline's length.
        x += static_cast<float>(g.advance) + (bold ? 1.0f : 0.0f);
    }
}

void GuiGraphics::drawString(std::string_view utf8, float x, float y, uint32_t argb, bool shadow, bool underline,
                             bool bold) {
    // An alpha byte of 3 stops here and 4 goes on. As this precedes the Report, observers do not
    // hear of such a string.
    if ((argb >> 24) < 4) return;
    const Report report(*this, DrawCall::Text, [&](DrawCall& c) {
        c.text = std::string(utf8);
        c.x = x, c.y = y, c.argb = argb, c.shadow = shadow;
    });
    if (cachedTextRuns_ && !underline && drawCachedRun(utf8, x, y, argb, shadow, bold)) return;
    // A caller drawing many strings in a row may hold the cutoff on across them (one batch).
    const bool cutoffBefore = renderer.cutoff();
    renderer.setCutoff(true);
    // Measured just for the underline, which spares other strings a second walk over their text.
    const float width = underline ? static_cast<float>(font.width(utf8, bold)) : 0.0f;
    if (shadow) {
        const uint32_t shade = shadowColor(argb);
        // The whole shadow is drawn before any of the text; going glyph by glyph, the shadow of
        // one letter could fall on the letter before it.
        drawGlyphs(utf8, x + 1, y + 1, shade, bold);
        drawGlyphs(utf8, x, y, argb, bold);
        if (underline) {
            renderer.fillRect(x + 1, y + 9, x + 1 + width, y + 10, shade);
            renderer.fillRect(x, y + 8, x + width, y + 9, argb);
        }
    } else {
        drawGlyphs(utf8, x, y, argb, bold);
        if (underline) renderer.fillRect(x, y + 8, x + width, y + 9, argb);
    }
    renderer.setCutoff(cutoffBefore);
}

// The result refers into shortened_ and holds until the next call, which may grow the vector or
// overwrite that entry.
const std::string& GuiGraphics::shortenedLabel(const std::string& text, int maxWidth) {
    // Entries made under another stamp no longer match. They are not removed, but stay until their
    // slot is reused.
    const uint64_t stamp = font.stamp();
    for (const ShortenedLabel& entry : shortened_)
        if (entry.maxWidth == maxWidth && entry.fontStamp == stamp && entry.text == text) return entry.label;
    constexpr size_t kEntries = 32;
    ShortenedLabel made{text, maxWidth, stamp, truncateWithEllipsis(font, text, maxWidth)};
    if (shortened_.size() < kEntries) {
        shortened_.push_back(std::move(made));
        return shortened_.back().label;
    }
    // nextShortened_ stays 0 while the list fills, so the first entry replaced is the first one
    // made. It then steps through the 32 slots and returns to 0 after 31.
    ShortenedLabel& slot = shortened_[nextShortened_];
    nextShortened_ = (nextShortened_ + 1) % kEntries;
    slot = std::move(made);
    return slot.label;
}

void GuiGraphics::drawButtonLabel(const std::string& text, int x, int y, int w, int h, bool active, float alpha) {
    // A short label costs less to shorten than to look up.
    constexpr size_t kCachedFrom = 64;
    const int maxWidth = clampedSum(int64_t{w} - 4);
    // Declared outside the choice below because label may refer to it until the string is drawn.
    std::string shortLabel;
    if (text.size() < kCachedFrom) shortLabel = truncateWithEllipsis(font, text, maxWidth);
    const std::string& label = text.size() < kCachedFrom ? shortLabel : shortenedLabel(text, maxWidth);
    const uint32_t colour = withAlpha(active ? 0xFFFFFFu : 0xA0A0A0u, alpha);
    // For x = 10, w = 100 and a label 31 wide this is 60 - 15 = 45. The halves are whole-number
    // divisions, so the label lands on whole units, which drawCachedRun requires.
    const int64_t labelX = (2 * int64_t{x} + w) / 2 - font.width(label) / 2;
    // For y = 20 and h = 20: (40 + 20 - 9) / 2 = 25, plus 1 gives 26.
    const int64_t labelY = (2 * int64_t{y} + h - 9) / 2 + 1;
    drawString(label, static_cast<float>(labelX), static_cast<float>(labelY), colour, true);
}

void GuiGraphics::fillRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    const Report report(*this, DrawCall::Fill, [&](DrawCall& c) {
        c.x = x0, c.y = y0, c.x1 = x1, c.y1 = y1, c.argb = argb;
    });
    renderer.fillRect(x0, y0, x1, y1, argb);
}

// ---- scissor ----

void GuiGraphics::setScissor(int x0, int y0, int x1, int y1) {
    scissorOn_ = true;
    // The upper bounds are raised to at least 0 because std::clamp is undefined when its upper
    // bound lies below its lower one.
    scissor_ = {std::clamp(x0, 0, std::max(guiWidth, 0)), std::clamp(y0, 0, std::max(guiHeight, 0)),
                std::clamp(x1, 0, std::max(guiWidth, 0)), std::clamp(y1, 0, std::max(guiHeight, 0))};
    renderer.enableScissor(scissor_.x0, scissor_.y0, scissor_.x1, scissor_.y1);
    reportScissor();
}

void GuiGraphics::clearScissor() {
    // scissor_ keeps its last rectangle, so scissorOn_ alone tells whether that rectangle counts.
    scissorOn_ = false;
    renderer.disableScissor();
    reportScissor();
}

void GuiGraphics::pushScissor(int x0, int y0, int x1, int y1) {
    // Saved before anything changes, and also when the scissor is off, so that the matching pop
    // can switch it off again.
    scissorStack_.push_back({scissorOn_, scissor_});
    if (scissorOn_) {
        x0 = std::max(x0, scissor_.x0);
        y0 = std::max(y0, scissor_.y0);
        x1 = std::min(x1, scissor_.x1);
        y1 = std::min(y1, scissor_.y1);
    }
    const int gw = std::max(guiWidth, 0);
    const int gh = std::max(guiHeight, 0);
    scissorOn_ = true;
    // Inside a scissor spanning 10 to 50, a push of 40 to 80 gives 40 to 50. A push of 60 to 80
    // gives x0 = 60 and x1 = 50, and raising x1 to x0 turns that into zero width instead of a
    // reversed rectangle.
    scissor_ = {std::clamp(x0, 0, gw), std::clamp(y0, 0, gh), std::clamp(std::max(x0, x1), 0, gw),
                std::clamp(std::max(y0, y1), 0, gh)};
    renderer.enableScissor(scissor_.x0, scissor_.y0, scissor_.x1, scissor_.y1);
    reportScissor();
}

void GuiGraphics::popScissor() {
    if (scissorStack_.empty()) return;
    const SavedScissor saved = scissorStack_.back();
    scissorStack_.pop_back();
    if (!saved.on) {
        scissorOn_ = false;
        renderer.disableScissor();
        reportScissor();
        return;
    }
    const int gw = std::max(guiWidth, 0);
    const int gh = std::max(guiHeight, 0);
    scissorOn_ = true;
    // Clamped afresh because the stack outlives beginFrame, so the GUI may have become smaller
    // since the push.
    scissor_ = {std::clamp(saved.rect.x0, 0, gw), std::clamp(saved.rect.y0, 0, gh), std::clamp(saved.rect.x1, 0, gw),
                std::clamp(saved.rect.y1, 0, gh)};
    renderer.enableScissor(scissor_.x0, scissor_.y0, scissor_.x1, scissor_.y1);
    reportScissor();
}

// Called after the state has changed, so the observer gets the result. When the scissor is off the
// report still carries the last rectangle.
void GuiGraphics::reportScissor() {
    const Report report(*this, DrawCall::Scissor, [&](DrawCall& c) {
        c.on = scissorOn_;
        c.sx0 = scissor_.x0, c.sy0 = scissor_.y0, c.sx1 = scissor_.x1, c.sy1 = scissor_.y1;
    });
}

bool GuiGraphics::inScissor(int x, int y) const {
    // The left and top edges belong to the rectangle, the right and bottom ones do not: from 10 to
    // 50, 10 is inside and 50 outside. A zero-size rectangle therefore contains no point.
    return !scissorOn_ || (scissor_.x0 <= x && x < scissor_.x1 && scissor_.y0 <= y && y < scissor_.y1);
}

// ---- tooltip ----

void GuiGraphics::setTooltip(const std::string& text, int mouseX, int mouseY, int anchorX, int anchorY, int anchorWidth,
                             int anchorHeight) {
    tooltipPending_ = true;
    // renderTooltip prefers lines whenever there are some, so leftovers from setTooltipLines would
    // hide this text.
    tooltipLines_.clear();
    tooltipText_ = text;
    tooltipMouseX_ = mouseX;
    tooltipMouseY_ = mouseY;
    anchorX_ = anchorX;
    anchorY_ = anchorY;
    anchorWidth_ = anchorWidth;
    anchorHeight_ = anchorHeight;
}

void GuiGraphics::setTooltipLines(std::vector<TooltipLine>&& lines, int mouseX, int mouseY) {
    tooltipText_.clear();
    tooltipLines_ = std::move(lines);
    tooltipMouseX_ = mouseX;
    tooltipMouseY_ = mouseY;
    // An empty list also cancels a tooltip set earlier. The anchor is left alone, as the line form
    // is placed by the mouse position.
    tooltipPending_ = !tooltipLines_.empty();
}

void GuiGraphics::renderTooltip() {
    if (!tooltipPending_) return;
    // Has to come before the drawing, because renderTooltipLines moves the lines out.
    const Report report(*this, DrawCall::Tooltip, [&](DrawCall& c) {
        c.text = tooltipText_;
        c.lines = tooltipLines_;
        c.x = toFloat(tooltipMouseX_), c.y = toFloat(tooltipMouseY_);
    });
    tooltipPending_ = false;
    if (!tooltipLines_.empty()) renderTooltipLines();
    else renderTooltipText();
}

void GuiGraphics::drawTooltipBox(int x, int y, int width, int height) {
    renderer.flush();
    // The sprites reach 12 units beyond the text on each side: text 100 wide at x = 50 gets a box
    // from 38 to 162.
    const int bx = clampedSum(int64_t{x} - 12);
    const int by = clampedSum(int64_t{y} - 12);
    const int bw = clampedSum(int64_t{width} + 24);
    const int bh = clampedSum(int64_t{height} + 24);
    blitSprite("tooltip/background", bx, by, bw, bh, 0xFFFFFFFF);
    blitSprite("tooltip/frame", bx, by, bw, bh, 0xFFFFFFFF);
}

void GuiGraphics::renderTooltipLines() {
    std::vector<TooltipLine> lines = std::move(tooltipLines_);
    // A moved-from vector has unspecified contents; clearing it makes sure the next renderTooltip
    // does not see old lines.
    tooltipLines_.clear();
    int maxWidth = 0;
    for (const TooltipLine& line : lines) maxWidth = std::max(maxWidth, font.width(line.text));
    // Matches the steps of the loop below: three lines take 12 + 10 + 10 = 32.
    const int64_t textHeight = lines.size() == 1 ? 8 : 10 * static_cast<int64_t>(lines.size()) + 2;
    int64_t x = int64_t{tooltipMouseX_} + 12;
    // Moves to the left of the mouse when the right side is too narrow. With a GUI 320 wide, the
    // mouse at 300 and text 100 wide, 312 would end at 412, so x becomes 188.
    if (x + maxWidth > guiWidth) x = std::max<int64_t>(int64_t{tooltipMouseX_} - 12 - maxWidth, 4);
    int64_t y = int64_t{tooltipMouseY_} - 12;
    // Slides up to leave 3 units below the text: in a GUI 240 high, text 32 high starts at 205 and
    // ends at 237.
    if (y + textHeight + 2 >= guiHeight) y = int64_t{guiHeight} - textHeight - 3;
    drawTooltipBox(clampedSum(x), clampedSum(y), maxWidth, clampedSum(textHeight));
    int64_t lineY = y;
    for (size_t i = 0; i < lines.size(); ++i) {
        drawString(lines[i].text, static_cast<float>(x), static_cast<float>(lineY), lines[i].color, true);
        lineY += i == 0 ? 12 : 10;
    }
}

void GuiGraphics::renderTooltipText() {
    std::vector<std::string> lines;
    const std::string_view text = tooltipText_;
    // Splits at line breaks first and wraps each part by itself. A final line break leaves an
    // empty last part, and an empty text gives one blank line.
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // A blank line is added directly so that it keeps its place and height in the tooltip.
        if (part.empty()) {
            lines.emplace_back();
        } else {
            for (std::string& line : wrapText(font, part, kTooltipWrapWidth)) lines.push_back(std::move(line));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    int maxWidth = 0;
    for (const std::string& line : lines) maxWidth = std::max(maxWidth, font.width(line));
    const int64_t textHeight = lines.size() == 1 ? 8 : 10 * static_cast<int64_t>(lines.size());
    const int64_t blockHeight = textHeight + 6;

    const int64_t mouseX = tooltipMouseX_;
    int64_t x = mouseX + 12;
    if (!(mouseX + 12 + maxWidth < int64_t{guiWidth} - 4)) x = std::max<int64_t>(mouseX - 12 - maxWidth, 9);

    // The tooltip keeps clear of its anchor: the offset grows from A - 3 right at the anchor's
    // edge to 5 at a distance of A. An anchor without height gets the full distance.
    const int64_t A = anchorHeight_;
    // For A = 20 the offset is 17 at distance 0, 11 at 10, and 5 at 20 or beyond. The early return
    // also avoids dividing by zero.
    auto offset = [A](int64_t distance) -> int64_t {
        if (A <= 0) return 5;
        const float fraction = static_cast<float>(std::min(distance, A)) / static_cast<float>(A);
        const float value = fraction * static_cast<float>(5 - (A - 3)) + static_cast<float>(A - 3);
        return truncToInt64(std::round(value));
    };
    const int64_t base = int64_t{tooltipMouseY_} + 3;
    int64_t y = 0;
    // The side depends on the anchor, not the mouse, so it stays the same while the mouse moves
    // over one widget. With an anchor at 100, 20 high, one line and the mouse at 110, the sum is
    // 154: in a GUI 240 high y is 113 + 9 = 122, below the anchor. At a height of 150 it goes
    // above, measured from the anchor's bottom edge: 113 - 14 - 13 = 86.
    if (int64_t{anchorY_} + A + offset(0) + 3 + blockHeight < int64_t{guiHeight} - 4)
        y = base + offset(std::llabs(base - anchorY_));
    else
        y = base - blockHeight - offset(std::llabs(base - (int64_t{anchorY_} + A)));

    drawTooltipBox(clampedSum(x), clampedSum(y), maxWidth, clampedSum(textHeight));
    for (size_t i = 0; i < lines.size(); ++i)
        drawString(lines[i], static_cast<float>(x), static_cast<float>(y + 10 * static_cast<int64_t>(i)), 0xFFFFFFFF, true);
}

}  // namespace drovik
