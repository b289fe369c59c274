#pragma once
// The table of a replay program's fuzz targets (written by the build for each test folder): the
// target's name and its renamed entry point.
#include <cstddef>
#include <cstdint>

namespace drovik::fuzzreplay {

struct Target {
    const char* name;
    int (*entry)(const uint8_t* data, size_t size);
};

extern const Target kTargets[];
extern const size_t kTargetCount;

}  // namespace drovik::fuzzreplay
