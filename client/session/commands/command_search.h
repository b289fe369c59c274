#pragma once
// Internal to the commands library: the record of visits that the parser's search and the
// completion walk share, so that a (node, position) pair reached again along another path is not
// searched a second time when the earlier visit had at least as much depth left. Such a revisit
// explores a subset of what the earlier one did: it can record nothing new.
#include <cstdint>
#include <unordered_map>

#include "client/session/commands/command_tree.h"

namespace drovik::commands_detail {

class VisitMemo {
public:
    // Whether (node, position) was visited before at `depth` or less.
    bool covered(const CommandNode* node, uint64_t position, int depth) const {
        if (visits_.empty()) return false;
        auto it = visits_.find(Key{node, position});
        return it != visits_.end() && it->second <= depth;
    }
    // Notes a visit at `depth` (the smallest depth of a pair counts).
    void note(const CommandNode* node, uint64_t position, int depth) {
        auto [it, added] = visits_.try_emplace(Key{node, position}, depth);
        if (!added && depth < it->second) it->second = depth;
    }

private:
    struct Key {
        const CommandNode* node;
        uint64_t position;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            const uint64_t h = (reinterpret_cast<uintptr_t>(key.node) >> 3) * 0x9E3779B97F4A7C15ull ^ key.position;
            return size_t(h ^ (h >> 29));
        }
    };
    std::unordered_map<Key, int, KeyHash> visits_;
};

}  // namespace drovik::commands_detail
