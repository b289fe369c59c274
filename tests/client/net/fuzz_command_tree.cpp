// The server's command tree from any bytes.
#include <cstddef>
#include <cstdint>

#include "client/net/command_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::net::Reader reader(data, size);
    drovik::net::CommandTree tree;
    if (reader.readCommandTree(tree)) {
        // What a walk does: children inside the list only.
        size_t reachable = 0;
        for (const auto& node : tree.nodes)
            for (int32_t child : node.children)
                if (child >= 0 && static_cast<size_t>(child) < tree.nodes.size()) ++reachable;
        (void)reachable;
    }
    return 0;
}
