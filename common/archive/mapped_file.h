#pragma once
// Read-only access to every byte of one file, mapped into memory where the system allows it and
// read into memory otherwise. A mapped file that another program shortens afterwards raises SIGBUS
// on reads past its new end: readers copy from the mapping under platform::runBusGuarded.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace drovik {

class MappedFile {
public:
    // An empty pointer when the file is missing, unreadable, not a regular file or empty.
    static std::shared_ptr<MappedFile const> open(std::filesystem::path const& path);

    ~MappedFile();
    MappedFile(MappedFile const&) = delete;
    MappedFile& operator=(MappedFile const&) = delete;

    uint8_t const* data() const { return data_; }
    uint64_t size() const { return size_; }
    // True when data() points into a mapped view of the file; false for the in-memory copy.
    bool mapped() const { return mapped_; }

private:
    MappedFile() = default;

    uint8_t const* data_ = nullptr;
    uint64_t size_ = 0;
    bool mapped_ = false;
    std::vector<uint8_t> bytes_;
};

}  // namespace drovik
