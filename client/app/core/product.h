#pragma once
#include <string_view>

namespace drovik {

// The client's own name and version, and the game version whose assets and protocol it serves.
std::string_view productName();
std::string_view productVersion();
std::string_view gameVersion();
// "Drovik 1.4.0 (Zuriredev Java 26.3)"
std::string_view versionLine();

}  // namespace drovik
