// The data files' JSON reader and the tables' parse, each within its budget.
#include "client/data/json_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "client/app/core/json_budget.h"
#include "client/app/core/log.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Lines from earlier tests may still be among the recent ones, so the text searched for should
// hold something unique, such as a file's path.
bool logHasLine(const std::string& text) {
    for (const std::string& line : log::recentLines(log::RecentLineCount))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// An array of `count` zeros: count + 1 values.
std::string zeros(uint64_t count) {
    // The first zero stands before the loop, so a count of 0 would still give one.
    std::string text = "[0";
    for (uint64_t i = 1; i < count; ++i) text += ",0";
    return text + "]";
}

TEST(DataJsonFiles, AFilePastTheBudgetIsRefusedWithItsPath) {
    const fs::path folder = kit::freshFolder("json-file-budget");
    struct Case {
        const char* name;
        std::string text;
        const char* why;  // nullptr: read
    };
    // The array itself counts as a value: 262143 zeros make exactly 262144 and are read, one zero
    // more is refused. Each of the others passes a single limit, so the reason logged is certain.
    const Case cases[] = {
        {"at_the_budget.json", zeros(kDataFileJsonBudget.values - 1), nullptr},
        {"many_values.json", zeros(kDataFileJsonBudget.values), "holds more than 262144 values"},
        {"deep.json", std::string(600, '[') + std::string(600, ']'), "nests deeper than 512 arrays and objects"},
        {"long_string.json", "[\"" + std::string(kDataFileJsonBudget.stringBytes + 1, 's') + "\"]",
         "holds more than 4194304 bytes of strings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::writeTextFile(folder / c.name, c.text);
        const auto value = readJsonFile(folder / c.name);
        const std::string line = "data file " + (folder / c.name).string() + " ";
        if (!c.why) {
            ASSERT_TRUE(value);
            EXPECT_EQ(value->size(), kDataFileJsonBudget.values - 1);
            EXPECT_FALSE(logHasLine(line));
        } else {
            EXPECT_FALSE(value);
            EXPECT_TRUE(logHasLine(line + c.why + ", so it is not read"));
        }
    }
}

TEST(DataJsonFiles, TablesThrowTheLibrarysWordsOrTheirBudget) {
    EXPECT_EQ(parseDataTable(R"({"a": [1, 2.5]})", "items.json"), nlohmann::json::parse(R"({"a": [1, 2.5]})"));
    const nlohmann::ordered_json ordered = parseOrderedDataTable(R"({"z": 1, "a": 2})", "registries.json");
    // ordered_json keeps the order of the text; the plain json type sorts its keys and would begin
    // with "a".
    EXPECT_EQ(ordered.begin().key(), "z");
    try {
        (void)parseDataTable("{\"a\": [", "items.json");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The library's own parse_error is not a std::runtime_error, so its words have to be
        // thrown again in that type to arrive here. Only the start is compared, as the rest tells
        // the position.
        EXPECT_EQ(std::string(error.what()).rfind("[json.exception.parse_error.101]", 0), 0u) << error.what();
    }
    try {
        (void)parseOrderedDataTable(zeros(kDataTableJsonBudget.values), "registries.json");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // A table is named by the caller's second argument, and its limit is higher than a data
        // file's.
        EXPECT_STREQ(error.what(), "registries.json holds more than 4194304 values");
    }
}

}  // namespace
}  // namespace drovik
