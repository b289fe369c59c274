#pragma once
// JSON parsing as the mod metadata readers do it. Only the forward declarations of the JSON
// library are pulled in here; include <nlohmann/json.hpp> in the .cpp file that uses the value.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace drovik {

// Parses the whole text with comments ("//" to the end of the line, "/*" to "*/") allowed and
// without exceptions: anything that is not exactly one JSON value gives the discarded value.
nlohmann::json parseModJson(std::string const& text);

}  // namespace drovik
