/*
 * Resolves per-user folders through a chain of environment variables that ends at the password
 * database; when every link gives nothing, the empty optional passes up to the caller. Paths are
 * only composed, not created or checked.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace drovik::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> nonEmptyEnvPath(const char* name) {
    const char* value = std::getenv(name);
    if (value && *value) return fs::path(value);
    return std::nullopt;
}

std::optional<fs::path> passwordDatabaseHome() {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit; 1024 is then just a first try.
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 1024);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 1024 the buffer doubles up to 1 MiB; a failure
        // at that size ends the loop.
        if (rc == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
        // pw_dir points into buffer, so the path must copy it before returning.
        return fs::path(found->pw_dir);
    }
}

}  // namespace

std::optional<fs::path> accountHome() {
    if (auto home = nonEmptyEnvPath("HOME")) return home;
    return passwordDatabaseHome();
}

std::optional<fs::path> dataHome() {
    if (auto xdg = nonEmptyEnvPath("XDG_DATA_HOME")) return xdg;
    if (auto home = accountHome()) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> roamingDataFolder() {
    if (auto appdata = nonEmptyEnvPath("APPDATA")) return appdata;
    return dataHome();
}

std::optional<fs::path> localDataFolder() {
    if (auto local = nonEmptyEnvPath("LOCALAPPDATA")) return local;
    return dataHome();
}

std::optional<fs::path> perUserFolder() {
    // With only HOME=/home/a set, this gives /home/a/.local/share/Drovik.
    if (auto local = localDataFolder()) return *local / "Drovik";
    return std::nullopt;
}

}  // namespace drovik::platform
