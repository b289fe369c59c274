#pragma once
// The launcher program's command line and the few start-up values it reads.
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// The parsed command line. Paths are UTF-8 (bytes as given); a path option is present when not
// empty.
struct Args {
    bool mock = false;            // "--mock"
    std::string mockScenario;     // the value after "--mock" when it does not begin with '-'
    std::string screenshotPath;   // "--screenshot" <file>
    int32_t waitMs = 1500;        // "--wait" <milliseconds>
    bool devtools = false;        // "--devtools"
    bool selfTestSignIn = false;  // "--selftest-signin"
    std::string verifySignaturePath;  // "--verify-signature" <file>
    std::string selfTestTablesDir;    // "--selftest-tables" <folder>
    std::string selfTestInstallDir;   // "--selftest-install" <folder>
    std::string selfTestModsDir;      // "--selftest-mods" <folder>
    std::string page;                 // "--page" <name>
};

// The arguments after the program's name, left to right: names compared whole and
// case-sensitively, unknown ones ignored, an option without its value at the end ignored, a
// repeated option overwriting the earlier one; "--wait" reads a leading decimal number (0 for
// text that is none).
Args parseArgs(const std::vector<std::string>& arguments);

// The Halvenor application id: DROVIK_MS_CLIENT_ID when set and not empty, else a non-empty
// string "msClientId" of "launcher.json", else the built-in id.
std::string msClientId();

// Quiet runs ("--mock", "--selftest-signin", "--screenshot") neither take nor test the single
// instance.
inline bool quietRun(const Args& a) { return a.mock || a.selfTestSignIn || !a.screenshotPath.empty(); }

// The install self-test's log of progress: a line "install: <label> <n>%" each time the
// percentage enters a new decade (the first report below 10 % writes none). `previous` starts
// at -1. Returns the line, or "" when none is due.
std::string installProgressLine(const std::string& label, uint64_t done, uint64_t total, int32_t& previous);

}  // namespace launcher
