// Item stacks, particles and entity-data values from any bytes, with the kit's full tables: the
// first byte picks the reader (0 a stack, 1 a particle, 2 an entity-data value whose type is the
// second byte), and reading goes on while the bytes last.
#include <cstddef>
#include <cstdint>

#include "client/net/item_payload.h"
#include "tests/client/net/kit_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    drovik::net::Reader reader(data + 1, size - 1);
    for (int rounds = 0; rounds < 64 && reader.ok && !reader.atEnd(); ++rounds) {
        switch (data[0] % 3) {
        case 0: {
            bool understood = true;
            (void)reader.readItemStack(drovik::net::testing::kitComponentKinds(), understood);
            if (!understood) return 0;
            break;
        }
        case 1:
            if (!reader.skipParticle(drovik::net::testing::kitParticleKinds(), drovik::net::testing::kitComponentKinds())) return 0;
            break;
        default: {
            const uint8_t type = reader.readByte();
            if (!reader.skipEntityDataValue(type)) return 0;
            break;
        }
        }
    }
    return 0;
}
