/*
 * Parses JSON by running nlohmann's SAX parser against handlers that count events and pass them on
 * to the library's own tree builders. A handler that returns false stops the parse, which is how a
 * passed budget ends it early. BudgetedBuilder counts first and builds second;
 * BudgetedKeepingBuilder builds first, because only then is the callback's answer known. Both
 * leave the counting and the first refusal reason to BudgetCount, which writes straight into the
 * caller's tally. The entry functions clear the tally, check the text size, run the parse and turn
 * a refusal into `why`.
 */
#include "client/app/core/json_budget.h"

#include <vector>

#include "client/app/core/json_budget_keep.h"

#include <nlohmann/json.hpp>

namespace drovik {

namespace {

// What both tree builders count: values, nesting and string bytes against the budget, and the
// first reason the parse stops.
class BudgetCount {
public:
    // Both arguments are held by reference and must outlive the parse. The tally is not cleared
    // here; the entry functions do that first.
    BudgetCount(const JsonBudget& budget, JsonTally& tally) : budget_(budget), tally_(tally) {}

    bool value() {
        // Incremented before the comparison, so a budget of 3 accepts three values and refuses the
        // fourth, leaving 4 in the tally.
        if (++tally_.values > budget_.values)
            return refuse("holds more than " + std::to_string(budget_.values) + " values");
        return true;
    }
    bool nest() {
        // depth_ is the current level and tally_.depth the deepest one reached. The peak is stored
        // before the check, so a refused document shows the level that broke the limit.
        if (++depth_ > tally_.depth) tally_.depth = depth_;
        if (depth_ > budget_.depth)
            return refuse("nests deeper than " + std::to_string(budget_.depth) + " arrays and objects");
        return true;
    }
    // Runs once for each nest() that succeeded, since the parser ends only containers it was
    // allowed to start; depth_ therefore cannot drop below zero.
    void unnest() { --depth_; }
    bool strings(std::size_t bytes) {
        tally_.stringBytes += bytes;
        if (tally_.stringBytes > budget_.stringBytes)
            return refuse("holds more than " + std::to_string(budget_.stringBytes) + " bytes of strings");
        return true;
    }
    // A syntax error: the first reason stands.
    void notJson(const char* what) {
        // syntaxError is filled only together with "is not JSON", so a document stopped by its
        // budget leaves it empty.
        if (!refusal_.empty()) return;
        refusal_ = "is not JSON";
        tally_.syntaxError = what;
    }
    const std::string& refusal() const { return refusal_; }

private:
    // Returns false so that a check can return it directly, and the false travels up to the parser
    // as the order to stop.
    bool refuse(std::string why) {
        refusal_ = std::move(why);
        return false;
    }

    const JsonBudget& budget_;
    JsonTally& tally_;
    uint32_t depth_ = 0;
    std::string refusal_;
};

// nlohmann's own tree builder (the one parse uses), behind a count of what it is given.
template <class Json>
class BudgetedBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    // With exceptions off, the tree builder answers a syntax error with false instead of throwing.
    BudgetedBuilder(Json& result, const JsonBudget& budget, JsonTally& tally)
        : tree_(result, /*allow_exceptions=*/false), count_(budget, tally) {}

    // The order inside each && matters here and below: the count comes first, so the value that
    // passes the budget is never built.
    bool null() { return count_.value() && tree_.null(); }
    bool boolean(bool v) { return count_.value() && tree_.boolean(v); }
    bool number_integer(number_integer_t v) { return count_.value() && tree_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return count_.value() && tree_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return count_.value() && tree_.number_float(v, s); }
    // A string costs one value plus its bytes, and so does a member name. {"a":"bc"} counts 3
    // values (object, name, string), 3 string bytes and depth 1.
    bool string(string_t& v) { return count_.value() && count_.strings(v.size()) && tree_.string(v); }
    // JSON text yields no binary values; the member exists because the library requires it of a
    // SAX handler.
    bool binary(binary_t& v) { return count_.value() && tree_.binary(v); }
    bool key(string_t& v) { return count_.value() && count_.strings(v.size()) && tree_.key(v); }
    bool start_object(std::size_t size) { return count_.value() && count_.nest() && tree_.start_object(size); }
    bool start_array(std::size_t size) { return count_.value() && count_.nest() && tree_.start_array(size); }
    bool end_object() {
        count_.unnest();
        return tree_.end_object();
    }
    bool end_array() {
        count_.unnest();
        return tree_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        count_.notJson(error.what());
        return tree_.parse_error(position, token, error);
    }

