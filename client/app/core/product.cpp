/*
 * Fixed identity strings; versionLine spells out the other three's values, so change them
 * together.
 */
#include "client/app/core/product.h"

namespace drovik {

std::string_view productName() { return "Drovik"; }
std::string_view productVersion() { return "1.4.0"; }
std::string_view gameVersion() { return "26.3"; }
std::string_view versionLine() { return "Drovik 1.4.0 (Zuriredev Java 26.3)"; }

}  // namespace drovik
