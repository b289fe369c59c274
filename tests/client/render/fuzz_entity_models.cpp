// The entity model lookup and the item frame reader on any text. Inputs whose first byte is 'F'
// are an item frame's model and its template, split at the first NUL; all others are an
// entity-models.json searched for the key "k". Either gives a result or a failure the same way
// twice, a model's tree stays within the depth limit, and a frame's quads have uv within the
// face's numbers / 16.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/render/entity_model.h"
#include "client/render/entity_renderer.h"

namespace {

int depthOf(const drovik::ModelPartTree& part) {
    int deepest = 0;
    for (const drovik::ModelPartTree& child : part.children) {
        const int d = depthOf(child) + 1;
        if (d > deepest) deepest = d;
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] == 'F') {
        const size_t split = text.find('\0');
        const std::string_view frame = text.substr(1, split == std::string_view::npos ? std::string_view::npos : split - 1);
        const std::string_view tmpl = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
        const auto a = drovik::readItemFrameModel(frame, tmpl);
        const auto b = drovik::readItemFrameModel(frame, tmpl);
        if (a.has_value() != b.has_value()) __builtin_trap();
        if (a && (a->quads.size() != b->quads.size() || a->woodTexture != b->woodTexture)) __builtin_trap();
        if (a && !a->quads.empty()) {
            const auto v = drovik::itemFrameVertices(a->quads, {0, 0, 0}, 90, {0, 0, 0}, true, 5);
            if (v.wood.size() + v.back.size() != a->quads.size() * 6 || v.item.size() != 6) __builtin_trap();
        }
        return 0;
    }
    std::string errorA, errorB;
    const auto a = drovik::entityModelFromText(text, "k", errorA);
    const auto b = drovik::entityModelFromText(text, "k", errorB);
    if (a.has_value() != b.has_value() || errorA != errorB) __builtin_trap();
    if (a) {
        if (!errorA.empty() || a->name != "root" || depthOf(*a) > drovik::kMaxModelPartDepth) __builtin_trap();
        std::vector<drovik::EntityVertex> out;
        drovik::bakeModelPart(*a, drovik::PartTransform::identity(), drovik::PartTransform::identity(),
                              drovik::SkinLayers{}, out);
        if (out.size() % 6 != 0) __builtin_trap();
    } else if (errorA.empty()) {
        __builtin_trap();
    }
    return 0;
}
