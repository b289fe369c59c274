// The bodies of net/drovik/Fs: a mod's files, confined to the game folder (read and write) and the
// mods folder (read). The path rule is lexical and chooses the folder and the access; the
// operation itself then runs beneath that folder's descriptor (platform/beneath.h), so neither a
// link nor a folder swapped for one while the call runs leads outside. Every body refuses quietly
// (false, null or 0) and charges its work to the instruction budget, one instruction per 64 bytes.
#include "client/jvm/natives/host_natives.h"
#include "platform/beneath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace drovik::jvm {

// File-local, named apart from the other sources of the library's unity batches.
namespace fs_natives {

using platform::Fd;

// Names joined by '/', without ".", empty names or a ".." that follows a name.
std::string lexicallyNormal(std::string_view path) {
    bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> names;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!names.empty() && names.back() != "..") names.pop_back();
            else if (!absolute) names.push_back(name);
            continue;
        }
        names.push_back(name);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += '/';
        out += names[i];
    }
    if (out.empty()) out = ".";
    return out;
}

std::string folderText(std::string const& folder) {
    std::string text = lexicallyNormal(folder);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The path beneath the folder, or nothing when it does not lie there.
std::optional<std::string> relativeTo(std::string const& resolved, std::string const& folder) {
    if (folder.empty()) return std::nullopt;
    std::string f = folderText(folder);
    std::string p = lexicallyNormal(resolved);
    if (p == f) return std::string();
    if (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/') return p.substr(f.size() + 1);
    return std::nullopt;
}

// Where an access goes: the folder opened and the path beneath it.
struct Place {
    Fd root;
    std::string relative;
};

std::optional<Place> place(Vm& vm, Value path, bool write) {
    std::string resolved;
    if (!resolveModPath(vm, stringArg(vm, path.asRef()), write, resolved)) return std::nullopt;
    HostState const& state = vm.hostState;
    std::optional<std::string> relative = relativeTo(resolved, state.gameDir);
    std::string const* folder = &state.gameDir;
    if (!relative && !write) {
        relative = relativeTo(resolved, state.modsDir);
        folder = &state.modsDir;
    }
    if (!relative) return std::nullopt;
    Fd root = platform::openFolder(*folder);
    if (!root.valid()) return std::nullopt;
    return Place{std::move(root), std::move(*relative)};
}

// The status of what the path names, links followed beneath its folder.
std::optional<struct stat> status(Vm& vm, Value path) {
    auto p = place(vm, path, false);
    if (!p) return std::nullopt;
    Fd fd = platform::openBeneath(p->root.get(), p->relative, O_PATH);
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return std::nullopt;
    return info;
}

void chargeBytes(Vm& vm, uint64_t bytes) { vm.instructionsUsed += bytes / 64; }
bool budgetLeft(Vm const& vm) { return vm.instructionsUsed < vm.instructionBudget; }

std::string parentOf(std::string const& relative) {
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// A regular file of the place opened for reading: a FIFO or a device is refused at once.
Fd openRegular(Place const& p, struct stat& info) {
    Fd fd = platform::openBeneath(p.root.get(), p.relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool writeAll(int fd, uint8_t const* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A new file of a unique hidden name in the folder, for content that replaces another file whole.
Fd createTemporary(int folder, std::string& name) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char buf[64];
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::snprintf(buf, sizeof buf, ".drovik-%d-%x-%llx.tmp", static_cast<int>(::getpid()), counter.fetch_add(1),
                      static_cast<unsigned long long>(now) & 0xffffffULL);
        name = buf;
        Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.valid() || errno != EEXIST) return fd;
    }
    return {};
}

// Writes the content given in pieces into a temporary file of the target's folder and renames it
// over the target (atomically; with `noReplace` only when no target exists). `fill` writes into
// the descriptor and says whether every byte went out.
template <class Fill>
bool replaceWhole(platform::ParentEntry const& target, bool noReplace, Fill&& fill) {
    std::string temporary;
    Fd fd = createTemporary(target.folder.get(), temporary);
    if (!fd.valid()) return false;
    bool ok = fill(fd.get());
    ok = ::close(fd.release()) == 0 && ok;
    if (ok)
        ok = ::renameat2(target.folder.get(), temporary.c_str(), target.folder.get(), target.name.c_str(),
                         noReplace ? RENAME_NOREPLACE : 0) == 0;
    if (!ok) ::unlinkat(target.folder.get(), temporary.c_str(), 0);
    return ok;
}

// The folder entry of a write place, its missing parents created first (their failure ignored).
std::optional<platform::ParentEntry> writableEntry(Place const& p) {
    platform::makeFoldersBeneath(p.root.get(), parentOf(p.relative));
    return platform::openParentBeneath(p.root.get(), p.relative);
}

Value boolean(bool v) { return Value::ofBool(v); }

Value readFile(Vm& vm, Value* a) {
    auto p = place(vm, a[0], false);
    if (!p) return Value{};
    struct stat info {};
    Fd fd = openRegular(*p, info);
    if (!fd.valid()) return Value{};
    // Nothing is read that the heap could not hold as an array.
    uint64_t size = static_cast<uint64_t>(info.st_size);
    uint64_t room = vm.heapLimit > vm.heapBytes ? vm.heapLimit - vm.heapBytes : 0;
    if (size > 0x7fffffff || Object::packedBlockBytes('B', size) > room) return Value{};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, std::min<size_t>(bytes.size() - got, size_t{1} << 20));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Value{};
        if (n == 0) break;  // it shrank since
        got += static_cast<size_t>(n);
    }
    chargeBytes(vm, got);
    Object* array = vm.newArray('B', static_cast<int32_t>(got));
    if (got) std::memcpy(array->packedData(), bytes.data(), got);
    return Value::ofRef(array);
}

Value writeFile(Vm& vm, Value* a) {
    Object* data = a[1].asRef();
    if (!data || data->kind != kArray || data->elementType != 'B') return boolean(false);
    auto p = place(vm, a[0], true);
    if (!p) return boolean(false);
    auto entry = writableEntry(*p);
    if (!entry) return boolean(false);
    auto fill = [&](int fd) {
        uint8_t buffer[65536];
        size_t total = data->arrayLength();
        for (size_t at = 0; at < total;) {
            size_t n = std::min(total - at, sizeof buffer);
            std::memcpy(buffer, data->packedData() + at, n);
            if (!writeAll(fd, buffer, n)) return false;
            at += n;
        }
        chargeBytes(vm, total);
        return true;
    };
    if (a[2].asInt() != 0) {
        // Appending stays in place (a link inside the folder is followed beneath it).
        Fd fd = platform::openBeneath(p->root.get(), p->relative, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0644);
        struct stat info {};
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return boolean(false);
        bool ok = fill(fd.get());
        return boolean(::close(fd.release()) == 0 && ok);
    }
    return boolean(replaceWhole(*entry, false, fill));
}

Value listFolder(Vm& vm, Value* a) {
    auto p = place(vm, a[0], false);
    if (!p) return Value{};
    Fd folder = platform::openBeneath(p->root.get(), p->relative, O_PATH | O_DIRECTORY);
    if (!folder.valid()) return Value{};
    std::vector<std::string> names;
    Fd readable(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid()) {
        DIR* dir = ::fdopendir(readable.get());
        if (dir) {
            readable.release();
            uint64_t room = vm.heapLimit > vm.heapBytes ? vm.heapLimit - vm.heapBytes : 0;
            uint64_t bytes = 0;
            while (dirent* e = ::readdir(dir)) {
                std::string_view name = e->d_name;
                if (name == "." || name == "..") continue;
                bytes += name.size() + 96;
                if (bytes > room) {
                    ::closedir(dir);
                    return Value{};
                }
                names.emplace_back(name);
            }
            ::closedir(dir);
        }
    }
    chargeBytes(vm, names.size() * 64);
    std::sort(names.begin(), names.end());
    return Value::ofRef(newStringArray(vm, names));
}

Value makeFolders(Vm& vm, Value* a) {
    auto p = place(vm, a[0], true);
    return boolean(p && platform::makeFoldersBeneath(p->root.get(), p->relative));
}

Value removeEntry(Vm& vm, Value* a) {
    auto p = place(vm, a[0], true);
    if (!p) return boolean(false);
    auto entry = platform::openParentBeneath(p->root.get(), p->relative);
    if (!entry) return boolean(false);
    struct stat info {};
    if (::fstatat(entry->folder.get(), entry->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return boolean(false);
    return boolean(::unlinkat(entry->folder.get(), entry->name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0);
}

Value moveEntry(Vm& vm, Value* a) {
    auto source = place(vm, a[0], true);
    auto target = place(vm, a[1], true);
    if (!source || !target) return boolean(false);
    auto from = platform::openParentBeneath(source->root.get(), source->relative);
    if (!from) return boolean(false);
    auto to = writableEntry(*target);
    if (!to) return boolean(false);
    // Replacing is the rename's own (atomic; a failed rename keeps the target), and without the
    // flag an existing target makes it fail.
    bool replace = a[2].asInt() != 0;
    return boolean(::renameat2(from->folder.get(), from->name.c_str(), to->folder.get(), to->name.c_str(),
                               replace ? 0 : RENAME_NOREPLACE) == 0);
}

Value copyFile(Vm& vm, Value* a) {
    auto source = place(vm, a[0], false);
    auto target = place(vm, a[1], true);
    if (!source || !target) return boolean(false);
    struct stat info {};
    Fd in = openRegular(*source, info);
    if (!in.valid()) return boolean(false);
    auto to = writableEntry(*target);
    if (!to) return boolean(false);
    bool replace = a[2].asInt() != 0;
    struct stat existing {};
    if (!replace && ::fstatat(to->folder.get(), to->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return boolean(false);
    return boolean(replaceWhole(*to, !replace, [&](int out) {
        std::vector<uint8_t> buffer(size_t{1} << 16);
        for (;;) {
            if (!budgetLeft(vm)) return false;  // the rest would pass the allowance
            ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) return false;
            chargeBytes(vm, static_cast<uint64_t>(n));
        }
    }));
}

}  // namespace fs_natives

using namespace fs_natives;

bool isInsideFolder(std::string const& path, std::string const& folder) { return relativeTo(path, folder).has_value(); }

bool resolveModPath(Vm& vm, std::string const& path, bool write, std::string& resolved) {
    std::string const& game = vm.hostState.gameDir;
    bool absolute = !path.empty() && path.front() == '/';
    resolved = lexicallyNormal(absolute || game.empty() ? path : game + "/" + path);
    if (isInsideFolder(resolved, game)) return true;
    return !write && isInsideFolder(resolved, vm.hostState.modsDir);
}

namespace host {

void fileNatives(Vm&, HostNativeRegistrar const& registerFsNative) {
    registerFsNative("exists", "(Ljava/lang/String;)Z", [](Vm& vm, Value* a) { return boolean(status(vm, a[0]).has_value()); });
    registerFsNative("isDirectory", "(Ljava/lang/String;)Z", [](Vm& vm, Value* a) {
        auto s = status(vm, a[0]);
        return boolean(s && S_ISDIR(s->st_mode));
    });
    registerFsNative("isRegularFile", "(Ljava/lang/String;)Z", [](Vm& vm, Value* a) {
        auto s = status(vm, a[0]);
        return boolean(s && S_ISREG(s->st_mode));
    });
    registerFsNative("read", "(Ljava/lang/String;)[B", readFile);
    registerFsNative("write", "(Ljava/lang/String;[BZ)Z", writeFile);
    registerFsNative("list", "(Ljava/lang/String;)[Ljava/lang/String;", listFolder);
    registerFsNative("mkdirs", "(Ljava/lang/String;)Z", makeFolders);
    registerFsNative("delete", "(Ljava/lang/String;)Z", removeEntry);
    registerFsNative("move", "(Ljava/lang/String;Ljava/lang/String;Z)Z", moveEntry);
    registerFsNative("copy", "(Ljava/lang/String;Ljava/lang/String;Z)Z", copyFile);
    registerFsNative("size", "(Ljava/lang/String;)J", [](Vm& vm, Value* a) {
        auto s = status(vm, a[0]);
        return Value::ofLong(s && S_ISREG(s->st_mode) ? static_cast<int64_t>(s->st_size) : 0);
    });
    registerFsNative("lastModified", "(Ljava/lang/String;)J", [](Vm& vm, Value* a) {
        auto s = status(vm, a[0]);
        if (!s) return Value::ofLong(0);
        return Value::ofLong(static_cast<int64_t>(s->st_mtim.tv_sec) * 1000 + s->st_mtim.tv_nsec / 1000000);
    });
    registerFsNative("absolute", "(Ljava/lang/String;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        // Without a game folder there is nothing to make a path absolute from: refused as well.
        if (vm.hostState.gameDir.empty()) return Value{};
        std::string resolved;
        resolveModPath(vm, stringArg(vm, a[0].asRef()), false, resolved);
        return Value::ofRef(vm.newString(std::move(resolved)));
    });
}

}  // namespace host
}  // namespace drovik::jvm
