#pragma once
// The client's text font. A font definition ("font/<name>.json" in the "zuriredev" namespace)
// lists glyph providers: bitmap sheets cut into cells, ZIP archives of ".hex" files in the GNU
// Unifont line format, blank advances and references to other definitions. Font::loadData reads a
// definition and everything it names into a FontData (decoded sheets, the glyphs cut from them,
// the unihex archives still packed, warnings) without touching GL, on any thread. The Font is
// then built from it on the GL thread: sheets become textures, and the unihex archives become a
// glyph source that rasterises each glyph the first time it is asked for.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/gl/gl_resources.h"

namespace drovik {

class ResourceManager;
class ZipArchive;

// What the drawing context needs of one code point: for a glyph with a texture, one quad from
// (pen x + left, pen y + top) to (pen x + right, pen y + bottom) showing the rectangle
// (uMin, vMin)-(uMax, vMax); the pen then moves by advance. The pen's y is the top of the line.
struct Glyph {
    const Texture* texture = nullptr;
    float uMin = 0;
    float vMin = 0;
    float uMax = 0;
    float vMax = 0;
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    int advance = 0;
};

// A glyph of a FontData: no texture yet, and the index of its sheet in FontData::pages (-1 for
// a glyph that draws nothing).
struct LoadedGlyph : Glyph {
    int page = -1;
};

// The columns [left, right] of the bitmap used for every code point of [from, to] in place of the
// measured ones.
struct SizeOverride {
    char32_t from = 0;
    char32_t to = 0;
    int left = 0;
    int right = 0;
};

// One unihex provider whose archive was found: the ZIP file's bytes as read (shared, immutable)
// and its size overrides in order.
struct UnihexSource {
    std::shared_ptr<const std::vector<uint8_t>> archive;
    std::vector<SizeOverride> overrides;
};

struct FontData {
    std::vector<Image> pages;                            // every bitmap sheet, in provider order
    std::unordered_map<char32_t, LoadedGlyph> glyphs;   // the first provider of a code point wins
    std::vector<std::string> warnings;                   // one line per skipped provider
    std::vector<UnihexSource> unihexSources;             // one per unihex provider found
};

// Bounds of one load: decoded sheets together, ".hex" text per unihex source, and the definitions
// read (references included). A provider beyond them is skipped with a warning.
struct FontLoadLimits {
    uint64_t sheetBytes = uint64_t{256} << 20;
    uint64_t unihexTextBytes = uint64_t{64} << 20;
    int definitions = 1024;
};
inline constexpr uint64_t kMaxUnihexTextBytes = FontLoadLimits{}.unihexTextBytes;

// The glyphs of the unihex archives, made one at a time on first use and packed into shared
// 1024 x 1024 pages of 2048 cells of 32 x 16 pixels. It only grows.
class UnihexGlyphs {
public:
    struct Entry {
        uint32_t offset = 0;      // into bitmaps
        uint8_t bytesPerRow = 0;  // 1 to 4: a bitmap 8 to 32 pixels wide, 16 rows
    };
    // One source: its archive and overrides, and its index once it has been read.
    struct Source {
        std::shared_ptr<const std::vector<uint8_t>> archive;
        std::vector<SizeOverride> overrides;
        bool indexed = false;
        std::unordered_map<char32_t, Entry> index;
        std::vector<uint8_t> bitmaps;  // 16 rows of bytesPerRow bytes per glyph, high bit leftmost
    };
    // A glyph's picture before it is packed: its w x 16 image (w = 0: the glyph draws nothing)
    // and the bitmap's bytes per row.
    struct Raster {
        Image image;
        int bytesPerRow = 0;
    };

    static constexpr int kPageSize = 1024;
    static constexpr int kCellWidth = 32;
    static constexpr int kCellHeight = 16;
    static constexpr int kCellsPerPage = (kPageSize / kCellWidth) * (kPageSize / kCellHeight);

