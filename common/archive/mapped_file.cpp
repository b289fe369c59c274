#include "common/archive/mapped_file.h"

#include "platform/files.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace drovik {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    int get() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Reads from the current position to the end of the file; false on a read error.
bool readToEnd(int fd, std::vector<uint8_t>& out, uint64_t expected) {
    out.reserve(static_cast<size_t>(expected));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.insert(out.end(), buffer, buffer + n);
    }
}

}  // namespace

std::shared_ptr<MappedFile const> MappedFile::open(std::filesystem::path const& path) {
    // A FIFO or device given as an archive is refused without waiting on it.
    platform::OpenedFile opened = platform::openRegularFile(path);
    FileDescriptor fd(opened.fd);
    if (fd.get() < 0 || opened.size == 0) return nullptr;
    uint64_t size = opened.size;

    std::shared_ptr<MappedFile> file(new MappedFile());
    if (size <= SIZE_MAX) {
        void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (view != MAP_FAILED) {
            // The view keeps the contents reachable on its own.
            fd.close();
            file->data_ = static_cast<uint8_t const*>(view);
            file->size_ = size;
            file->mapped_ = true;
            return file;
        }
    }
    // Some files (pseudo-files, some network and FUSE file systems) cannot be mapped: read them.
    if (!readToEnd(fd.get(), file->bytes_, size) || file->bytes_.empty()) return nullptr;
    file->data_ = file->bytes_.data();
    file->size_ = file->bytes_.size();
    file->mapped_ = false;
    return file;
}

MappedFile::~MappedFile() {
    if (mapped_) ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
}

}  // namespace drovik
