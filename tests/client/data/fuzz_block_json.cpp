// The JSON readers of the block registry and the outlines: the first byte picks the data file the
// rest of the input replaces in a tiny, valid data folder.
#include <unistd.h>

#include <fstream>

#include "client/data/block_outlines.h"
#include "client/data/block_registry.h"

namespace {

namespace fs = std::filesystem;

// Pairs each data file name with a small default text at the same index. For each input the four
// files are written again, one of them from the fuzzed bytes, and the block registry is loaded
// from them; if that succeeds, its states are turned to text and parsed back, and the outlines are
// loaded against it.
const char* kFiles[4] = {"registries.json", "model-states.json", "facts.json", "gameplay-facts.json"};
const char* kDefaults[4] = {
    R"({"zuriredev:block":{"entries":{"zuriredev:air":{"protocol_id":0},"zuriredev:oak_log":{"protocol_id":1}}}})",
    R"({"zuriredev:oak_log":{"schema":{"axis":["x","y","z"]},"states":[{"axis":"x"},{"axis":"y"},{"axis":"z"}]}})",
    R"({"d":{"zuriredev:oak_log":2}})",
    R"({"s":[{"id":0,"item":"zuriredev:air"},{"id":1,"outline":[[0,0,0,1,1,1]],"sound":{"step":{"id":"block.wood.step"}}},{"id":2},{"id":3,"outline_edges":[[0,0,0,1,0,0]]}]})",
};

void write(const fs::path& p, const char* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path folder = fs::temp_directory_path() / ("drovik-fuzz-blockjson-" + std::to_string(::getpid()));
    if (size < 1) return 0;
    fs::create_directories(folder / "data");
    // A first byte of 6 gives 2 and so replaces facts.json. An input of one byte leaves an empty
    // file in that place.
    const int which = data[0] % 4;
    // The folder outlives a single input, so the defaults are restored each time; otherwise the
    // file replaced by the previous input would still be there.
    for (int i = 0; i < 4; ++i) {
        if (i == which) write(folder / "data" / kFiles[i], reinterpret_cast<const char*>(data + 1), size - 1);
        else write(folder / "data" / kFiles[i], kDefaults[i], std::char_traits<char>::length(kDefaults[i]));
    }
    // Removes any cache left by an earlier input, so the JSON is read anew. The error code keeps a
    // failed removal from throwing.
    std::error_code ec;
    fs::remove_all(folder / "cache", ec);
    std::string error;
    auto registry = drovik::BlockRegistry::loadFromGameData(folder / "data", folder / "cache", error);
    if (!registry) return 0;
    for (size_t s = 0; s < registry->states.size(); ++s)
        (void)registry->parseState(registry->stateToString(static_cast<drovik::Block>(s)));
    (void)drovik::BlockOutlines::loadFromGameData(folder / "data", folder / "cache", *registry, error);
    return 0;
}
