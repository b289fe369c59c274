#pragma once
// Helpers shared by the binary caches of the data tables: file stamps, a bounded little-endian
// reader over a whole file, a writer, and the replace-by-rename of a finished cache file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::datacache {

// Size and last-write time (the file clock's tick count) of a regular file.
struct FileStamp {
    uint64_t size = 0;
    int64_t time = 0;
};
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

// Reads a whole regular file (never waiting on a FIFO or device), refusing one larger than `limit` bytes.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, uint64_t limit);

// A reader that fails (and stays failed) instead of reading past the end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    size_t left() const { return size_ - pos_; }
    bool bytes(void* out, size_t n) {
        if (!ok_ || left() < n) return ok_ = false;
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    template <class T>
    T get() {
        T v{};
        bytes(&v, sizeof v);  // the machine is little-endian, as the files are
        return v;
    }
    std::string string() {
        const uint16_t n = get<uint16_t>();
        if (!ok_ || left() < n) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    // Marks the read failed when fewer than n × width bytes are left (checked before reserving).
    bool has(uint64_t n, uint64_t width) {
        if (!ok_ || (width && left() / width < n)) return ok_ = false;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class Writer {
public:
    std::vector<uint8_t> out;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    template <class T>
    void put(T v) {
        bytes(&v, sizeof v);
    }
    // False when the text does not fit the 16-bit length.
    bool string(std::string_view s) {
        if (s.size() > 65535) return false;
        put<uint16_t>(static_cast<uint16_t>(s.size()));
        bytes(s.data(), s.size());
        return true;
    }
};

// Writes `bytes` to folder/name + ".tmp" and renames it over folder/name; silent on failure.
void replaceFile(const std::filesystem::path& folder, const std::string& name, const std::vector<uint8_t>& bytes);

// UTF-8 text of a path, for messages.
std::string pathText(const std::filesystem::path& path);

}  // namespace drovik::datacache
