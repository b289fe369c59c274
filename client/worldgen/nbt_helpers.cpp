/*
 * Prints an NBT tree as text and looks for a world seed in one by recursive descent. Both walks go
 * down through compound entries and keep no state between calls.
 */
#include "client/worldgen/nbt_helpers.h"

#include <cstdio>

namespace drovik::worldgen {

namespace {

bool isInteger(int type) { return type >= NbtType::Byte && type <= NbtType::Long; }

// Every level appends to the same string. A negative depth indents by nothing. With depth 0 and
// maxDepth 1, the tag and its direct children get a line, grandchildren do not.
void outline(std::string& out, const NbtTag& tag, const std::string& name, int depth, int maxDepth) {
    out.append(static_cast<size_t>(std::max(depth, 0)) * 2, ' ');
    out += name + " : type " + std::to_string(tag.type);
    if (isInteger(tag.type)) {
        out += " = " + std::to_string(tag.intValue);
    } else if (tag.type == NbtType::String) {
        out += " = " + tag.stringValue;
    } else if (tag.type == NbtType::ByteArray || tag.type == NbtType::IntArray || tag.type == NbtType::LongArray) {
        out += " [" + std::to_string(tag.arrayValues.size()) + " numbers]";
    } else if (tag.type == NbtType::List) {
        out += " [" + std::to_string(tag.listItems.size()) + " items]";
    }
    out += '\n';
    if (depth >= maxDepth) return;
    if (tag.type == NbtType::Compound)
        for (const NbtEntry& entry : tag.compoundEntries) outline(out, entry.value, entry.name, depth + 1, maxDepth);
    if (tag.type == NbtType::List && !tag.listItems.empty()) outline(out, tag.listItems[0], "[0]", depth + 1, maxDepth);
}

}  // namespace

// Works depth-first: a compound is searched to its end before the entry after it, so a nested seed
// wins over a later one beside its parent. Lists are not entered, and `seed` keeps its old value
// when the result is false.
bool findSeedInNbt(int64_t& seed, const NbtTag& compound, const std::string& path) {
    for (const NbtEntry& entry : compound.compoundEntries) {
        const NbtTag& tag = entry.value;
        if (entry.name.find("seed") != std::string::npos && isInteger(tag.type)) {
            if (tag.intValue == 0) continue;
            std::printf("[compare] seed found at %s/%s = %lld\n", path.c_str(), entry.name.c_str(),
                        static_cast<long long>(tag.intValue));
            seed = tag.intValue;
            return true;
        }
        if (tag.type == NbtType::Compound && findSeedInNbt(seed, tag, path + "/" + entry.name)) return true;
    }
    return false;
}

std::string nbtOutline(const NbtTag& tag, const std::string& name, int depth, int maxDepth) {
    std::string out;
    outline(out, tag, name, depth, maxDepth);
    return out;
}

void dumpNbt(const NbtTag& tag, const std::string& name, int depth, int maxDepth) {
    const std::string text = nbtOutline(tag, name, depth, maxDepth);
    // Written by length, so a % or a zero byte in a name or string passes through unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace drovik::worldgen
