#include "client/resources/resource_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace drovik {

namespace {

bool safeRelative(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    if (!text.empty() && text.front() == '/') return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// Names are taken as they are. On a case-insensitive file system (Windows) a folder pack would
// match a location in any letter case; this file system is case-sensitive, so a folder pack
// matches only the exact spelling, as a ZIP pack does.
class DirectoryPack final : public ResourceSource {
public:
    explicit DirectoryPack(std::filesystem::path root) : assets(std::move(root) / "assets") {}

    bool contains(const ResourceLocation& location) const override {
        auto file = resourceFile(assets, location);
        return file && isRegularFile(*file);
    }

    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        auto file = resourceFile(assets, location);
        if (!file) return std::nullopt;
        return readFileBytes(*file);
    }

private:
    std::filesystem::path assets;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

}  // namespace

ResourceSource::~ResourceSource() = default;

std::shared_ptr<const ResourceSource> makeDirectoryPack(std::filesystem::path root) {
    return std::make_shared<DirectoryPack>(std::move(root));
}

bool isSafeLocation(const ResourceLocation& location) {
    return safeRelative(location.ns) && safeRelative(location.path);
}

std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& folder,
                                                  const ResourceLocation& location) {
    if (!isSafeLocation(location)) return std::nullopt;
    return folder / location.ns / location.path;
}

bool isRegularFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::status(file, error));
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& file) {
    // Non-blocking, so that a pipe standing where a file should be cannot stall the open.
    FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<uint64_t>(info.st_size) > maxResourceFileBytes) return std::nullopt;

    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::read(in.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // the file shrank since it was measured
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    // The file may also have grown since it was measured: read on to its end.
    uint8_t chunk[4096];
    for (;;) {
        ssize_t got = ::read(in.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        if (bytes.size() + static_cast<size_t>(got) > maxResourceFileBytes) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

}  // namespace drovik
