#pragma once
// The launcher's small helpers, used by every part of it: its log, its home folder, the time since
// start, UTF-8 and UTF-16 text, lower-casing, hexadecimal text and random tokens, reading a whole
// file, writing a file so that it is never seen half-written, and opening a folder or a web
// address with the desktop's opener. None keeps state beyond the start time and the log's lock.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Appends one line to "launcher.log" in the "logs" folder of the home folder: the local time as
// "YYYY-MM-DD hh:mm:ss.mmm ", the text and a line break. Callable from any thread (one lock for
// the process); never fails toward the caller: a line that cannot be written is lost. When
// DROVIK_LAUNCHER_LOG_STDERR exists (any value, also empty) the line also goes to standard error.
// Before each line a log above 1 MiB is moved to "launcher.old.log", replacing an older one.
void log(std::string_view text);

// The launcher's home folder, which is also the client's per-user folder: DROVIK_LAUNCHER_HOME
// when set and not empty, else "Drovik" in LOCALAPPDATA, $XDG_DATA_HOME or ~/.local/share (the
// account's home from HOME or the password database). Creates nothing. Throws
// std::runtime_error when the account has no home folder at all.
std::filesystem::path homeDir();

// Milliseconds on the steady clock since the program started.
double uptimeMs();

// Sets the process's allocator to keep freed memory for reuse: up to 32 MiB free at the top of
// the heap stays mapped, and blocks up to 4 MiB come from the heap rather than from a mapping of
// their own. glibc otherwise hands memory back to the kernel as soon as 128 KiB is free and maps
// every block above 128 KiB afresh, and each page taken back costs a fault when it is touched
// again: a page of cached mod icons (about a megabyte of data: addresses copied out of the cache)
// then spends several times longer in faults than in copying. Called once at the start of the
// program, before any thread. True when the allocator took the settings; false where it has no
// such settings (other C libraries, the sanitizers' allocators), which changes nothing.
bool keepFreedHeap();

// UTF-16 to UTF-8 and back. Invalid input (an unpaired surrogate, ill-formed UTF-8) gives an empty
// result, as does an empty input.
std::string toUtf8(std::u16string_view text);
std::u16string toWide(std::string_view text);

// The text with "A" to "Z" lowered; every other byte, those of UTF-8 sequences included, unchanged.
std::string toLower(std::string text);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string toHex(const void* bytes, size_t count);

// The hexadecimal text of n bytes from the system's random generator (2n digits), for tokens that
// must not be guessed. Throws std::system_error when the generator fails.
std::string randomHex(size_t n);

// Replaces `out` with the whole contents of a regular file. False at once for anything else (a
// folder, a FIFO, a device: never waited on), for a file that cannot be opened or read, and for
// one larger than 256 MiB.
bool readFile(const std::filesystem::path& path, std::string& out);

// Writes `bytes` to `path` so that it is never seen half-written: the folder is made when missing,
// the bytes go to a new "<name>.tmp" beside it (a link or file planted under that name is removed,
// never written through) with the given permission bits, reach the disk, and are renamed over the
// file. False when a step fails; the old file then stays and no ".tmp" is left.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// True when the text is 9 to 2048 bytes long, begins with "https://" and holds no byte from 0x00
// to 0x20, no 0x7F and none of '"', '<' and '>'. Bytes from 0x80 up are allowed.
bool isSafeHttpsUrl(std::string_view text);

// Opens a safe https address (isSafeHttpsUrl) in the user's browser through xdg-open, started
// with an argument list, never a shell; any other address is ignored. When
// DROVIK_LAUNCHER_NO_BROWSER exists it only logs "would open <address>".
void openInBrowser(const std::string& address);

// Shows a folder (or opens a file) with the desktop's opener, xdg-open; reports nothing.
void openPath(const std::filesystem::path& path);

}  // namespace launcher
