/*
 * Reads a font definition, with all it refers to, into one FontData without touching GL.
 * loadDefinition parses the JSON and hands each enabled provider to the loader for its type,
 * calling itself for references. Since a code point keeps the first glyph stored for it, the order
 * of the providers is their priority, with a reference's providers taking its place in that order.
 * The byte and definition counts and the archives already read are shared by the whole load,
 * nested definitions included. Missing definitions and sheets throw, while providers over a limit
 * only leave a warning.
 */
#include "client/ui/font_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/app/core/text.h"
#include "common/archive/zip_archive.h"
#include "client/resources/resource_manager.h"

namespace drovik {
namespace {

using json = nlohmann::json;

// The definition asked for has depth 0, so references can nest eight deep. The bound also turns a
// circle of references into an error instead of endless recursion.
constexpr int kMaxReferenceDepth = 8;

// A definition's number as a 32-bit integer: fractions truncated, booleans 0 or 1, values beyond
// the range saturated. Any other type fails the load with the JSON library's type error.
int32_t readInt(const json& value) {
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Unsigned must be tested first: the library counts unsigned numbers as integers too, and one
    // above the int64 range would turn negative in the next branch.
    if (value.is_number_unsigned()) return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), high));
    if (value.is_number_integer()) return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), low, high));
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (std::isnan(d)) return 0;
        // Clamped while still a double, because casting a value outside the target's range is
        // undefined.
        return static_cast<int32_t>(std::clamp(d, static_cast<double>(low), static_cast<double>(high)));
    }
    return value.get<int32_t>();
}

// Float to int, truncating toward zero and saturating.
int64_t saturatingTrunc(float value) {
    if (std::isnan(value)) return 0;
    // A little below 2^63 (about 9.22e18), so the cast is defined and loadBitmap can still add 1
    // without overflow.
    constexpr float limit = 9.0e18f;
    return static_cast<int64_t>(std::clamp(value, -limit, limit));
}

int saturatingInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// "256 MiB", or the bytes for a bound below 1 MiB.
std::string mebibytes(uint64_t bytes) {
    // A larger bound that is no whole number of MiB is given in bytes too: 1572864 gives "1572864
    // bytes".
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Throws the library's type error when the value is no array. The result refers into the value,
// which must outlive its use.
const json::array_t& arrayOf(const json& value) { return value.get_ref<const json::array_t&>(); }

// The pixel count a PNG's header declares, read before decoding; empty when the bytes do not
// start like a PNG file.
std::optional<uint64_t> pngPixels(const std::vector<uint8_t>& bytes) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes are the signature (8), the first chunk's length (4) and type (4), then width
    // and height (4 each), all big-endian.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto be32 = [&](size_t at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    // Widened before multiplying, since the product of two 32-bit sizes can need 64 bits.
    return uint64_t{be32(16)} * be32(20);
}

// One more than the rightmost column of the cell that holds a pixel with alpha, scanning from the
// right; 0 for a cell without one.
int inkWidth(const Image& image, int x, int y, int cellWidth, int cellHeight) {
    // The cell must lie inside the image, as nothing is checked here. Rightmost ink in column 4
    // gives 5.
    for (int column = cellWidth - 1; column >= 0; --column)
        for (int row = 0; row < cellHeight; ++row) {
            size_t at = (static_cast<size_t>(y + row) * static_cast<size_t>(image.width) + static_cast<size_t>(x + column)) * 4 + 3;
            if (image.pixels[at] != 0) return column + 1;
        }
    return 0;
}

}  // namespace

FontLoader::FontLoader(const ResourceManager& resources, FontData& data, FontLoadLimits limits)
    : resources_(resources), data_(data), limits_(limits) {}

// A filter of true, or one holding true among its direct values, turns the provider off. Without a
// filter, or with one of another type, it stays on.
bool FontLoader::isEnabled(const json& provider) {
    auto filter = provider.find("filter");
    if (filter == provider.end()) return true;
    if (filter->is_boolean()) return !filter->get<bool>();
    if (filter->is_object() || filter->is_array())
        for (const json& item : *filter)
            if (item.is_boolean() && item.get<bool>()) return false;
    return true;
}

void FontLoader::warnSkipped(const std::string& type, const std::string& why) {
    data_.warnings.push_back("font provider '" + type + "' in " + definition_ + " is skipped: " + why);
}

