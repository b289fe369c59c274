#pragma once
// Helpers of the world-comparison tool: the world seed found anywhere in an NBT tree, and an NBT
// tree printed as an indented outline. Both write to standard output.
#include <cstdint>
#include <string>

#include "client/app/core/nbt.h"

namespace drovik::worldgen {

// Searches the compound's named tags in order: the first integer tag (byte, short, int or long)
// whose name contains "seed" and whose value is not 0 is printed as
// "[compare] seed found at <path>/<name> = <value>" and stored in `seed`; compounds are searched
// with the path extended by "/" and their name.
bool findSeedInNbt(int64_t& seed, const NbtTag& compound, const std::string& path);

// One line per tag: two spaces per depth, the name, " : type " and the type number, then the value
// of integer and string tags or the element count of arrays and lists; compounds and a list's
// first element are dumped below it while depth < maxDepth.
void dumpNbt(const NbtTag& tag, const std::string& name, int depth, int maxDepth);
// The same lines as one text (what dumpNbt prints).
std::string nbtOutline(const NbtTag& tag, const std::string& name, int depth, int maxDepth);

}  // namespace drovik::worldgen