    explicit UnihexGlyphs(const std::vector<UnihexSource>& sources);
    UnihexGlyphs(const UnihexGlyphs&) = delete;
    UnihexGlyphs& operator=(const UnihexGlyphs&) = delete;

    // The glyph of a code point, made and cached on first use; null when no source has it.
    const Glyph* glyph(char32_t codePoint);

    // Reads the ".hex" entries of the source's archive (sorted by name, at most
    // kMaxUnihexTextBytes of them) into its index and marks it indexed; an archive that is no
    // ZIP leaves it empty. No GL.
    static void indexSource(Source& source);
    // Adds the lines of one ".hex" text; a code point already indexed keeps its first bitmap.
    // Returns the number of lines taken. No GL.
    static size_t indexHexText(Source& source, std::string_view text);
    // The bytes of ".hex" text the archive's reader hands out: a stored entry gives its stored
    // bytes, a deflated one its declared size (which the reader holds it to), whatever a stored
    // entry declares.
    static uint64_t hexTextBytes(const ZipArchive& archive);
    // The picture of an indexed code point (overrides applied); empty when the source lacks it.
    static std::optional<Raster> rasterize(const Source& source, char32_t codePoint);

    const std::vector<std::unique_ptr<Texture>>& pages() const { return pages_; }
    int nextSlot() const { return nextSlot_; }

private:
    std::vector<Source> sources_;
    std::vector<std::unique_ptr<Texture>> pages_;
    int nextSlot_ = 0;
    std::unordered_map<char32_t, Glyph> cache_;
};

class Font {
public:
    // An empty font: no glyphs; every code point draws nothing and advances 0.
    Font();
    // Builds the font from loaded data (GL thread): one texture per sheet, nearest filtering.
    explicit Font(FontData&& data);
    // loadData followed by the constructor above, for a caller on the GL thread.
    Font(const ResourceManager& resources, std::string_view name);
    ~Font();
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads the definition "font/<name>.json" and what it names. Touches no GL: runs on any
    // thread. Throws std::runtime_error "font reference nesting is too deep at <name>",
    // "missing font definition <location>", "malformed font definition <location>", "missing
    // font texture <location>" or "cannot decode font texture <location>", and lets the JSON
    // library's errors for missing or mistyped required members pass.
    static FontData loadData(const ResourceManager& resources, std::string_view name);

    // The glyph of a code point: the font's own, else the unihex source's, else the missing
    // glyph (no texture, advance 6). The reference stays valid until the font is destroyed or
    // assigned anew. May create unihex page textures (GL thread).
    const Glyph& glyph(char32_t codePoint) const;
    // The width of a UTF-8 text in GUI pixels: the advances of its code points, plus 1 each when
    // bold (a bad byte counts as U+FFFD).
    int width(std::string_view utf8, bool bold = false) const;
    const std::vector<std::string>& warnings() const { return warnings_; }
    // A number no other font content of this process had: new at every construction and every
    // assignment (of both fonts of a move), so a cache of measured text can tell a changed font.
    uint64_t stamp() const { return stamp_; }

    const std::vector<std::unique_ptr<Texture>>& pages() const { return pages_; }
    const UnihexGlyphs* unihex() const { return unihex_.get(); }
    // The pixels of a sheet of this font whose texels are each either fully transparent or
    // opaque white (a glyph drawn from it shows exactly its colour); null for other sheets and
    // textures (the unihex pages among them).
    const Image* plainSheet(const Texture* page) const;

private:
    std::vector<std::unique_ptr<Texture>> pages_;
    // Beside pages_: the sheet's pixels when it is plain, else null.
    std::vector<std::shared_ptr<const Image>> plainSheets_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    Glyph missing_;
    std::vector<std::string> warnings_;
    std::unique_ptr<UnihexGlyphs> unihex_;
    uint64_t stamp_;
};

// The colour of a text's drop shadow: alpha kept, red, green and blue each divided by 4.
uint32_t shadowColor(uint32_t argb);

}  // namespace drovik
