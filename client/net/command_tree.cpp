/*
 * Reads a server's command tree from a packet into a flat node list. What a node contains depends
 * on its flags byte and, for an argument, on its parser id, so fields whose values are dropped
 * must still be stepped over to reach the next node. A failure part way empties the list.
 */
#include "client/net/command_tree.h"

namespace drovik::net {

namespace {

// Steps over an argument parser's properties; false when a flags byte is missing.
bool skipParserProperties(Reader& r, CommandNode& node) {
    // A parser id not listed here is taken to have no properties.
    switch (node.parser) {
    case 1:
    case 3:
    case 2:
    case 4: {
        if (r.atEnd()) {
            r.ok = false;
            return false;
        }
        const uint8_t flags = r.readByte();
        // Flag bits 1 and 2 each announce one bound. Parser 2 with both bits set skips 16 bytes,
        // parser 1 skips 8.
        const uint64_t width = node.parser == 2 || node.parser == 4 ? 8 : 4;
        if (flags & 1) r.skip(width);
        if (flags & 2) r.skip(width);
        return true;
    }
    case 5:
        node.stringKind = static_cast<int32_t>(r.readVarInt());
        return true;
    case 6:
    case 31:
        r.skip(1);
        return true;
    case 43:
        r.skip(4);
        return true;
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
        r.readString();
        return true;
    default:
        return true;
    }
}

}  // namespace

bool Reader::readCommandTree(CommandTree& tree) {
    tree.nodes.clear();
    const int32_t count = static_cast<int32_t>(readVarInt());
    if (!ok || count < 0 || count > kMaxCommandNodes) return false;
    auto failed = [&tree] {
        tree.nodes.clear();
        return false;
    };
    // Nodes grow as they are read: the count is only a claim.
    for (int32_t index = 0; index < count; ++index) {
        CommandNode& node = tree.nodes.emplace_back();
        const uint8_t flags = readByte();
        node.kind = flags & 3;
        node.executable = (flags & 4) != 0;
        const int32_t children = static_cast<int32_t>(readVarInt());
        // More children than nodes is refused, which also bounds the loop below.
        if (!ok || children < 0 || children > count) return failed();
        for (int32_t i = 0; i < children && ok; ++i) node.children.push_back(static_cast<int32_t>(readVarInt()));
        if (flags & 8) node.redirect = static_cast<int32_t>(readVarInt());
        if (node.kind == 1 || node.kind == 2) node.name = readString();
        if (node.kind == 2) {
            node.parser = static_cast<int32_t>(readVarInt());
            if (!skipParserProperties(*this, node)) return failed();
            if (flags & 16) readString();
        }
        if (!ok) return failed();
    }
    const int32_t root = static_cast<int32_t>(readVarInt());
    // The root must name a node that was read, so a tree of no nodes fails here.
    if (!ok || root < 0 || root >= count) return failed();
    tree.root = root;
    return true;
}

}  // namespace drovik::net
