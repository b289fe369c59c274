#include "common/archive/zip_archive.h"

#include "common/archive/mapped_file.h"
#include "platform/bus_guard.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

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
// An archive read through its file reads its central directory (and whatever follows it, up to
// the end) into memory up to this size; a larger one is indexed over a mapping.
constexpr uint64_t kMaxDirectoryRead = uint64_t{16} << 20;
// An entry read through the file gives the inflater its compressed bytes read into memory up to
// this size, and a mapping of them beyond: what is allocated never follows a declared size alone.
constexpr uint64_t kMaxInputRead = uint64_t{4} << 20;
// The records a filtered walk notes before it files them outside the guard.
constexpr size_t kKeptBatch = 256;

uint16_t u16(uint8_t const* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(uint8_t const* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

ZipEntry entryOf(uint8_t const* record) {
    ZipEntry entry;
    entry.method = u16(record + 10);
    entry.compressedSize = u32(record + 20);
    entry.uncompressedSize = u32(record + 24);
    entry.localHeaderOffset = u32(record + 42);
    return entry;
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

// A read-only view of part of a file, for one read.
class RangeMapping {
public:
    RangeMapping() = default;
    RangeMapping(RangeMapping const&) = delete;
    RangeMapping& operator=(RangeMapping const&) = delete;
    ~RangeMapping() {
        if (view_ != nullptr) ::munmap(view_, length_);
    }

    bool map(int fd, uint64_t offset, uint64_t count) {
        long const page = ::sysconf(_SC_PAGESIZE);
        uint64_t const aligned = page > 0 ? offset - offset % static_cast<uint64_t>(page) : 0;
        if (count > SIZE_MAX - (offset - aligned)) return false;
        size_t const length = static_cast<size_t>(count + (offset - aligned));
        void* view = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(aligned));
        if (view == MAP_FAILED) return false;
        view_ = view;
        length_ = length;
        data_ = static_cast<uint8_t const*>(view) + (offset - aligned);
        return true;
    }
    uint8_t const* data() const { return data_; }
    void const* view() const { return view_; }
    size_t length() const { return length_; }

private:
    void* view_ = nullptr;
    size_t length_ = 0;
    uint8_t const* data_ = nullptr;
};

}  // namespace

// The bytes an index is built from: data[0] is the file's byte at `base`, and the window runs to
// the file's end, `size`. A window over a mapping (or memory the caller lent) is read under the
// bus guard; one over bytes read into memory here needs none.
struct ZipArchive::Window {
    uint8_t const* data = nullptr;
    uint64_t base = 0;
    uint64_t size = 0;
    bool guarded = true;

    uint8_t const* at(uint64_t offset) const { return data + (offset - base); }
    bool holds(uint64_t offset, uint64_t count) const {
        return offset >= base && offset <= size && count <= size - offset;
    }
    // Runs `body`, guarded when the window needs it; false when a bus error stopped it.
    template <class Body>
    bool run(Body&& body) const {
        if (!guarded) {
            body();
            return true;
        }
        return platform::runBusGuarded(data, static_cast<size_t>(size - base), body);
    }
};

// The open file of an archive read through it, closed with the last archive sharing it. pread
// keeps no position, so any number of threads may read at once.
struct ZipArchive::FileSource {
    int fd = -1;

    FileSource() = default;
    FileSource(FileSource const&) = delete;
    FileSource& operator=(FileSource const&) = delete;
    ~FileSource() {
        if (fd >= 0) ::close(fd);
    }

    // The bytes [offset, offset + count) whole; false on an error or when the file ends first (it
    // was shortened since it was opened).
    bool readAt(uint64_t offset, void* out, size_t count) const {
        auto* to = static_cast<uint8_t*>(out);
        while (count > 0) {
            ssize_t const n = ::pread(fd, to, count, static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return false;
            to += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<size_t>(n);
        }
        return true;
    }
};

namespace {

struct EndRecord {
    uint32_t count = 0;
    uint64_t offset = 0;
};

// The end record is the last signature within the final 22 + 65535 bytes, which the window holds.
template <class Window>
std::optional<EndRecord> findEndRecord(Window const& window) {
    if (window.size < kEndRecordSize) return std::nullopt;
    uint64_t const last = window.size - kEndRecordSize;
    uint64_t const first = std::max(window.base, last > kMaxCommentLength ? last - kMaxCommentLength : uint64_t{0});
    if (last < window.base) return std::nullopt;
    bool found = false;
    uint8_t endRecord[kEndRecordSize];
    bool const searched = window.run([&] {
        for (uint64_t p = last + 1; p-- > first;) {
            uint8_t const* at = window.at(p);
            if (at[0] == 0x50 && u32(at) == kEndSignature) {
                found = true;
                std::memcpy(endRecord, at, kEndRecordSize);
                break;
            }
        }
    });
    if (!searched || !found) return std::nullopt;
    return EndRecord{u16(endRecord + 10), u32(endRecord + 16)};
}

// Walks `count` central records from `offset` under one guard (when the window needs one),
// showing each to `visit` with its offset, bytes and name length; false when a record is cut
// short, lacks its signature, or the mapping failed under the walk.
template <class Window, typename Visit>
bool walkCentralRecords(Window const& window, uint32_t count, uint64_t offset, Visit&& visit) {
    bool intact = true;
    bool const walked = window.run([&] {
        for (uint32_t i = 0; i < count; ++i) {
            if (!window.holds(offset, kCentralRecordSize) || u32(window.at(offset)) != kCentralSignature) {
                intact = false;
                return;
            }
            uint8_t const* record = window.at(offset);
            uint64_t const nameLength = u16(record + 28);
            if (!window.holds(offset, kCentralRecordSize + nameLength)) {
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
    return openRead(path, &wanted, nullptr);
}

std::optional<ZipArchive> ZipArchive::open(std::filesystem::path const& path, NameFilter keep) {
    return openRead(path, nullptr, keep);
}

std::optional<ZipArchive> ZipArchive::openRead(std::filesystem::path const& path,
                                               std::span<std::string_view const> const* wanted, NameFilter keep) {
    // A FIFO or device given as an archive is refused without waiting on it.
    platform::OpenedFile opened = platform::openRegularFile(path);
    if (!opened.ok()) return std::nullopt;
    auto source = std::make_shared<FileSource>();
    source->fd = opened.fd;
    uint64_t const size = opened.size;
    if (size < kEndRecordSize) return std::nullopt;

    // The end record lies within the file's last 22 + 65535 bytes, and in most archives the
    // central directory too: a small archive is read whole here.
    uint64_t const tailLength = std::min(size, kEndRecordSize + kMaxCommentLength);
    uint64_t const tailBase = size - tailLength;
    auto tail = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(tailLength));
    if (!source->readAt(tailBase, tail.get(), static_cast<size_t>(tailLength))) return std::nullopt;
    Window window{tail.get(), tailBase, size, false};
    std::optional<EndRecord> end = findEndRecord(window);
    if (!end) return std::nullopt;

    std::unique_ptr<uint8_t[]> directory;
    if (end->count != 0 && end->offset < tailBase) {
        // Every record the walk may meet lies between the directory's start and the file's end:
        // that much is read, what the tail holds of it copied. Its size is the file's own, never a
        // declared one; a larger directory than reading is worth is indexed over a mapping.
        if (size - end->offset > kMaxDirectoryRead) {
            std::shared_ptr<MappedFile const> file = MappedFile::open(path);
            if (!file) return std::nullopt;
            uint8_t const* data = file->data();
            uint64_t const mappedSize = file->size();
            return index(std::move(file), data, mappedSize, wanted, keep);
        }
        directory = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size - end->offset));
        size_t const before = static_cast<size_t>(tailBase - end->offset);
        if (!source->readAt(end->offset, directory.get(), before)) return std::nullopt;
        std::memcpy(directory.get() + before, tail.get(), static_cast<size_t>(tailLength));
        window = Window{directory.get(), end->offset, size, false};
    }
    std::optional<ZipArchive> archive = indexWindow(window, end->count, end->offset, wanted, keep);
    if (!archive) return std::nullopt;
    archive->file_ = source.get();
    archive->storage_ = std::move(source);
    archive->data_ = nullptr;
    archive->size_ = size;
    return archive;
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
    if (data == nullptr || size < kEndRecordSize) return std::nullopt;
    Window const window{data, 0, size, true};
    std::optional<EndRecord> end = findEndRecord(window);
    if (!end) return std::nullopt;
    std::optional<ZipArchive> archive = indexWindow(window, end->count, end->offset, wanted, keep);
    if (!archive) return std::nullopt;
    archive->storage_ = std::move(storage);
    archive->data_ = data;
    archive->size_ = size;
    return archive;
}

std::optional<ZipArchive> ZipArchive::indexWindow(Window const& window, uint32_t count, uint64_t offset,
                                                  std::span<std::string_view const> const* wanted, NameFilter keep) {
    ZipArchive archive;
    if (wanted) {
        size_t longestWanted = 0;
        for (std::string_view name : *wanted) longestWanted = std::max(longestWanted, name.size());
        // One walk over the records, which allocates nothing: each wanted name is compared in
        // place with the stored bytes (backslashes read as "/"), and the first record of each is
        // kept for the index.
        constexpr uint64_t kNone = UINT64_MAX;
        std::vector<uint64_t> first(wanted->size(), kNone);
        const bool intact = walkCentralRecords(window, count, offset, [&](uint64_t at, uint8_t const* record,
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
            if (!window.run([&] { std::memcpy(record, window.at(first[w]), kCentralRecordSize); }))
                return std::nullopt;
            archive.entries_.try_emplace(std::string((*wanted)[w]), entryOf(record));
        }
    } else if (keep) {
        // The walk allocates nothing, as guarded code must: each name is shown to the filter where
        // it lies (one holding a backslash is first copied with them made "/"), and the records
        // kept are noted in batches, filed outside the guard.
        struct Kept {
            uint64_t at;
            uint16_t nameLength;
        };
        enum class Stop { finished, batchFull, wantsScratch, broken };
        std::unique_ptr<char[]> scratch;  // made when a name first needs it
        std::vector<Kept> kept;
        uint64_t keptNameBytes = 0;
        uint32_t done = 0;
        uint64_t at = offset;
        for (;;) {
            Kept batch[kKeptBatch];
            size_t filled = 0;
            Stop stop = Stop::finished;
            bool const walked = window.run([&] {
                while (done < count) {
                    if (!window.holds(at, kCentralRecordSize) || u32(window.at(at)) != kCentralSignature) {
                        stop = Stop::broken;
                        return;
                    }
                    uint8_t const* record = window.at(at);
                    uint16_t const nameLength = u16(record + 28);
                    if (!window.holds(at, kCentralRecordSize + nameLength)) {
                        stop = Stop::broken;
                        return;
                    }
                    char const* stored = reinterpret_cast<char const*>(record + kCentralRecordSize);
                    std::string_view name(stored, nameLength);
                    if (nameLength != 0 && std::memchr(stored, '\\', nameLength) != nullptr) {
                        if (!scratch) {
                            stop = Stop::wantsScratch;
                            return;
                        }
                        for (size_t k = 0; k < nameLength; ++k) scratch[k] = stored[k] == '\\' ? '/' : stored[k];
                        name = std::string_view(scratch.get(), nameLength);
                    }
                    bool const keepIt = keep(name);
                    uint64_t const recordAt = at;
                    at += kCentralRecordSize + nameLength + u16(record + 30) + u16(record + 32);
                    ++done;
                    if (keepIt) {
                        batch[filled++] = {recordAt, nameLength};
                        keptNameBytes += nameLength;
                        if (filled == kKeptBatch) {
                            stop = Stop::batchFull;
                            return;
                        }
                    }
                }
            });
            kept.insert(kept.end(), batch, batch + filled);
            if (!walked || stop == Stop::broken) return std::nullopt;
            if (stop == Stop::finished) break;
            if (stop == Stop::wantsScratch) scratch = std::make_unique_for_overwrite<char[]>(UINT16_MAX);
        }
        // The kept records' fields and names are copied out under one more guard and filed
        // outside it. The names lie apart from each other within the file, so their total is
        // bounded by its size. A mapped file may have changed since the walk: a record that no
        // longer matches what was noted refuses the archive, and each name is shown to the
        // filter again.
        std::vector<ZipEntry> fields(kept.size());
        std::string names(static_cast<size_t>(keptNameBytes), '\0');
        bool matches = true;
        bool const copied = window.run([&] {
            size_t cursor = 0;
            for (size_t i = 0; i < kept.size(); ++i) {
                uint8_t const* record = window.at(kept[i].at);
                if (u32(record) != kCentralSignature || u16(record + 28) != kept[i].nameLength) {
                    matches = false;
                    return;
                }
                fields[i] = entryOf(record);
                std::memcpy(names.data() + cursor, record + kCentralRecordSize, kept[i].nameLength);
                cursor += kept[i].nameLength;
            }
        });
        if (!copied || !matches) return std::nullopt;
        archive.entries_.reserve(kept.size());
        size_t cursor = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            std::string name(names, cursor, kept[i].nameLength);
            cursor += kept[i].nameLength;
            if (name.find('\\') != std::string::npos) std::replace(name.begin(), name.end(), '\\', '/');
            if (window.guarded && !keep(name)) continue;
            // The first record of a name wins.
            archive.entries_.try_emplace(std::move(name), fields[i]);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (!window.holds(offset, kCentralRecordSize)) return std::nullopt;
            uint8_t record[kCentralRecordSize];
            if (!window.run([&] { std::memcpy(record, window.at(offset), kCentralRecordSize); })) return std::nullopt;
            if (u32(record) != kCentralSignature) return std::nullopt;
            uint64_t nameLength = u16(record + 28);
            uint64_t extraLength = u16(record + 30);
            uint64_t commentLength = u16(record + 32);
            if (!window.holds(offset, kCentralRecordSize + nameLength)) return std::nullopt;

            std::string name(static_cast<size_t>(nameLength), '\0');
            if (nameLength != 0 &&
                !window.run([&] { std::memcpy(name.data(), window.at(offset + kCentralRecordSize), name.size()); }))
                return std::nullopt;
            std::replace(name.begin(), name.end(), '\\', '/');
            // The first record of a name wins.
            archive.entries_.try_emplace(std::move(name), entryOf(record));
            offset += kCentralRecordSize + nameLength + extraLength + commentLength;
        }
    }
    return archive;
}

bool ZipArchive::contains(std::string const& name) const { return entries_.count(name) != 0; }

bool ZipArchive::copyIn(uint64_t offset, void* out, size_t count) const {
    if (file_ != nullptr) return file_->readAt(offset, out, count);
    return copyOut(data_, size_, out, data_ + offset, count);
}

template <class Bytes>
bool ZipArchive::readInto(std::string const& name, Bytes& out, uint64_t limit) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    ZipEntry const& entry = it->second;
    limit = std::min(limit, entrySizeLimit_);

    uint64_t header = entry.localHeaderOffset;
    uint8_t local[kLocalHeaderSize];
    if (header + kLocalHeaderSize > size_ || !copyIn(header, local, kLocalHeaderSize) || u32(local) != kLocalSignature)
        return false;
    uint64_t start = header + kLocalHeaderSize + u16(local + 26) + u16(local + 28);
    uint64_t compressed = entry.compressedSize;
    if (start > size_ || compressed > size_ - start) return false;

    if (entry.method == 0) {
        if (compressed > limit) return false;
        out.resize(static_cast<size_t>(compressed));
        if (!copyIn(start, out.data(), static_cast<size_t>(compressed))) {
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

    // The inflater takes its whole input at once: the mapping's own bytes, or for an archive read
    // through its file, the compressed bytes read into memory, or mapped for this read when large
    // (or read after all where the file cannot be mapped).
    uint8_t const* in = nullptr;
    void const* guardBegin = nullptr;
    size_t guardSize = 0;
    std::vector<uint8_t> input;
    RangeMapping mapping;
    if (file_ == nullptr) {
        in = data_ + start;
        guardBegin = data_;
        guardSize = static_cast<size_t>(size_);
    } else if (compressed > kMaxInputRead && mapping.map(file_->fd, start, compressed)) {
        in = mapping.data();
        guardBegin = mapping.view();
        guardSize = mapping.length();
    } else {
        input.resize(static_cast<size_t>(compressed));
        if (!file_->readAt(start, input.data(), input.size())) return false;
        in = input.data();
    }

    out.resize(static_cast<size_t>(expected));
    uint8_t dummy = 0;
    void* target = expected == 0 ? static_cast<void*>(&dummy) : static_cast<void*>(out.data());
    // Without an "actual size" out-parameter the inflater succeeds only when the stream fills the
    // buffer exactly: more output is an error, and so is less. It reads a mapping under the
    // guard: it allocates nothing, so a bus error may leave it at any point.
    libdeflate_result result = LIBDEFLATE_BAD_DATA;
    auto inflate = [&] {
        result = libdeflate_deflate_decompress(decompressor, in, static_cast<size_t>(compressed), target,
                                               static_cast<size_t>(expected), nullptr);
    };
    bool whole = true;
    if (guardBegin != nullptr)
        whole = platform::runBusGuarded(guardBegin, guardSize, inflate);
    else
        inflate();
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
