#pragma once
// The bounded JSON parse (json_budget.h) for readers that drop parts of a document while it is
// parsed, with the library's own parser callback.
#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"

namespace drovik {

// The document parsed exactly as nlohmann::json::parse(text, keep, false, comments) parses it,
// or nothing when that is discarded or the budget is passed, with `why` and `tally` as for
// parseJsonWithin. Values, member names and strings the callback drops are not counted against
// the budget (only what is kept is built); the nesting and the text are, dropped or not, as the
// parse walks them all the same. An empty callback keeps everything.
std::optional<nlohmann::json> parseJsonKeeping(std::string_view text, const JsonBudget& budget,
                                               const nlohmann::json::parser_callback_t& keep,
                                               std::string* why = nullptr,
                                               JsonComments comments = JsonComments::refused,
                                               JsonTally* tally = nullptr);

}  // namespace drovik
