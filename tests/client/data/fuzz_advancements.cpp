// One advancement file and one item tag: the bytes up to the first NUL are story/a.json, the rest
// the item tag "t"; the tree is loaded, laid out and updated.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/data/advancements.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    static const fs::path base = [] {
        const fs::path p = fs::temp_directory_path() / ("drovik-fuzz-advancements-" + std::to_string(::getpid()));
        fs::create_directories(p / "data" / "zuriredev" / "advancement" / "story");
        fs::create_directories(p / "data" / "zuriredev" / "tags" / "item");
        return p;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    auto write = [](const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    };
    write(base / "data" / "zuriredev" / "advancement" / "story" / "a.json", bytes.substr(0, split));
    write(base / "data" / "zuriredev" / "tags" / "item" / "t.json", split == std::string::npos ? "" : bytes.substr(split + 1));
    const auto tree = loadAdvancementTree(base);
    std::set<std::string> progress;
    tree->update(progress, {{"stick", "coal"}, "the_nether"}, nullptr);
    for (size_t i = 0; i < tree->defs.size(); ++i) {
        (void)tree->isVisible(static_cast<int>(i), progress);
        (void)tree->subtree(static_cast<int>(i));
    }
    return 0;
}
