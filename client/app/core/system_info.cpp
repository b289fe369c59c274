/*
 * Gathers facts about the machine and the process from /proc, os-release, uname and the CPUID
 * instruction. The /proc readers share one helper that fills a stack buffer, and each parses its
 * numbers by hand or with sscanf. The machine's description is assembled once from these parts and
 * then kept, while memory and time figures are read afresh on every call. Failures along the way
 * turn into empty texts or zeros.
 */
#include "client/app/core/system_info.h"

#include "client/app/core/text.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace drovik {
namespace {

// Reads a small /proc file with plain system calls into `buffer` (no allocation, so the crash
// writer may use it). Returns the number of bytes read, 0 on failure.
size_t readSmallFile(const char* path, char* buffer, size_t size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t used = 0;
    // One byte stays reserved for the terminator, since the callers parse the buffer as a C
    // string. The loop is needed because a single read may return only part of the file.
    while (used + 1 < size) {
        ssize_t n = ::read(fd, buffer + used, size - 1 - used);
        // End of file and a read error both stop here; bytes that arrived before an error still
        // count.
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    buffer[used] = '\0';
    return used;
}

// The value in kB of a "Name:   1234 kB" line of /proc/meminfo, in bytes.
uint64_t meminfoBytes(const char* text, const char* key) {
    // The key carries its colon, and its first occurrence in the text is taken. A missing key
    // gives 0, the same as a failed read.
    const char* at = std::strstr(text, key);
    if (!at) return 0;
    at += std::strlen(key);
    while (*at == ' ' || *at == '\t') ++at;
    uint64_t value = 0;
    while (*at >= '0' && *at <= '9') value = value * 10 + static_cast<uint64_t>(*at++ - '0');
    // The kernel's kB are units of 1024 bytes: "MemTotal: 2048 kB" gives 2097152.
    return value * 1024;
}

std::string readCpuBrand() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // Leaf 0x80000000 reports the highest extended leaf. The brand text occupies 0x80000002 to
    // 0x80000004, so a processor that stops earlier has none to read.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u) return {};
    // Three leaves of 16 bytes fill 48; the last byte stays zero, so the text ends even when the
    // processor uses all 48.
    char brand[49] = {};
    for (unsigned int i = 0; i < 3; ++i) {
        unsigned int regs[4] = {};
        __cpuid(0x80000002u + i, regs[0], regs[1], regs[2], regs[3]);
        std::memcpy(brand + i * 16, regs, 16);
    }
    std::string raw(brand);
    return cleanCpuName(raw);
#else
    return {};
#endif
}

std::string osReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The match starts at the beginning of the line and includes the '=', so "NAME" finds
        // neither "PRETTY_NAME=" nor "NAME_X=".
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        // Trailing blanks are gone by now, so the closing quote is the last character. The size
        // test keeps a lone quote from counting as both ends; escapes inside the quotes stay as
        // written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

std::string cleanCpuName(std::string& raw) {
    // Traced on "Foo(R) Bar(TM) 8-Core Processor @ 3.60GHz": the clock is cut first, then the
    // marks and " Processor" go, leaving "Foo Bar 8-Core". Removing the core count leaves "Foo Bar
    // ", and the last loop drops the blank at the end.
    if (raw.size() > 2)
        if (size_t at = raw.find(" @ "); at != std::string::npos) raw.erase(at);
    if (raw.size() > 5)
        if (size_t at = raw.find(" with "); at != std::string::npos) raw.erase(at);
    for (const char* mark : {"(R)", "(TM)", "(tm)", "(r)", " CPU", " Processor"}) {
        size_t len = std::strlen(mark);
        // The search resumes at the same index, because the erase has moved the following text
        // there.
        for (size_t at = raw.find(mark); at != std::string::npos; at = raw.find(mark, at)) raw.erase(at, len);
    }
    for (size_t at = raw.find("-Core"); at != std::string::npos; at = raw.find("-Core")) {
        // Walks back over the digits before "-Core", so "16-Core" goes as a whole. Without digits
        // only "-Core" is removed, which still shortens the text and lets the loop end.
        size_t begin = at;
        while (begin > 0 && raw[begin - 1] >= '0' && raw[begin - 1] <= '9') --begin;
        raw.erase(begin, at + 5 - begin);
    }
    std::string out;
    bool pendingSpace = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written before the next visible character. Runs
            // therefore shrink to one space, and blanks at either end vanish.
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

std::string linuxOsName(const std::string& osRelease, const std::string& kernelRelease) {
    std::string name = osReleaseValue(osRelease, "NAME");
    std::string version = osReleaseValue(osRelease, "VERSION_ID");
    if (name.empty()) name = "Linux";
    std::string out = name;
    if (!version.empty()) out += " " + version;
    // "6.1.0-18-amd64" is shown as its version numbers alone.
    size_t end = 0;
    while (end < kernelRelease.size() &&
           ((kernelRelease[end] >= '0' && kernelRelease[end] <= '9') || kernelRelease[end] == '.'))
        ++end;
    std::string kernel = kernelRelease.substr(0, end);
    while (!kernel.empty() && kernel.back() == '.') kernel.pop_back();
    // A release that does not start with a number is shown whole.
    if (kernel.empty()) kernel = kernelRelease;
    if (!kernel.empty()) out += " (kernel " + kernel + ")";
    return out;
}

const SystemInfo& systemInfo() {
    static const SystemInfo info = [] {
        SystemInfo s;
        s.cpuName = readCpuBrand();
        // This is 0 when the library cannot tell the count.
        s.hardwareThreads = std::thread::hardware_concurrency();
        std::string osRelease;
        // The first file that can be read wins; the second path is the standard fallback.
        for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
            // The file is a few lines; more than this is not an os-release file.
            auto bytes = readFileBytes(path, 64 * 1024);
            if (!bytes) continue;
            osRelease.assign(bytes->begin(), bytes->end());
            break;
        }
        struct utsname names {};
        std::string kernel = ::uname(&names) == 0 ? names.release : "";
        s.osName = linuxOsName(osRelease, kernel);
        s.totalMemoryBytes = systemMemory().totalBytes;
        return s;
    }();
    return info;
}

SystemMemory systemMemory() {
    // A longer file is cut off, which does no harm: the kernel prints both wanted lines near the
    // top.
    char text[4096];
    if (readSmallFile("/proc/meminfo", text, sizeof text) == 0) return {};
    return {meminfoBytes(text, "MemTotal:"), meminfoBytes(text, "MemAvailable:")};
}

uint64_t processMemoryBytes() {
    char text[256];
    if (readSmallFile("/proc/self/statm", text, sizeof text) == 0) return 0;
    // The first two fields count pages, not bytes: total size, then resident set.
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
    long page = ::sysconf(_SC_PAGESIZE);
    return resident * static_cast<uint64_t>(page > 0 ? page : 4096);
}

double millisecondsSinceLaunch() {
    char text[1024];
    if (readSmallFile("/proc/self/stat", text, sizeof text) == 0) return 0.0;
    // The process name (field 2) may hold blanks and parentheses: count fields after the last ')'.
    const char* at = std::strrchr(text, ')');
    if (!at) return 0.0;
    ++at;
    // Fields 3 onwards; the start time is field 22.
    unsigned long long startTicks = 0;
    // The name just skipped was field 2, so the first pass of the loop counts field 3.
    int field = 2;
    while (*at && field < 22) {
        while (*at == ' ') ++at;
        ++field;
        if (field == 22) {
            while (*at >= '0' && *at <= '9') startTicks = startTicks * 10 + static_cast<unsigned>(*at++ - '0');
            break;
        }
        while (*at && *at != ' ') ++at;
    }
    long ticks = ::sysconf(_SC_CLK_TCK);
    struct timespec now {};
    // The start time counts from boot, so it is compared with the boot clock, which also runs
    // during suspend. A text that ended before field 22 gives 0.
    if (field != 22 || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0.0;
    double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    // With 100 ticks a second, 5000 ticks are 50000 ms; at 62.5 s after boot the result is 12500
    // ms.
    double startMs = static_cast<double>(startTicks) * 1000.0 / static_cast<double>(ticks);
    return nowMs > startMs ? nowMs - startMs : 0.0;
}

std::optional<GpuAdapter> gpuAdapterInfo(const std::string& glRenderer) {
    // No adapter query on this platform: the OpenGL renderer text is all there is.
    return std::nullopt;
}

size_t formatMemorySizeTo(char* out, size_t size, uint64_t bytes) {
    int n;
    // The unit is chosen before rounding, so one byte below 1 GiB prints as "1024 MB", and
    // 1610612736 bytes print as "1.5 GB".
    if (bytes < 1073741824ull)
        n = std::snprintf(out, size, "%.0f MB", static_cast<double>(bytes) / 1048576.0);
    else
        n = std::snprintf(out, size, "%.1f GB", static_cast<double>(bytes) / 1073741824.0);
    if (n < 0) return 0;
    // snprintf returns the length the whole text would need, so a short buffer limits it to what
    // was stored. A size of 0 stores nothing and returns 0.
    return std::min(static_cast<size_t>(n), size ? size - 1 : 0);
}

std::string formatMemorySize(uint64_t bytes) {
    // The longest result, for the largest 64-bit value, takes 16 characters, so nothing is cut.
    char buffer[32];
    size_t n = formatMemorySizeTo(buffer, sizeof buffer, bytes);
    return std::string(buffer, n);
}

void trimWorkingSet() { ::malloc_trim(0); }

}  // namespace drovik
