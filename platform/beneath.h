#pragma once
// Files reached only beneath a folder: a path is resolved from the folder's descriptor, and no
// step of the resolution (".." or a symbolic link, however deep) may leave it. The kernel does
// this itself (openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS: links that stay inside
// work); where it cannot, the path is walked one component at a time with O_NOFOLLOW and every
// link is refused. Callers act on what they opened (fstat, a parent folder's descriptor with
// mkdirat, unlinkat, renameat2), never on a second lookup of the text. Names are bytes.
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace drovik::platform {

// An owned descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// Opens a folder by its path (links in the path followed: the path itself is trusted) as the
// root of the calls below; invalid when it is no folder.
Fd openFolder(std::string const& path);

// Opens `relative` beneath the folder `root` with open(2)'s `flags` (O_CLOEXEC added). `relative`
// is names joined by '/'; the empty text is the folder itself. Invalid, with errno set, when the
// path does not resolve inside the folder (EXDEV or ELOOP) or the open fails.
Fd openBeneath(int root, std::string_view relative, int flags, mode_t mode = 0);

// The folder that holds `relative` (opened beneath `root` as a path descriptor) and the entry's
// own name; nothing for the folder itself or when the parent cannot be opened.
struct ParentEntry {
    Fd folder;
    std::string name;
};
std::optional<ParentEntry> openParentBeneath(int root, std::string_view relative);

// Creates each missing folder of `relative` (the last name included) through its parent's
// descriptor; true when `relative` then is a folder.
bool makeFoldersBeneath(int root, std::string_view relative, mode_t mode = 0755);

// Whether openat2 resolves beneath a folder here; tests turn the component walk on to check it too.
bool kernelResolvesBeneath();
void useComponentWalk(bool on);

}  // namespace drovik::platform
