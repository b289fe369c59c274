#include "client/app/core/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace drovik {

double strtodC(const char* text, char** end) {
    // Made once; when even the "C" locale cannot be made the process's own strtod serves.
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return cLocale ? ::strtod_l(text, end, cLocale) : std::strtod(text, end);
}

}  // namespace drovik
