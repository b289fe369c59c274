#pragma once
// JSON read under a budget. A document tree costs many times its text (a value is 16 bytes, an
// object member a map node of about 100, "0," two bytes of text), so a file of a few MiB can take
// gigabytes while it is parsed. Every reader of a pack's or the data tables' JSON parses through
// here with the budget of its kind of file: past it, the parse stops and the file is refused,
// having cost at most about 100 bytes per value allowed plus its strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace drovik {

struct JsonBudget {
    uint64_t values = 0;       // values and member names together
    uint32_t depth = 0;        // arrays and objects nested in one another
    uint64_t stringBytes = 0;  // the bytes of all strings and member names together
    // The text itself: the library gathers a string whole before it is counted, in a buffer that
    // grows to twice its length, so the text is bounded as well.
    uint64_t textBytes = 0;
};

// A resource pack's model, blockstate, item model, font, .mcmeta or sprite file. The largest
// the demo tree holds are 651 values (a wall's blockstate), 7 levels and 13 KB of strings; a
// frame list of 65,536 frames with times, or as many variants of a blockstate as are read, still
// fits.
inline constexpr JsonBudget kPackJsonBudget{uint64_t{1} << 20, 512, uint64_t{16} << 20, uint64_t{64} << 20};
// A data table's small file: recipes, tags, loot tables, advancements, predicates (the demo's
// largest: 385 values, 97 levels).
inline constexpr JsonBudget kDataFileJsonBudget{uint64_t{1} << 18, 512, uint64_t{4} << 20, uint64_t{16} << 20};
// A table of the downloaded data: registries.json, model-states.json, items.json, entity models,
// commands (the demo's largest tree, model-states.json, holds 40,090 values for its 102 blocks;
// the game's thousand blocks about ten times as many).
inline constexpr JsonBudget kDataTableJsonBudget{uint64_t{1} << 22, 512, uint64_t{64} << 20, uint64_t{256} << 20};

// Whether comments ("//" and "/* */") are read as white space, as pack files allow.
enum class JsonComments : bool { refused, allowed };

// What a budget found in a document.
struct JsonTally {
    uint64_t values = 0;
    uint32_t depth = 0;
    uint64_t stringBytes = 0;
    // For a text that is not JSON, the library's own words ("[json.exception.parse_error.101]
    // parse error at line 1, column 2: ...").
    std::string syntaxError;
};

// The document parsed exactly as nlohmann::json::parse(text, nullptr, false, comments) parses it,
// or nothing when that is discarded or the budget is passed. `why` (when given) then says, in
// words that follow a file's name: "is not JSON", "holds more than 1048576 values", "nests deeper
// than 512 arrays and objects", "holds more than 16777216 bytes of strings" or "is larger than
// 67108864 bytes" (the text, refused before it is read). Never throws
// a parse error; `tally` (when given) has what was read, up to where the parse stopped.
std::optional<nlohmann::json> parseJsonWithin(std::string_view text, const JsonBudget& budget,
                                              std::string* why = nullptr,
                                              JsonComments comments = JsonComments::refused,
                                              JsonTally* tally = nullptr);
// The same for a document whose members keep their order.
std::optional<nlohmann::ordered_json> parseOrderedJsonWithin(std::string_view text, const JsonBudget& budget,
                                                             std::string* why = nullptr,
                                                             JsonComments comments = JsonComments::refused,
                                                             JsonTally* tally = nullptr);

}  // namespace drovik
