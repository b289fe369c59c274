#pragma once
// Fixture files for the block model tests: blockstate and model files written below an assets
// folder (the base assets folder, or "<pack>/assets" of a folder pack). Every file starts with a
// "//" comment line naming it, as model files may carry comments.
#include <filesystem>
#include <string>
#include <string_view>

namespace drovik::kit {

class ModelFixture {
public:
    explicit ModelFixture(std::filesystem::path assetsRoot);

    // "block/stone" writes zuriredev/models/block/stone.json; "mod:block/x" mod/models/block/x.json.
    void model(std::string_view name, std::string_view json) const;
    // "stone" writes zuriredev/blockstates/stone.json.
    void blockstate(std::string_view block, std::string_view json) const;
    // Exact bytes below the assets folder, without a comment ("zuriredev/models/block/bad.json").
    void rawFile(std::string_view relativePath, std::string_view bytes) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path fileOf(std::string_view name, std::string_view folder) const;
    std::filesystem::path root_;
};

// The JSON text with a "//" comment line in front and a "//" comment after its first line.
std::string commentedJson(std::string_view json, std::string_view note);

}  // namespace drovik::kit
