/*
 * Looks sines and cosines up in one table covering a full turn; a cosine is the sine read 16384
 * entries, a quarter turn, further on.
 */
#include "client/entity/sine_table.h"

#include <cmath>
#include <mutex>

#include "client/app/core/saturate.h"

namespace drovik {

namespace {

constexpr double kIndexPerRadian = 10430.378350470453;  // 65536 / 2 pi
constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

const float* sineTable() {
    static std::once_flag once;
    static float* table = nullptr;  // never freed: read until the process ends
    std::call_once(once, [] {
        float* t = new float[kSineTableSize];
        t[0] = 0.0f;
        for (int i = 1; i < kSineTableSize; ++i) t[i] = static_cast<float>(std::sin(i / kIndexPerRadian));
        table = t;
    });
    return table;
}

// Minus pi / 2 scales to about -16384; the unsigned cast and the mask wrap it to 49152, the entry
// near -1, so negative angles and angles past one turn need no separate reduction.
uint32_t sineIndex(float radians, double quarter) {
    const int64_t i = truncToInt64(static_cast<double>(radians) * kIndexPerRadian + quarter);
    return static_cast<uint32_t>(static_cast<uint64_t>(i) & 0xFFFFu);
}

float tableSin(float radians) { return sineTable()[sineIndex(radians, 0.0)]; }
float tableCos(float radians) { return sineTable()[sineIndex(radians, 16384.0)]; }
float sinDegrees(float degrees) { return tableSin(degrees * kRadiansPerDegree); }
float cosDegrees(float degrees) { return tableCos(degrees * kRadiansPerDegree); }

}  // namespace drovik
