#pragma once
// Block tags of the game's data pack (data/zuriredev/tags/block): whether a block belongs to a
// tag such as #zuriredev:logs. Each tag is read on its first request, nested tags merged into it,
// and kept as one byte per block for the object's life. Main thread only.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

class BlockTags {
public:
    BlockTags(std::filesystem::path base, const BlockRegistry* registry);

    // The text may begin with "#" and carry "zuriredev:" after it; the index is a block's index
    // (not a state id). False for an index at or past the block count the table was built with.
    bool contains(std::string_view tag, int blockIndex);
    // One byte per block, 1 for a member; built on first request and kept. A name that is no
    // plain relative path below the folder ("..", a leading "/", a backslash) names no file.
    const std::vector<uint8_t>& members(std::string_view name);
    // Reads the tag file into the table and follows the nested tags it names (each tag once, by
    // the visited set), without recursion.
    void collect(const std::string& name, std::vector<uint8_t>& table, std::set<std::string>& visited) const;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::filesystem::path base_;
    const BlockRegistry* registry_;
    std::unordered_map<std::string, std::vector<uint8_t>, NameHash, std::equal_to<>> tables_;
};

}  // namespace drovik
