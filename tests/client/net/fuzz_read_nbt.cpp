// Network NBT from any bytes: roots one after another until the reader fails.
#include <cstddef>
#include <cstdint>

#include "client/net/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::net::Reader reader(data, size);
    // A small budget reaches the memory cap on small inputs too.
    reader.nbtBudget = 1 << 16;
    while (reader.ok && !reader.atEnd()) reader.readNbt();
    return 0;
}
