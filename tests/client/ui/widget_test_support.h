#pragma once
// The drawing context of the widget tests on Mesa: the GUI renderer, the demo tree's sprites, a
// texture manager and a small font of fixed advances (6 for each printable character, 4 for the
// space) whose glyphs are solid 5 x 8 blocks; and a recorder of the quads that reach the vertex
// buffer, read through the spy on glBufferData and glBindTexture.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "tests/client/ui/ui_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tools/demo/demo_font.h"
#include "tools/demo/demo_hud.h"
#include "tools/demo/demo_packs.h"
#include "tools/demo/demo_widgets.h"

namespace drovik::uitest {

// Printable ASCII: advance 6 with a 5 x 8 glyph at the pen; the space advances 4 and draws nothing.
// With `textures` false no glyph has a texture (no GL needed: for measuring only).
inline FontData fixedFontData(bool textures) {
    FontData data;
    if (textures) data.pages.push_back(solidImage(8, 8, 255, 255, 255, 255));
    for (char32_t c = 33; c < 127; ++c) {
        LoadedGlyph g;
        g.page = textures ? 0 : -1;
        g.uMin = 0;
        g.vMin = 0;
        g.uMax = 5.0f / 8.0f;
        g.vMax = 1;
        g.left = 0;
        g.top = 0;
        g.right = 5;
        g.bottom = 8;
        g.advance = 6;
        data.glyphs.emplace(c, g);
    }
    LoadedGlyph space;
    space.advance = 4;
    data.glyphs.emplace(U' ', space);
    return data;
}

// One quad as it reached the buffer: its corners, texture coordinates, colour and texture.
struct RecordedQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    uint32_t argb;
    GLuint texture;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

// Records every quad the GUI draws while it lives, with the texture bound for its draw: the
// vertex list of an upload, then the quads each indexed draw takes from it.
class QuadRecorder {
public:
    explicit QuadRecorder(gltest::GlSpy& spy) {
        spy.replace<glBindTexture>([this](GLenum target, GLuint id) {
            if (target == GL_TEXTURE_2D) bound_ = id;
            gltest::GlSpy::forward<glBindTexture>()(target, id);
        });
        spy.replace<glBufferData>([this](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            if (target == GL_ARRAY_BUFFER && data != nullptr && size % sizeof(GuiVertex) == 0) {
                uploaded_.resize(static_cast<size_t>(size) / sizeof(GuiVertex));
                std::memcpy(uploaded_.data(), data, static_cast<size_t>(size));
                ++uploads_;
            }
            gltest::GlSpy::forward<glBufferData>()(target, size, data, usage);
        });
        spy.replace<glDrawElements>([this](GLenum mode, GLsizei count, GLenum type, const void* offset) {
            // The GUI's draws: six 32-bit indices a quad, four corners a quad from the upload.
            if (mode == GL_TRIANGLES && type == GL_UNSIGNED_INT) {
                const size_t first = reinterpret_cast<uintptr_t>(offset) / (6 * sizeof(uint32_t));
                for (size_t q = first; q < first + static_cast<size_t>(count) / 6 && (q + 1) * 4 <= uploaded_.size(); ++q) {
                    const GuiVertex& a = uploaded_[q * 4];
                    const GuiVertex& c = uploaded_[q * 4 + 2];
                    quads_.push_back({a.x, a.y, c.x, c.y, a.u, a.v, c.u, c.v,
                                      (uint32_t{a.a} << 24) | (uint32_t{a.r} << 16) | (uint32_t{a.g} << 8) | a.b, bound_});
                }
            }
            gltest::GlSpy::forward<glDrawElements>()(mode, count, type, offset);
        });
    }
    const std::vector<RecordedQuad>& quads() const { return quads_; }
    std::vector<RecordedQuad> quadsOf(GLuint texture) const {
        std::vector<RecordedQuad> out;
        for (const RecordedQuad& q : quads_)
            if (q.texture == texture) out.push_back(q);
        return out;
    }
    size_t uploads() const { return uploads_; }
    void clear() {
        quads_.clear();
        uploads_ = 0;
    }

private:
    GLuint bound_ = 0;
    size_t uploads_ = 0;
    std::vector<GuiVertex> uploaded_;
    std::vector<RecordedQuad> quads_;
};

// The demo tree's widget, HUD and pack-list sprites and pictures (and, when asked, its font) in a
// fresh assets folder.
class DemoSprites {
public:
    explicit DemoSprites(bool withFont = false) : root_(kit::freshFolder("widget-sprites")) {
        for (const auto& [path, bytes] : demo::demoWidgetFiles()) kit::writeTextFile(root_ / path, bytes);
        for (const auto& [path, bytes] : demo::demoHudFiles()) kit::writeTextFile(root_ / path, bytes);
        for (const auto& [path, bytes] : demo::demoPackFiles()) kit::writeTextFile(root_ / path, bytes);
        if (withFont)
            for (const auto& [path, bytes] : demo::demoFontFiles()) kit::writeTextFile(root_ / path, bytes);
    }
    ~DemoSprites() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    DemoSprites(const DemoSprites&) = delete;
    DemoSprites& operator=(const DemoSprites&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// Everything a widget draws with, for a GUI of guiWidth x guiHeight at the given scale: the
// fixed font, or the demo tree's own.
class GuiHarness {
public:
    explicit GuiHarness(int guiWidth = 320, int guiHeight = 240, int scale = 1, bool demoFont = false)
        : files_(demoFont),
          resources_(files_.root(), {}),
          sprites_(resources_),
          textures_(resources_),
          font_(demoFont ? Font(resources_, "default") : Font(fixedFontData(true))),
          graphics_(renderer_, sprites_, textures_, font_),
          scale_(scale) {
        beginFrame(guiWidth, guiHeight);
    }
    void beginFrame(int guiWidth, int guiHeight) {
        renderer_.beginFrame(guiWidth * scale_, guiHeight * scale_, scale_);
        graphics_.beginFrame(guiWidth, guiHeight, guiWidth * scale_, guiHeight * scale_);
    }
    GuiGraphics& g() { return graphics_; }
    GuiRenderer& renderer() { return renderer_; }
    SpriteManager& sprites() { return sprites_; }
    Font& font() { return font_; }
    GLuint spriteTexture(const std::string& name) { return sprites_.get(name).texture.id(); }
    GLuint fontTexture() const { return font_.pages().at(0)->id(); }
    GLuint white() const { return renderer_.whiteTexture().id(); }
    TextureManager& textures() { return textures_; }
    // The assets folder the sprites and pictures were written to.
    const std::filesystem::path& assetsRoot() const { return files_.root(); }

private:
    DemoSprites files_;
    ResourceManager resources_;
    GuiRenderer renderer_;
    SpriteManager sprites_;
    TextureManager textures_;
    Font font_;
    GuiGraphics graphics_;
    int scale_;
};

}  // namespace drovik::uitest
