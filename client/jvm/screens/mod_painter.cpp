#include "client/jvm/screens/mod_painter.h"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik::jvm {

namespace {

std::unordered_set<std::string>& failedNames() {
    static std::unordered_set<std::string> names;
    return names;
}

// The texture names a GuiCanvas has drawn (their files exist and decode).
std::unordered_set<std::string>& drawnTextures() {
    static std::unordered_set<std::string> names;
    return names;
}

void markFailed(const std::string& text) {
    if (failedNames().size() < kMaxFailedNames) failedNames().insert(text);
}

uint32_t gradientRow(uint32_t top, uint32_t bottom, float t) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float c0 = float((top >> shift) & 0xFF), c1 = float((bottom >> shift) & 0xFF);
        out |= (uint32_t(int(c0 + (c1 - c0) * t)) & 0xFF) << shift;
    }
    return out;
}

void paintTexture(const DrawCommand& c, ModCanvas& canvas) {
    if (isFailedModTexture(c.text)) return;
    const int x = roundCoordinate(c.x0), y = roundCoordinate(c.y0);
    const int w = roundCoordinate(c.x1 - c.x0), h = roundCoordinate(c.y1 - c.y0);
    std::string sprite;
    if (modSpriteName(c.text, sprite)) {
        canvas.sprite(sprite, x, y, w, h);
        return;
    }
    // Past the cap a name not yet loaded is not looked up at all.
    const bool mayLoad = failedNames().size() < kMaxFailedNames;
    if (!canvas.texture(modTextureName(c.text), x, y, w, h, c.u, c.v, int(c.regionWidth), int(c.regionHeight),
                        c.textureWidth, c.textureHeight, mayLoad))
        markFailed(c.text);
}

}  // namespace

int roundCoordinate(float value) { return int(std::lround(value)); }

bool modSpriteName(const std::string& text, std::string& name) {
    if (text.size() <= 6 || text.compare(0, 7, "sprite:") != 0) return false;
    name = text.substr(7);
    if (name.size() > 9 && name.compare(0, 10, "zuriredev:") == 0) name.erase(0, 10);
    return true;
}

std::string modTextureName(const std::string& text) {
    const size_t colon = text.find(':');
    std::string space = colon == std::string::npos ? "zuriredev" : text.substr(0, colon);
    std::string path = colon == std::string::npos ? text : text.substr(colon + 1);
    if (path.size() > 8 && path.compare(0, 9, "textures/") == 0) path.erase(0, 9);
    return space == "zuriredev" ? path : space + ":" + path;
}

bool isFailedModTexture(const std::string& text) { return failedNames().count(text) != 0; }
size_t failedModTextureCount() { return failedNames().size(); }

void paintDrawCommands(const std::vector<DrawCommand>& commands, ModCanvas& canvas, const PaintRules& rules) {
    int open = 0;
    for (const DrawCommand& c : commands) {
        switch (c.kind) {
            case DrawKind::Fill:
                canvas.fill(roundCoordinate(c.x0), roundCoordinate(c.y0), roundCoordinate(c.x1), roundCoordinate(c.y1),
                            c.color);
                break;
            case DrawKind::Gradient: {
                const int top = roundCoordinate(c.y0), bottom = roundCoordinate(c.y1);
                const int x0 = roundCoordinate(c.x0), x1 = roundCoordinate(c.x1);
                for (int y = top; y < bottom && y - top < rules.maxGradientRows; ++y) {
                    const float t = float(y - top) / float(bottom - top);
                    canvas.fill(x0, y, x1, y + 1, gradientRow(c.color, c.color2, t));
                }
                break;
            }
            case DrawKind::Text: {
                float x = c.x0;
                if (c.centered) x -= float(canvas.textWidth(c.text)) / 2.0f;
                canvas.text(c.text, x, c.y0, c.color, c.shadow != 0);
                break;
            }
            case DrawKind::Texture:
                paintTexture(c, canvas);
                break;
            case DrawKind::Item:
                if (rules.items) canvas.item(c.text, roundCoordinate(c.x0), roundCoordinate(c.y0));
                break;
            case DrawKind::ScissorOn:
                canvas.setScissor(roundCoordinate(c.x0), roundCoordinate(c.y0), roundCoordinate(c.x1),
                                  roundCoordinate(c.y1));
                ++open;
                break;
            case DrawKind::ScissorOff:
                if (open > 0) {
                    canvas.clearScissor();
                    --open;
                }
                break;
            default:
                break;
        }
    }
    for (; open > 0; --open) canvas.clearScissor();
}

void GuiCanvas::fill(int x0, int y0, int x1, int y1, uint32_t argb) {
    g_.renderer.fillRect(float(x0), float(y0), float(x1), float(y1), argb);
}

void GuiCanvas::text(const std::string& text, float x, float y, uint32_t argb, bool shadow) {
    g_.drawString(text, x, y, argb, shadow);
}

int GuiCanvas::textWidth(const std::string& text) { return g_.font.width(text, false); }

void GuiCanvas::sprite(const std::string& name, int x, int y, int w, int h) {
    g_.blitSprite(name, x, y, w, h, 0xFFFFFFFFu);
}

bool GuiCanvas::texture(const std::string& name, int x, int y, int w, int h, float u, float v, int regionWidth,
                        int regionHeight, int textureWidth, int textureHeight, bool mayLoad) {
    const Texture* texture = nullptr;
    if (drawnTextures().count(name)) {
        texture = g_.textures.find(name);
    } else if (mayLoad && resources_ && resources_->exists(textureLocation(name))) {
        // An undecodable file leaves its stand-in in the manager once; the failed set keeps the
        // name from being tried again.
        texture = g_.textures.find(name);
        if (texture) drawnTextures().insert(name);
    }
    if (!texture) return false;
    g_.blitRegion(*texture, x, y, u, v, w, h, regionWidth, regionHeight, textureWidth, textureHeight, 0xFFFFFFFFu);
    return true;
}

void GuiCanvas::item(const std::string& id, int x, int y) {
    if (drawItem_) drawItem_(id, x, y);
}

void GuiCanvas::setScissor(int x0, int y0, int x1, int y1) { g_.setScissor(x0, y0, x1, y1); }

void GuiCanvas::clearScissor() { g_.clearScissor(); }

}  // namespace drovik::jvm
