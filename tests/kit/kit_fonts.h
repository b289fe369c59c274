#pragma once
// Fixture files for the font tests: bitmap sheets drawn cell by cell, font definitions with their
// providers (bitmap, space, unihex, reference; filters as extra members), ".hex" lines in the
// GNU Unifont format and unihex archives packed by the zip tool, stored or deflated. Files go
// below an assets folder (the folder that holds "zuriredev/").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drovik::kit {

// An RGBA picture (rows from the top) as a PNG file.
std::vector<uint8_t> pngBytes(int width, int height, const std::vector<uint8_t>& rgba);

// A sheet of columns x rows cells of cellWidth x cellHeight. Cell (column c, row r) is inked in
// white, opaque, over its columns 0 to ink[r][c] - 1 and every row (0 or a missing entry: the
// cell stays transparent).
std::vector<uint8_t> fontSheetPng(int cellWidth, int cellHeight, int columns, int rows,
                                  const std::vector<std::vector<int>>& ink);

// A JSON string literal (with its quotes) of code points; everything outside printable ASCII,
// and '"' and '\', written as \u escapes (surrogate pairs above U+FFFF).
std::string jsonCodePoints(std::u32string_view codePoints);

// Provider objects as JSON text. `extra` is added as further members ("\"filter\": {...}").
std::string bitmapProvider(std::string_view file, int ascent, std::optional<int> height,
                           const std::vector<std::u32string>& rows, std::string_view extra = "");
std::string spaceProvider(const std::vector<std::pair<std::u32string, int>>& advances, std::string_view extra = "");
std::string unihexProvider(std::string_view hexFile, std::string_view extra = "");
std::string referenceProvider(std::string_view id, std::string_view extra = "");
// {"providers": [ ... ]}
std::string fontDefinition(const std::vector<std::string>& providers);

// 16 rows of a unihex bitmap bytesPerRow bytes wide with the columns first to last set (none
// when last < first); the leftmost column is the high bit of a row's first byte.
std::vector<uint32_t> unihexRows(int bytesPerRow, int firstColumn, int lastColumn);
// One ".hex" line without its end: the code point in at least four upper-case digits, ':', and
// the rows as 2 x bytesPerRow hexadecimal digits each.
std::string unihexLine(char32_t codePoint, const std::vector<uint32_t>& rows, int bytesPerRow);

class FontFixture {
public:
    explicit FontFixture(std::filesystem::path assetsRoot);

    // zuriredev/font/<name>.json ("a/b" writes zuriredev/font/a/b.json).
    void definition(std::string_view name, std::string_view json) const;
    // The sheet a bitmap provider's "file" names: "ns:path" is <ns>/textures/<path>.
    void sheet(std::string_view file, const std::vector<uint8_t>& png) const;
    // A ZIP archive where a unihex provider's "hex_file" names it ("ns:path" is <ns>/<path>),
    // packed by the zip tool from (entry name, contents) pairs, each entry stored or deflated.
    // Entry names may hold folders.
    void unihexArchive(std::string_view hexFile, const std::vector<std::pair<std::string, std::string>>& entries,
                       bool deflated) const;
    // Exact bytes at a location's file ("ns:path" is <ns>/<path>).
    void rawFile(std::string_view location, std::string_view bytes) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path fileOf(std::string_view location, std::string_view prefix) const;
    std::filesystem::path root_;
};

}  // namespace drovik::kit
