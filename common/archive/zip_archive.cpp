#include "common/archive/zip_archive.h"

#include "common/archive/mapped_file.h"
#include "platform/bus_guard.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <new>

namespace drovik {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kCentralRecordSize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kMaxCommentLength = 65535;
// Deflate cannot expand one input byte to more than 1032 output bytes (a 258-byte match coded in
// two bits), so a declared size beyond that can never inflate and is refused before allocating.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 64;

uint16_t u16(uint8_t const* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(uint8_t const* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread: it is a few kilobytes of tables, reused by every read.
libdeflate_decompressor* threadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Copies bytes of the archive. A mapped file that another program shortened meanwhile makes the
// copy fail instead of ending the process with SIGBUS.
bool copyOut(uint8_t const* data, uint64_t size, void* out, uint8_t const* from, size_t count) {
    if (count == 0) return true;
    return platform::runBusGuarded(data, static_cast<size_t>(size), [&] { std::memcpy(out, from, count); });
}

// Walks `count` central records from `offset` under one guard, showing each to `visit` with its
// offset, bytes and name length; false when a record is cut short, lacks its signature, or the
// mapping failed under the walk.
template <typename Visit>
bool walkCentralRecords(uint8_t const* data, uint64_t size, uint32_t count, uint64_t offset, Visit&& visit) {
    bool intact = true;
    bool const walked = platform::runBusGuarded(data, static_cast<size_t>(size), [&] {
        for (uint32_t i = 0; i < count; ++i) {
            if (offset + kCentralRecordSize > size || u32(data + offset) != kCentralSignature) {
                intact = false;
                return;
            }
            uint8_t const* record = data + offset;
            uint64_t const nameLength = u16(record + 28);
            if (offset + kCentralRecordSize + nameLength > size) {
                intact = false;
                return;
            }
            visit(offset, record, nameLength);
            offset += kCentralRecordSize + nameLength + u16(record + 30) + u16(record + 32);
        }
    });
    return walked && intact;
}

}  // namespace

std::optional<ZipArchive> ZipArchive::open(std::filesystem::path const& path) {
    std::shared_ptr<MappedFile const> file = MappedFile::open(path);
    if (!file) return std::nullopt;
    uint8_t const* data = file->data();
    uint64_t size = file->size();
    return parse(std::move(file), data, size);
}

std::optional<ZipArchive> ZipArchive::open(std::filesystem::path const& path,
                                           std::span<std::string_view const> wanted) {
    std::shared_ptr<MappedFile const> file = MappedFile::open(path);
    if (!file) return std::nullopt;
    uint8_t const* data = file->data();
    uint64_t size = file->size();
    return index(std::move(file), data, size, &wanted);
}

std::optional<ZipArchive> ZipArchive::open(std::filesystem::path const& path, NameFilter keep) {
    std::shared_ptr<MappedFile const> file = MappedFile::open(path);
    if (!file) return std::nullopt;
    uint8_t const* data = file->data();
    uint64_t size = file->size();
    return index(std::move(file), data, size, nullptr, keep);
}

std::optional<ZipArchive> ZipArchive::fromBytes(std::vector<uint8_t> bytes) {
    auto storage = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    uint8_t const* data = storage->data();
    uint64_t size = storage->size();
    return parse(std::move(storage), data, size);
}

std::optional<ZipArchive> ZipArchive::parse(std::shared_ptr<void const> storage, uint8_t const* data,
                                            uint64_t size) {
    return index(std::move(storage), data, size, nullptr);
}

std::optional<ZipArchive> ZipArchive::parse(std::shared_ptr<void const> storage, uint8_t const* data,
                                            uint64_t size, std::span<std::string_view const> wanted) {
    return index(std::move(storage), data, size, &wanted);
}

std::optional<ZipArchive> ZipArchive::parse(std::shared_ptr<void const> storage, uint8_t const* data,
                                            uint64_t size, NameFilter keep) {
    return index(std::move(storage), data, size, nullptr, keep);
}

std::optional<ZipArchive> ZipArchive::index(std::shared_ptr<void const> storage, uint8_t const* data, uint64_t size,
                                            std::span<std::string_view const> const* wanted, NameFilter keep) {
    size_t longestWanted = 0;
    if (wanted)
        for (std::string_view name : *wanted) longestWanted = std::max(longestWanted, name.size());
    if (data == nullptr || size < kEndRecordSize) return std::nullopt;

    // The end record is the last signature within the final 22 + 65535 bytes.
    uint64_t last = size - kEndRecordSize;
    uint64_t first = last > kMaxCommentLength ? last - kMaxCommentLength : 0;
    uint64_t end = 0;
    bool found = false;
    uint8_t endRecord[kEndRecordSize];
    bool const searched = platform::runBusGuarded(data, static_cast<size_t>(size), [&] {
        for (uint64_t p = last + 1; p-- > first;) {
            if (data[p] == 0x50 && u32(data + p) == kEndSignature) {
                end = p;
                found = true;
                std::memcpy(endRecord, data + p, kEndRecordSize);
                break;
            }
        }
    });
    if (!searched || !found) return std::nullopt;

    uint16_t count = u16(endRecord + 10);
    uint64_t offset = u32(endRecord + 16);

    ZipArchive archive;
    if (wanted) {
        // One guarded walk over the records, which allocates nothing: each wanted name is compared
        // in place with the stored bytes (backslashes read as "/"), and the first record of each
        // is kept for the index.
        constexpr uint64_t kNone = UINT64_MAX;
        std::vector<uint64_t> first(wanted->size(), kNone);
        const bool intact = walkCentralRecords(data, size, count, offset, [&](uint64_t at, uint8_t const* record,
                                                                               uint64_t nameLength) {
            if (nameLength > longestWanted) return;
            uint8_t const* name = record + kCentralRecordSize;
            for (size_t w = 0; w < wanted->size(); ++w) {
                std::string_view const want = (*wanted)[w];
                if (first[w] != kNone || want.size() != nameLength) continue;
                size_t k = 0;
                while (k < nameLength && (name[k] == '\\' ? '/' : static_cast<char>(name[k])) == want[k]) ++k;
                if (k == nameLength) first[w] = at;
            }
        });
        if (!intact) return std::nullopt;
        for (size_t w = 0; w < wanted->size(); ++w) {
            if (first[w] == kNone) continue;
            uint8_t record[kCentralRecordSize];
            if (!copyOut(data, size, record, data + first[w], kCentralRecordSize)) return std::nullopt;
            ZipEntry entry;
            entry.method = u16(record + 10);
            entry.compressedSize = u32(record + 20);
            entry.uncompressedSize = u32(record + 24);
            entry.localHeaderOffset = u32(record + 42);
            archive.entries_.try_emplace(std::string((*wanted)[w]), entry);
        }
    } else if (keep) {
        // One guarded walk over the records: each name is put in one buffer (backslashes made "/")
        // and shown to the filter there; only the records it keeps are read again, for the index.
        std::string name;
        std::vector<uint64_t> kept;
        const bool intact = walkCentralRecords(data, size, count, offset, [&](uint64_t at, uint8_t const* record,
                                                                               uint64_t nameLength) {
            if (name.size() < nameLength) name.resize(static_cast<size_t>(nameLength));
            uint8_t const* stored = record + kCentralRecordSize;
            for (uint64_t k = 0; k < nameLength; ++k) name[k] = stored[k] == '\\' ? '/' : static_cast<char>(stored[k]);
            if (keep(std::string_view(name.data(), static_cast<size_t>(nameLength)))) kept.push_back(at);
        });
        if (!intact) return std::nullopt;
        for (uint64_t at : kept) {
            uint8_t record[kCentralRecordSize];
            if (!copyOut(data, size, record, data + at, kCentralRecordSize) || u32(record) != kCentralSignature)
                return std::nullopt;
            uint64_t const nameLength = u16(record + 28);
            if (at + kCentralRecordSize + nameLength > size) return std::nullopt;
            name.resize(static_cast<size_t>(nameLength));
            if (!copyOut(data, size, name.data(), data + at + kCentralRecordSize, name.size())) return std::nullopt;
            std::replace(name.begin(), name.end(), '\\', '/');
            // The file may have changed since the walk: the filter is asked again.
            if (!keep(name)) continue;
            ZipEntry entry;
            entry.method = u16(record + 10);
            entry.compressedSize = u32(record + 20);
            entry.uncompressedSize = u32(record + 24);
            entry.localHeaderOffset = u32(record + 42);
            // The first record of a name wins.
            archive.entries_.try_emplace(name, entry);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (offset + kCentralRecordSize > size) return std::nullopt;
            uint8_t record[kCentralRecordSize];
            if (!copyOut(data, size, record, data + offset, kCentralRecordSize)) return std::nullopt;
            if (u32(record) != kCentralSignature) return std::nullopt;
            uint64_t nameLength = u16(record + 28);
            uint64_t extraLength = u16(record + 30);
            uint64_t commentLength = u16(record + 32);
            if (offset + kCentralRecordSize + nameLength > size) return std::nullopt;

            std::string name(static_cast<size_t>(nameLength), '\0');
            if (!copyOut(data, size, name.data(), data + offset + kCentralRecordSize, name.size())) return std::nullopt;
            std::replace(name.begin(), name.end(), '\\', '/');
            ZipEntry entry;
            entry.method = u16(record + 10);
            entry.compressedSize = u32(record + 20);
            entry.uncompressedSize = u32(record + 24);
            entry.localHeaderOffset = u32(record + 42);
            // The first record of a name wins.
            archive.entries_.try_emplace(std::move(name), entry);
            offset += kCentralRecordSize + nameLength + extraLength + commentLength;
        }
    }
    archive.storage_ = std::move(storage);
    archive.data_ = data;
    archive.size_ = size;
    return archive;
}

bool ZipArchive::contains(std::string const& name) const { return entries_.count(name) != 0; }

template <class Bytes>
bool ZipArchive::readInto(std::string const& name, Bytes& out, uint64_t limit) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    ZipEntry const& entry = it->second;
    limit = std::min(limit, entrySizeLimit_);

    uint64_t header = entry.localHeaderOffset;
    uint8_t local[kLocalHeaderSize];
    if (header + kLocalHeaderSize > size_ || !copyOut(data_, size_, local, data_ + header, kLocalHeaderSize) ||
        u32(local) != kLocalSignature)
        return false;
    uint64_t start = header + kLocalHeaderSize + u16(local + 26) + u16(local + 28);
    uint64_t compressed = entry.compressedSize;
    if (start > size_ || compressed > size_ - start) return false;
    uint8_t const* in = data_ + start;

    if (entry.method == 0) {
        if (compressed > limit) return false;
        out.resize(static_cast<size_t>(compressed));
        if (!copyOut(data_, size_, out.data(), in, static_cast<size_t>(compressed))) {
            out.clear();
            return false;
        }
        return true;
    }
    if (entry.method != 8) return false;

    uint64_t expected = entry.uncompressedSize;
    if (expected > limit || expected > compressed * kMaxDeflateRatio + kDeflateSlack) return false;
    libdeflate_decompressor* decompressor = threadDecompressor();
    if (decompressor == nullptr) throw std::bad_alloc();
    out.resize(static_cast<size_t>(expected));
    uint8_t dummy = 0;
    void* target = expected == 0 ? static_cast<void*>(&dummy) : static_cast<void*>(out.data());
    // Without an "actual size" out-parameter the inflater succeeds only when the stream fills the
    // buffer exactly: more output is an error, and so is less. It reads the mapping under the
    // guard: it allocates nothing, so a bus error may leave it at any point.
    libdeflate_result result = LIBDEFLATE_BAD_DATA;
    bool const whole = platform::runBusGuarded(data_, static_cast<size_t>(size_), [&] {
        result = libdeflate_deflate_decompress(decompressor, in, static_cast<size_t>(compressed), target,
                                               static_cast<size_t>(expected), nullptr);
    });
    if (!whole || result != LIBDEFLATE_SUCCESS) {
        out.clear();
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> ZipArchive::read(std::string const& name) const {
    return read(name, entrySizeLimit_);
}

std::optional<std::string> ZipArchive::readText(std::string const& name) const {
    return readText(name, entrySizeLimit_);
}

std::optional<std::vector<uint8_t>> ZipArchive::read(std::string const& name, uint64_t limit) const {
    std::vector<uint8_t> bytes;
    if (!readInto(name, bytes, limit)) return std::nullopt;
    return bytes;
}

std::optional<std::string> ZipArchive::readText(std::string const& name, uint64_t limit) const {
    std::string text;
    if (!readInto(name, text, limit)) return std::nullopt;
    return text;
}

std::vector<std::string> ZipArchive::names() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (auto const& [name, entry] : entries_) result.push_back(name);
    std::sort(result.begin(), result.end());
    return result;
}

bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string_view::npos) stop = name.size();
        if (name.substr(start, stop - start) == "..") return false;
        start = stop + 1;
    }
    return true;
}

}  // namespace drovik
