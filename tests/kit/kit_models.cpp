/*
 * Writes model and blockstate JSON below an assets folder, both passed through commentedJson, so
 * their reader must accept comments; rawFile writes its bytes unchanged.
 */
#include "tests/kit/kit_models.h"

#include "tests/kit/kit.h"

namespace drovik::kit {

namespace fs = std::filesystem;

ModelFixture::ModelFixture(fs::path assetsRoot) : root_(std::move(assetsRoot)) { fs::create_directories(root_); }

// A name without a colon gets the default namespace, and slashes in the rest become folders.
fs::path ModelFixture::fileOf(std::string_view name, std::string_view folder) const {
    std::string ns = "zuriredev";
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        ns = std::string(name.substr(0, colon));
        name = name.substr(colon + 1);
    }
    return root_ / ns / folder / (std::string(name) + ".json");
}

void ModelFixture::model(std::string_view name, std::string_view json) const {
    writeTextFile(fileOf(name, "models"), commentedJson(json, "model " + std::string(name)));
}

void ModelFixture::blockstate(std::string_view block, std::string_view json) const {
    writeTextFile(fileOf(block, "blockstates"), commentedJson(json, "blockstate of " + std::string(block)));
}

void ModelFixture::rawFile(std::string_view relativePath, std::string_view bytes) const {
    writeTextFile(root_ / fs::path(std::string(relativePath)), std::string(bytes));
}

// Adds a comment line on top and, when the JSON has several lines, another at the end of its first
// line, which must not break off inside a string. Single-line JSON gains a final newline instead.
std::string commentedJson(std::string_view json, std::string_view note) {
    std::string text = "// " + std::string(note) + "\n";
    const size_t newline = json.find('\n');
    if (newline == std::string_view::npos) return text + std::string(json) + "\n";
    text.append(json.substr(0, newline));
    text += "  // fixture\n";
    text.append(json.substr(newline + 1));
    return text;
}

}  // namespace drovik::kit
