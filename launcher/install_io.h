#pragma once
// Writing below a version folder without following links: folders are made and opened one part
// at a time from the version folder down (a link or a file in place of a folder fails), and each
// file goes to a new temporary name in its folder and is renamed over the target, so a link at
// the target is replaced, never written through, and a crash leaves no half file at the name.
// The version folder itself, and what lies above it, are the user's: links there are followed.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace launcher {

// An open folder (closed on destruction); `fd` is -1 when it could not be reached.
struct FolderHandle {
    int fd = -1;
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();
    explicit operator bool() const { return fd >= 0; }
};

// The folder `relative` ("a/b", may be empty) below `top`, each missing part made.
FolderHandle openFolderBelow(const std::filesystem::path& top, std::string_view relative);

enum class WriteBelow { ok, folder, temporary, rename };

// Writes `relative` below `top` (its folders made as above) through "<name>.part" beside it.
// When the rename fails and `replaceOnce`, the target is removed and the rename tried once more.
WriteBelow writeFileBelow(const std::filesystem::path& top, std::string_view relative, const void* data,
                          size_t size, bool replaceOnce = true);

// Makes every write so far below `top` durable at once (one sync of its file system), for
// batches of files written without a sync each, before the record that trusts them is written.
bool syncBelow(const std::filesystem::path& top);

// What stands at `name` in the folder: 1 a regular file (its size in `size`), 0 nothing, -1
// anything else (a link, a folder, a device).
int regularFileAt(const FolderHandle& folder, const char* name, unsigned long long* size);
// Removes whatever stands at `name` in the folder (a folder with its content; a link itself).
bool removeAt(const FolderHandle& folder, const char* name);

}  // namespace launcher
