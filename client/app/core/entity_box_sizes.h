#pragma once
// The box sizes of entity types by id. The entity renderer owns the built-in entity table and
// hands its sizes over once with setEntityBoxSizes; mob spawning and the summon command ask here.
#include <span>
#include <string>

namespace drovik {

struct EntityBoxSize {
    const char* id;  // entity type id without namespace
    float width;
    float height;
};

// The default box of an id nobody knows (and of every id while no table is set).
inline constexpr float kDefaultEntityWidth = 0.6f;
inline constexpr float kDefaultEntityHeight = 1.8f;

// Hands over a table of sizes; the rows must outlive every lookup. An empty span removes it.
void setEntityBoxSizes(std::span<const EntityBoxSize> rows);

// Writes the width and height of the first row whose id equals `id` byte for byte; false (the
// outputs unchanged) when no row matches or no table is set.
bool entityBoxSize(const std::string& id, float& width, float& height);

// The height of the tallest entity: the largest height of the table, or kTallestEntityHeight
// while no table (or no positive finite height) is set. What a mob's height can be.
inline constexpr float kTallestEntityHeight = 64.0f;
float tallestEntityHeight();

}  // namespace drovik
