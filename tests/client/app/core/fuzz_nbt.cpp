// NBT files, plain or gzip: whatever parses must write back and parse to the same bytes.
#include <cstdlib>

#include "client/app/core/nbt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // A small limit keeps a forged gzip size from costing the fuzzer memory.
    auto tag = drovik::readNbtFile(bytes, size_t{1} << 22);
    if (!tag) return 0;
    const auto written = drovik::serializeNbt(*tag, "");
    auto again = drovik::readNbtFile(written);
    if (!again) std::abort();
    if (drovik::serializeNbt(*again, "") != written) std::abort();
    return 0;
}