    const std::string& refusal() const { return count_.refusal(); }

private:
    nlohmann::detail::json_sax_dom_parser<Json> tree_;
    BudgetCount count_;
};

// nlohmann's tree builder with a parser callback, behind a count of what it keeps. Whether a
// value is built follows the builder: only when its container is built, its member name was kept
// and the callback keeps it. The counts are taken as the builder returns, so at most one value
// past the budget is built before the parse stops.
class BudgetedKeepingBuilder {
public:
    using Json = nlohmann::json;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // The lambda holds `this` and a reference to `keep`, so the builder must not be copied or
    // moved and the callback must outlive it.
    BudgetedKeepingBuilder(Json& result, const Json::parser_callback_t& keep, const JsonBudget& budget,
                           JsonTally& tally)
        : tree_(result,
                [this, &keep](int depth, Json::parse_event_t event, Json& parsed) {
                    // The builder's return value does not tell whether a value was dropped, so the
                    // answer is noted here for scalar, start and key to read afterwards.
                    kept_ = keep(depth, event, parsed);
                    return kept_;
                },
                /*allow_exceptions=*/false),
          count_(budget, tally) {}

    bool null() { return scalar(0, [&] { return tree_.null(); }); }
    bool boolean(bool v) { return scalar(0, [&] { return tree_.boolean(v); }); }
    bool number_integer(number_integer_t v) { return scalar(0, [&] { return tree_.number_integer(v); }); }
    bool number_unsigned(number_unsigned_t v) { return scalar(0, [&] { return tree_.number_unsigned(v); }); }
    bool number_float(number_float_t v, const string_t& s) {
        return scalar(0, [&] { return tree_.number_float(v, s); });
    }
    bool string(string_t& v) { return scalar(v.size(), [&] { return tree_.string(v); }); }
    bool binary(binary_t& v) { return scalar(v.size(), [&] { return tree_.binary(v); }); }
    bool key(string_t& v) {
        // Taken before the call because the builder receives the string by non-const reference and
        // may change it.
        const std::size_t bytes = v.size();
        if (!tree_.key(v)) return false;
        // A name occurs only inside an object, whose start pushed an entry, so open_ is not empty.
        Open& top = open_.back();
        top.keyKept = kept_;
        // A dropped name, or any name in a dropped object, returns true uncounted and the parse
        // goes on.
        return !(top.live && kept_) || (count_.value() && count_.strings(bytes));
    }
    bool start_object(std::size_t size) { return start([&] { return tree_.start_object(size); }); }
    bool start_array(std::size_t size) { return start([&] { return tree_.start_array(size); }); }
    bool end_object() {
        // Only the nesting is given back. Values counted inside stay counted, even when the
        // callback drops the container at its end.
        count_.unnest();
        open_.pop_back();
        return tree_.end_object();
    }
    bool end_array() {
        count_.unnest();
        open_.pop_back();
        return tree_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        count_.notJson(error.what());
        return tree_.parse_error(position, token, error);
    }

