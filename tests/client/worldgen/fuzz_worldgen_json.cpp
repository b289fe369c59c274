// The world-generation JSON reader: any bytes parse or fail with a message; a tree that parses is
// walked with every getter, and reading the same text twice gives the same tree.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/worldgen/json.h"

namespace {

using drovik::worldgen::JsonValue;

size_t walk(const JsonValue& v, size_t depth) {
    int32_t i = 0;
    float f = 0;
    double d = 0;
    (void)v.getInt(i);
    (void)v.getFloat(f);
    (void)v.getDouble(d);
    if (v.kind == JsonValue::Kind::Number && v.text.empty()) __builtin_trap();
    if (depth > drovik::worldgen::kMaxJsonDepth + 1) __builtin_trap();
    size_t nodes = 1;
    for (const auto& e : v.elements) nodes += walk(e, depth + 1);
    for (const auto& m : v.members) {
        if (v.find(m.key) == nullptr) __builtin_trap();
        nodes += walk(m.value, depth + 1);
    }
    return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue first, second;
    std::string error;
    const bool ok = drovik::worldgen::parseJson(text, first, error);
    if (!ok && error.empty()) __builtin_trap();
    const size_t nodes = walk(first, 0);
    std::string again;
    if (drovik::worldgen::parseJson(text, second, again) != ok || walk(second, 0) != nodes) __builtin_trap();
    return 0;
}
