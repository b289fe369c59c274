/*
 * Holds the one mob definition table behind a lock and finds rows in it by a linear scan of their
 * ids.
 */
#include "client/app/core/mob_definitions.h"

#include <cstring>
#include <mutex>

namespace drovik {
namespace {

std::mutex tableMutex;
MobDefinitionTable table;

}  // namespace

void setMobDefinitionTable(MobDefinitionTable rows) {
    std::lock_guard lock(tableMutex);
    table = rows;
}

const MobDefinition* findMobDefinition(const std::string& id) {
    // Only the view is copied under the lock; the scan runs after it is released, so lookups do
    // not block each other while comparing.
    MobDefinitionTable rows;
    {
        std::lock_guard lock(tableMutex);
        rows = table;
    }
    for (size_t i = 0; i < rows.count; ++i) {
        const std::byte* row = rows.rows + i * rows.stride;
        const char* rowId;
        std::memcpy(&rowId, row, sizeof rowId);
        if (rowId && std::strlen(rowId) == id.size() && std::memcmp(rowId, id.data(), id.size()) == 0)
            return reinterpret_cast<const MobDefinition*>(row);
    }
    return nullptr;
}

}  // namespace drovik
