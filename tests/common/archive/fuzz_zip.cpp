// Any bytes as a ZIP archive: indexing and reading every entry must stay inside the bytes and
// within the entry size limit, whatever the records say.
#include "common/archive/zip_archive.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // The fuzzer's buffer is borrowed: the storage owns nothing.
    auto archive = drovik::ZipArchive::parse(nullptr, data, size);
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
