/*
 * Turns loaded font data into glyphs ready to draw and measures text with them. Construction
 * uploads every sheet and points each glyph at its texture. A lookup then tries the font's own
 * glyphs, next the unihex source, and last the missing glyph. The unihex source works lazily: the
 * first code point to reach an archive indexes it, and each glyph found is rasterised, packed into
 * a shared page and cached. A lookup or a width can therefore change that cache and create
 * textures even through a const Font, and nothing here locks it.
 */
#include "client/ui/font.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "client/app/core/text.h"
#include "client/ui/code_points.h"
#include "common/archive/zip_archive.h"

namespace drovik {
namespace {

constexpr int kMissingAdvance = 6;

// Relaxed order is enough because only the uniqueness of the number matters; it orders no other
// memory. Counting starts at 1.
uint64_t nextFontStamp() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Nothing is checked here: the caller keeps row and column inside the bitmap. Column 10 of a
// two-byte row is in byte 1 under the mask 0x80 >> 2 = 0x20.
bool bitSet(const std::vector<uint8_t>& bitmaps, const UnihexGlyphs::Entry& entry, int row, int column) {
    uint8_t byte = bitmaps[entry.offset + static_cast<size_t>(row) * entry.bytesPerRow + static_cast<size_t>(column / 8)];
    return (byte & (0x80u >> (column % 8))) != 0;
}

}  // namespace

// ---- UnihexGlyphs ----

UnihexGlyphs::UnihexGlyphs(const std::vector<UnihexSource>& sources) {
    sources_.reserve(sources.size());
    for (const UnihexSource& source : sources) {
        // Only the archive pointer and the overrides are taken over; indexed stays false, so
        // unpacking waits until glyph() reaches this source.
        Source state;
        state.archive = source.archive;
        state.overrides = source.overrides;
        sources_.push_back(std::move(state));
    }
}

size_t UnihexGlyphs::indexHexText(Source& source, std::string_view text) {
    size_t taken = 0;
    size_t start = 0;
    // The last line sets start to size + 1, which ends the loop. A text ending in a newline gives
    // one more, empty line, rejected below for having no colon.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        // The code point: 1 to 8 hexadecimal digits up to the ':', at most U+10FFFF.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon > 8) continue;
        uint32_t codePoint = 0;
        bool digits = true;
        for (size_t i = 0; i < colon && digits; ++i) {
            int d = hexDigit(line[i]);
            digits = d >= 0;
            // At most eight digits fit 32 bits, so the value cannot overflow. A bad digit counts
            // as 0 here and ends the loop through the flag.
            codePoint = codePoint * 16 + static_cast<uint32_t>(std::max(d, 0));
        }
        if (!digits || codePoint > 0x10FFFF) continue;

        std::string_view data = line.substr(colon + 1);
        if (!data.empty() && data.back() == '\r') data.remove_suffix(1);
        const size_t bytes = data.size() / 2;
        // With 16 rows, 16, 32, 48 or 64 bytes make a bitmap 8, 16, 24 or 32 pixels wide, written
        // as twice as many digits.
        if (data.size() % 2 != 0 || (bytes != 16 && bytes != 32 && bytes != 48 && bytes != 64)) continue;
        // Every digit is checked before the first byte is stored, so a bad line never leaves part
        // of a bitmap behind and hexDigit cannot return -1 below.
        if (!std::all_of(data.begin(), data.end(), [](char c) { return hexDigit(c) >= 0; })) continue;
        if (source.index.count(codePoint)) continue;
        // The ".hex" text of a source is bounded, so the bitmaps stay far below 4 GiB.
        if (source.bitmaps.size() + bytes > std::numeric_limits<uint32_t>::max()) break;

        Entry entry;
        // The offset must be read before the bytes are appended, as it marks where this glyph's
        // rows begin.
        entry.offset = static_cast<uint32_t>(source.bitmaps.size());
        entry.bytesPerRow = static_cast<uint8_t>(bytes / 16);
        for (size_t i = 0; i < bytes; ++i)
            source.bitmaps.push_back(static_cast<uint8_t>(hexDigit(data[2 * i]) * 16 + hexDigit(data[2 * i + 1])));
        source.index.emplace(codePoint, entry);
        ++taken;
    }
    return taken;
}

void UnihexGlyphs::indexSource(Source& source) {
    // Set before anything can fail, so an archive that cannot be read is tried once and not again
    // at every lookup.
    source.indexed = true;
    if (!source.archive) return;
    std::optional<ZipArchive> archive = ZipArchive::parse(source.archive, source.archive->data(), source.archive->size());
    if (!archive) return;
    archive->setEntrySizeLimit(kMaxUnihexTextBytes);
    // The loader has refused sources beyond the bound; what is read here stays within it too.
    uint64_t total = 0;
    for (const std::string& name : archive->names()) {
        if (!endsWith(name, ".hex")) continue;
        std::optional<std::string> text = archive->readText(name);
        if (!text) continue;
        total += text->size();
        // The text that crosses the bound is dropped with all that follow; glyphs from earlier
        // entries stay.
        if (total > kMaxUnihexTextBytes) break;
        indexHexText(source, *text);
    }
}

