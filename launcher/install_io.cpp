/*
 * Works relative to open folder descriptors, so a later step acts on the folder that was reached
 * and not on whatever its path names by then. A write walks down to the parent folder, fills a
 * temporary file there and renames it into place; removal serves as the second try when the target
 * blocks that rename. No state is shared between calls, and FolderHandle owns the folder
 * descriptors. Files are not synced one by one, so syncBelow belongs after a batch.
 */
#include "launcher/install_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace launcher {

// Closes the folder held so far, then takes the other's descriptor and leaves -1 there, so that
// one destructor closes it. openFolderBelow relies on this to release each parent as it steps
// down.
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (fd >= 0) ::close(fd);
}

FolderHandle openFolderBelow(const std::filesystem::path& top, std::string_view relative) {
    FolderHandle current(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (current && !relative.empty()) {
        const size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        // "a/b" gives the part "a" and leaves "b", which then leaves nothing and ends the loop.
        // "/a" and "a//b" give an empty part and are refused; "a/" passes as "a".
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty() || part == "." || part == "..") return FolderHandle();
        // EEXIST is accepted whatever stands there, because the open below fails on anything but a
        // real folder.
        if (::mkdirat(current.fd, part.c_str(), 0755) != 0 && errno != EEXIST) return FolderHandle();
        current = FolderHandle(::openat(current.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

namespace {

bool writeAllTo(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Removes the content of an open folder, never following a link.
bool removeContent(int fd) {
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and `fd`
    // stays usable for the unlinkat calls and for the caller.
    const int listing = ::dup(fd);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Without AT_REMOVEDIR this removes files and links themselves but fails on a folder,
        // which is then opened, emptied and removed.
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            ok = false;
            continue;
        }
        // The call stands left of `&&`, so an earlier failure does not stop the rest from being
        // removed.
        ok = removeContent(child) && ok;
        ::close(child);
        ok = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

bool syncBelow(const std::filesystem::path& top) {
    const FolderHandle folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder && ::syncfs(folder.fd) == 0;
}

int regularFileAt(const FolderHandle& folder, const char* name, unsigned long long* size) {
    struct stat st {};
    // Only a missing name counts as 0; other errors give -1. `size` is written only when the
    // result is 1.
    if (::fstatat(folder.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISREG(st.st_mode)) return -1;
    if (size) *size = static_cast<unsigned long long>(st.st_size);
    return 1;
}

bool removeAt(const FolderHandle& folder, const char* name) {
    if (::unlinkat(folder.fd, name, 0) == 0 || errno == ENOENT) return true;
    const int child = ::openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return false;
    const bool emptied = removeContent(child);
    ::close(child);
    return emptied && ::unlinkat(folder.fd, name, AT_REMOVEDIR) == 0;
}

WriteBelow writeFileBelow(const std::filesystem::path& top, std::string_view relative, const void* data,
                          size_t size, bool replaceOnce) {
    const size_t slash = relative.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
    const std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    const FolderHandle folder = openFolderBelow(top, parent);
    if (!folder || name.empty()) return WriteBelow::folder;
    const std::string temporary = name + ".part";
    ::unlinkat(folder.fd, temporary.c_str(), 0);  // a leftover (or a planted link) goes first
    // O_EXCL makes the open fail if something still holds the temporary name, such as a folder the
    // unlink could not remove.
    const int fd = ::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return WriteBelow::temporary;
    const bool written = writeAllTo(fd, static_cast<const unsigned char*>(data), size);
    // close comes first in the condition so that it runs even after a failed write, and its own
    // error counts as a failed write too.
    if (::close(fd) != 0 || !written) {
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return WriteBelow::temporary;
    }
    if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) == 0) return WriteBelow::ok;
    // A file cannot be renamed over a folder, for example; removing the target clears the way, but
    // the name is empty until the second rename.
    if (replaceOnce && removeAt(folder, name.c_str()) &&
        ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) == 0)
        return WriteBelow::ok;
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return WriteBelow::rename;
}

}  // namespace launcher
