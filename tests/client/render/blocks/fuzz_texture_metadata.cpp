// ".png.mcmeta" text and the play order of a strip: the first two bytes give the strip's frame
// count (0 to 2099), the rest is the file. The plan must name only frames that exist and kept,
// with times of at least one tick that add up to its total, and no more entries than a frame list
// keeps.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "client/render/blocks/texture_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    if (size < 2) return 0;
    const int frameCount = int((data[0] | (data[1] << 8)) % 2100);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const TextureMetadata metadata = readTextureMetadata(text);
    if (metadata.frameTime < 1 || metadata.mipmapStrategy < 0 || metadata.mipmapStrategy > 4) __builtin_trap();
    if (metadata.frames.size() > kMaxAnimationEntries) __builtin_trap();
    for (const AnimationFrameEntry& entry : metadata.frames)
        if (entry.time < 1) __builtin_trap();
    const AnimationPlan plan = planAnimation(&metadata, frameCount);
    const int kept = frameCount < kMaxAnimationFrames ? frameCount : kMaxAnimationFrames;
    if (plan.sequence.size() != plan.times.size()) __builtin_trap();
    if ((kept > 0) == plan.sequence.empty()) __builtin_trap();
    if (plan.sequence.size() > std::max(size_t(kept), kMaxAnimationEntries)) __builtin_trap();
    int64_t total = 0;
    for (size_t i = 0; i < plan.sequence.size(); ++i) {
        if (plan.sequence[i] >= kept || plan.times[i] < 1) __builtin_trap();
        total = total > std::numeric_limits<int64_t>::max() - plan.times[i] ? std::numeric_limits<int64_t>::max()
                                                                            : total + plan.times[i];
    }
    if (total != plan.totalTime) __builtin_trap();
    return 0;
}
