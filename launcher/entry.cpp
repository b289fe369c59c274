/*
 * Reads the launcher's start-up input. parseArgs walks the arguments once and fills an Args,
 * moving its index past each value it takes so that the value is not read again as an option.
 * msClientId and installProgressLine stand apart from it.
 */
#include "launcher/entry.h"

#include <cstdlib>

#include "launcher/launcher_settings.h"
#include "launcher/json_read.h"

namespace launcher {

namespace {

// The leading decimal number of the text, as C's atoi reads it (blanks, a sign, digits); 0 when
// there is none. Values past the range take its nearest end.
int32_t leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at every digit keeps long input from overflowing. The cap is one above INT32_MAX
        // so that the lowest negative value stays reachable: "3000000000" ends as 2147483647 and
        // "-3000000000" as -2147483648.
        if (value > INT32_MAX + 1LL) value = INT32_MAX + 1LL;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

Args parseArgs(const std::vector<std::string>& arguments) {
    Args a;
    struct Valued {
        const char* name;
        std::string Args::*field;
    };
    // Unlike "--mock", these options take the next argument whatever it begins with: "--page
    // --mock" sets the page to "--mock" and leaves mock off.
    static const Valued valued[] = {
        {"--screenshot", &Args::screenshotPath},       {"--page", &Args::page},
        {"--selftest-tables", &Args::selfTestTablesDir}, {"--selftest-install", &Args::selfTestInstallDir},
        {"--selftest-mods", &Args::selfTestModsDir},   {"--verify-signature", &Args::verifySignaturePath},
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (arg == "--mock") {
            a.mock = true;
            // An argument beginning with '-' is left for the next round, so "--mock --devtools"
            // sets both flags. An empty argument is consumed as an empty scenario.
            if (hasNext && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') a.mockScenario = arguments[++i];
            else if (hasNext && arguments[i + 1].empty()) a.mockScenario = arguments[++i];
            continue;
        }
        if (arg == "--selftest-signin") a.selfTestSignIn = true;
        else if (arg == "--devtools") a.devtools = true;
        else if (arg == "--wait") {
            if (hasNext) a.waitMs = leadingNumber(arguments[++i]);
        } else {
            for (const Valued& v : valued)
                if (arg == v.name) {
                    if (hasNext) a.*(v.field) = arguments[++i];
                    break;
                }
        }
    }
    return a;
}

std::string msClientId() {
    if (const char* id = std::getenv("DROVIK_MS_CLIENT_ID"); id && *id) return id;
    const std::string stored = jsonString(loadSettings(), "msClientId");
    if (!stored.empty()) return stored;
    return "7c1e9fa3d6b04e21";
}

std::string installProgressLine(const std::string& label, uint64_t done, uint64_t total, int32_t& previous) {
    if (total == 0) return {};
    const auto percent = static_cast<int32_t>(static_cast<uint64_t>(done * 100 / total));
    std::string line;
    // Decades are compared by integer division: 9 to 10 writes a line, 10 to 19 none, and 19 to 35
    // a single one saying 35%. The starting -1 divides to 0, the same decade as 0 to 9.
    if (percent / 10 != previous / 10) line = "install: " + label + " " + std::to_string(percent) + "%";
    previous = percent;
    return line;
}

}  // namespace launcher
