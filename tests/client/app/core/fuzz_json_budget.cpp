// Fuzzes the JSON parse under a budget against the library's own parse: the first byte picks
// comments on or off, the rest is the document. Within a wide budget a document is read exactly
// when the library reads it, to the same tree; within a small one a document read is the same tree
// and holds no more than the budget, and one refused as not JSON is one the library refuses too.
// The same holds with a parser callback that drops root members, against the library's parse with
// that callback.
#include "client/app/core/json_budget.h"
#include "client/app/core/json_budget_keep.h"
#include "tests/client/app/core/json_same_tree.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using drovik::testing::sameTree;

void tally(const json& v, uint32_t depth, drovik::JsonTally& t) {
    ++t.values;
    if (v.is_string()) t.stringBytes += v.get_ref<const std::string&>().size();
    if (!v.is_object() && !v.is_array()) return;
    if (depth + 1 > t.depth) t.depth = depth + 1;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (v.is_object()) {
            ++t.values;
            t.stringBytes += it.key().size();
        }
        tally(it.value(), depth + 1, t);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 16)) return 0;
    const bool comments = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const drovik::JsonComments form = comments ? drovik::JsonComments::allowed : drovik::JsonComments::refused;
    const json reference = json::parse(text.begin(), text.end(), nullptr, false, comments);

    std::string why;
    const auto wide = drovik::parseJsonWithin(text, drovik::kPackJsonBudget, &why, form);
    if (wide.has_value() == reference.is_discarded()) std::abort();
    if (wide && !sameTree(*wide, reference)) std::abort();
    if (!wide && why != "is not JSON") std::abort();

    const drovik::JsonBudget small{64, 8, 256, 1 << 12};
    drovik::JsonTally seen;
    const auto narrow = drovik::parseJsonWithin(text, small, &why, form, &seen);
    if (narrow) {
        if (reference.is_discarded() || !sameTree(*narrow, reference)) std::abort();
        drovik::JsonTally counted;
        tally(*narrow, 0, counted);
        if (counted.values > small.values || counted.depth > small.depth || counted.stringBytes > small.stringBytes)
            std::abort();
    } else {
        if (why == "is not JSON" && !reference.is_discarded()) std::abort();
        if (seen.values > small.values + 1 || seen.depth > small.depth + 1) std::abort();
    }

    // Root members named "" or "s" are dropped while parsing, as the data readers drop sections.
    const json::parser_callback_t drop = [](int depth, json::parse_event_t event, json& parsed) {
        return !(depth == 1 && event == json::parse_event_t::key && parsed.is_string() &&
                 (parsed.get_ref<const std::string&>().empty() || parsed.get_ref<const std::string&>() == "s"));
    };
    const json kept = json::parse(text.begin(), text.end(), drop, false, comments);
    const auto wideKept = drovik::parseJsonKeeping(text, drovik::kPackJsonBudget, drop, &why, form);
    if (wideKept.has_value() == kept.is_discarded()) std::abort();
    if (wideKept && !sameTree(*wideKept, kept)) std::abort();
    if (!wideKept && why != "is not JSON") std::abort();
    const auto narrowKept = drovik::parseJsonKeeping(text, small, drop, &why, form, &seen);
    if (narrowKept) {
        if (kept.is_discarded() || !sameTree(*narrowKept, kept)) std::abort();
        drovik::JsonTally counted;
        tally(*narrowKept, 0, counted);
        // Counted as built (a repeated member name replaces what was built, so no more than that).
        if (counted.values > seen.values || counted.stringBytes > seen.stringBytes) std::abort();
        if (counted.values > small.values || counted.stringBytes > small.stringBytes || seen.depth > small.depth)
            std::abort();
    } else {
        if (why == "is not JSON" && !kept.is_discarded()) std::abort();
        if (seen.values > small.values + 1 || seen.depth > small.depth + 1) std::abort();
    }
    return 0;
}
