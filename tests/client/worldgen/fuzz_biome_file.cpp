// The biome file reader: any parsed document fills a biome without failing; colours are 24-bit
// values or absent, and reading is stable.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/worldgen/biome_registry.h"

namespace {

using namespace drovik::worldgen;

// An absent colour must hold rgb 0, so that two absent colours cannot differ in a leftover value.
// A trap ends the process, which the fuzzer records as a finding.
void checkColour(const OptionalColour& c) {
    if (c.present && (c.rgb < 0 || c.rgb > 0xFFFFFF)) __builtin_trap();
    if (!c.present && c.rgb != 0) __builtin_trap();
}

// Every node is offered to readColour, whatever its kind. The depth test comes after the check, so
// nodes at depth 65 are still checked but their children are not, which bounds the recursion.
void walkColours(const JsonValue& v, size_t depth) {
    checkColour(readColour(&v));
    if (depth > 64) return;
    for (const auto& e : v.elements) walkColours(e, depth + 1);
    for (const auto& m : v.members) walkColours(m.value, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue root;
    std::string error;
    if (!parseJson(text, root, error)) return 0;
    walkColours(root, 0);
    const Biome a = readBiome(root, "zuriredev:fuzz");
    const Biome b = readBiome(root, "zuriredev:fuzz");
    for (const auto* c : {&a.waterColour, &a.foliageColour, &a.dryFoliageColour, &a.grassColour, &a.skyColour,
                          &a.fogColour, &a.waterFogColour})
        checkColour(*c);
    if (static_cast<uint8_t>(a.grassColourModifier) > 2) __builtin_trap();
    // NaN is unequal to itself, so the last clause accepts two NaN temperatures as the same; a
    // plain comparison would trap on a stable read.
    const bool same = a.waterColour == b.waterColour && a.skyColour == b.skyColour && a.frozen == b.frozen &&
                      a.hasPrecipitation == b.hasPrecipitation && a.grassColourModifier == b.grassColourModifier &&
                      (a.temperature == b.temperature || (a.temperature != a.temperature && b.temperature != b.temperature));
    if (!same) __builtin_trap();
    return 0;
}
