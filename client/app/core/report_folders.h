#pragma once
// The private folders of this user where crash reports go when the log has no folder of its own:
// "$XDG_RUNTIME_DIR/drovik-logs", then "<TMPDIR or /tmp>/drovik-logs-<uid>". The crash handler
// chooses one (without allocating); the log prunes them at start as it prunes its own folder.
#include <cstddef>
#include <filesystem>
#include <vector>

namespace drovik::log {

// Writes candidate `which` (0: the runtime folder, 1: the temporary one) into `storage` as a
// NUL-terminated path. False when that candidate does not apply (no absolute XDG_RUNTIME_DIR) or
// does not fit `capacity`. Allocates nothing and is safe in a signal handler.
bool privateReportFolderCandidate(int which, char* storage, size_t capacity);

// The decimal digits of `value`, NUL-terminated, into `out`. Allocates nothing and is safe in a
// signal handler (the crash report's numbers are written with it too).
void decimalText(unsigned long long value, char (&out)[24]);

// Makes the folder when it is missing and tells whether it is usable for reports: a real folder
// (no link), owned by this user and closed to others. Safe in a signal handler.
bool usablePrivateReportFolder(const char* path);

// The candidates that exist and are usable, in order, without making any.
std::vector<std::filesystem::path> privateReportFolders();

}  // namespace drovik::log
