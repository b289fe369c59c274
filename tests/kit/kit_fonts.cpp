/*
 * Builds the files a font test reads, in two layers. Free functions turn pictures, provider
 * settings and glyph rows into PNG bytes, JSON text and hex lines without touching the disk.
 * FontFixture writes such results below its root folder, and fontDefinition joins single provider
 * objects into a whole definition first. Archives take a longer way: their entries go to a scratch
 * folder, are packed there by a shell command and then copied into place.
 */
#include "tests/kit/kit_fonts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/kit/kit.h"

// The encoder's functions stay private to this file.
// Its deflate stream and checksums come from libdeflate.
#include "platform/zlib_stream.h"
// These two macros must stand before the include of stb_image_write.h, whose implementation falls
// back to its own compressor and checksum when they are not defined.
#define STBIW_ZLIB_COMPRESS drovik::platform::stbZlibCompress
#define STBIW_CRC32 drovik::platform::stbCrc32
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace drovik::kit {

namespace fs = std::filesystem;

namespace {

// Callback for stb's writer; context is the vector that pngBytes passes in. Appending keeps the
// result right however many pieces the encoder hands over.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Fills the digits from the right, four bits at a time. Short values keep leading zeros and bits
// beyond the asked digits are dropped: hex(0x1F, 4) gives "001F", hex(0x12345, 4) gives "2345".
std::string hex(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 15];
    return text;
}

// Takes an object whose closing brace is still missing and adds it last, so callers must leave
// theirs open. The extra text goes in as it is and needs no leading comma.
std::string withExtra(std::string object, std::string_view extra) {
    if (!extra.empty()) {
        object += ", ";
        object += extra;
    }
    return object + "}";
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Within single quotes the shell takes every character literally, so just the single quote needs
// care: close, escaped quote, reopen. it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::vector<uint8_t> pngBytes(int width, int height, const std::vector<uint8_t>& rgba) {
    // The signs are tested first, as a negative size would turn into a huge number in the casts. A
    // longer buffer passes and its tail is ignored.
    if (width < 1 || height < 1 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw std::invalid_argument("pngBytes needs width x height RGBA pixels");
    // Unfiltered rows: stb's choice of a filter for each row tries all five. Set once, before any
    // thread encodes.
    static const bool unfiltered = (stbi_write_force_png_filter = 0, true);
    (void)unfiltered;
    std::vector<uint8_t> out;
    stbi_write_png_to_func(appendBytes, &out, width, height, 4, rgba.data(), width * 4);
    if (out.empty()) throw std::runtime_error("the PNG encoder wrote nothing");
    return out;
}

std::vector<uint8_t> fontSheetPng(int cellWidth, int cellHeight, int columns, int rows,
                                  const std::vector<std::vector<int>>& ink) {
    const int width = cellWidth * columns;
    const int height = cellHeight * rows;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // Bounded by both the ink table and the sheet, so short rows leave cells transparent and
    // surplus entries are ignored.
    for (size_t r = 0; r < ink.size() && r < static_cast<size_t>(rows); ++r)
        for (size_t c = 0; c < ink[r].size() && c < static_cast<size_t>(columns); ++c)
            for (int y = 0; y < cellHeight; ++y)
                for (int x = 0; x < ink[r][c] && x < cellWidth; ++x) {
                    size_t px = c * static_cast<size_t>(cellWidth) + static_cast<size_t>(x);
                    size_t py = r * static_cast<size_t>(cellHeight) + static_cast<size_t>(y);
                    // With 16 columns of 8 x 8 cells, x = 3 of the top line in column 2, row 1 is
                    // pixel (19, 8), at byte (8 * 128 + 19) * 4 = 4172.
                    uint8_t* p = &rgba[(py * static_cast<size_t>(width) + px) * 4];
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
    return pngBytes(width, height, rgba);
}

std::string jsonCodePoints(std::u32string_view codePoints) {
    std::string out = "\"";
    auto escape = [&](uint32_t unit) { out += "\\u" + hex(unit, 4); };
    for (char32_t c : codePoints) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else if (c >= 0x10000) {
            // A JSON escape holds one UTF-16 unit, so larger code points need two: U+1F600 less
            // 0x10000 is 0xF600, whose upper bits give D83D and lower ten bits DE00.
            escape(0xD800 + ((c - 0x10000) >> 10));
            escape(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            escape(c);
        }
    }
    return out + "\"";
}

std::string bitmapProvider(std::string_view file, int ascent, std::optional<int> height,
                           const std::vector<std::u32string>& rows, std::string_view extra) {
    std::string object = "{\"type\": \"bitmap\", \"file\": " + quote(file) + ", \"ascent\": " + std::to_string(ascent);
    // Without a height the member is left out altogether, leaving the choice to the reader of the
    // definition.
    if (height) object += ", \"height\": " + std::to_string(*height);
    object += ", \"chars\": [";
    for (size_t i = 0; i < rows.size(); ++i) object += (i ? ", " : "") + jsonCodePoints(rows[i]);
    object += "]";
    return withExtra(std::move(object), extra);
}

std::string spaceProvider(const std::vector<std::pair<std::u32string, int>>& advances, std::string_view extra) {
    std::string object = "{\"type\": \"space\", \"advances\": {";
    for (size_t i = 0; i < advances.size(); ++i)
        object += (i ? ", " : "") + jsonCodePoints(advances[i].first) + ": " + std::to_string(advances[i].second);
    object += "}";
    return withExtra(std::move(object), extra);
}

std::string unihexProvider(std::string_view hexFile, std::string_view extra) {
    return withExtra("{\"type\": \"unihex\", \"hex_file\": " + quote(hexFile), extra);
}

std::string referenceProvider(std::string_view id, std::string_view extra) {
    return withExtra("{\"type\": \"reference\", \"id\": " + quote(id), extra);
}

std::string fontDefinition(const std::vector<std::string>& providers) {
    std::string json = "{\"providers\": [\n";
    // Keeps the order of the providers, with a comma after each but the last; an empty list still
    // gives a valid empty array.
    for (size_t i = 0; i < providers.size(); ++i) json += "  " + providers[i] + (i + 1 < providers.size() ? ",\n" : "\n");
    return json + "]}\n";
}

std::vector<uint32_t> unihexRows(int bytesPerRow, int firstColumn, int lastColumn) {
    uint32_t row = 0;
    const int width = bytesPerRow * 8;
    // Columns outside the bitmap are clipped. One byte per row with columns 1 to 3 sets bits 6, 5
    // and 4, which is 0x70. A row has 32 bits, so bytesPerRow may be 4 at most.
    for (int column = std::max(firstColumn, 0); column <= lastColumn && column < width; ++column)
        row |= uint32_t{1} << (width - 1 - column);
    return std::vector<uint32_t>(16, row);
}

std::string unihexLine(char32_t codePoint, const std::vector<uint32_t>& rows, int bytesPerRow) {
    std::string line = hex(codePoint, codePoint > 0xFFFF ? (codePoint > 0xFFFFF ? 6 : 5) : 4) + ":";
    for (uint32_t row : rows) line += hex(row, bytesPerRow * 2);
    return line;
}

FontFixture::FontFixture(fs::path assetsRoot) : root_(std::move(assetsRoot)) { fs::create_directories(root_); }

// Splits at the first colon and uses the default namespace when there is none. The prefix is
// joined as plain text, so it must bring its own slash: "a:font/x.png" with "textures/" becomes
// a/textures/font/x.png.
fs::path FontFixture::fileOf(std::string_view location, std::string_view prefix) const {
    std::string ns = "zuriredev";
    const size_t colon = location.find(':');
    if (colon != std::string_view::npos) {
        ns = std::string(location.substr(0, colon));
        location = location.substr(colon + 1);
    }
    return root_ / ns / (std::string(prefix) + std::string(location));
}

void FontFixture::definition(std::string_view name, std::string_view json) const {
    writeTextFile(root_ / "zuriredev" / "font" / (std::string(name) + ".json"), std::string(json));
}

void FontFixture::sheet(std::string_view file, const std::vector<uint8_t>& png) const {
    writeTextFile(fileOf(file, "textures/"), std::string(png.begin(), png.end()));
}

void FontFixture::rawFile(std::string_view location, std::string_view bytes) const {
    writeTextFile(fileOf(location, ""), std::string(bytes));
}

void FontFixture::unihexArchive(std::string_view hexFile, const std::vector<std::pair<std::string, std::string>>& entries,
                                bool deflated) const {
    const fs::path target = fileOf(hexFile, "");
    const fs::path folder = freshFolder("unihex-archive");
    std::string names;
    for (const auto& [name, contents] : entries) {
        writeTextFile(folder / name, contents);
        names += " " + shellQuote(name);
    }
    // copy_file does not create missing folders.
    fs::create_directories(target.parent_path());
    // zip adds ".zip" to a name without that extension, so it writes to one of its own first.
    const fs::path written = folder / "packed.zip";
    // Running inside the folder keeps the entry names relative, and && stops zip from packing
    // elsewhere if cd fails. -0 stores, -9 deflates, and -X leaves out extra file attributes.
    const std::string command = "cd " + shellQuote(folder.string()) + " && zip -q -X " + (deflated ? "-9" : "-0") + " " +
                                shellQuote(written.string()) + names;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the zip tool failed: " + command);
    fs::copy_file(written, target, fs::copy_options::overwrite_existing);
    // The archive is in place by now, so a failed clean-up is ignored through the error code
    // instead of throwing.
    std::error_code error;
    fs::remove_all(folder, error);
}

}  // namespace drovik::kit
