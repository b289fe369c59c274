#pragma once
#include <string>

namespace drovik {

// Writes "[drovik] <title>: <message>" to standard error, then shows the message in a modal error
// box captioned `title` (when there is a display) and returns once the user has closed it.
void fatalError(const std::string& title, const std::string& message);

}  // namespace drovik
