// Any bytes as a ZIP archive: indexing and reading every entry must stay inside the bytes and
// within the entry size limit, whatever the records say. An index of a few wanted names must
// accept and refuse the same bytes as the whole index and hold exactly its entries of those names,
// and so must an index of the names a filter keeps. Read through a file holding the same bytes, an
// index of some names must be the one over the bytes and read its entries the same.
#include "common/archive/zip_archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

bool sameEntry(drovik::ZipEntry const& a, drovik::ZipEntry const& b) {
    return a.method == b.method && a.compressedSize == b.compressedSize && a.uncompressedSize == b.uncompressedSize &&
           a.localHeaderOffset == b.localHeaderOffset;
}

// The wanted names: two fixed ones and, when the whole index has entries, its first and last.
void checkWantedIndex(std::optional<drovik::ZipArchive> const& whole, uint8_t const* data, size_t size) {
    std::vector<std::string> names = {"fabric.mod.json", "META-INF/MANIFEST.MF"};
    if (whole && !whole->names().empty()) {
        names.push_back(whole->names().front());
        names.push_back(whole->names().back());
    }
    std::vector<std::string_view> wanted(names.begin(), names.end());
    auto some = drovik::ZipArchive::parse(nullptr, data, size, wanted);
    if (some.has_value() != whole.has_value()) std::abort();
    if (!some) return;
    size_t expected = 0;
    for (auto const& [name, entry] : whole->entries()) {
        bool const isWanted = std::find(wanted.begin(), wanted.end(), std::string_view(name)) != wanted.end();
        if (!isWanted) continue;
        ++expected;
        auto found = some->entries().find(name);
        if (found == some->entries().end() || !sameEntry(found->second, entry)) std::abort();
    }
    if (some->entries().size() != expected) std::abort();
}

// The names a filter keeps: those of odd length.
void checkFilteredIndex(std::optional<drovik::ZipArchive> const& whole, uint8_t const* data, size_t size) {
    drovik::ZipArchive::NameFilter odd = [](std::string_view name) { return name.size() % 2 == 1; };
    auto some = drovik::ZipArchive::parse(nullptr, data, size, odd);
    if (some.has_value() != whole.has_value()) std::abort();
    if (!some) return;
    size_t expected = 0;
    for (auto const& [name, entry] : whole->entries()) {
        if (!odd(name)) continue;
        ++expected;
        auto found = some->entries().find(name);
        if (found == some->entries().end() || !sameEntry(found->second, entry)) std::abort();
    }
    if (some->entries().size() != expected) std::abort();
}

// The bytes written to a file in memory, opened by its path as any file is.
void checkIndexReadThroughTheFile(uint8_t const* data, size_t size) {
    static int const fd = ::memfd_create("fuzz-zip", MFD_CLOEXEC);
    if (fd < 0) return;
    if (::ftruncate(fd, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    std::string const path = "/proc/self/fd/" + std::to_string(fd);
    drovik::ZipArchive::NameFilter odd = [](std::string_view name) { return name.size() % 2 == 1; };
    auto read = drovik::ZipArchive::open(path, odd);
    auto memory = drovik::ZipArchive::parse(nullptr, data, size, odd);
    if (read.has_value() != memory.has_value()) std::abort();
    if (!read) return;
    if (read->entries().size() != memory->entries().size() || read->size() != size) std::abort();
    read->setEntrySizeLimit(64u << 20);
    memory->setEntrySizeLimit(64u << 20);
    for (auto const& [name, entry] : memory->entries()) {
        auto found = read->entries().find(name);
        if (found == read->entries().end() || !sameEntry(found->second, entry)) std::abort();
        if (read->read(name) != memory->read(name)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // The fuzzer's buffer is borrowed: the storage owns nothing.
    auto archive = drovik::ZipArchive::parse(nullptr, data, size);
    checkWantedIndex(archive, data, size);
    checkFilteredIndex(archive, data, size);
    checkIndexReadThroughTheFile(data, size);
    if (!archive) return 0;
    archive->setEntrySizeLimit(64u << 20);
    uint64_t total = 0;
    for (auto const& name : archive->names()) {
        if (!archive->contains(name)) std::abort();
        auto bytes = archive->read(name);
        if (!bytes) continue;
        auto const& entry = archive->entries().at(name);
        if (bytes->size() > archive->entrySizeLimit()) std::abort();
        if (entry.method == 8 && bytes->size() != entry.uncompressedSize) std::abort();
        if (entry.method == 0 && bytes->size() != entry.compressedSize) std::abort();
        total += bytes->size();
        drovik::isSafeEntryName(name);
    }
    (void)total;
    return 0;
}
