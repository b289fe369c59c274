// Forty folder packs whose pack.png is one colour at 2048 x 2048 (about 22 KB each, 16 MiB of
// pixels decoded): the memory the repository keeps for their icons, against the same files each
// decoded and kept as every icon was before.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "client/app/core/image.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "platform/png_writer.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using kit::residentMegabytes;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, because an output stream creates the file but no folders. Binary
// mode keeps the PNG bytes unchanged on platforms that translate line ends.
void write(const fs::path& file, const void* data, size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

int main() {
    // The process id in the name keeps two runs at the same time apart; each deletes its own tree
    // at the end.
    const fs::path root = fs::temp_directory_path() / ("bench-pack-icons-" + std::to_string(getpid()));
    std::vector<uint8_t> png;
    {
        // 2048 * 2048 * 4 is 16,777,216 bytes. The inner braces free this buffer before the first
        // memory reading, so that only the encoded PNG stays.
        std::vector<uint8_t> pixels(size_t{2048} * 2048 * 4, 60);
        platform::encodePng(2048, 2048, pixels.data(), 0, png);
    }
    constexpr int packs = 40;
    const std::string mcmeta = R"({"pack": {"pack_format": 97, "description": "x"}})";
    for (int i = 0; i < packs; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d", i);
        const fs::path pack = root / "game/resourcepacks" / name;
        write(pack / "pack.mcmeta", mcmeta.data(), mcmeta.size());
        write(pack / "pack.png", png.data(), png.size());
    }
    const std::string english = R"j({"pack.nameAndSource": "%s (%s)"})j";
    write(root / "assets/zuriredev/lang/en_us.json", english.data(), english.size());
    // Read once the files are written but before a language or repository exists, as the baseline
    // for the line printed below.
    const double start = residentMegabytes();
    size_t icons = 0;
    {
        // The language needs the en_us file written above, or its constructor throws. Language and
        // repository end with this block, before the second measurement.
        Language language(ResourceManager(root / "assets", {}), "en_us");
        PackRepository repository = PackRepository::load(language, root / "assets", root / "game", {});
        for (int i = 0; i < packs; ++i)
            if (const PackInfo* p = repository.find("file/p" + std::to_string(i)); p && p->icon) ++icons;
        // Memory is read while the repository still holds its icons; after the closing brace they
        // would no longer be counted.
        std::printf("now: %d packs of a %zu-byte pack.png, %zu icons kept, %.0f MB resident after the scan (%.0f MB "
                    "at the start)\n",
                    packs, png.size(), icons, residentMegabytes(), start);
    }
    {
        // Before: each icon decoded whatever its header said, and kept.
        std::vector<Image> kept;
        // Decodes the same bytes from memory instead of reading the files. Forty images of 16 MiB
        // come to about 640 MiB of pixels, all held in the vector until the figure is printed.
        for (int i = 0; i < packs; ++i)
            if (std::optional<Image> image = decodeImage(png)) kept.push_back(std::move(*image));
        std::printf("before: %zu icons kept, %.0f MB resident\n", kept.size(), residentMegabytes());
    }
    fs::remove_all(root);
    return 0;
}
