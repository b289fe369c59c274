/*
 * Reads one command argument from a typed line, starting at a given offset, and reports either
 * where it ends, that more text is needed, or why it is invalid. parseArgument picks a reader by
 * the node's parser id, and the readers share word splitting, number parsing and bracket matching.
 * No state is kept between calls, so the offset in a result is the only progress a caller gets.
 * Values are checked but not returned, and a separating blank after the argument is left unread.
 */
#include "client/session/commands/argument_types.h"

#include <algorithm>
#include <cmath>

#include "client/app/core/c_locale.h"

namespace drovik {

namespace {

constexpr char kBlank = ' ';

// The word at `position`: up to the next blank or the line's end.
std::string_view wordAt(std::string_view line, uint64_t position) {
    // substr throws when the offset is past the line's end, so callers must keep position at or
    // below line.size(). An offset equal to the size is fine and gives an empty word, as does one
    // that sits on a blank.
    const std::string_view rest = line.substr(position);
    return rest.substr(0, rest.find(kBlank));
}

// The three possible outcomes. The first flag marks success and the second marks text that is
// valid so far but unfinished; a failure has both false and is the only one with a message. The
// offset is the argument's end, the line's end, or the argument's start, in that order.
ArgumentResult readTo(uint64_t end) { return {true, false, end, {}}; }
ArgumentResult incomplete(std::string_view line) { return {false, true, line.size(), {}}; }
ArgumentResult failure(uint64_t position, std::string message) { return {false, false, position, std::move(message)}; }

// Adds only the closing quote; the opening one has to be the last character of `before`.
std::string quoted(std::string_view before, std::string_view text) {
    std::string message(before);
    message += text;
    message += '\'';
    return message;
}

ArgumentResult readNumber(const CommandNode& node, std::string_view line, uint64_t position) {
    const std::string_view word = wordAt(line, position);
    if (word.empty()) return incomplete(line);
    // Only the integer parser refuses fractions and exponents. Double and float are read alike and
    // differ just in the error text.
    const bool integer = node.parser == "brigadier:integer";
    const std::optional<double> value = parseNumber(word, integer);
    if (!value)
        return failure(position, integer ? "Expected integer"
                                 : node.parser == "brigadier:double" ? "Expected double"
                                                                     : "Expected float");
    // The bound's text is quoted as stored: a bound written 0.0 in the file reads 0.000000.
    auto outside = [&](const char* relation, const std::string& bound) {
        std::string message = integer ? "Integer" : "Value";
        message += relation;
        message += bound;
        message += ", found ";
        message += word;
        return failure(position, std::move(message));
    };
    // Both bounds are inclusive and optional. With min 0, the word -5 fails with "Integer must not
    // be less than 0, found -5", while 0 itself passes.
    if (const std::string* min = node.findProperty("min"); min && *value < atofC(min->c_str()))
        return outside(" must not be less than ", *min);
    if (const std::string* max = node.findProperty("max"); max && *value > atofC(max->c_str()))
        return outside(" must not be more than ", *max);
    return readTo(position + word.size());
}

ArgumentResult readString(const CommandNode& node, std::string_view line, uint64_t position) {
    const std::string* type = node.findProperty("type");
    // Greedy text takes the rest of the line, blanks included, so nothing can follow it.
    if (type && *type == "greedy") return position >= line.size() ? incomplete(line) : readTo(line.size());
    const std::string_view word = wordAt(line, position);
    if (word.empty()) return incomplete(line);
    // The opening quote is checked on the word, but the closing one is sought in the whole line.
    // For "a b" in quotes at offset 0, the closing quote is at 4 and the result ends at 5. Without
    // the phrase type, a quote is an ordinary character.
    if (type && *type == "phrase" && word.front() == '"') {
        // No escapes: the phrase ends at the next double quote, perhaps words later.
        const size_t close = line.find('"', position + 1);
        return close == std::string_view::npos ? incomplete(line) : readTo(close + 1);
    }
    return readTo(position + word.size());
}

ArgumentResult readEntity(std::string_view line, uint64_t position) {
    const std::string_view word = wordAt(line, position);
    if (word.empty()) return incomplete(line);
    if (word.front() != '@') return readTo(position + word.size());  // a player name or id
    // A lone @ may still get its selector letter, so it is unfinished, not wrong.
    if (word.size() == 1) return incomplete(line);
    if (std::string_view("aeprsn").find(word[1]) == std::string_view::npos)
        return failure(position, quoted("Unknown selector type '", word.substr(0, 2)));
    // What follows the two bytes directly is the parser's business, unless it opens the options.
    uint64_t end = position + 2;
    // Options can contain blanks, for instance in a quoted name, so their end comes from bracket
    // matching and not from the word.
    if (end < line.size() && line[end] == '[') {
        const int64_t close = skipBracketed(line, end);
        if (close < 0) return incomplete(line);
        end = uint64_t(close);
    }
    return readTo(end);
}

ArgumentResult readRegistryId(const CommandNode& node, std::string_view line, uint64_t position,
                              const CommandContext& context) {
    if (wordAt(line, position).empty()) return incomplete(line);
    const std::string_view rest = line.substr(position);
    // The id stops at a blank or at the first opening bracket. find_first_of gives npos when there
    // is none, which min turns into the remaining length.
    const std::string_view id = rest.substr(0, std::min(rest.size(), rest.find_first_of("[{ ")));
    const bool item = node.parser == "zuriredev:item_stack";
    // Only a block predicate may name a tag with a leading #, and tags skip the lookup below
    // because the list is asked for blocks or items.
    const bool tag = node.parser == "zuriredev:block_predicate" && !id.empty() && id.front() == '#';
    if (!tag && context.registryIds) {
        const std::vector<std::string>& ids = context.registryIds(item ? "zuriredev:item" : "zuriredev:block");
        // An empty list, like an absent registryIds, means the id can't be checked, so it is
        // accepted as typed.
        if (!ids.empty()) {
            const std::string full = addZuriredevPrefix(id);
            // Binary search requires the list to be in ascending order and to hold full ids, which
            // is why the prefix is added first. The error shows the prefixed form too.
            if (!std::binary_search(ids.begin(), ids.end(), full))
                return failure(position, quoted(item ? "Unknown item '" : "Unknown block type '", full));
        }
    }
    // Block properties in square brackets and data in braces, any number of groups.
    uint64_t end = position + id.size();
    // In chest[facing=north]{Items:[]} the id ends at 5, the first group at 19 and the second at
    // 29, which is the result. A blank ends the loop, so a group must directly follow what
    // precedes it.
    while (end < line.size() && (line[end] == '[' || line[end] == '{')) {
        const int64_t close = skipBracketed(line, end);
        if (close < 0) return incomplete(line);
        end = uint64_t(close);
    }
    return readTo(end);
}

// Reads `count` words separated by single blanks. `whole` restricts absolute numbers to integers,
// but an offset after ~ or ^ may always have a fraction. For "~ ~1.5 -3" with count 3, the words
// start at 0, 2 and 7 and the result ends at 9.
ArgumentResult readCoordinates(std::string_view line, uint64_t position, int count, bool whole) {
    uint64_t start = position;
    for (int i = 0;; ++i) {
        const std::string_view token = wordAt(line, start);
        if (token.empty()) return incomplete(line);
        bool valid;
        if (token.front() == '~' || token.front() == '^')
            valid = token.size() == 1 || parseNumber(token.substr(1), false).has_value();
        else
            valid = parseNumber(token, whole).has_value();
        // The error points to the start of the whole argument, not to the coordinate that failed.
        if (!valid) return failure(position, "Expected a coordinate");
        const uint64_t end = start + token.size();
        if (i + 1 == count) return readTo(end);
        // Stopping here when words are still due also keeps the next start, one past the blank,
        // within the line.
        if (end >= line.size()) return incomplete(line);
        start = end + 1;
    }
}

ArgumentResult readTime(std::string_view line, uint64_t position) {
    const std::string_view word = wordAt(line, position);
    if (word.empty()) return incomplete(line);
    std::string_view number = word;
    // The unit is optional: 10s is checked as 10, and 10 as it stands. A bare s leaves an empty
    // number, which parseNumber rejects.
    if (const char unit = number.back(); unit == 'd' || unit == 's' || unit == 't') number.remove_suffix(1);
    if (!parseNumber(number, false)) return failure(position, quoted("Invalid time '", word));
    return readTo(position + word.size());
}

ArgumentResult readBracketed(std::string_view line, uint64_t position) {
    const int64_t close = skipBracketed(line, position);
    return close < 0 ? incomplete(line) : readTo(uint64_t(close));
}

}  // namespace

ArgumentResult parseArgument(const CommandNode& node, std::string_view line, uint64_t position,
                             const CommandContext& context) {
    // Every reader relies on this clamp, since wordAt would throw on an offset beyond the line.
    position = std::min<uint64_t>(position, line.size());
    const std::string& id = node.parser;
    if (id == "brigadier:integer" || id == "brigadier:double" || id == "brigadier:float")
        return readNumber(node, line, position);
    if (id == "brigadier:bool") {
        const std::string_view word = wordAt(line, position);
        if (word.empty()) return incomplete(line);
        if (word == "true" || word == "false") return readTo(position + word.size());
        return failure(position, quoted("Invalid bool, expected true or false but found '", word));
    }
    if (id == "brigadier:string") return readString(node, line, position);
    if (id == "zuriredev:gamemode") {
        const std::string_view word = wordAt(line, position);
        if (word.empty()) return incomplete(line);
        if (word == "survival" || word == "creative" || word == "adventure" || word == "spectator")
            return readTo(position + word.size());
        return failure(position, quoted("Invalid game mode '", word));
    }
    if (id == "zuriredev:entity" || id == "zuriredev:game_profile") return readEntity(line, position);
    if (id == "zuriredev:item_stack" || id == "zuriredev:block_state" || id == "zuriredev:block_predicate")
        return readRegistryId(node, line, position, context);
    if (id == "zuriredev:block_pos") return readCoordinates(line, position, 3, true);
    if (id == "zuriredev:column_pos") return readCoordinates(line, position, 2, true);
    if (id == "zuriredev:vec3") return readCoordinates(line, position, 3, false);
    if (id == "zuriredev:vec2" || id == "zuriredev:rotation") return readCoordinates(line, position, 2, false);
    if (id == "zuriredev:time") return readTime(line, position);
    // Free text and structured text alike run to the line's end here; their content is not
    // checked.
    if (id == "zuriredev:message" || id == "zuriredev:component" || id == "zuriredev:style" || id == "zuriredev:dialog")
        return position >= line.size() ? incomplete(line) : readTo(line.size());
    if (id == "zuriredev:nbt_compound_tag") {
        if (position >= line.size()) return incomplete(line);
        if (line[position] != '{') return failure(position, "Expected '{'");
        return readBracketed(line, position);
    }
    if (id == "zuriredev:nbt_tag") {
        if (position >= line.size()) return incomplete(line);
        if (line[position] == '[' || line[position] == '{') return readBracketed(line, position);
        return readTo(position + wordAt(line, position).size());  // the word may be empty
    }
    // Any other parser id is accepted as one word with no check of its content, so an unfamiliar
    // argument type doesn't block the rest of the command.
    const std::string_view word = wordAt(line, position);
    return word.empty() ? incomplete(line) : readTo(position + word.size());
}

std::optional<double> parseNumber(std::string_view text, bool integerMode) {
    if (text.empty()) return std::nullopt;
    // Turns away 2.0 and 1e3, which strtod would accept. No integer width is enforced; only a
    // node's min and max limit the size.
    if (integerMode && text.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
    // strtod needs a terminated text; a zero byte inside stops it short of the end and fails.
    char small[64];
    std::string large;
    const char* begin;
    // Up to 63 characters fit the stack buffer with their terminator; longer text goes to the
    // string, which must outlive `begin`.
    if (text.size() < sizeof small) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
        begin = small;
    } else {
        large.assign(text);
        begin = large.c_str();
    }
    char* end = nullptr;
    const double value = strtodC(begin, &end);
    // The whole text must be consumed, so 12x fails, and so do nan, inf and numbers too large for
    // a double, such as 1e999.
    if (end != begin + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string addZuriredevPrefix(std::string_view id) {
    // An id that already has a colon keeps its namespace; stone becomes zuriredev:stone.
    if (id.find(':') != std::string_view::npos) return std::string(id);
    std::string full = "zuriredev:";
    full += id;
    return full;
}

// Returns the offset just past the bracket that closes the one at `start`, or -1 if the line ends
// first. `start` must be on an opening bracket. Square brackets and braces share one depth count,
// so their kinds are not matched against each other.
int64_t skipBracketed(std::string_view line, uint64_t start) {
    int64_t depth = 0;
    for (uint64_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' || c == '\'') {
            // Brackets inside quotes don't count: in [a="]"] the quoted one at 4 is skipped and
            // the result is 7. A backslash skips the next character, which can carry j past the
            // end, hence the >= test below.
            uint64_t j = i + 1;
            while (j < line.size() && line[j] != c) j += line[j] == '\\' ? 2 : 1;
            if (j >= line.size()) return -1;
            i = j;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 1) return int64_t(i + 1);
            --depth;
        }
    }
    return -1;
}

}  // namespace drovik