void FontLoader::loadDefinition(std::string_view name, int depth) {
    // Checked before anything is read, so a chain that is too deep fails without loading another
    // file.
    if (depth > kMaxReferenceDepth) throw std::runtime_error("font reference nesting is too deep at " + std::string(name));
    const ResourceLocation location{"zuriredev", "font/" + std::string(name) + ".json"};
    const std::string locationText = location.toString();
    std::optional<std::string> text = resources_.readText(location);
    if (!text) throw std::runtime_error("missing font definition " + locationText);
    std::string why;
    std::optional<json> parsed = parseJsonWithin(*text, kPackJsonBudget, &why);
    // The text is freed before the providers are walked, so nested references do not pile up the
    // texts of their parents.
    text.reset();
    // A file past the budget says so; one that is not JSON is malformed like a wrong shape.
    if (!parsed && why != "is not JSON") throw std::runtime_error("font definition " + locationText + " " + why);
    // A text that is not JSON becomes a null value here, so the shape check below reports it as
    // malformed.
    json root = parsed ? std::move(*parsed) : json();
    if (!root.is_object() || !root.contains("providers")) throw std::runtime_error("malformed font definition " + locationText);
    // Counts every definition of the load, repeated ones included, and never goes down when a
    // reference returns.
    ++definitions_;

    const json& providers = root["providers"];
    // A null list counts as an empty one; any other value that is no array throws in arrayOf.
    if (providers.is_null()) return;
    for (const json& provider : arrayOf(providers)) {
        // Set again for each provider, because a reference handled before it has left the nested
        // definition's name here for the warnings.
        definition_ = locationText;
        if (!isEnabled(provider)) continue;
        const std::string type = provider.value("type", std::string());
        if (type == "bitmap") {
            loadBitmap(provider);
        } else if (type == "unihex") {
            loadUnihex(provider);
        } else if (type == "space") {
            loadSpace(provider);
        } else if (type == "reference") {
            ResourceLocation id = ResourceLocation::parse(provider.at("id").get_ref<const std::string&>());
            // Definitions referenced many times over multiply with every level: one load reads a
            // bounded number of them.
            if (definitions_ >= limits_.definitions) {
                warnSkipped(type, "the font reads more than " + std::to_string(limits_.definitions) + " definitions");
                continue;
            }
            // Only the path is passed on; loadDefinition supplies the namespace, folder and
            // extension itself.
            loadDefinition(id.path, depth + 1);
        } else {
            data_.warnings.push_back("font provider '" + type + "' in " + locationText + " is not supported yet");
        }
    }
}

void FontLoader::loadBitmap(const json& provider) {
    ResourceLocation file = ResourceLocation::parse(provider.at("file").get_ref<const std::string&>());
    file.path = "textures/" + file.path;
    std::optional<std::vector<uint8_t>> bytes = resources_.read(file);
    if (!bytes) throw std::runtime_error("missing font texture " + file.toString());
    // The sheets of one load stay within their bound; the header tells a decodable picture's size
    // before it is decoded.
    const std::string overBound = "the font's sheets would pass " + mebibytes(limits_.sheetBytes);
    // Cannot go below zero, because a sheet is only added when it fits the room left.
    const uint64_t room = limits_.sheetBytes - sheetBytes_;
    // A decoded pixel takes 4 bytes, so 256 MiB of room allows 67108864 pixels, such as 8192 x
    // 8192. Dividing the room avoids overflow in multiplying the pixels. A header claiming more
    // than maxImagePixels is left to decodeImage.
    if (std::optional<uint64_t> pixels = pngPixels(*bytes); pixels && *pixels <= maxImagePixels && *pixels > room / 4) {
        warnSkipped("bitmap", overBound);
        return;
    }
    std::optional<Image> image = decodeImage(*bytes);
    bytes.reset();
    if (!image) throw std::runtime_error("cannot decode font texture " + file.toString());
    // Checked again on the real size, which also covers pictures whose header pngPixels could not
    // read.
    if (image->pixels.size() > room) {
        warnSkipped("bitmap", overBound);
        return;
    }
    sheetBytes_ += image->pixels.size();
    // The page number is the sheet's position, so it is taken before the push. The sheet stays in
    // the list even if no glyph is cut from it.
    const int page = static_cast<int>(data_.pages.size());
    data_.pages.push_back(std::move(*image));
    const Image& sheet = data_.pages.back();

    const int32_t ascent = readInt(provider.at("ascent"));
    // The key is looked up first because indexing a const JSON object with a missing key is
    // undefined.
    const int32_t height = provider.contains("height") ? readInt(provider["height"]) : 8;
    std::vector<std::vector<char32_t>> rows;
    for (const json& row : arrayOf(provider.at("chars"))) rows.push_back(decodeUtf8(row.get_ref<const std::string&>()));

    if (rows.empty() || rows.front().empty()) return;
    // The first row sets the number of columns for all: longer rows are cut to it, shorter ones
    // leave cells unused.
    const int columns = static_cast<int>(std::min<size_t>(rows.front().size(), std::numeric_limits<int>::max()));
    const int cellWidth = sheet.width / columns;
    const int cellHeight = static_cast<int>(sheet.height / static_cast<int64_t>(rows.size()));
    // More columns or rows than pixels would give cells of size 0, and the scale below would
    // divide by zero.
    if (cellWidth < 1 || cellHeight < 1) return;

    // A cell 16 high with height 8 gives the scale 0.5.
    const float scale = static_cast<float>(height) / static_cast<float>(cellHeight);
    // The baseline lies 7 below the top of the line: ascent 7 gives 0, ascent 10 gives -3, above
    // the line. The 64-bit 7 keeps an extreme ascent from overflowing.
    const float top = static_cast<float>(int64_t{7} - ascent);
    const float imageWidth = static_cast<float>(sheet.width);
    const float imageHeight = static_cast<float>(sheet.height);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int y = static_cast<int>(r) * cellHeight;
        const size_t count = std::min(rows[r].size(), static_cast<size_t>(columns));
        for (size_t i = 0; i < count; ++i) {
            const char32_t codePoint = rows[r][i];
            // Code point 0 marks a cell without a glyph. A code point already taken keeps its
            // glyph, also when it is repeated within this sheet.
            if (codePoint == 0 || data_.glyphs.count(codePoint)) continue;
            const int x = static_cast<int>(i) * cellWidth;
            const int ink = inkWidth(sheet, x, y, cellWidth, cellHeight);
            LoadedGlyph glyph;
            glyph.uMin = static_cast<float>(x) / imageWidth;
            glyph.vMin = static_cast<float>(y) / imageHeight;
            glyph.uMax = static_cast<float>(x + cellWidth) / imageWidth;
            glyph.vMax = static_cast<float>(y + cellHeight) / imageHeight;
            glyph.left = 0;
            glyph.top = top;
            glyph.right = static_cast<float>(cellWidth) * scale;
            glyph.bottom = static_cast<float>(cellHeight) * scale + top;
            // The quad shows the whole cell, but the pen moves by the scaled ink, rounded, plus 1.
            // Ink 5 at scale 0.5 gives 3 + 1 = 4; a cell without ink gives 1.
            glyph.advance = saturatingInt(saturatingTrunc(static_cast<float>(ink) * scale + 0.5f) + 1);
            glyph.page = page;
            data_.glyphs.emplace(codePoint, glyph);
        }
    }
}

