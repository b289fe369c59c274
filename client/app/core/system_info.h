#pragma once
// What the machine and the process are, for log headers, crash reports and the debug screen.
// Nothing here throws: a value that cannot be read is empty or zero.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace drovik {

struct SystemInfo {
    std::string cpuName;
    unsigned int hardwareThreads = 0;
    std::string osName;
    uint64_t totalMemoryBytes = 0;
};

struct SystemMemory {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
};

struct GpuAdapter {
    std::string name;
    uint64_t dedicatedVideoMemoryBytes = 0;
};

// Built once, on the first call (safe from several threads at once).
const SystemInfo& systemInfo();
// The processor's brand text without trademarks, clock, "with ..." and core counts; `raw` is
// edited on the way.
std::string cleanCpuName(std::string& raw);
SystemMemory systemMemory();
// The process's resident memory in bytes.
uint64_t processMemoryBytes();
// Wall-clock milliseconds since the process was created.
double millisecondsSinceLaunch();
// The graphics adapter behind an OpenGL renderer text; no adapter query exists on this platform.
std::optional<GpuAdapter> gpuAdapterInfo(const std::string& glRenderer);
// "%.0f MB" below 1 GiB, else "%.1f GB".
std::string formatMemorySize(uint64_t bytes);
// The same into a caller's buffer (no allocation; for crash reports). Returns the text's length.
size_t formatMemorySizeTo(char* out, size_t size, uint64_t bytes);
// Hands unused heap memory back to the system.
void trimWorkingSet();

// The operating-system text from the contents of os-release and the kernel release, such as
// "Debian GNU/Linux 12 (kernel 6.1.0)".
std::string linuxOsName(const std::string& osRelease, const std::string& kernelRelease);

}  // namespace drovik
