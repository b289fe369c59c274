/*
 * Reads regular files whole up to a limit and replaces files so that a reader finds the old
 * content or the new, never a mixture. Reading opens and checks the file through openRegularFile,
 * then reads to its real end. Replacing writes and syncs a temporary file, renames it over the
 * target and syncs the folder. Failures come back as values with the errno or a text, not as
 * exceptions of its own.
 */
#include "platform/files.h"

#include "platform/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace drovik::platform {
namespace {

// Closes the descriptor on each return path of the reader; not copyable, as two owners would close
// it twice.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd(fd) {}
    ~UniqueFd() {
        if (fd >= 0) ::close(fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int fd;
};

}  // namespace

// On success the caller owns the descriptor and must close it. Links are followed. O_NONBLOCK
// keeps the open from waiting on a FIFO that has no writer.
OpenedFile openRegularFile(const std::filesystem::path& path) {
    OpenedFile result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        // Set only when something other than a regular file was opened; readFileBytes tells
        // NotAFile from CannotOpen by it.
        result.type = info.st_mode & S_IFMT;
        result.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return result;
    }
    // Regular files ignore the flag, but the descriptor may be handed to code that expects a
    // blocking one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.fd = fd;
    result.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    return result;
}

const char* fileTypeText(mode_t type) {
    switch (type & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFSOCK: return "a socket";
    default: return "not a regular file";
    }
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& file) {
    return readFileBytes(file, kMaxFileBytes);
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& file, uintmax_t limit,
                                                  FileReadFailure* failure) {
    FileReadFailure ignored;
    FileReadFailure& why = failure ? *failure : ignored;
    why = FileReadFailure{};
    const OpenedFile opened = openRegularFile(file);
    if (!opened.ok()) {
        if (opened.type != 0) {
            why.kind = FileReadFailure::NotAFile;
            why.typeText = fileTypeText(opened.type);
        } else {
            why.kind = FileReadFailure::CannotOpen;
            why.error = opened.error;
        }
        return std::nullopt;
    }
    UniqueFd in(opened.fd);
    // Checked before the buffer is made, so a huge file costs no memory.
    if (opened.size > limit) {
        why.kind = FileReadFailure::TooLarge;
        return std::nullopt;
    }

    std::vector<uint8_t> bytes(static_cast<size_t>(opened.size));
    size_t filled = 0;
    const auto readError = [&] {
        // errno is saved here, before the descriptor's destructor runs close, which could change
        // it.
        why.kind = FileReadFailure::ReadError;
        why.error = errno;
        return std::nullopt;
    };
    while (filled < bytes.size()) {
        ssize_t got = ::read(in.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readError();
        if (got == 0) break;  // the file shrank since it was measured
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    // The file may also have grown since it was measured: read on to its end.
    uint8_t chunk[4096];
    // Also reads files that report a size of 0 but have content, as those under /proc do. The
    // limit holds here too: with a limit of 10000, a file measured at 9000 that has grown to 12000
    // ends as TooLarge.
    for (;;) {
        ssize_t got = ::read(in.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readError();
        if (got == 0) break;
        if (bytes.size() + static_cast<size_t>(got) > limit) {
            why.kind = FileReadFailure::TooLarge;
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// The umask may take bits away from `mode`. False leaves no partly written file behind, but a file
// that stood at the path before is gone as well.
bool writeNewFile(const std::filesystem::path& path, const void* data, size_t size, unsigned mode) {
    // A name left by an earlier run (or planted: a link to a file elsewhere) is removed, never
    // written through; the file is then made new, so a link put back meanwhile makes it fail.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    bool written = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    // close comes first so that the descriptor is released after a failed write too; its own error
    // counts as a failed write.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool renameSynced(const std::filesystem::path& from, const std::filesystem::path& to, std::string* failure) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if (failure)
            *failure = "cannot replace " + lossyUtf8(to.native()) + ": " +
                       std::error_code(errno, std::generic_category()).message();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folder = to.parent_path();
    // A bare file name has no parent path, so the current folder is synced. Failing to open or
    // sync the folder is not reported, because the rename has already taken effect.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool replaceFileWhole(const std::filesystem::path& path, const void* data, size_t size, unsigned mode,
                      std::string* failure) {
    std::filesystem::path temporary = path;
    // The temporary file sits beside the target, since rename works only within one file system.
    temporary += ".tmp";
    if (!writeNewFile(temporary, data, size, mode)) {
        if (failure) *failure = "cannot write " + lossyUtf8(temporary.native());
        return false;
    }
    if (!renameSynced(temporary, path, failure)) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace drovik::platform
