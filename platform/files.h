#pragma once
// Opening outside files for reading without ever blocking: a FIFO, a device or a socket standing
// where a file is expected is refused at once instead of waiting for a writer.
#include <cstdint>
#include <filesystem>
#include <sys/types.h>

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

}  // namespace drovik::platform
