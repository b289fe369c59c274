/*
 * Checks the text functions against fixed inputs and the live queries against the machine the test
 * runs on. Since real values differ between machines, the live checks compare the queries with
 * each other or with wide bounds. The last test measures this process before and after a large
 * allocation.
 */
#include "client/app/core/system_info.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace drovik {
namespace {

TEST(SystemInfo, FormatMemorySize) {
    // The unit follows the exact byte count, not the rounded figure: one byte below 1 GB still
    // prints as 1024 MB.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 MB"},
        {1048576, "1 MB"},
        {1073741823ull, "1024 MB"},
        {1073741824ull, "1.0 GB"},
        {1610612736ull, "1.5 GB"},
        {17179869184ull, "16.0 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatMemorySize(bytes), text) << bytes;
}

TEST(SystemInfo, CleanCpuName) {
    // "8-Core Processor" goes completely, while "Quad-Core CPU" keeps its "Quad".
    const std::pair<const char*, const char*> cases[] = {
        {"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz", "Intel Core i7-9700K"},
        {"AMD Ryzen 7 5800X 8-Core Processor", "AMD Ryzen 7 5800X"},
        {"AMD Ryzen 5 5600H with Radeon Graphics", "AMD Ryzen 5 5600H"},
        {"AMD Ryzen 9 7950X 16-Core Processor", "AMD Ryzen 9 7950X"},
        {"Intel(R) Core(TM)2 Quad-Core CPU", "Intel Core2 Quad"},
        {"", ""},
        {" \t Alpha \t  Beta\t ", "Alpha Beta"},
        {"Intel(r) Xeon(tm) Processor", "Intel Xeon"},
    };
    for (const auto& [raw, cleaned] : cases) {
        std::string text = raw;
        EXPECT_EQ(cleanCpuName(text), cleaned) << raw;
    }
}

TEST(SystemInfo, LinuxOsName) {
    const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                               "VERSION_ID=\"12\"\nID=debian\n";
    // PRETTY_NAME wins over NAME and VERSION_ID, and the kernel release is cut at its first dash.
    EXPECT_EQ(linuxOsName(debian, "6.1.0-18-amd64"), "Debian GNU/Linux 12 (kernel 6.1.0)");
    EXPECT_EQ(linuxOsName("NAME=Arch Linux\nID=arch\n", "6.7.4-arch1-1"), "Arch Linux (kernel 6.7.4)");
    EXPECT_EQ(linuxOsName("", "5.15.0"), "Linux (kernel 5.15.0)");
    // Without PRETTY_NAME the version is appended to the name; an empty release drops the kernel
    // suffix.
    EXPECT_EQ(linuxOsName("NAME='Fedora Linux'\nVERSION_ID=39\n", ""), "Fedora Linux 39");
}

TEST(SystemInfo, ThisMachine) {
    const SystemInfo& info = systemInfo();
    // Equal addresses show that repeated calls return the same object.
    EXPECT_EQ(&info, &systemInfo());
    EXPECT_EQ(info.hardwareThreads, std::thread::hardware_concurrency());
    EXPECT_NE(info.osName.find("(kernel "), std::string::npos) << info.osName;
    EXPECT_GT(info.totalMemoryBytes, 0u);
    SystemMemory memory = systemMemory();
    EXPECT_EQ(memory.totalBytes, info.totalMemoryBytes);
    EXPECT_GT(memory.availableBytes, 0u);
    EXPECT_LE(memory.availableBytes, memory.totalBytes);
    // A process holds at least a megabyte and less than the machine.
    EXPECT_GT(processMemoryBytes(), 1u << 20);
    EXPECT_LT(processMemoryBytes(), memory.totalBytes);
    // The process started before now, and (for a test) within the last day.
    double ms = millisecondsSinceLaunch();
    EXPECT_GT(ms, 0.0);
    EXPECT_LT(ms, 86400000.0);
    EXPECT_FALSE(gpuAdapterInfo("").has_value());
    // llvmpipe is Mesa's software renderer, so no adapter belongs to it.
    EXPECT_FALSE(gpuAdapterInfo("llvmpipe (LLVM 15.0.6, 256 bits)").has_value());
}

TEST(SystemInfo, ProcessMemoryFollowsAnAllocation) {
    uint64_t before = processMemoryBytes();
    // Filling with ones writes to each page, so the memory becomes resident.
    std::vector<char> block(64u << 20, 1);
    uint64_t after = processMemoryBytes();
    // Asking for 48 of the 64 MB leaves room for other memory being released meanwhile.
    EXPECT_GE(after, before + (48u << 20));
    EXPECT_EQ(block[12345], 1);
}

}  // namespace
}  // namespace drovik
