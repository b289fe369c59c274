// The readers of facts.json and gameplay-facts.json, the two large block data files, which are
// read as event streams instead of documents.
#include "client/data/block_facts_reader.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drovik::blockfacts {

namespace {

using json = nlohmann::json;

// Ten characters; the names handed back by readDefaultStates have it cut off.
constexpr std::string_view kPrefix = "zuriredev:";

bool startsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// Cuts off the fraction and saturates, because casting a NaN or an out-of-range double to an
// integer is undefined in C++. So -2.9 gives -2 and 1e12 gives INT32_MAX.
int32_t truncateToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Base of the two SAX handlers: the events a handler does not care about.
struct SaxBase {
    std::string error;
    bool binary(json::binary_t&) { return true; }
    // Returning false stops the parse. The message is kept because sax_parse itself reports no
    // more than success or failure.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }
};

// facts.json: "zuriredev:" block names mapped to default state ids, two levels down.
struct DefaultStatesHandler : SaxBase {
    int depth = 0;
    std::string lastKey;
    std::unordered_map<std::string, int32_t> defaults;

    // In {"a": {"zuriredev:stone": 1}} the number arrives at depth 2 with lastKey
    // "zuriredev:stone", so defaults gets "stone" with 1. Numbers at other depths and keys without
    // the prefix are passed over.
    void number(int32_t v) {
        if (depth == 2 && startsWith(lastKey, kPrefix)) defaults[lastKey.substr(kPrefix.size())] = v;
    }
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t v) {
        number(static_cast<int32_t>(v));
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        number(static_cast<int32_t>(v));
        return true;
    }
    bool number_float(json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool start_object(std::size_t) {
        ++depth;
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    // Arrays count as levels just as objects do, which keeps numbers nested further down from
    // looking like second-level values.
    bool start_array(std::size_t) {
        ++depth;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }
    // One key is enough to remember, since a plain value follows its key directly in the event
    // stream.
    bool key(std::string& k) {
        lastKey = k;
        return true;
    }
};

struct FlagKey {
    const char* key;
    uint16_t bit;
};
// The JSON members that become flag bits. GameplayFactsHandler::number searches this table after
// the members that have a field of their own, so a further flag needs just a row here.
constexpr FlagKey kFlagKeys[] = {
    {"solid_render", BlockStateFlag::SolidRender}, {"can_occlude", BlockStateFlag::CanOcclude},
    {"liquid", BlockStateFlag::Liquid},           {"replaceable", BlockStateFlag::Replaceable},
    {"full_collision", BlockStateFlag::FullCollision}, {"block_entity", BlockStateFlag::HasBlockEntity},
    {"random_ticks", BlockStateFlag::RandomTicks}, {"skylight_down", BlockStateFlag::SkylightDown},
    {"requires_tool", BlockStateFlag::RequiresTool}, {"ignited_by_lava", BlockStateFlag::IgnitedByLava},
    {"offset", BlockStateFlag::RandomOffset},      {"shape_occlusion", BlockStateFlag::ShapeOcclusion},
};

// gameplay-facts.json: the state objects are the objects three levels down.
struct GameplayFactsHandler : SaxBase {
    std::vector<BlockStateInfo>& states;
    // Both are the caller's. The vectors in scratch must be at least as long as states, since
    // end_object checks an id against states alone and then uses it for scratch too.
    StateScratch& scratch;
    int depth = 0;
    // The latest key seen at each depth. Deeper slots keep old keys after an object closes, so a
    // key means something only together with a check of depth.
    std::string keys[8];
    BlockStateInfo record;
    // -1 means that no id has been read for the current object; such an object is not stored.
    int32_t id = -1;
    bool model = false;
    std::string item, step;
    float volume = 1.0f, pitch = 1.0f;
    uint64_t stored = 0;

    GameplayFactsHandler(std::vector<BlockStateInfo>& s, StateScratch& sc) : states(s), scratch(sc) {}

    const std::string& keyAt(int d) const {
        static const std::string none;
        return d >= 0 && d < 8 ? keys[d] : none;
    }

    // Handles numbers and booleans alike. Depth 3 is the state object itself and depth 4 with
    // keys[3] == "sound" is its sound object; numbers elsewhere are ignored.
    void number(double x) {
        if (depth == 3) {
            const std::string& k = keys[3];
            if (k == "id") {
                id = truncateToInt(x);
            } else if (k == "emission" || k == "dampening") {
                // NaN is replaced first because clamp would let it through to the cast. After that
                // 15.7 becomes 15 and -2 becomes 0.
                const double c = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 15.0);
                (k == "emission" ? record.emission : record.dampening) = static_cast<uint8_t>(c);
            } else if (k == "hardness") {
                record.hardness = static_cast<float>(x);
            } else if (k == "explosion_resistance") {
                record.explosionResistance = static_cast<float>(x);
            } else if (k == "friction") {
                record.friction = static_cast<float>(x);
            } else if (k == "speed_factor") {
                record.speedFactor = static_cast<float>(x);
            } else if (k == "jump_factor") {
                record.jumpFactor = static_cast<float>(x);
            } else {
                for (const FlagKey& f : kFlagKeys)
                    if (k == f.key) {
                        if (x != 0.0) record.flags |= f.bit;  // a NaN is not 0
                        break;
                    }
            }
        } else if (depth == 4 && keys[3] == "sound") {
            if (keys[4] == "volume") volume = static_cast<float>(x);
            if (keys[4] == "pitch") pitch = static_cast<float>(x);
        }
    }

    bool null() { return true; }
    // Passing booleans on as 1 and 0 lets a flag be written either as true or as 1.
    bool boolean(bool b) {
        number(b ? 1.0 : 0.0);
        return true;
    }
    bool number_integer(json::number_integer_t v) {
        number(static_cast<double>(v));
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        number(static_cast<double>(v));
        return true;
    }
    bool number_float(json::number_float_t v, const std::string&) {
        number(v);
        return true;
    }
    bool string(std::string& s) {
        if (depth == 3) {
            // A push word not listed here gives 0, the same as an unknown reaction.
            const std::string& k = keys[3];
            if (k == "render_shape") model = s == "MODEL";
            else if (k == "push")
                record.pushReaction = s == "DESTROY" ? 1 : s == "BLOCK" ? 2 : s == "IGNORE" ? 3 : s == "PUSH_ONLY" ? 4 : 0;
            else if (k == "item")
                item = s;
        } else if (depth == 5 && keys[3] == "sound" && keys[4] == "step" && keys[5] == "id") {
            // The sound name sits two objects below the state, as in "sound": {"step": {"id":
            // ...}}, hence depth 5.
            step = s;
        }
        return true;
    }
    bool start_object(std::size_t) {
        // The increment comes first, so this is true for the object just opened. Everything is
        // reset here, so members left out by one state never carry over from the state before it.
        if (++depth == 3) {
            record = BlockStateInfo{};
            id = -1;
            model = false;
            item.clear();
            step.clear();
            volume = pitch = 1.0f;
        }
        return true;
    }
    bool end_object() {
        // The record is stored when the object closes because "id" may come after other members.
        // The depth is still 3 here, as it is lowered only at the end.
        if (depth == 3 && id >= 0 && static_cast<size_t>(id) < states.size()) {
            if (model) record.flags |= BlockStateFlag::ModelShape;
            states[static_cast<size_t>(id)] = record;
            // Item and sound are kept for default states only, which avoids holding two strings
            // for every state.
            if (scratch.isDefault[static_cast<size_t>(id)]) {
                scratch.item[static_cast<size_t>(id)] = item;
                scratch.step[static_cast<size_t>(id)] = step;
                scratch.sound[static_cast<size_t>(id)] = {volume, pitch};
            }
            // Counts objects and not distinct ids: an id that occurs twice counts twice, and the
            // later record replaces the earlier one.
            ++stored;
        }
        --depth;
        return true;
    }
    bool start_array(std::size_t) {
        ++depth;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }
    bool key(std::string& k) {
        // Keys nested deeper than the array are dropped, but depth goes on counting, so the levels
        // still match when the parser comes back up.
        if (depth >= 0 && depth < 8) keys[depth] = k;
        return true;
    }
};

}  // namespace

std::unordered_map<std::string, int32_t> readDefaultStates(const std::string& text) {
    DefaultStatesHandler handler;
    // The handler's other events all return true, so a false result comes from parse_error and
    // error holds its message.
    if (!json::sax_parse(text, &handler)) throw std::runtime_error("facts.json: " + handler.error);
    return std::move(handler.defaults);
}

// Records are written as the parse goes along, so when this throws, states and scratch may already
// be partly filled.
uint64_t readGameplayFacts(const std::string& text, std::vector<BlockStateInfo>& states, StateScratch& scratch) {
    GameplayFactsHandler handler(states, scratch);
    // Text after the top-level value is left to the outline reader to refuse.
    if (!json::sax_parse(text, &handler, nlohmann::detail::input_format_t::json, false))
        throw std::runtime_error("gameplay-facts.json: " + handler.error);
    return handler.stored;
}

}  // namespace drovik::blockfacts
