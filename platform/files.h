#pragma once
// Outside files: opening them for reading without ever blocking (a FIFO, a device or a socket
// standing where a file is expected is refused at once instead of waiting for a writer), reading
// them whole within a limit, and replacing them whole without ever following a planted link.
// Shared by the client and the launcher.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace drovik::platform {

struct OpenedFile {
    int fd = -1;         // the open descriptor (the caller closes it), -1 when refused
    uint64_t size = 0;   // the file's size when it was opened
    int error = 0;       // errno of a failed open
    mode_t type = 0;     // S_IFMT bits of what stands at the path, when it was opened but refused
    bool ok() const { return fd >= 0; }
};

// Opens `path` read-only (links followed) when it is a regular file. The open itself does not
// wait (O_NONBLOCK), and the descriptor is made blocking again for the reads that follow.
OpenedFile openRegularFile(const std::filesystem::path& path);

// "a folder", "a FIFO", "a device", "a socket" or "not a regular file", for messages.
const char* fileTypeText(mode_t type);

// The largest file readFileBytes reads (256 MiB).
inline constexpr uintmax_t kMaxFileBytes = uintmax_t{256} << 20;
// Why readFileBytes gave nothing.
struct FileReadFailure {
    enum Kind { None, CannotOpen, NotAFile, TooLarge, ReadError } kind = None;
    int error = 0;               // errno of CannotOpen and ReadError
    const char* typeText = "";   // for NotAFile: "a folder", "a FIFO", "a device", ...
};
// The whole of a regular file; an empty optional when it cannot be opened, is no regular file (a
// folder, a FIFO, a device: refused at once, never waited on) or is larger than the limit. Every
// reader of an outside file goes through here.
std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& path);
std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& path, uintmax_t limit,
                                                  FileReadFailure* failure = nullptr);
// Writes the bytes to a file created new at `path` with `mode` (whatever stood under that name, a
// symbolic link included, is removed first and never followed) and syncs them to the disk. False
// when that fails, the file then removed.
bool writeNewFile(const std::filesystem::path& path, const void* data, size_t size, unsigned mode = 0644);
// Renames `from` over `to` and syncs the folder; on failure `failure` (when given) receives
// "cannot replace <to>: <system message>".
bool renameSynced(const std::filesystem::path& from, const std::filesystem::path& to, std::string* failure = nullptr);
// Replaces `path` whole, never leaving it half-written: the bytes go to path + ".tmp", created
// new with `mode` (whatever stood under that name, a symbolic link included, is removed first and
// never followed), reach the disk, and are renamed over `path`; the folder is synced too. False
// when a step failed, the temporary file then removed; `failure` (when given) receives "cannot
// write <path>.tmp" or "cannot replace <path>: <system message>".
bool replaceFileWhole(const std::filesystem::path& path, const void* data, size_t size, unsigned mode = 0644,
                      std::string* failure = nullptr);

}  // namespace drovik::platform
