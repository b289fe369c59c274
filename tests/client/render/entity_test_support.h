#pragma once
// Shared by the entity renderer's tests: a temporary folder, a command's output, and the demo
// tree's entity files written into a folder (assets below "assets", entity-models.json beside).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/demo/demo_entities.h"

namespace drovik::testing {

class EntityTempDir {
public:
    EntityTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-entity-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~EntityTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    EntityTempDir(const EntityTempDir&) = delete;
    EntityTempDir& operator=(const EntityTempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeEntityTestFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The demo tree's entity files below folder/assets and its entity-models.json in folder.
inline void writeDemoEntities(const std::filesystem::path& folder) {
    for (const auto& [path, bytes] : demo::demoEntityFiles()) writeEntityTestFile(folder / "assets" / path, bytes);
    writeEntityTestFile(folder / "entity-models.json", demo::demoEntityModels());
}

inline std::string entityCommandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + command);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return out;
}

}  // namespace drovik::testing
