/*
 * Reads JSON under fixed limits on size and number of values, and checks names that are to become
 * file paths. Small files give an empty optional on failure, so a caller can skip them, while the
 * large tables throw with a message. Both table functions share one template that differs only in
 * the JSON type and the parser passed in.
 */
#include "client/data/json_file.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/app/core/log.h"
#include "client/data/data_cache.h"

namespace drovik {

namespace {

// Tag, recipe and loot files are small; a bigger file is not read.
constexpr uint64_t kMaxJsonFile = uint64_t{16} << 20;

}  // namespace

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path) {
    auto bytes = datacache::readWholeFile(path, kMaxJsonFile);
    if (!bytes) return std::nullopt;
    // Compared below with the parser's exact wording: if that text changed, each malformed file
    // would start to log a warning.
    std::string why;
    std::optional<nlohmann::json> value =
        parseJsonWithin(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                        kDataFileJsonBudget, &why);
    // Text that is not JSON is left unsaid as before; a file past the budget is named.
    if (!value && why != "is not JSON")
        log::logTagged(log::Warn, "data", "data file %s %s, so it is not read", path.string().c_str(), why.c_str());
    return value;
}

namespace {

template <class Json, class Parse>
Json parseTable(std::string_view text, std::string_view name, Parse parse) {
    std::string why;
    JsonTally tally;
    std::optional<Json> value = parse(text, kDataTableJsonBudget, &why, JsonComments::refused, &tally);
    if (value) return std::move(*value);
    // A syntax error is looked for first; when there is none, the reason in `why` is joined to the
    // table's name.
    if (!tally.syntaxError.empty()) throw std::runtime_error(tally.syntaxError);
    throw std::runtime_error(std::string(name) + " " + why);
}

}  // namespace

nlohmann::json parseDataTable(std::string_view text, std::string_view name) {
    return parseTable<nlohmann::json>(text, name, parseJsonWithin);
}

nlohmann::ordered_json parseOrderedDataTable(std::string_view text, std::string_view name) {
    return parseTable<nlohmann::ordered_json>(text, name, parseOrderedJsonWithin);
}

bool isSafeDataName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        // "mineable/pickaxe" gives "mineable" from 0 to 8, then "pickaxe" from 9 to the end. A
        // trailing slash leaves an empty last segment, which is refused.
        const std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // The split above knows only "/", but a backslash also separates folders on Windows and a NUL
    // ends a C string.
    return name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace drovik
