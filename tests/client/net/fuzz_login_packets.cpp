// The login and configuration handlers fed packets from memory: the first byte picks the phase
// to start in, then each packet is a VarInt id, a VarInt length and that many payload bytes.
#include <cstddef>
#include <cstdint>

#include "client/net/multiplayer_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik::net;
    if (size == 0) return 0;
    MultiplayerClient client(nullptr);  // never connected: what it sends is dropped
    client.phase = data[0] % 2 == 0 ? kPhaseLogin : kPhaseConfiguration;
    RemoteHandler handler;
    Reader reader(data + 1, size - 1);
    while (reader.ok && !reader.atEnd() && client.phase != kPhaseClosed) {
        ReceivedPacket packet;
        packet.id = static_cast<int32_t>(reader.readVarInt());
        const uint32_t length = reader.readVarInt();
        if (!reader.ok || length > reader.remaining()) break;
        packet.payload.assign(reader.data + reader.pos, reader.data + reader.pos + length);
        reader.skip(length);
        client.handlePacket(packet, handler);
    }
    if (client.paintingVariants.size() > size || client.enchantmentNames.size() > size || client.biomeIds.size() > size)
        __builtin_trap();
    return 0;
}
