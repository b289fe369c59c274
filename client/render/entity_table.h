#pragma once
// The entity types the client draws from entity models: for each id the model and texture, the
// kind letter that chooses its posing and placement, its drawing scale and its box. The table is
// constant; lookups compare ids byte for byte (no namespace) and take the first equal row.
#include <span>
#include <string_view>

#include "client/app/core/entity_box_sizes.h"

namespace drovik {

// Kind letters: a two-legged with both arms held forward, b two-legged with swinging arms,
// q four-legged, s head only, B boat, M minecart, S armour stand, D dragon, C end crystal,
// A arrow.
struct EntityTableRow {
    const char* id;       // without namespace
    const char* model;    // the model key is "zuriredev:" + model + "#main"
    const char* texture;  // textures/entity/<texture>.png
    char kind;
    float scale;
    float width;
    float height;
};

inline constexpr size_t kEntityTableSize = 87;

// Every row, in table order.
std::span<const EntityTableRow> entityTable();
// The first row of this id, or null.
const EntityTableRow* findEntityRow(std::string_view id);
// The table's ids with their boxes, in table order: what setEntityBoxSizes takes.
std::span<const EntityBoxSize> entityTableBoxSizes();
// Hands the table's boxes to the mob simulation and the summon command (once, at start-up).
void installEntityBoxSizes();

}  // namespace drovik
