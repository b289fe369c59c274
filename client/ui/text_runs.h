#pragma once
// Cached text runs: a string drawn with the same colour, shadow and boldness as a frame before
// is one textured quad instead of one quad per glyph (twice that with its shadow). A run's
// picture is the string's glyph texels, already tinted, copied into a page texture; the quad
// shows them one texel per GUI unit at the string's place.
//
// The picture is the glyph-by-glyph one, pixel for pixel, only under conditions the cache checks
// and otherwise it answers "not cached" (the caller draws the glyphs):
// - every glyph comes from a sheet whose texels are either fully transparent or opaque white,
//   drawn one texel per GUI unit at whole-unit offsets, so a glyph pixel's colour is the string's
//   colour and the texel a pixel samples is the same in both pictures;
// - the colour is opaque, so where the text covers its shadow (or a bold copy its glyph) the
//   later texel replaces the earlier one exactly as blending would; or it is translucent, no two
//   glyphs of the shadow's or the text's pass cover one texel, and the shadow is a layer of its
//   own drawn first, so each pixel blends what it blended before in the same order;
// - the string lands at whole GUI units (the caller checks its pose).
// Texels no glyph covers are transparent and dropped by the alpha cutoff, as the gaps between
// glyph quads are.
//
// Pages are written only before the renderer first draws with them: once a flush of the
// renderer may have drawn a page it is sealed, and new runs go to a fresh page, so an upload
// never waits for the GPU to finish with a texture. A run not drawn for a few frames is dropped;
// a page without runs is deleted; past a bound of pages everything starts over. The key is the
// text, colour, shadow, boldness and the font's stamp, so a changed string or font never shows
// an old picture.
//
// Main thread (GL).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drovik {

class Font;
class GuiRenderer;
class Texture;

class TextRunCache {
public:
    static constexpr int kPageWidth = 1024;
    static constexpr int kPageHeight = 64;
    // A run not drawn for this many frames is dropped.
    static constexpr uint64_t kKeepFrames = 4;
    // Past this many pages every run and page is dropped.
    static constexpr size_t kMaxPages = 24;

    // Where a run's picture lies: the page, its texel rectangle there (of its first layer; a
    // second, the text over its shadow's layer, lies right under it), and its offset from the
    // string's position (the shadow reaches one unit right and down; glyphs may start left of
    // or above the position).
    struct Run {
        const Texture* page = nullptr;
        int u = 0, v = 0, width = 0, height = 0;
        int left = 0, top = 0;
        int layers = 1;
        uint64_t lastFrame = 0;
    };

    TextRunCache();
    ~TextRunCache();
    TextRunCache(const TextRunCache&) = delete;
    TextRunCache& operator=(const TextRunCache&) = delete;

    // The run of the string, made on first use; null when the string cannot be drawn as one (see
    // above). A run of width 0 draws nothing (no glyph has texels). The renderer's flush count
    // tells which pages a flush may have drawn from.
    const Run* run(const Font& font, GuiRenderer& renderer, std::string_view utf8, uint32_t argb, bool shadow,
                   bool bold);
    // Once a frame: drops runs not drawn for kKeepFrames frames and the pages left empty (the
    // renderer's queue is drawn first when a page goes).
    void beginFrame(GuiRenderer& renderer);

    size_t runs() const { return runs_.size(); }
    size_t pages() const { return pages_.size(); }
    // Runs made (not found) since construction.
    uint64_t made() const { return made_; }

private:
    struct Page;
    struct Key {
        std::string text;
        uint32_t argb;
        bool shadow, bold;
    };
    // A key over the caller's text, for lookups that copy nothing.
    struct KeyView {
        std::string_view text;
        uint32_t argb;
        bool shadow, bold;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const KeyView& k) const;
        size_t operator()(const Key& k) const { return (*this)(view(k)); }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const KeyView x = view(a), y = view(b);
            return x.text == y.text && x.argb == y.argb && x.shadow == y.shadow && x.bold == y.bold;
        }
    };
    static KeyView view(const KeyView& k) { return k; }
    static KeyView view(const Key& k) { return {k.text, k.argb, k.shadow, k.bold}; }
    struct Entry {
        Run run;
        Page* page = nullptr;
    };
    // A page with room for a width x height rectangle that no flush has drawn yet (made when
    // needed; past kMaxPages the renderer's queue is drawn and everything dropped first); null
    // when the rectangle is larger than a page.
    Page* openPage(GuiRenderer& renderer, int width, int height, int& x, int& y);
    void clear();

    std::unordered_map<Key, Entry, KeyHash, KeyEqual> runs_;
    std::vector<std::unique_ptr<Page>> pages_;
    uint64_t fontStamp_ = 0;
    uint64_t frame_ = 1;
    uint64_t made_ = 0;
    std::vector<uint8_t> scratch_;
};

}  // namespace drovik
