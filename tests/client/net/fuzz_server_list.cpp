// servers.dat from any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/net/server_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::ServerList list("unused");
    drovik::parseServerList(std::vector<uint8_t>(data, data + size), list);
    // What was read writes back and reads again to the same lists.
    drovik::ServerList again("unused");
    drovik::parseServerList(drovik::serializeServerList(list), again);
    if (again.servers.size() != list.servers.size() || again.hiddenServers.size() != list.hiddenServers.size())
        __builtin_trap();
    return 0;
}
