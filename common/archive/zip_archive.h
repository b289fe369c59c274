#pragma once
// A read-only index of a ZIP archive (stored and deflated entries, no ZIP64, no CRC checks) over
// shared bytes (a MappedFile or a byte vector held in memory) or, for an index of some entries
// only, over the open file, read where needed. Once built an archive never changes, so any number
// of threads may read from it at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drovik {

// What the index keeps of one central-directory record.
struct ZipEntry {
    uint16_t method = 0;  // 0 stored, 8 deflate; others are indexed but refused on reading
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t localHeaderOffset = 0;
};

class ZipArchive {
public:
    // Entries larger than this read as empty instead of being allocated (see setEntrySizeLimit).
    static constexpr uint64_t kDefaultEntrySizeLimit = uint64_t{1} << 30;

    // Which entry names an index keeps: the others read as missing and cost the index nothing. It
    // may be called from a guarded read of a mapping (see platform/bus_guard.h), so it must not
    // allocate or take locks.
    using NameFilter = bool (*)(std::string_view name);

    // Maps the file and indexes it; empty when the file cannot be opened or is no readable archive.
    static std::optional<ZipArchive> open(std::filesystem::path const& path);
    // The same with only the entries whose names (backslashes made "/") the filter keeps, for a
    // reader after a kind of entry (images, nested jars) among thousands of others.
    //
    // These two indexes of some entries read the file instead of mapping it: its end record and
    // central directory once, then each entry read on its own. Mapping costs a reader after a few
    // entries more than it saves (the page faults, and on closing a TLB flush that dominated the
    // read of a folder of mods). A central directory beyond 16 MiB is indexed over a mapping.
    static std::optional<ZipArchive> open(std::filesystem::path const& path, NameFilter keep);
    // The same, with only the entries whose names (backslashes made "/") are among `wanted` in the
    // index: a reader after a few known files skips indexing the rest, in a jar hundreds or
    // thousands of classes. Every record's header is still checked: a broken one refuses the
    // archive.
    static std::optional<ZipArchive> open(std::filesystem::path const& path, std::span<std::string_view const> wanted);
    // Takes over bytes held in memory (a jar inside a jar, a pack read from elsewhere).
    static std::optional<ZipArchive> fromBytes(std::vector<uint8_t> bytes);
    // Indexes the bytes [data, data + size), which storage keeps alive for the archive's lifetime.
    static std::optional<ZipArchive> parse(std::shared_ptr<void const> storage, uint8_t const* data,
                                           uint64_t size);
    // The same with only the entries named among `wanted` in the index, as `open` above.
    static std::optional<ZipArchive> parse(std::shared_ptr<void const> storage, uint8_t const* data,
                                           uint64_t size, std::span<std::string_view const> wanted);
    // The same with only the entries the filter keeps.
    static std::optional<ZipArchive> parse(std::shared_ptr<void const> storage, uint8_t const* data,
                                           uint64_t size, NameFilter keep);

    // Names are compared byte for byte with the stored names (backslashes already made "/").
    bool contains(std::string const& name) const;
    // The entry's uncompressed bytes; an entry of length 0 gives an engaged empty vector. Empty for
    // a missing name, a broken entry, an unknown method, an inflate error, an inflated length other
    // than the recorded one, or a size above the entry size limit.
    std::optional<std::vector<uint8_t>> read(std::string const& name) const;
    // The same bytes in a string, undecoded.
    std::optional<std::string> readText(std::string const& name) const;
    // The same with a lower size limit for this read: a larger entry reads as empty before
    // anything is allocated or inflated.
    std::optional<std::vector<uint8_t>> read(std::string const& name, uint64_t limit) const;
    std::optional<std::string> readText(std::string const& name, uint64_t limit) const;
    // Every stored name, directories included, sorted by byte comparison.
    std::vector<std::string> names() const;
    std::unordered_map<std::string, ZipEntry> const& entries() const { return entries_; }
    uint64_t size() const { return size_; }

    // The largest entry read() hands out, in uncompressed bytes. Archives are outside input: this
    // bounds what one declared size can make the reader allocate. Set it before sharing the archive.
    void setEntrySizeLimit(uint64_t bytes) { entrySizeLimit_ = bytes; }
    uint64_t entrySizeLimit() const { return entrySizeLimit_; }

private:
    // The open file of an archive read through it.
    struct FileSource;
    // The bytes an index is built from: the file's bytes from `base` on, up to its size.
    struct Window;

    // `wanted` null: every entry the filter keeps (a null filter keeps all).
    static std::optional<ZipArchive> index(std::shared_ptr<void const> storage, uint8_t const* data, uint64_t size,
                                           std::span<std::string_view const> const* wanted, NameFilter keep = nullptr);
    // The index of the `count` central records from `offset`, which the window must hold.
    static std::optional<ZipArchive> indexWindow(Window const& window, uint32_t count, uint64_t offset,
                                                 std::span<std::string_view const> const* wanted, NameFilter keep);
    static std::optional<ZipArchive> openRead(std::filesystem::path const& path,
                                              std::span<std::string_view const> const* wanted, NameFilter keep);

    // Copies [offset, offset + count) of the file out: through the file or from the bytes.
    bool copyIn(uint64_t offset, void* out, size_t count) const;
    template <class Bytes>
    bool readInto(std::string const& name, Bytes& out, uint64_t limit) const;

    std::shared_ptr<void const> storage_;
    FileSource const* file_ = nullptr;  // set when entries are read through the file (data_ null)
    uint8_t const* data_ = nullptr;
    uint64_t size_ = 0;
    std::unordered_map<std::string, ZipEntry> entries_;
    uint64_t entrySizeLimit_ = kDefaultEntrySizeLimit;
};

// Whether an entry name may be turned into a path below a folder: false for an empty name, a name
// holding a NUL byte, an absolute name ("/x", "\x"), a drive letter ("C:x") and any ".."
// component. Every caller that writes entries to disk or maps entry names to paths checks this.
bool isSafeEntryName(std::string_view name);

}  // namespace drovik