void FontLoader::loadUnihex(const json& provider) {
    const ResourceLocation file = ResourceLocation::parse(provider.at("hex_file").get_ref<const std::string&>());
    const std::string fileText = file.toString();
    std::shared_ptr<const std::vector<uint8_t>> archive;
    if (auto known = archives_.find(fileText); known != archives_.end()) {
        archive = known->second;
    } else {
        std::optional<std::vector<uint8_t>> bytes = resources_.read(file);
        if (bytes) archive = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
        // A missing file is remembered as null too, so it is read only once, though each provider
        // naming it adds its own warning.
        archives_.emplace(fileText, archive);
    }
    if (!archive) {
        data_.warnings.push_back("missing unihex file " + fileText);
        return;
    }

    UnihexSource source;
    source.archive = archive;
    if (auto overrides = provider.find("size_overrides"); overrides != provider.end() && !overrides->is_null()) {
        for (const json& entry : arrayOf(*overrides)) {
            std::vector<char32_t> from = decodeUtf8(entry.at("from").get_ref<const std::string&>());
            std::vector<char32_t> to = decodeUtf8(entry.at("to").get_ref<const std::string&>());
            int32_t left = readInt(entry.at("left"));
            int32_t right = readInt(entry.at("right"));
            // Only the first code point of each text counts. The numbers are read before this
            // test, so a mistyped one fails the load even when the entry would be passed over.
            if (from.empty() || to.empty()) continue;
            source.overrides.push_back({from.front(), to.front(), left, right});
        }
    }

    // The ".hex" entries are read whole when the source is first used: their sizes, known from
    // the directory, bound them before anything is inflated.
    if (std::optional<ZipArchive> zip = ZipArchive::parse(archive, archive->data(), archive->size())) {
        if (UnihexGlyphs::hexTextBytes(*zip) > limits_.unihexTextBytes) {
            warnSkipped("unihex", "its .hex files hold more than " + mebibytes(limits_.unihexTextBytes));
            return;
        }
    }
    data_.unihexSources.push_back(std::move(source));
}

// Gives code points an advance and no picture. Only the first code point of each key is used, and
// the advance may be negative.
void FontLoader::loadSpace(const json& provider) {
    const json& advances = provider.at("advances");
    for (const auto& [name, value] : advances.get_ref<const json::object_t&>()) {
        std::vector<char32_t> codePoints = decodeUtf8(name);
        if (codePoints.empty()) continue;
        // Read before the duplicate test, so a mistyped advance fails the load even for a code
        // point already taken.
        const int32_t advance = readInt(value);
        if (data_.glyphs.count(codePoints.front())) continue;
        LoadedGlyph glyph;
        glyph.advance = advance;
        glyph.page = -1;
        data_.glyphs.emplace(codePoints.front(), glyph);
    }
}

// The loader fills data as it goes; when it throws, the partly filled data is dropped and the
// caller gets only the exception.
FontData Font::loadData(const ResourceManager& resources, std::string_view name) {
    FontData data;
    FontLoader loader(resources, data);
    loader.loadDefinition(name, 0);
    return data;
}

}  // namespace drovik
