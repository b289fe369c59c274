#pragma once
// The launcher's one JSON writer, used for everything it writes as JSON: the state events and
// replies it sends the page and its own files. The text is compact (no blanks, no line breaks),
// object members come in ascending byte order of their names, non-ASCII characters stay UTF-8,
// and each invalid UTF-8 sequence in a string is written as U+FFFD: writing never fails.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace launcher {

std::string jsonText(const nlohmann::json& value);

}  // namespace launcher