uint64_t UnihexGlyphs::hexTextBytes(const ZipArchive& archive) {
    uint64_t total = 0;
    for (const auto& [name, entry] : archive.entries())
        if (endsWith(name, ".hex")) total += entry.method == 0 ? entry.compressedSize : entry.uncompressedSize;
    return total;
}

// An empty result and an empty picture differ: the first sends glyph() on to the next source, the
// second ends the search with a blank glyph.
std::optional<UnihexGlyphs::Raster> UnihexGlyphs::rasterize(const Source& source, char32_t codePoint) {
    auto found = source.index.find(codePoint);
    if (found == source.index.end()) return std::nullopt;
    const Entry& entry = found->second;
    const int width = entry.bytesPerRow * 8;
    Raster raster;
    raster.bytesPerRow = entry.bytesPerRow;

    // The range starts inverted, so a bitmap without ink leaves last below first. Ink in columns 1
    // to 6 gives first 1, last 6 and a picture 6 wide. The 64-bit type keeps extreme override
    // values from overflowing in the subtraction.
    int64_t first = width;
    int64_t last = -1;
    // The first override containing the code point wins, so their order matters.
    auto override = std::find_if(source.overrides.begin(), source.overrides.end(),
                                 [&](const SizeOverride& o) { return o.from <= codePoint && codePoint <= o.to; });
    if (override != source.overrides.end()) {
        first = override->left;
        last = override->right;
    } else {
        for (int column = 0; column < width; ++column)
            for (int row = 0; row < kCellHeight; ++row)
                if (bitSet(source.bitmaps, entry, row, column)) {
                    first = std::min<int64_t>(first, column);
                    last = std::max<int64_t>(last, column);
                }
    }
    if (last < first) return raster;

    // Columns outside the bitmap (an override reaching past either edge) stay transparent.
    const int w = static_cast<int>(std::min<int64_t>(last - first + 1, kCellWidth));
    raster.image.width = w;
    raster.image.height = kCellHeight;
    raster.image.pixels.assign(static_cast<size_t>(w) * kCellHeight * 4, 0);
    for (int row = 0; row < kCellHeight; ++row)
        for (int j = 0; j < w; ++j) {
            int64_t column = first + j;
            // The column test must come before bitSet, which would otherwise read another row's or
            // glyph's bits, or past the data.
            if (column < 0 || column >= width || !bitSet(source.bitmaps, entry, row, static_cast<int>(column))) continue;
            uint8_t* pixel = &raster.image.pixels[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(j)) * 4];
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0xFF;
        }
    return raster;
}

// Returned pointers stay valid while the cache grows, because an unordered_map does not move its
// elements and none is erased. A code point that no source has is not cached.
const Glyph* UnihexGlyphs::glyph(char32_t codePoint) {
    if (auto cached = cache_.find(codePoint); cached != cache_.end()) return &cached->second;
    for (Source& source : sources_) {
        if (!source.indexed) indexSource(source);
        std::optional<Raster> raster = rasterize(source, codePoint);
        if (!raster) continue;

        Glyph made;
        if (raster->image.width == 0) {
            // A blank glyph advances half its bitmap's width plus 1: one byte per row gives 5, two
            // give 9.
            made.advance = raster->bytesPerRow * 4 + 1;
            return &cache_.emplace(codePoint, made).first->second;
        }
        int x = 0;
        int y = 0;
        // A new page gives out slot 0 at (0, 0) at once, hence the next slot is 1. Later slots run
        // row by row, 32 to a row: slot 33 lies at x 32, y 16.
        if (pages_.empty() || nextSlot_ >= kCellsPerPage) {
            pages_.push_back(std::make_unique<Texture>(kPageSize, kPageSize, false));
            nextSlot_ = 1;
        } else {
            x = (nextSlot_ % (kPageSize / kCellWidth)) * kCellWidth;
            y = (nextSlot_ / (kPageSize / kCellWidth)) * kCellHeight;
            ++nextSlot_;
        }
        // Pages are held by pointer, so the textures that glyphs refer to stay put when the vector
        // grows.
        Texture& page = *pages_.back();
        page.upload(x, y, raster->image);
        const float size = static_cast<float>(kPageSize);
        const int w = raster->image.width;
        made.texture = &page;
        made.uMin = static_cast<float>(x) / size;
        made.vMin = static_cast<float>(y) / size;
        made.uMax = static_cast<float>(x + w) / size;
        made.vMax = static_cast<float>(y + kCellHeight) / size;
        made.left = 0;
        made.top = 0;
        // Glyphs are drawn at half size, 16 rows in 8 units. A picture 7 wide is drawn 3.5 wide
        // and advances 7 / 2 + 1 = 4.
        made.right = static_cast<float>(w) * 0.5f;
        made.bottom = 8;
        made.advance = w / 2 + 1;
        return &cache_.emplace(codePoint, made).first->second;
    }
    return nullptr;
}

