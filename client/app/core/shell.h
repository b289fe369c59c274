#pragma once
// Opening web links, folders and files with the desktop's handler (xdg-open).
#include <functional>
#include <string>
#include <vector>

namespace drovik {

// Opens an http or https link of at most 2000 bytes without blanks, quotes, control characters
// and the characters < > \ ^ |. False when the link is refused or the handler could not start.
bool openWebLink(const std::string& url);

// Opens a link (through openWebLink), an existing folder or an existing file that is neither
// executable nor a desktop entry. Anything else is refused and logged.
void shellOpen(const std::string& target);

// Starts a program with an argument list (the program first); true when it started. The shell
// helpers start the desktop's handler through it.
using ProcessLauncher = std::function<bool(const std::vector<std::string>& arguments)>;

// Replaces the launcher (an empty one restores the real one) and returns the one held before.
ProcessLauncher setProcessLauncher(ProcessLauncher launcher);

}  // namespace drovik
