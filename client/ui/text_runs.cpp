#include "client/ui/text_runs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "client/app/core/image.h"
#include "client/app/core/text.h"
#include "client/render/gl/gl_resources.h"
#include "client/ui/font.h"
#include "client/ui/gui_renderer.h"

namespace drovik {

// A page texture packed in shelves (rows of runs, each shelf as high as its first run) and
// written only while no flush may have drawn it.
struct TextRunCache::Page {
    Texture texture;
    uint64_t flushStamp = 0;  // the renderer's flush count when it was made
    int shelfY = 0, shelfHeight = 0, shelfX = 0;
    size_t runs = 0;
};

namespace {

// A whole number, held exactly by a float.
bool whole(float v) { return std::floor(v) == v && std::fabs(v) < float(1 << 23); }

}  // namespace

size_t TextRunCache::KeyHash::operator()(const KeyView& k) const {
    size_t h = std::hash<std::string_view>()(k.text);
    h ^= (size_t(k.argb) << 2 | size_t(k.shadow) << 1 | size_t(k.bold)) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

TextRunCache::TextRunCache() = default;
TextRunCache::~TextRunCache() = default;

void TextRunCache::clear() {
    runs_.clear();
    pages_.clear();
}

void TextRunCache::beginFrame(GuiRenderer& renderer) {
    ++frame_;
    for (auto it = runs_.begin(); it != runs_.end();) {
        if (it->second.run.lastFrame + kKeepFrames < frame_) {
            if (it->second.page) --it->second.page->runs;
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
    // A page without runs goes; quads still queued may name it, so they are drawn first.
    const auto empty = [](const std::unique_ptr<Page>& p) { return p->runs == 0; };
    if (std::any_of(pages_.begin(), pages_.end(), empty)) {
        renderer.flush();
        std::erase_if(pages_, empty);
    }
}

TextRunCache::Page* TextRunCache::openPage(GuiRenderer& renderer, int width, int height, int& x, int& y) {
    if (width > kPageWidth || height > kPageHeight) return nullptr;
    Page* page = pages_.empty() ? nullptr : pages_.back().get();
    if (page && page->flushStamp == renderer.flushCount()) {
        if (page->shelfX + width > kPageWidth || height > page->shelfHeight) {
            // A new shelf under the current one.
            const int nextY = page->shelfY + page->shelfHeight;
            if (page->shelfX == 0 && height <= kPageHeight - page->shelfY) {
                page->shelfHeight = height;  // the shelf is still empty: it grows
            } else if (nextY + height <= kPageHeight) {
                page->shelfY = nextY, page->shelfX = 0, page->shelfHeight = height;
            } else {
                page = nullptr;
            }
        }
    } else {
        page = nullptr;
    }
    if (!page) {
        if (pages_.size() >= kMaxPages) {
            renderer.flush();  // queued runs still name the pages
            clear();
        }
        auto made = std::make_unique<Page>();
        made->texture = Texture(kPageWidth, kPageHeight, false);
        made->flushStamp = renderer.flushCount();
        made->shelfHeight = height;
        pages_.push_back(std::move(made));
        page = pages_.back().get();
    }
    x = page->shelfX;
    y = page->shelfY;
    page->shelfX += width;
    return page;
}

const TextRunCache::Run* TextRunCache::run(const Font& font, GuiRenderer& renderer, std::string_view utf8,
                                           uint32_t argb, bool shadow, bool bold) {
    // An opaque string is one layer: a later texel replaces an earlier one as blending would. A
    // translucent one keeps its shadow in a layer of its own, drawn first, and is drawn as runs
    // only when no two glyphs of one pass cover the same texel (blending would show both).
    const bool opaque = (argb >> 24) == 0xFF;
    const int layers = !opaque && shadow ? 2 : 1;
    if (font.stamp() != fontStamp_) {
        clear();
        fontStamp_ = font.stamp();
    }
    // A string drawn again is found without a copy of its text.
    if (auto found = runs_.find(KeyView{utf8, argb, shadow, bold}); found != runs_.end()) {
        found->second.run.lastFrame = frame_;
        return &found->second.run;
    }

    // The glyph quads as the glyph-by-glyph drawing makes them, in whole units from the string's
    // position: the shadow's pass, then the text's.
    struct Quad {
        const Image* sheet;
        int x, y, w, h, sx, sy;
        uint32_t argb;
        int layer;
    };
    std::vector<Quad> quads;
    const std::vector<char32_t> codePoints = decodeUtf8(utf8);
    quads.reserve(codePoints.size() * (shadow ? 2 : 1) * (bold ? 2 : 1));
    auto pass = [&](int dx, int dy, uint32_t colour, int layer) {
        int x = dx;
        for (char32_t codePoint : codePoints) {
            const Glyph& g = font.glyph(codePoint);
            if (g.texture != nullptr) {
                const Image* sheet = font.plainSheet(g.texture);
                if (!sheet) return false;
                const float sx = g.uMin * float(sheet->width), sy = g.vMin * float(sheet->height);
                const float w = (g.uMax - g.uMin) * float(sheet->width), h = (g.vMax - g.vMin) * float(sheet->height);
                // One texel a unit, at whole units, inside the sheet.
                if (!whole(g.left) || !whole(g.top) || !whole(sx) || !whole(sy) || !whole(w) || !whole(h) ||
                    g.right - g.left != w || g.bottom - g.top != h || w <= 0 || h <= 0 || sx < 0 || sy < 0 ||
                    sx + w > float(sheet->width) || sy + h > float(sheet->height))
                    return false;
                quads.push_back({sheet, x + int(g.left), dy + int(g.top), int(w), int(h), int(sx), int(sy), colour, layer});
                if (bold)
                    quads.push_back({sheet, x + int(g.left) + 1, dy + int(g.top), int(w), int(h), int(sx), int(sy), colour, layer});
            }
            const int64_t next = int64_t{x} + g.advance + (bold ? 1 : 0);
            if (next > INT_MAX / 2 || next < INT_MIN / 2) return false;
            x = int(next);
        }
        return true;
    };
    if (shadow && !pass(1, 1, shadowColor(argb), 0)) return nullptr;
    if (!pass(0, 0, argb, layers - 1)) return nullptr;

    Entry entry;
    entry.run.lastFrame = frame_;
    if (!quads.empty()) {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (const Quad& q : quads) {
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x + q.w), y1 = std::max(y1, q.y + q.h);
        }
        const int width = x1 - x0, height = y1 - y0;
        // The picture: each glyph's covered texels in its colour, later quads over earlier ones;
        // the layers one under the other.
        Image picture;
        picture.width = width;
        picture.height = height * layers;
        picture.pixels.assign(size_t(width) * size_t(height) * size_t(layers) * 4, 0);
        for (const Quad& q : quads) {
            const uint8_t colour[4] = {uint8_t(q.argb >> 16), uint8_t(q.argb >> 8), uint8_t(q.argb), uint8_t(q.argb >> 24)};
            for (int row = 0; row < q.h; ++row) {
                const uint8_t* src = &q.sheet->pixels[(size_t(q.sy + row) * size_t(q.sheet->width) + size_t(q.sx)) * 4];
                const size_t y = size_t(q.layer) * size_t(height) + size_t(q.y - y0 + row);
                uint8_t* dst = &picture.pixels[(y * size_t(width) + size_t(q.x - x0)) * 4];
                for (int col = 0; col < q.w; ++col) {
                    if (src[col * 4 + 3] == 0) continue;
                    if (!opaque && dst[col * 4 + 3] != 0) return nullptr;
                    std::memcpy(dst + col * 4, colour, 4);
                }
            }
        }
        int px = 0, py = 0;
        Page* page = openPage(renderer, width, height * layers, px, py);
        if (!page) return nullptr;
        page->texture.upload(px, py, picture);
        ++page->runs;
        entry.page = page;
        entry.run.page = &page->texture;
        entry.run.u = px, entry.run.v = py, entry.run.width = width, entry.run.height = height;
        entry.run.left = x0, entry.run.top = y0, entry.run.layers = layers;
    }
    ++made_;
    return &runs_.emplace(Key{std::string(utf8), argb, shadow, bold}, entry).first->second.run;
}

}  // namespace drovik
