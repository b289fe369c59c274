// sounds.json over arbitrary text: the parse, a merge into itself and a pick of every event.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/audio/sound_registry.h"

// Parses the input as sounds.json text and traps if a parsed entry has an empty name or a weight
// of zero or less, or if a pick yields an empty name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    drovik::SoundRegistry registry = drovik::SoundRegistry::parse(text);
    for (const auto& [name, event] : registry.events)
        for (const drovik::SoundEntry& e : event.sounds)
            if (e.name.empty() || e.weight <= 0) __builtin_trap();
    drovik::SoundRegistry twice = registry;
    twice.merge(drovik::SoundRegistry::parse(text));
    // The fixed seed makes an input give the same picks on each run, so a failure can be repeated.
    std::mt19937 random(1);
    for (const auto& [name, event] : twice.events) {
        std::optional<drovik::SoundChoice> c = twice.pick(name, random);
        if (c && c->name.empty()) __builtin_trap();
    }
    return 0;
}
