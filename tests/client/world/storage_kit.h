#pragma once
// Small fixtures for the world storage tests: level.dat files written by our NBT writer, world
// folders, PNG icons and shell commands.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "tests/kit/kit.h"

namespace drovik::storagetest {

namespace fs = std::filesystem;

// While it lives the folder cannot be listed by this thread (nor by threads it starts
// meanwhile): its mode is 0, and root, who reads any folder, takes the file-system identity of
// "nobody" for this thread. `ready()` is false where the identity cannot be changed.
class UnlistableFolder {
public:
    explicit UnlistableFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::none);
        if (::geteuid() == 0) {
            ::setfsuid(kNobody);
            changedUser_ = true;
            ready_ = ::setfsuid(uid_t(-1)) == kNobody;
        } else {
            ready_ = true;
        }
    }
    ~UnlistableFolder() {
        if (changedUser_) ::setfsuid(0);
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
    UnlistableFolder(const UnlistableFolder&) = delete;
    UnlistableFolder& operator=(const UnlistableFolder&) = delete;
    bool ready() const { return ready_; }

private:
    static constexpr uid_t kNobody = 65534;
    fs::path folder_;
    bool changedUser_ = false;
    bool ready_ = false;
};

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline NbtTag intTag(int64_t v) { return NbtTag(NbtType::Int, v); }
inline NbtTag byteTag(int64_t v) { return NbtTag(NbtType::Byte, v); }
inline NbtTag longTag(int64_t v) { return NbtTag(NbtType::Long, v); }
inline NbtTag realTag(int type, double v) {
    NbtTag t;
    t.type = type;
    t.realValue = v;
    return t;
}
inline NbtTag text(const char* s) { return NbtTag(std::string(s)); }

inline NbtTag compound(std::vector<std::pair<std::string, NbtTag>> entries) {
    NbtTag c = NbtTag::compound();
    for (auto& [k, v] : entries) c.put(k, std::move(v));
    return c;
}

inline NbtTag rootWithData(NbtTag data) { return compound({{"Data", std::move(data)}}); }

// Writes the root as level.dat of the folder, gzip-framed by gzipEncode or plain.
inline void writeLevelDat(const fs::path& world, const NbtTag& root, bool gzip = true) {
    fs::create_directories(world);
    const auto raw = serializeNbt(root, "");
    writeBytes(world / "level.dat", gzip ? gzipEncode(raw) : raw);
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

inline std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// True when `gzip -t` accepts the file.
inline bool gzipAccepts(const fs::path& file) { return run("gzip -t " + quoted(file) + " 2>/dev/null") == 0; }

// A PNG of w x h opaque pixels, with stored deflate blocks.
inline std::vector<uint8_t> makePng(int w, int h) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) raw.insert(raw.end(), {uint8_t(x), uint8_t(y), 7, 255});
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8) z.push_back(uint8_t(adler >> s));

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(data.size() >> s));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = crc32(body.data(), body.size());
        for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(crc >> s));
    };
    std::vector<uint8_t> header;
    for (int v : {w, h})
        for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(uint32_t(v) >> s));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

}  // namespace drovik::storagetest
