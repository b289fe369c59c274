#pragma once
// The merged "sounds.json" of the assets and resource packs: sound events by name, each a weighted
// list of sound files or other events, and the random pick of one sound for an event.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace drovik {

class ResourceManager;

struct SoundEntry {
    std::string name;  // a path below "sounds/" without ".ogg", or an event's name when isEvent
    float volume = 1;
    float pitch = 1;
    int32_t weight = 1;
    bool stream = false;
    bool isEvent = false;
};

struct SoundEvent {
    std::vector<SoundEntry> sounds;
    bool replace = false;
};

struct SoundChoice {
    std::string name;
    float volume = 1;
    float pitch = 1;
    bool stream = false;
};

// A weight read from a file as an int: NaN gives 0 (so the entry is dropped), values beyond the
// int range the nearest end.
int32_t soundWeight(double value);

class SoundRegistry {
public:
    // Every copy of "sounds.json", the base assets' first, merged.
    static SoundRegistry load(const ResourceManager& resources);
    // One file's events; empty when the text is not strict JSON.
    static SoundRegistry parse(const std::string& text);
    void merge(SoundRegistry&& file);

    std::optional<SoundChoice> pick(const std::string& event, std::mt19937& random) const;
    std::optional<SoundChoice> resolve(const std::string& event, std::mt19937& random, int depth) const;
    const SoundEvent* find(const std::string& event) const;

    size_t size() const { return events.size(); }

    std::unordered_map<std::string, SoundEvent> events;
};

}  // namespace drovik
