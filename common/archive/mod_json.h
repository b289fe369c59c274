#pragma once
// JSON parsing as the mod metadata readers do it. Only the forward declarations of the JSON
// library are pulled in here; include <nlohmann/json.hpp> in the .cpp file that uses the value.
#include <nlohmann/json_fwd.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace drovik {

// No real metadata file comes near these; larger or deeper ones read as unreadable, so that a
// hostile jar cannot make the reader build gigabytes of nested values or lines.
inline constexpr size_t kMaxModMetadataBytes = size_t{4} << 20;
inline constexpr int kMaxModJsonDepth = 128;

// The deepest nesting of arrays and objects in the text, read the way the JSON reader reads it
// (strings with escapes, "//" and "/* */" comments). Exact for every text that parses; stops
// counting once `limit` is passed.
int jsonNestingDepth(std::string_view text, int limit);

// Parses the whole text with comments ("//" to the end of the line, "/*" to "*/") allowed and
// without exceptions: anything that is not exactly one JSON value gives the discarded value, and
// so does a text longer than kMaxModMetadataBytes or nested deeper than kMaxModJsonDepth.
nlohmann::json parseModJson(std::string const& text);

}  // namespace drovik
