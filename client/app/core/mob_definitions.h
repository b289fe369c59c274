#pragma once
// The lookup of mob definitions by id. The rows belong to the entities subsystem, which defines
// `MobDefinition` as a standard-layout row whose first member is its id (`const char* id`) and
// hands its table over once at start with setMobDefinitions.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace drovik {

struct MobDefinition;

// A view of the rows: `count` rows of `stride` bytes each from `rows`, each starting with its id.
struct MobDefinitionTable {
    const std::byte* rows = nullptr;
    size_t count = 0;
    size_t stride = 0;
};

void setMobDefinitionTable(MobDefinitionTable table);

// Hands over a table of rows; the rows must outlive every lookup (the table is built once and
// never changed).
template <class Row>
void setMobDefinitions(std::span<const Row> rows) {
    static_assert(std::is_standard_layout_v<Row>, "a mob definition row must be standard layout");
    static_assert(std::is_same_v<decltype(Row::id), const char*>, "a row begins with its id");
    static_assert(offsetof(Row, id) == 0, "a row begins with its id");
    setMobDefinitionTable({reinterpret_cast<const std::byte*>(rows.data()), rows.size(), sizeof(Row)});
}

// The first row whose id equals `id` byte for byte, or null (also while no table is set).
const MobDefinition* findMobDefinition(const std::string& id);

}  // namespace drovik
