#include "client/app/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

#include "client/app/core/folders.h"
#include "client/app/core/report_folders.h"
#include "client/app/core/system_info.h"
#include "client/app/core/text.h"
#include "platform/files.h"

namespace drovik::log {
namespace fs = std::filesystem;

namespace {

thread_local bool holdsLock = false;

// The lock of the logger, with the flag that tells crash handlers this thread holds it.
class WriterLock {
public:
    explicit WriterLock(Logger& l) : logger_(l) {
        logger_.mutex.lock();
        holdsLock = true;
    }
    ~WriterLock() {
        holdsLock = false;
        logger_.mutex.unlock();
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    Logger& logger_;
};

int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string lowerCase(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct TagRule {
    std::string_view prefix;
    const char* tag;
};

// First matching prefix wins; order matters where prefixes overlap.
constexpr TagRule tagRules[] = {
    {"graphics api", "render"},
    {"opengl", "render"},
    {"vulkan", "render"},
    {"window ", "render"},
    {"world drawing", "render"},
    {"mesh buffer", "render"},
    {"spawn found", "world"},
    {"spawn area", "world"},
    {"the spawn area", "world"},
    {"playing world", "world"},
    {"game mode", "world"},
    {"travelling", "world"},
    {"the nether", "world"},
    {"the end", "world"},
    {"the ender dragon", "world"},
    {"created world", "world"},
    {"could not create the world", "world"},
    {"cannot open world", "world"},
    {"could not start the world", "world"},
    {"could not start the session", "world"},
    {"could not read the saves", "world"},
    {"could not delete world", "world"},
    {"world preset", "world"},
    {"the world generator", "world"},
    {"loaded the save", "save"},
    {"saved the world", "save"},
    {"could not save", "save"},
    {"saved ", "capture"},
    {"failed to save", "capture"},
    {"connecting", "net"},
    {"joining", "net"},
    {"left the server", "net"},
    {"cannot join", "net"},
    {"chat is not signed", "net"},
    {"a chat message", "net"},
    {"a command could not", "net"},
    {"the server's command", "net"},
    {"chunk ", "net"},
    {"assets", "resources"},
    {"resource packs", "resources"},
    {"title badge", "resources"},
    {"loaded ", "resources"},
    {"block texture", "resources"},
    {"reload", "resources"},
    {"sound ", "audio"},
    {"music", "audio"},
    {"audio", "audio"},
};
static_assert(std::size(tagRules) == 47);
static_assert(std::all_of(std::begin(tagRules), std::end(tagRules), [](const TagRule& r) { return !r.prefix.empty(); }));

// ASCII capitals as small letters, as the word lists are written.
constexpr char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the text holds the (small-letter) word at `at`, its capitals read as small letters.
bool foldedAt(std::string_view text, size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (folded(text[at + i]) != word[i]) return false;
    return true;
}

constexpr std::string_view errorWords[] = {"failed", "error", "fatal", "crash"};
constexpr std::string_view warnWords[] = {"could not", "cannot", "unreadable", "not found", "unavailable", "did not",
                                          "not implemented", "missing", "warning"};

constexpr size_t levelWordCount = std::size(errorWords) + std::size(warnWords);
static_assert(levelWordCount <= 16);

// The level word (error words first, then warning words) at bit i: those starting with each
// letter, so any other byte of a line is passed over at once and a letter tries only its words.
constexpr std::string_view levelWord(size_t i) {
    return i < std::size(errorWords) ? errorWords[i] : warnWords[i - std::size(errorWords)];
}
constexpr auto levelWordsByLetter = [] {
    std::array<uint16_t, 256> words{};
    for (size_t i = 0; i < levelWordCount; ++i) words[static_cast<uint8_t>(levelWord(i)[0])] |= uint16_t(1u << i);
    return words;
}();
constexpr uint16_t errorWordBits = uint16_t((1u << std::size(errorWords)) - 1);

// Error when any error word is in the text, else Warn when any warning word is, else Info; read
// in one pass over the text as it is, its capitals as small letters.
Level levelOfWords(std::string_view text) {
    bool warn = false;
    for (size_t i = 0; i < text.size(); ++i) {
        uint16_t words = levelWordsByLetter[static_cast<uint8_t>(folded(text[i]))];
        if (warn) words &= errorWordBits;
        while (words) {
            const int w = std::countr_zero(words);
            words &= uint16_t(words - 1);
            if (!foldedAt(text, i, levelWord(static_cast<size_t>(w)))) continue;
            if (static_cast<size_t>(w) < std::size(errorWords)) return Error;
            warn = true;
            words &= errorWordBits;
        }
    }
    return warn ? Warn : Info;
}

// The letters the tag prefixes start with.
constexpr auto tagStarts = [] {
    std::array<bool, 256> starts{};
    for (const TagRule& rule : tagRules) starts[static_cast<uint8_t>(rule.prefix[0])] = true;
    return starts;
}();

const char* tagOfWords(std::string_view text) {
    if (text.empty()) return "client";
    // The first letter first: most lines start with none of the prefixes'.
    const char first = folded(text[0]);
    if (!tagStarts[static_cast<uint8_t>(first)]) return "client";
    for (const TagRule& rule : tagRules)
        if (rule.prefix[0] == first && foldedAt(text, 0, rule.prefix)) return rule.tag;
    return "client";
}

// The text without the line ends at its end.
std::string_view withoutLineEnds(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string localTime(const char* format, std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char buffer[64];
    size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

std::optional<std::time_t> lastWriteSeconds(const fs::path& file) {
    std::error_code ec;
    auto time = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
}

// Up to `capacity` bytes of a regular file from `offset` (from the end when negative); nothing for
// anything else standing at the path (a FIFO would never answer).
size_t readPart(const fs::path& file, int64_t offset, char* out, size_t capacity) {
    const platform::OpenedFile opened = platform::openRegularFile(file);
    if (!opened.ok()) return 0;
    uint64_t from = 0;
    if (offset >= 0) from = static_cast<uint64_t>(offset);
    else if (opened.size > capacity) from = opened.size - capacity;
    ssize_t n;
    do {
        n = ::pread(opened.fd, out, capacity, static_cast<off_t>(from));
    } while (n < 0 && errno == EINTR);
    ::close(opened.fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool isClean(const fs::path& file) {
    char tail[1024];
    const size_t n = readPart(file, -1, tail, sizeof tail);
    return std::string_view(tail, n).find("end of log") != std::string_view::npos;
}

// The stamp of a previous log: its first line's time when it starts with one, else its
// last-write time, else now.
std::string stampOf(const fs::path& file, std::optional<std::time_t> written) {
    char head[19];
    const size_t n = readPart(file, 0, head, sizeof head);
    if (n == 19 && head[4] == '-' && head[7] == '-' && head[10] == ' ' && head[13] == ':' && head[16] == ':') {
        std::string stamp(head, 19);
        stamp[10] = '_';
        stamp[13] = '-';
        stamp[16] = '-';
        return stamp;
    }
    return localTime("%Y-%m-%d_%H-%M-%S", written ? *written : std::time(nullptr));
}

// Opens "latest.log" for writing when it is (or can be made) a regular file; a FIFO, device or
// folder under that name is left alone, and `type` tells what it is.
std::FILE* openLogFile(const fs::path& file, mode_t& type) {
    type = 0;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) type = info.st_mode & S_IFMT;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        type = info.st_mode & S_IFMT;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

bool isArchivedLogName(const std::string& name) {
    return name.size() > 22 && name.ends_with(".log") && name[0] >= '0' && name[0] <= '9' && name[4] == '-' &&
           name[7] == '-' && name[10] == '_' && name[13] == '-' && name[16] == '-';
}

bool isCrashReportName(const std::string& name) {
    return name.size() > 10 && name.starts_with("crash-") && name.ends_with(".log");
}

// The order of archived files from oldest to newest: by the name, except that a clash number
// ("-2" to "-99" before ".log") counts as a number and a name without one comes first.
struct ArchiveKey {
    std::string base;
    int number;
    bool operator<(const ArchiveKey& o) const { return base != o.base ? base < o.base : number < o.number; }
};

ArchiveKey archiveKey(const std::string& name) {
    std::string stem = name.substr(0, name.size() - 4);  // without ".log"
    // The clash number comes after the whole stamp (and after "crash-" for a report).
    size_t stampEnd = (name.starts_with("crash-") ? 6 : 0) + 19;
    size_t dash = stem.rfind('-');
    if (dash != std::string::npos && dash >= stampEnd && dash + 1 < stem.size() && stem.size() - dash - 1 <= 2 &&
        std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dash + 1), stem.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        int n = std::atoi(stem.c_str() + dash + 1);
        if (n >= 2 && n <= 99) return {stem.substr(0, dash), n};
    }
    return {stem, 1};
}

void pruneFolder(const fs::path& folder, bool (*matches)(const std::string&), int32_t keep) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<std::pair<ArchiveKey, fs::path>> files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (matches(name)) files.emplace_back(archiveKey(name), it->path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t keepCount = static_cast<size_t>(std::max(keep, 1));
    for (size_t i = 0; i + keepCount < files.size(); ++i) fs::remove(files[i].second, ec);
}

void closeFile(Logger& l, std::unique_lock<std::mutex>& lock, const std::string& suffix) {
    holdsLock = true;
    fs::path path = l.path;
    fs::path folder = l.directory;
    if (l.file) {
        std::fflush(l.file);
        std::fclose(l.file);
        l.file = nullptr;
    }
    holdsLock = false;
    lock.unlock();
    std::error_code ec;
    if (!path.empty() && !folder.empty() && fs::exists(path, ec)) {
        fs::rename(path, archivePath(folder, l.runStamp, suffix), ec);
    }
}

}  // namespace

Logger& logger() {
    static Logger* instance = [] {
        auto* l = new Logger;  // never destroyed: crash handlers and late lines may still use it
        l->startedAt = monotonicNanoseconds();
        return l;
    }();
    return *instance;
}

const char* levelText(Level level) {
    switch (level) {
        case Debug: return "DEBUG";
        case Info: return "INFO ";
        case Warn: return "WARN ";
        default: return "ERROR";
    }
}

double secondsSinceStart() {
    return static_cast<double>(monotonicNanoseconds() - logger().startedAt) / 1e9;
}

bool currentThreadHoldsLock() { return holdsLock; }

const char* buildDate() { return __DATE__; }
const char* buildTime() { return __TIME__; }
const char* compilerVersion() { return __VERSION__; }

std::string shortened(std::string_view value, size_t limit) {
    if (value.size() <= limit) return std::string(value);
    return std::string(value.substr(0, utf8Cut(value, limit))) + "\u2026 (" + std::to_string(value.size()) + " bytes)";
}

std::string vformat(const char* format, va_list args) {
    // Most lines fit the buffer, and are formatted once.
    char buffer[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) return format;
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

namespace {

// Appends the local time in that format, then ".mmm" when asked.
void appendTimestamp(std::string& out, const char* strftimeFormat, bool withMilliseconds) {
    auto now = std::chrono::system_clock::now();
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ns / 1000000000);
    if (ns < 0 && ns % 1000000000 != 0) --seconds;
    // The text of one second is made once per thread: a busy log writes many lines in a second.
    thread_local std::time_t lastSeconds = 0;
    thread_local std::string lastFormat;
    thread_local std::string lastText;
    if (lastText.empty() || seconds != lastSeconds || lastFormat != strftimeFormat) {
        lastText = localTime(strftimeFormat, seconds);
        lastSeconds = seconds;
        lastFormat = strftimeFormat;
    }
    out += lastText;
    if (withMilliseconds) {
        int millis = static_cast<int>(((ns / 1000000) % 1000 + 1000) % 1000);
        const char ms[4] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                            static_cast<char>('0' + millis % 10)};
        out.append(ms, sizeof ms);
    }
}

}  // namespace

std::string timestamp(const char* strftimeFormat, bool withMilliseconds) {
    std::string out;
    appendTimestamp(out, strftimeFormat, withMilliseconds);
    return out;
}

namespace {

// Each piece of the text between line ends as one line of the ring and (at or above the file's
// level) of the file; the console text once.
void writeLines(Level level, std::string_view tag, std::string_view text, std::string_view consoleText) {
    const std::string_view body = withoutLineEnds(text);
    Logger& l = logger();
    WriterLock lock(l);
    size_t from = 0;
    while (true) {
        size_t end = body.find('\n', from);
        std::string_view piece = body.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        // Built in the ring's own string: once the ring is full, a line reuses the oldest one's room.
        std::string& line = l.recent.push();
        line.reserve(32 + tag.size() + piece.size());
        appendTimestamp(line, "%Y-%m-%d %H:%M:%S", true);
        line += ' ';
        line += levelText(level);
        line += " [";
        line += tag;
        line += "] ";
        line += piece;
        if (l.file && level >= l.fileLevel) {
            std::fwrite(line.data(), 1, line.size(), l.file);
            std::fputc('\n', l.file);
            std::fflush(l.file);
        }
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    if (l.echoToConsole && level > Debug) {
        const std::string_view console = withoutLineEnds(consoleText);
        std::printf("[drovik] %.*s\n", static_cast<int>(console.size()), console.data());
    }
}

}  // namespace

std::string& LineRing::push() {
    if (slots_.size() < capacity_) {
        ++count_;
        return slots_.emplace_back();
    }
    std::string& line = slots_[first_];
    first_ = (first_ + 1) % capacity_;
    count_ = capacity_;
    if (line.capacity() > KeptBytes) std::string().swap(line);
    line.clear();
    return line;
}

void LineRing::clear() {
    slots_.clear();
    first_ = 0;
    count_ = 0;
}

void writeLine(Level level, const std::string& tag, const std::string& text, const std::string& consoleText) {
    writeLines(level, tag, text, consoleText);
}

void write(Level level, const std::string& tag, const std::string& text) {
    writeLine(level, tag, text, tag + ": " + text);
}

void logText(std::string_view text) {
    const Level level = levelOfWords(text);
    const char* tag = tagOfWords(text);
    if (foldedAt(text, 0, "audio:") && std::strcmp(tag, "audio") == 0) {
        writeLines(level, tag, text.size() > 7 ? text.substr(7) : std::string_view(), text);
        return;
    }
    writeLines(level, tag, text, text);
}

void logMessage(const char* format, ...) {
    // Most lines fit the buffer, and are formatted once, without an allocation.
    char buffer[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        logText(format);
        return;
    }
    if (static_cast<size_t>(n) < sizeof buffer) {
        va_end(args);
        logText(std::string_view(buffer, static_cast<size_t>(n)));
        return;
    }
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    logText(text);
}

void logTagged(Level level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    write(level, tag, text);
}

fs::path archivePath(const fs::path& folder, const std::string& stamp, const std::string& suffix) {
    fs::path candidate = folder / (stamp + suffix + ".log");
    std::error_code ec;
    for (int n = 2; n <= 99; ++n) {
        if (!fs::exists(candidate, ec) || ec) return candidate;
        candidate = folder / (stamp + suffix + "-" + std::to_string(n) + ".log");
    }
    return candidate;
}

bool start(const StartOptions& options) {
    Logger& l = logger();
    l.echoToConsole = options.echoToConsole;
    l.keepFiles = options.keepFiles;
    l.program = options.program;
    l.arguments = options.arguments;
    l.runStamp = timestamp("%Y-%m-%d_%H-%M-%S", false);
    l.fileLevel = Info;
    {
        WriterLock lock(l);
        if (l.file) std::fclose(l.file);
        l.file = nullptr;
        l.directory.clear();
        l.path.clear();
    }

    if (const char* level = std::getenv("DROVIK_LOG_LEVEL"); level && lowerCase(level) == "debug")
        l.fileLevel = Debug;

    std::optional<fs::path> folder;
    if (const char* dir = std::getenv("DROVIK_LOG_DIR"); dir && *dir) {
        folder = fs::path(dir);
    } else if (options.usePerUserFolder) {
        if (auto perUser = dataDirectory()) folder = *perUser / "logs";
    }

    std::error_code ec;
    if (folder) {
        fs::create_directories(*folder, ec);
        if (ec) folder.reset();
    }

    std::string uncleanName;
    std::optional<std::time_t> uncleanWritten;
    bool opened = false;
    mode_t notAFile = 0;
    if (folder) {
        for (const char* name : {"latest.log", "client.log"}) {
            fs::path previous = *folder / name;
            // Only a log file is archived; anything else of that name stays where it is.
            if (!fs::exists(fs::symlink_status(previous, ec)) || !fs::is_regular_file(previous, ec)) continue;
            bool clean = isClean(previous);
            std::optional<std::time_t> written = lastWriteSeconds(previous);
            fs::path target = archivePath(*folder, stampOf(previous, written), clean ? "" : "-unclean");
            fs::rename(previous, target, ec);
            if (!clean) {
                uncleanName = target.filename().string();
                uncleanWritten = written;
            }
        }
        pruneFolder(*folder, isArchivedLogName, l.keepFiles);
        pruneFolder(*folder, isCrashReportName, l.keepFiles);
    }
    // Reports of runs that had no log folder wait in a private folder; they are kept the same way.
    for (const fs::path& reports : privateReportFolders()) pruneFolder(reports, isCrashReportName, l.keepFiles);
    if (folder) {
        fs::path latest = *folder / "latest.log";
        if (std::FILE* f = openLogFile(latest, notAFile)) {
            WriterLock lock(l);
            l.file = f;
            l.directory = *folder;
            l.path = latest;
            opened = true;
        }
    }

    const SystemInfo& system = systemInfo();
    write(Info, "client", "---- " + (l.program.empty() ? std::string("Drovik") : l.program) + " ----");
    write(Info, "client",
          "started " + timestamp("%Y-%m-%d %H:%M:%S", false) + "; built " + buildDate() + " " + buildTime() +
              " with " + compilerVersion());
    write(Info, "system", system.osName + "; process " + std::to_string(static_cast<unsigned long>(getpid())));
    write(Info, "system",
          system.cpuName + ", " + std::to_string(system.hardwareThreads) + " threads, " +
              formatMemorySize(system.totalMemoryBytes) + " of memory");
    if (!l.arguments.empty()) write(Info, "client", "arguments: " + l.arguments);
    if (opened) write(Info, "log", "writing " + currentPath().string());
    if (notAFile)
        write(Warn, "log",
              "cannot write " + (*folder / "latest.log").string() + ": it is " + platform::fileTypeText(notAFile) +
                  ", not a file; this run keeps no log file");

    if (!uncleanName.empty()) {
        write(Warn, "log",
              "the run before this one did not end cleanly (it crashed, or was closed from outside): its log is " +
                  uncleanName);
        fs::path newest;
        for (fs::directory_iterator it(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.starts_with("crash-") && it->path().extension() == ".log" && it->path() > newest)
                newest = it->path();
        }
        std::optional<std::time_t> reportWritten = newest.empty() ? std::nullopt : lastWriteSeconds(newest);
        if (reportWritten && uncleanWritten && *reportWritten >= *uncleanWritten - 10)
            write(Warn, "log", "a crash report from then: " + newest.string());
        else
            write(Warn, "log",
                  "there is no crash report for it (a crash would have written one: it was probably closed from "
                  "outside, or the PC lost power)");
    }
    return opened;
}

void close(const std::string& suffix) {
    Logger& l = logger();
    std::unique_lock lock(l.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    closeFile(l, lock, suffix);
}

void finish(int exitCode) {
    logTagged(Info, "log", "end of log (exit code %d, ran %.1f s)", exitCode, secondsSinceStart());
    // Unlike a crash's close, the end of a run waits for a thread that is logging right now:
    // giving up here would leave "latest.log" behind to be taken for an unclean end.
    Logger& l = logger();
    std::unique_lock lock(l.mutex);
    closeFile(l, lock, "");
}

fs::path currentPath() {
    Logger& l = logger();
    WriterLock lock(l);
    return l.path;
}

fs::path directory() {
    Logger& l = logger();
    WriterLock lock(l);
    return l.directory;
}

std::vector<std::string> recentLines(size_t n) {
    Logger& l = logger();
    WriterLock lock(l);
    size_t from = l.recent.size() > n ? l.recent.size() - n : 0;
    std::vector<std::string> lines;
    lines.reserve(l.recent.size() - from);
    for (size_t i = from; i < l.recent.size(); ++i) lines.push_back(l.recent[i]);
    return lines;
}

}  // namespace drovik::log
