// items.json as the item loader reads it: any input either builds a registry of the listed items
// or fails with a sentence. The registries.json and the provider files around it are fixed.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "client/data/item_registry.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

fs::path folderPath() { return fs::temp_directory_path() / ("drovik-fuzz-items-json-" + std::to_string(::getpid())); }

const fs::path& folder() {
    static const fs::path f = [] {
        const fs::path p = folderPath();
        fs::remove_all(p);
        write(p / "registries.json",
              R"({"zuriredev:item":{"entries":{"zuriredev:air":{"protocol_id":0},"zuriredev:stick":{"protocol_id":1},)"
              R"("zuriredev:coal":{"protocol_id":2}}}})");
        const fs::path providers = p / "data" / "zuriredev" / "context_int_provider";
        write(providers / "a.json", R"({"type":"zuriredev:add","left":"b","right":{"type":"zuriredev:div","left":9,"right":2}})");
        write(providers / "b.json", R"({"type":"zuriredev:mul","left":"a","right":3})");
        write(providers / "c.json", R"("zuriredev:c")");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folderPath(), ec);
        });
        return p;
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& data_folder = folder();
    write(data_folder / "items.json", std::string(reinterpret_cast<const char*>(data), size));
    const fs::path cache = data_folder / "cache";
    std::error_code ec;
    fs::remove(cache / "items.cache", ec);  // every input is read from the JSON text
    std::string error;
    auto registry = drovik::ItemRegistry::loadFromGameData(data_folder, cache, nullptr, error);
    if (registry ? (registry->items.size() != 3 || registry->get(2).name != "coal") : error.empty())
        __builtin_trap();
    return 0;
}
