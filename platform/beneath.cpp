/*
 * Opens and creates files by paths resolved from a root folder's descriptor, refusing those that
 * would lead out of it. openBeneath is the centre: it asks openat2 and turns to walkBeneath when
 * the walk is forced or the kernel lacks the call. openParentBeneath and makeFoldersBeneath are
 * built on it. Two process-wide atomic flags choose the route, and an ENOSYS is remembered for the
 * rest of the process. Callers read errno after an invalid descriptor, as makeFoldersBeneath does.
 */
#include "platform/beneath.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace drovik::platform {

namespace beneath_walk {

std::atomic<bool> walkForced{false};
std::atomic<bool> kernelLacksOpenat2{false};

// The names of a relative path; empty names and "." are skipped.
template <class F>
bool forEachName(std::string_view relative, F&& f) {
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('/', at);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view name = relative.substr(at, end - at);
        // In "a//b" the name "b" is last. In "a/b/" no name is, because a slash still follows "b".
        bool last = end >= relative.size();
        if (!name.empty() && name != ".")
            if (!f(name, last)) return false;
        at = end + 1;
    }
    return true;
}

Fd walkBeneath(int root, std::string_view relative, int flags, mode_t mode) {
    // A duplicate, so that closing `current` on the way down never closes the caller's root.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return {};
    bool opened = false;
    bool ok = forEachName(relative, [&](std::string_view name, bool last) {
        // Refused even where it would stay inside, as in "a/../b", since the walk does not track
        // its depth.
        if (name == "..") {
            errno = EXDEV;
            return false;
        }
        std::string n(name);
        if (!last) {
            Fd next(::openat(current.get(), n.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid()) return false;
            current = std::move(next);
            return true;
        }
        Fd next(::openat(current.get(), n.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!next.valid()) return false;
        struct stat info {};
        // With O_PATH, O_NOFOLLOW opens a final link itself instead of failing, so the link has to
        // be detected here.
        if ((flags & O_PATH) && ::fstat(next.get(), &info) == 0 && S_ISLNK(info.st_mode)) {
            errno = ELOOP;
            return false;
        }
        current = std::move(next);
        opened = true;
        return true;
    });
    if (!ok) return {};
    // Reached for "", "." and a trailing slash such as "a/". `current` is then the right folder
    // but lacks the caller's flags, so it is opened again through ".".
    if (!opened) {
        // The folder itself.
        Fd self(::openat(current.get(), ".", flags | O_CLOEXEC, mode));
        return self;
    }
    return current;
}

}  // namespace beneath_walk

using namespace beneath_walk;

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Fd openFolder(std::string const& path) {
    if (path.empty()) return {};
    return Fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool kernelResolvesBeneath() { return !kernelLacksOpenat2.load() && !walkForced.load(); }
void useComponentWalk(bool on) { walkForced.store(on); }

Fd openBeneath(int root, std::string_view relative, int flags, mode_t mode) {
    // c_str() would end at the NUL, and "a\0b" would silently open "a".
    if (relative.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return {};
    }
    if (kernelResolvesBeneath()) {
        std::string path(relative.empty() ? std::string_view(".") : relative);
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
            if (fd >= 0) return Fd(static_cast<int>(fd));
            // openat2 gives EAGAIN when a concurrent rename or mount keeps it from vouching for a
            // ".." step; trying again is the expected answer.
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno != ENOSYS) return {};
            kernelLacksOpenat2.store(true);
            break;
        }
    }
    return walkBeneath(root, relative, flags, mode);
}

std::optional<ParentEntry> openParentBeneath(int root, std::string_view relative) {
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    if (relative.empty()) return std::nullopt;
    // "a/b/c/" has lost its trailing slash by now and splits into "a/b" and "c". A lone "c" has
    // the empty parent, which is the root itself.
    size_t slash = relative.rfind('/');
    std::string_view parent = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
    std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    Fd folder = openBeneath(root, parent, O_PATH | O_DIRECTORY);
    if (!folder.valid()) return std::nullopt;
    return ParentEntry{std::move(folder), std::string(name)};
}

bool makeFoldersBeneath(int root, std::string_view relative, mode_t mode) {
    // Each prefix is resolved from the root again, so a link inside that leads elsewhere inside
    // is followed as any lookup would follow it.
    std::string prefix;
    return forEachName(relative, [&](std::string_view name, bool) {
        // Copied before the name is added: for "a/b" the second round has parent "a" and prefix
        // "a/b".
        std::string parent = prefix;
        if (!prefix.empty()) prefix += '/';
        prefix += name;
        if (openBeneath(root, prefix, O_PATH | O_DIRECTORY).valid()) return true;
        // Only a missing entry is created; a file or a refused link in the way ends the call.
        // Folders made in earlier rounds stay.
        if (errno != ENOENT) return false;
        Fd folder = openBeneath(root, parent, O_PATH | O_DIRECTORY);
        if (!folder.valid()) return false;
        std::string n(name);
        // EEXIST may mean that someone else made the folder meanwhile, or that a file or dangling
        // link has the name. The open below tells these apart.
        if (::mkdirat(folder.get(), n.c_str(), mode) != 0 && errno != EEXIST) return false;
        return openBeneath(root, prefix, O_PATH | O_DIRECTORY).valid();
    });
}

}  // namespace drovik::platform
