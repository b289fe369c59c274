#pragma once
// NBT, the game's binary tree format: the tag value, reading whole files (plain or gzip), writing,
// and unpacking one gzip member. Readers bound their memory by the size of their input and by a
// caller-set limit on the unpacked size.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

struct NbtEntry;

namespace NbtType {
inline constexpr int End = 0;
inline constexpr int Byte = 1;
inline constexpr int Short = 2;
inline constexpr int Int = 3;
inline constexpr int Long = 4;
inline constexpr int Float = 5;
inline constexpr int Double = 6;
inline constexpr int ByteArray = 7;
inline constexpr int String = 8;
inline constexpr int List = 9;
inline constexpr int Compound = 10;
inline constexpr int IntArray = 11;
inline constexpr int LongArray = 12;
}  // namespace NbtType

struct NbtTag {
    int32_t type = 0;
    int64_t intValue = 0;
    double realValue = 0.0;
    std::string stringValue;
    std::vector<NbtTag> listItems;
    std::vector<NbtEntry> compoundEntries;
    std::vector<int64_t> arrayValues;

    NbtTag() = default;
    explicit NbtTag(std::string&& text);
    NbtTag(int type, int64_t value);
    explicit NbtTag(std::vector<NbtTag>&& items);
    NbtTag(const NbtTag&);
    NbtTag(NbtTag&&) noexcept;
    NbtTag& operator=(const NbtTag&);
    NbtTag& operator=(NbtTag&&) noexcept;
    ~NbtTag();

    static NbtTag compound();

    // Replaces the first entry of that name in place, else appends one.
    NbtTag& put(std::string name, NbtTag value);
    // The first entry of that name; null when this is no Compound or has none.
    const NbtTag* find(std::string_view name) const;

    int64_t getLong(std::string_view name, int64_t fallback) const;
    bool getBool(std::string_view name, bool fallback) const;
    double getDouble(std::string_view name, double fallback) const;
    std::string getString(std::string_view name, const std::string& fallback) const;
};

struct NbtEntry {
    std::string name;
    NbtTag value;
};

// The default limit on the unpacked size of a gzip member.
inline constexpr size_t kDefaultInflateLimit = size_t{256} << 20;

// A whole NBT file in memory, gzip-compressed or not; empty when it is not valid NBT, when its
// unpacked size exceeds the limit, or when its tree would take more than four times the limit in
// memory. Lists grow as their items are read, so a forged count costs nothing. The root's name
// is dropped.
std::optional<NbtTag> readNbtFile(const std::vector<uint8_t>& bytes, size_t inflateLimit = kDefaultInflateLimit);
// Reads and parses a file. Errors: "cannot open <path>", "<file name> is not valid NBT"; a file
// (or a gzip member, or a tree) larger than the limit, or a folder, FIFO or device standing at the
// path, is refused with a sentence saying so (never waited on).
std::optional<NbtTag> loadNbtFile(const std::filesystem::path& path, std::string& error,
                                  size_t inflateLimit = kDefaultInflateLimit);
// The root's type byte, the name and the root's payload, uncompressed.
std::vector<uint8_t> serializeNbt(const NbtTag& root, std::string_view name);
// The unpacked contents of one gzip member; empty when the data is not one, or when it would
// unpack to more than the limit.
std::optional<std::vector<uint8_t>> gunzip(const uint8_t* data, size_t size, size_t limit = kDefaultInflateLimit);

// Java's modified UTF-8 to UTF-8 and back (the string payloads of NBT).
std::string decodeNbtString(const uint8_t* bytes, size_t length);
// Appends the 16-bit big-endian length and the modified UTF-8 bytes (cut before the character
// that would pass 65535 bytes).
void writeNbtString(std::vector<uint8_t>& out, std::string_view text);

}  // namespace drovik
