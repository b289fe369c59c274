#pragma once
// Small helpers for the resource tests: a scratch folder, files, ZIP archives made by `zip`, and
// PNG and JPEG files made by stb's image writer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace drovik::testing {

namespace fs = std::filesystem;

// A fresh folder below the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "drovik-resources-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        root = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return root; }
    fs::path operator/(const fs::path& relative) const { return root / relative; }

private:
    fs::path root;
};

inline void writeFile(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    writeFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

inline void runCommand(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

// Packs the contents of `folder` (not the folder itself) into a new archive with `zip`.
inline void zipFolder(const fs::path& folder, const fs::path& archive) {
    std::error_code error;
    fs::remove(archive, error);
    fs::create_directories(archive.parent_path());
    // zip adds ".zip" to a name without an extension, so it writes to a name of its own first.
    fs::path written = fs::absolute(archive).string() + ".writing.zip";
    runCommand("cd " + quoted(folder) + " && zip -q -r -X " + quoted(written) + " .");
    fs::rename(written, archive);
}

inline void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// A width x height RGBA PNG whose pixel i has the bytes (seed + i) * (1, 3, 5) and alpha 255.
inline std::vector<uint8_t> makePng(int width, int height, uint8_t seed = 0) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        auto v = static_cast<uint8_t>(seed + i);
        // One byte at a time: g++ 12 misreads an initializer-list insert as an overflow.
        for (uint8_t byte : {v, static_cast<uint8_t>(v * 3), static_cast<uint8_t>(v * 5), uint8_t{255}})
            pixels.push_back(byte);
    }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(appendBytes, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

inline std::vector<uint8_t> makeJpeg(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0x60);
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(appendBytes, &out, width, height, 3, rgb.data(), 90);
    return out;
}

inline std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

}  // namespace drovik::testing
