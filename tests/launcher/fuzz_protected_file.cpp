// readProtectedFile of any bytes: nothing but what was sealed under this user's key opens.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "launcher/hashes.h"

namespace {

// A key file of its own in a temporary folder (made by sealing one file), so every input meets
// a real key.
const std::filesystem::path& folder() {
    // Never destroyed: the clean-up at exit still reads it.
    static const std::filesystem::path* const path = [] {
        char pattern[] = "/tmp/drovik-fuzz-protected-XXXXXX";
        auto* made = new std::filesystem::path(::mkdtemp(pattern));
        ::setenv("LOCALAPPDATA", made->c_str(), 1);
        launcher::writeProtectedFile(*made / "seed.bin", "seed");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return made;
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = folder() / "account.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto plain = launcher::readProtectedFile(file);
    // The seal cannot be forged: nothing the fuzzer makes opens.
    if (plain) __builtin_trap();
    return 0;
}
