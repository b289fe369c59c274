// sounds.json through a SAX handler that keeps only the fields the game needs.
#include "client/audio/sound_registry.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

using nlohmann::json;

// Values start at 1 because top() gives 0 while no container is open. Other marks an object or
// array whose contents are skipped.
enum Container : int32_t { TopLevel = 1, EventObject = 2, SoundsArray = 3, EntryObject = 4, Other = 5 };

// Tracks the open containers on a stack and takes a value only when both the top container and the
// last key fit. A "volume" nested in some unknown object of an entry therefore lands under Other
// and changes nothing.
class SoundsHandler final : public nlohmann::json_sax<json> {
public:
    explicit SoundsHandler(std::unordered_map<std::string, SoundEvent>& map) : map_(map) {}

    bool null() override { return true; }
    bool boolean(bool value) override {
        if (top() == EntryObject && key_ == "stream") entry_.stream = value;
        else if (top() == EventObject && key_ == "replace") event_.replace = value;
        return true;
    }
    bool number_integer(number_integer_t value) override { return number(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(double(value)); }
    bool number_float(number_float_t value, const string_t&) override { return number(double(value)); }
    bool string(string_t& value) override {
        // A bare string is a whole entry: it keeps the default volume, pitch and weight of 1 and
        // counts as a sound file, not an event.
        if (top() == SoundsArray) {
            entry_ = SoundEntry{};
            entry_.name = value;
            finishEntry();
        } else if (top() == EntryObject) {
            if (key_ == "name") entry_.name = value;
            else if (key_ == "type") entry_.isEvent = value == "event";
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        if (stack_.empty()) {
            stack_.push_back(TopLevel);
        } else if (top() == TopLevel) {
            stack_.push_back(EventObject);
            eventName_ = key_;
            event_ = SoundEvent{};
            // Without this reset, an event lacking a "sounds" array would be stored because an
            // earlier one had it.
            hasSounds_ = false;
        } else if (top() == SoundsArray) {
            stack_.push_back(EntryObject);
            entry_ = SoundEntry{};
        } else {
            stack_.push_back(Other);
        }
        return true;
    }
    bool key(string_t& value) override {
        key_ = value;
        return true;
    }
    bool end_object() override { return end(); }
    bool start_array(std::size_t) override {
        if (top() == EventObject && key_ == "sounds") {
            stack_.push_back(SoundsArray);
            hasSounds_ = true;
        } else {
            stack_.push_back(Other);
        }
        return true;
    }
    bool end_array() override { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int32_t top() const { return stack_.empty() ? 0 : stack_.back(); }

    bool number(double v) {
        if (top() != EntryObject) return true;
        if (key_ == "volume") entry_.volume = float(v);
        else if (key_ == "pitch") entry_.pitch = float(v);
        else if (key_ == "weight") entry_.weight = soundWeight(v);
        return true;
    }

    bool end() {
        if (stack_.empty()) return true;
        const int32_t popped = stack_.back();
        stack_.pop_back();
        // An event is stored only if it had a "sounds" array, even an empty one, so "replace"
        // alone has no effect. When one file names an event twice, try_emplace keeps the first.
        if (popped == EntryObject) finishEntry();
        else if (popped == EventObject && hasSounds_) map_.try_emplace(eventName_, std::move(event_));
        return true;
    }

    void finishEntry() {
        // Stored weights are thus at least 1, which resolve relies on when it casts them to
        // unsigned and draws up to total - 1.
        if (!entry_.name.empty() && entry_.weight > 0) event_.sounds.push_back(std::move(entry_));
        entry_ = SoundEntry{};
    }

    std::unordered_map<std::string, SoundEvent>& map_;
    std::vector<int32_t> stack_;
    std::string key_;
    std::string eventName_;
    SoundEvent event_;
    SoundEntry entry_;
    bool hasSounds_ = false;
};

}  // namespace

int32_t soundWeight(double v) {
    if (std::isnan(v)) return 0;
    // Both range checks come before the cast, since converting a double outside the int range is
    // undefined. The cast cuts the fraction: 2.9 gives 2, and 0.5 gives 0, so that entry is
    // dropped.
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

SoundRegistry SoundRegistry::load(const ResourceManager& resources) {
    SoundRegistry registry;
    for (const std::string& text : resources.readAll(ResourceLocation{"zuriredev", "sounds.json"}))
        registry.merge(parse(text));
    return registry;
}

SoundRegistry SoundRegistry::parse(const std::string& text) {
    SoundRegistry file;
    // The handler writes straight into file.events, so a text that breaks off halfway has already
    // stored some events; clearing them on failure makes a file count whole or not at all.
    SoundsHandler handler(file.events);
    // Strict: no comments, nothing but white space after the value.
    if (!json::sax_parse(text, &handler, json::input_format_t::json, true, false)) file.events.clear();
    return file;
}

void SoundRegistry::merge(SoundRegistry&& file) {
    // If the registry lists a and the file lists b for the same event, the result is a, b, or just
    // b when the file sets replace. An empty replacing list leaves the event known but with
    // nothing to pick.
    for (auto& [name, event] : file.events) {
        auto it = events.find(name);
        if (it == events.end()) {
            events.emplace(name, std::move(event));
        } else if (event.replace) {
            it->second.sounds = std::move(event.sounds);
            it->second.replace = true;
        } else {
            auto& list = it->second.sounds;
            list.insert(list.end(), std::make_move_iterator(event.sounds.begin()),
                        std::make_move_iterator(event.sounds.end()));
        }
    }
}

std::optional<SoundChoice> SoundRegistry::pick(const std::string& event, std::mt19937& random) const {
    return resolve(event, random, 0);
}

std::optional<SoundChoice> SoundRegistry::resolve(const std::string& event, std::mt19937& random, int depth) const {
    auto it = events.find(event);
    // The depth limit ends events that refer to each other in a loop: depths 0 to 8 are looked up,
    // 9 gives nothing. The check for an empty list keeps total - 1 from wrapping around.
    if (it == events.end() || it->second.sounds.empty() || depth > 8) return std::nullopt;
    const std::vector<SoundEntry>& list = it->second.sounds;
    uint32_t total = 0;
    for (const SoundEntry& e : list) total += uint32_t(e.weight);
    uint32_t choice = std::uniform_int_distribution<uint32_t>(0, total - 1)(random);
    size_t at = 0;
    // Walks the weights until the draw falls inside one. With weights 2, 1, 3 the draw is 0 to 5;
    // a draw of 4 becomes 2, then 1, and stops at the third entry.
    while (uint32_t(list[at].weight) <= choice && at + 1 < list.size()) {
        choice -= uint32_t(list[at].weight);
        ++at;
    }
    const SoundEntry& chosen = list[at];
    if (!chosen.isEvent) return SoundChoice{chosen.name, chosen.volume, chosen.pitch, chosen.stream};
    std::optional<SoundChoice> inner = resolve(chosen.name, random, depth + 1);
    if (!inner) return std::nullopt;
    // Factors multiply along the chain of events: a sound at volume 0.5 reached through an entry
    // at 0.8 plays at 0.4. One streaming entry on the way is enough to stream the sound.
    inner->volume *= chosen.volume;
    inner->pitch *= chosen.pitch;
    inner->stream = inner->stream || chosen.stream;
    return inner;
}

const SoundEvent* SoundRegistry::find(const std::string& event) const {
    auto it = events.find(event);
    return it == events.end() ? nullptr : &it->second;
}

}  // namespace drovik
