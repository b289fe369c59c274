// Font definitions with what they name: the input is up to four files separated by the line
// "#####", read as font/default.json, font/ref.json, textures/font/sheet.png and font/glyphs.zip
// (all in "zuriredev"). The definition is loaded without GL, every unihex source is indexed and
// its glyphs are rasterised.
#include <cstdint>
#include <exception>
#include <string>

#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/font_loader.h"
#include "tests/client/resources/memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto source = std::make_shared<drovik::testing::MemorySource>();
    const char* const paths[4] = {"zuriredev:font/default.json", "zuriredev:font/ref.json",
                                  "zuriredev:textures/font/sheet.png", "zuriredev:font/glyphs.zip"};
    const std::string separator = "\n#####\n";
    size_t start = 0;
    for (const char* path : paths) {
        const size_t end = std::min(input.find(separator, start), input.size());
        source->files[path] = input.substr(start, end - start);
        if (end >= input.size()) break;
        start = end + separator.size();
    }
    ResourceManager resources("/nonexistent-drovik-fuzz-assets", {source});
    FontData font;
    try {
        // Smaller bounds than the client's keep each run quick; the code paths are the same.
        FontLoader(resources, font, FontLoadLimits{uint64_t{16} << 20, uint64_t{4} << 20, 64}).loadDefinition("default", 0);
    } catch (const std::exception&) {
        return 0;  // a failed load is a normal outcome
    }
    for (const auto& [codePoint, glyph] : font.glyphs)
        if (glyph.page >= static_cast<int>(font.pages.size())) __builtin_trap();
    for (const UnihexSource& unihex : font.unihexSources) {
        UnihexGlyphs::Source state;
        state.archive = unihex.archive;
        state.overrides = unihex.overrides;
        UnihexGlyphs::indexSource(state);
        if (!state.indexed) __builtin_trap();
        size_t made = 0;
        for (const auto& [codePoint, entry] : state.index) {
            if (entry.bytesPerRow < 1 || entry.bytesPerRow > 4 || entry.offset + 16u * entry.bytesPerRow > state.bitmaps.size())
                __builtin_trap();
            std::optional<UnihexGlyphs::Raster> raster = UnihexGlyphs::rasterize(state, codePoint);
            if (!raster || raster->image.width > UnihexGlyphs::kCellWidth ||
                raster->image.pixels.size() != static_cast<size_t>(raster->image.width) * 16 * 4)
                __builtin_trap();
            if (++made == 256) break;
        }
    }
    return 0;
}
