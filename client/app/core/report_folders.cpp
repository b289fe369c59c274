/*
 * Builds each candidate path in a caller's buffer and accepts a folder only after lstat shows it
 * private. A crash-time caller takes a candidate by number and passes it to
 * usablePrivateReportFolder, which may create it; privateReportFolders walks both candidates
 * itself and creates none. Both ways end in isPrivateFolder, so they agree on what is usable.
 */
#include "client/app/core/report_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace drovik::log {
namespace {

// Appends `text` at `*size`, keeping room for the terminating NUL; false when it does not fit.
bool append(char* storage, size_t capacity, size_t* size, const char* text) {
    const size_t n = std::strlen(text);
    // *size stays below capacity, so this cannot wrap; with capacity 10 and 4 used, 5 characters
    // fit, 6 do not.
    if (n >= capacity - *size) return false;
    std::memcpy(storage + *size, text, n + 1);
    *size += n;
    return true;
}

bool appendUnsigned(char* storage, size_t capacity, size_t* size, unsigned long long value) {
    char text[24];
    decimalText(value, text);
    return append(storage, capacity, size, text);
}

// Mode 0700 passes; 0750 fails, since 0750 & 077 is 050.
bool isPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

void decimalText(unsigned long long value, char (&out)[24]) {
    char digits[24];
    int n = 0;
    // Lowest digit first: 120 gives 0, 2, 1, reversed below; testing last gives zero its one
    // digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

bool privateReportFolderCandidate(int which, char* storage, size_t capacity) {
    if (capacity == 0) return false;
    storage[0] = '\0';
    size_t size = 0;
    if (which == 0) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || runtime[0] != '/') return false;
        return append(storage, capacity, &size, runtime) && append(storage, capacity, &size, "/drovik-logs");
    }
    const char* tmp = std::getenv("TMPDIR");
    return append(storage, capacity, &size, tmp && tmp[0] == '/' ? tmp : "/tmp") &&
           append(storage, capacity, &size, "/drovik-logs-") && appendUnsigned(storage, capacity, &size, ::geteuid());
}

// The mkdir result is ignored because the folder may already exist; the lstat check alone decides.
bool usablePrivateReportFolder(const char* path) {
    ::mkdir(path, 0700);
    struct stat st {};
    return ::lstat(path, &st) == 0 && isPrivateFolder(st);
}

std::vector<std::filesystem::path> privateReportFolders() {
    std::vector<std::filesystem::path> folders;
    for (int which = 0; which < 2; ++which) {
        char storage[4096];
        if (!privateReportFolderCandidate(which, storage, sizeof storage)) continue;
        struct stat st {};
        if (::lstat(storage, &st) == 0 && isPrivateFolder(st)) folders.emplace_back(storage);
    }
    return folders;
}

}  // namespace drovik::log
