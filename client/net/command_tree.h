#pragma once
// The tree of commands a server lets the player type: a flat list of nodes referring to one
// another by index, and the root's index. Child and redirect indices are kept as read; a walk over
// them skips indices outside the node list.
#include <cstdint>
#include <string>
#include <vector>

#include "client/net/reader.h"

namespace drovik::net {

// A server's tree holds at most this many nodes.
inline constexpr int32_t kMaxCommandNodes = 100000;

struct CommandNode {
    int32_t kind = 0;  // 0 root, 1 literal, 2 argument
    bool executable = false;
    std::vector<int32_t> children;
    int32_t redirect = -1;
    std::string name;
    int32_t parser = -1;
    int32_t stringKind = 0;  // parser 5 only
};

struct CommandTree {
    std::vector<CommandNode> nodes;
    int32_t root = 0;
};

}  // namespace drovik::net
