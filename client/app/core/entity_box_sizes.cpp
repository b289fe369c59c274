/*
 * Keeps one shared, non-owning view of the size rows: the setter swaps it under a mutex, and each
 * query copies the view under that mutex and then scans the rows unlocked.
 */
#include "client/app/core/entity_box_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace drovik {
namespace {

std::mutex tableMutex;
std::span<const EntityBoxSize> table;

}  // namespace

void setEntityBoxSizes(std::span<const EntityBoxSize> rows) {
    std::lock_guard lock(tableMutex);
    table = rows;
}

bool entityBoxSize(const std::string& id, float& width, float& height) {
    std::span<const EntityBoxSize> rows;
    {
        std::lock_guard lock(tableMutex);
        rows = table;
    }
    for (const EntityBoxSize& row : rows) {
        // A row with a null id is skipped; comparing the lengths first keeps memcmp inside both
        // strings.
        if (row.id && std::strlen(row.id) == id.size() && std::memcmp(row.id, id.data(), id.size()) == 0) {
            width = row.width;
            height = row.height;
            return true;
        }
    }
    return false;
}

float tallestEntityHeight() {
    std::span<const EntityBoxSize> rows;
    {
        std::lock_guard lock(tableMutex);
        rows = table;
    }
    // Starting at zero keeps negative heights from winning; infinite ones are skipped because one
    // would outrank every real height.
    float tallest = 0.0f;
    for (const EntityBoxSize& row : rows)
        if (std::isfinite(row.height)) tallest = std::max(tallest, row.height);
    return tallest > 0.0f ? tallest : kTallestEntityHeight;
}

}  // namespace drovik