// ---- Font ----

Font::Font() : stamp_(nextFontStamp()) {}

Font::Font(FontData&& data) : stamp_(nextFontStamp()) {
    pages_.reserve(data.pages.size());
    plainSheets_.reserve(data.pages.size());
    for (Image& sheet : data.pages) {
        // The texture has to be made first, since a plain sheet's pixels are moved away at the end
        // of the loop.
        pages_.push_back(std::make_unique<Texture>(sheet, false));
        bool plain = true;
        for (size_t i = 0; plain && i + 3 < sheet.pixels.size(); i += 4) {
            const uint8_t* t = &sheet.pixels[i];
            plain = t[3] == 0 || (t[0] == 255 && t[1] == 255 && t[2] == 255 && t[3] == 255);
        }
        // Other sheets get a null entry, so that indexes here keep matching pages_.
        plainSheets_.push_back(plain ? std::make_shared<const Image>(std::move(sheet)) : nullptr);
    }
    glyphs_.reserve(data.glyphs.size());
    for (const auto& [codePoint, loaded] : data.glyphs) {
        // The copy drops the page index, which is turned into a texture pointer; -1 or an index
        // out of range gives none.
        Glyph glyph = loaded;
        glyph.texture = loaded.page >= 0 && static_cast<size_t>(loaded.page) < pages_.size() ? pages_[static_cast<size_t>(loaded.page)].get() : nullptr;
        glyphs_.emplace(codePoint, glyph);
    }
    missing_.advance = kMissingAdvance;
    warnings_ = std::move(data.warnings);
    if (!data.unihexSources.empty()) unihex_ = std::make_unique<UnihexGlyphs>(data.unihexSources);
}

Font::Font(const ResourceManager& resources, std::string_view name) : Font(loadData(resources, name)) {}

Font::~Font() = default;

// The textures live behind pointers, so moved glyphs still point at the right ones. The stamp
// travels with the content, and the emptied font gets a new one.
Font::Font(Font&& other) noexcept
    : pages_(std::move(other.pages_)),
      plainSheets_(std::move(other.plainSheets_)),
      glyphs_(std::move(other.glyphs_)),
      missing_(other.missing_),
      warnings_(std::move(other.warnings_)),
      unihex_(std::move(other.unihex_)),
      stamp_(other.stamp_) {
    other.pages_.clear();
    other.plainSheets_.clear();
    other.glyphs_.clear();
    other.warnings_.clear();
    other.stamp_ = nextFontStamp();
}

Font& Font::operator=(Font&& other) noexcept {
    // Without this test a self-move would clear the font's own content below.
    if (this == &other) return *this;
    // The glyphs point into the pages: both go together.
    glyphs_ = std::move(other.glyphs_);
    pages_ = std::move(other.pages_);
    plainSheets_ = std::move(other.plainSheets_);
    missing_ = other.missing_;
    warnings_ = std::move(other.warnings_);
    unihex_ = std::move(other.unihex_);
    other.pages_.clear();
    other.plainSheets_.clear();
    other.glyphs_.clear();
    other.warnings_.clear();
    stamp_ = nextFontStamp();
    other.stamp_ = nextFontStamp();
    return *this;
}

const Glyph& Font::glyph(char32_t codePoint) const {
    if (auto found = glyphs_.find(codePoint); found != glyphs_.end()) return found->second;
    // The unihex source sits behind a pointer, so this const method can still make a glyph in it.
    if (unihex_)
        if (const Glyph* made = unihex_->glyph(codePoint)) return *made;
    return missing_;
}

// Textures are compared by address, and only the font's own sheets are searched.
const Image* Font::plainSheet(const Texture* page) const {
    for (size_t i = 0; i < pages_.size() && i < plainSheets_.size(); ++i)
        if (pages_[i].get() == page) return plainSheets_[i].get();
    return nullptr;
}

int Font::width(std::string_view utf8, bool bold) const {
    // Read in place: a width is asked for every word wrapped and every string drawn.
    int64_t total = 0;
    // Summed in 64 bits and clamped at the end, as long texts or extreme advances could pass an
    // int. The loop needs codePointLength to be at least 1 to move on.
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = codePointLength(utf8, i);
        total += int64_t{glyph(codePointAt(utf8, i, length)).advance} + (bold ? 1 : 0);
        i += length;
    }
    return static_cast<int>(std::clamp<int64_t>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Each channel is divided on its own, so no bits spill into its neighbour: 0xFFFFFFFF becomes
// 0xFF3F3F3F.
uint32_t shadowColor(uint32_t argb) {
    const uint32_t r = ((argb >> 16) & 0xFF) / 4;
    const uint32_t g = ((argb >> 8) & 0xFF) / 4;
    const uint32_t b = (argb & 0xFF) / 4;
    return (argb & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

}  // namespace drovik
