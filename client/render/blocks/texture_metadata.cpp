/*
 * Parses a texture's JSON metadata into plain settings, and later turns those settings into the
 * order in which a frame strip plays. The text does not tell how many frames the strip has, so
 * readTextureMetadata keeps frame indices as written, negative or too large ones included, and
 * planAnimation drops those once it is given the count. Numbers pass through saturating helpers,
 * so an extreme value becomes a limit instead of an undefined conversion. No state is kept between
 * calls.
 */
#include "client/render/blocks/texture_metadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "client/render/blocks/mipmaps.h"
#include "client/render/blocks/model_files.h"

namespace drovik {

using nlohmann::json;

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// The whole part of a number, saturated to the 32-bit range; none for anything else.
std::optional<int32_t> saturatedInt(const json* value) {
    if (!value) return std::nullopt;
    // nlohmann's is_number_integer is also true for unsigned numbers, so this test comes first:
    // 2^63 read as int64_t would turn negative and clamp to the lowest value instead of the
    // highest.
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        return v > uint64_t(kIntMax) ? kIntMax : int32_t(v);
    }
    if (value->is_number_integer()) return int32_t(std::clamp<int64_t>(value->get<int64_t>(), kIntMin, kIntMax));
    if (value->is_number_float()) {
        const double v = value->get<double>();
        if (std::isnan(v)) return std::nullopt;
        // The limits are tested before the cast, since converting an out-of-range double to
        // int32_t is undefined: 2.9 gives 2, 1e12 gives 2^31 - 1.
        if (v >= double(kIntMax)) return kIntMax;
        if (v <= double(kIntMin)) return kIntMin;
        return int32_t(std::trunc(v));
    }
    return std::nullopt;
}

float saturatedFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return float(std::clamp(v, -kMax, kMax));
}

}  // namespace

TextureMetadata readTextureMetadata(std::string_view text, std::string* why) {
    TextureMetadata metadata;
    auto root = parseModelJson(text, why);
    if (!root || !root->is_object()) return metadata;

    if (const json* texture = jsonMember(*root, "texture"); texture && texture->is_object()) {
        if (const std::string* name = jsonString(jsonMember(*texture, "mipmap_strategy")))
            metadata.mipmapStrategy = mipmapStrategyFromName(*name);
        if (auto bias = jsonNumber(jsonMember(*texture, "alpha_cutoff_bias"))) metadata.alphaCutoffBias = saturatedFloat(*bias);
    }

    const json* animation = jsonMember(*root, "animation");
    if (!animation || !animation->is_object()) return metadata;
    metadata.animation = true;
    metadata.frameTime = std::max(1, saturatedInt(jsonMember(*animation, "frametime")).value_or(1));
    const json* frames = jsonMember(*animation, "frames");
    if (!frames || !frames->is_array()) return metadata;
    for (const json& element : *frames) {
        if (metadata.frames.size() >= kMaxAnimationEntries) break;
        // An element that is neither a number nor an object still takes its place in the list, as
        // frame 0 for the common frame time.
        AnimationFrameEntry entry{0, metadata.frameTime};
        if (element.is_number()) {
            // A number is a frame index; NaN cannot come from JSON text.
            entry.index = saturatedInt(&element).value_or(0);
        } else if (element.is_object()) {
            entry.index = saturatedInt(jsonMember(element, "index")).value_or(0);
            entry.time = saturatedInt(jsonMember(element, "time")).value_or(metadata.frameTime);
        }
        entry.time = std::max(1, entry.time);
        metadata.frames.push_back(entry);
    }
    return metadata;
}

AnimationPlan planAnimation(const TextureMetadata* metadata, int frameCount) {
    AnimationPlan plan;
    frameCount = std::min(frameCount, kMaxAnimationFrames);
    if (frameCount < 1) return plan;
    auto add = [&plan](int frame, int32_t time) {
        plan.sequence.push_back(uint16_t(frame));
        plan.times.push_back(time);
        constexpr int64_t kTotalMax = std::numeric_limits<int64_t>::max();
        // Compares by subtraction because adding first could overflow; time is at least 1 here, so
        // the difference itself cannot.
        plan.totalTime = plan.totalTime > kTotalMax - time ? kTotalMax : plan.totalTime + time;
    };
    if (metadata && metadata->animation)
        for (const AnimationFrameEntry& entry : metadata->frames)
            if (entry.index >= 0 && entry.index < frameCount) add(entry.index, std::max(1, entry.time));
    // With four frames, entries 0, 7, 2 play as 0, 2, while entries 7 and -1 alone leave nothing
    // and give 0, 1, 2, 3.
    if (plan.sequence.empty()) {
        const int32_t time = metadata && metadata->animation ? std::max(1, metadata->frameTime) : 1;
        for (int frame = 0; frame < frameCount; ++frame) add(frame, time);
    }
    return plan;
}

}  // namespace drovik
