#pragma once
// An assets folder for the font tests, the resource manager over it and the kit's font writer.
#include <filesystem>
#include <string>

#include "client/resources/resource_manager.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_fonts.h"

namespace drovik::uitest {

class FontFiles {
public:
    FontFiles() : root_(kit::freshFolder("fonts")), fixture_(root_), resources_(root_, {}) {}
    ~FontFiles() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    FontFiles(const FontFiles&) = delete;
    FontFiles& operator=(const FontFiles&) = delete;

    const kit::FontFixture& write() const { return fixture_; }
    const ResourceManager& resources() const { return resources_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    kit::FontFixture fixture_;
    ResourceManager resources_;
};

}  // namespace drovik::uitest
