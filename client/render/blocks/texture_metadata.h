#pragma once
// The ".png.mcmeta" file beside a block texture: how its mip chain is made ("texture") and how a
// vertical strip of frames is played ("animation"). Touches no GL; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// A strip keeps at most this many frames; the frames below them are never shown.
inline constexpr int kMaxAnimationFrames = 1024;

// A frame list is read up to this many entries; the rest are never played. (Each entry stays with
// its texture for as long as it is shown, a few bytes of a file a dozen bytes in memory.)
inline constexpr size_t kMaxAnimationEntries = 65536;

struct AnimationFrameEntry {
    int32_t index = 0;
    int32_t time = 1;  // ticks, raised to at least 1
};

struct TextureMetadata {
    int mipmapStrategy = 0;      // MipmapStrategy, from "texture" "mipmap_strategy"
    float alphaCutoffBias = 0;   // "texture" "alpha_cutoff_bias"
    bool animation = false;      // the file has an "animation" object
    int32_t frameTime = 1;       // its "frametime", at least 1
    // Its "frames" array, one entry per element (the first kMaxAnimationEntries), before the frame
    // count is known. Empty when the member is absent or not an array.
    std::vector<AnimationFrameEntry> frames;
};

// Reads the file's text: comments allowed, never throws. Text that is not a JSON object gives the
// defaults (strategy 0, bias 0, no animation object), as does one refused by parseModelJson, which
// then says why in `why` (when given). Numbers count by their whole part; ticks beyond the 32-bit
// range become 2^31 - 1.
TextureMetadata readTextureMetadata(std::string_view text, std::string* why = nullptr);

// The order in which a strip of `frameCount` frames plays.
struct AnimationPlan {
    std::vector<uint16_t> sequence;  // frame index of each entry
    std::vector<int32_t> times;      // ticks of each entry, each at least 1
    int64_t totalTime = 0;           // their sum
};

// The file's entries whose frame exists, in order; when none is left (or there is no metadata,
// or no "animation" object), every frame once in order for the frame time (1 tick without an
// "animation" object). frameCount is limited to kMaxAnimationFrames; below 1 the plan is empty.
AnimationPlan planAnimation(const TextureMetadata* metadata, int frameCount);

}  // namespace drovik
