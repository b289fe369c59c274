#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drovik::platform {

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

}  // namespace drovik::platform
