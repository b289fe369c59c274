// block-behaviours.json and the block tags: the input is the behaviours file and a tag file.
#include <unistd.h>

#include <fstream>

#include "client/data/block_behaviours.h"

// Writes the same input bytes to the behaviours file and to one block tag, then runs both loaders
// against the built-in registry. The results are dropped, since only a crash or a sanitizer report
// counts. The folder is named after the process id, so parallel fuzzing processes do not overwrite
// each other's files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto registry = drovik::makeBuiltInBlockRegistry();
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("drovik-fuzz-behaviours-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p / "data" / "zuriredev" / "tags" / "block");
        return p;
    }();
    {
        // The inner scope closes the stream, which flushes the bytes to disk before a loader opens
        // the file.
        std::ofstream out(folder / "block-behaviours.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        std::ofstream out(folder / "data" / "zuriredev" / "tags" / "block" / "supports_crops.json",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    (void)drovik::BlockBehaviours::loadFromGameData(folder, *registry, error);
    (void)drovik::BlockSupport::loadFromGameData(folder, *registry, error);
    return 0;
}