    const std::string& refusal() const { return count_.refusal(); }

private:
    // One entry per open container, dropped ones included, so that pushes and pops match the start
    // and end events.
    struct Open {
        bool live;     // the container is built
        bool keyKept;  // its last member name was kept (always, for an array)
    };
    // Whether the builder builds a value put here before the callback is asked.
    bool slotBuilt() const { return open_.empty() || (open_.back().live && open_.back().keyKept); }
    template <class Build>
    bool scalar(std::size_t bytes, Build build) {
        const bool built = slotBuilt();
        // Set anew so that the answer to an earlier event cannot be taken for this value's.
        kept_ = true;
        if (!build()) return false;
        // If the callback drops the name "x" in {"x":"abcd","y":1}, then "x" and "abcd" go
        // uncounted: the tally is 3 values (object, "y", 1) and 1 string byte.
        return !(built && kept_) || (count_.value() && count_.strings(bytes));
    }
    template <class Build>
    bool start(Build build) {
        // Checked before building and for dropped containers too, which also keeps open_ within
        // the depth budget.
        if (!count_.nest()) return false;
        // Must be read before the push below, while open_.back() is still the parent.
        const bool built = slotBuilt();
        if (!build()) return false;
        const bool live = built && kept_;
        // A container is live only if its parent is, so dropping one drops everything beneath it.
        // keyKept starts true for array elements, which have no name; in an object the first name
        // overwrites it.
        open_.push_back({live, true});
        return !live || count_.value();
    }

    nlohmann::detail::json_sax_dom_callback_parser<Json> tree_;
    BudgetCount count_;
    std::vector<Open> open_;  // no deeper than the budget's depth
    bool kept_ = true;
};

// Shared by the plain and the ordered document types. On success `why` is left untouched.
template <class Json>
std::optional<Json> parseWithin(std::string_view text, const JsonBudget& budget, std::string* why,
                                JsonComments comments, JsonTally* tally) {
    JsonTally own;
    JsonTally& counts = tally ? *tally : own;
    // Cleared so that a tally used for several files does not add them up; a text refused for its
    // size reports zeros.
    counts = {};
    if (text.size() > budget.textBytes) {
        if (why) *why = "is larger than " + std::to_string(budget.textBytes) + " bytes";
        return std::nullopt;
    }
    Json result;
    BudgetedBuilder<Json> builder(result, budget, counts);
    const char* begin = text.data();
    // Strict mode makes anything but white space (or allowed comments) after the document a syntax
    // error.
    const bool read = Json::sax_parse(begin, begin + text.size(), &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, comments == JsonComments::allowed);
    if (read && builder.refusal().empty()) return result;
    if (why) *why = builder.refusal().empty() ? "is not JSON" : builder.refusal();
    return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> parseJsonKeeping(std::string_view text, const JsonBudget& budget,
                                               const nlohmann::json::parser_callback_t& keep, std::string* why,
                                               JsonComments comments, JsonTally* tally) {
    // Calling an empty std::function would throw, so no callback means the plain builder.
    if (!keep) return parseWithin<nlohmann::json>(text, budget, why, comments, tally);
    JsonTally own;
    JsonTally& counts = tally ? *tally : own;
    counts = {};
    if (text.size() > budget.textBytes) {
        if (why) *why = "is larger than " + std::to_string(budget.textBytes) + " bytes";
        return std::nullopt;
    }
    nlohmann::json result;
    // `keep` is only referenced, which holds because the parse finishes before this function
    // returns.
    BudgetedKeepingBuilder builder(result, keep, budget, counts);
    const char* begin = text.data();
    const bool read = nlohmann::json::sax_parse(begin, begin + text.size(), &builder,
                                                nlohmann::json::input_format_t::json, /*strict=*/true,
                                                comments == JsonComments::allowed);
    if (read && builder.refusal().empty()) {
        // As the library's parse: a document the callback drops whole reads as null.
        if (result.is_discarded()) result = nullptr;
        return result;
    }
    if (why) *why = builder.refusal().empty() ? "is not JSON" : builder.refusal();
    return std::nullopt;
}

std::optional<nlohmann::json> parseJsonWithin(std::string_view text, const JsonBudget& budget, std::string* why,
                                              JsonComments comments, JsonTally* tally) {
    return parseWithin<nlohmann::json>(text, budget, why, comments, tally);
}

std::optional<nlohmann::ordered_json> parseOrderedJsonWithin(std::string_view text, const JsonBudget& budget,
                                                             std::string* why, JsonComments comments,
                                                             JsonTally* tally) {
    return parseWithin<nlohmann::ordered_json>(text, budget, why, comments, tally);
}

}  // namespace drovik
