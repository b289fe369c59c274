#include "client/app/core/translation_format.h"

#include <algorithm>

#include "client/app/core/text.h"

namespace drovik {

namespace {

std::string fill(std::string_view format, const std::vector<std::string>& args, char lowestDigit,
                 size_t limit = static_cast<size_t>(-1)) {
    std::string out;
    out.reserve(std::min(format.size(), limit));
    size_t next = 0;
    size_t i = 0;
    // Past the limit by a byte at least before the cut, so that the cut sees the character that
    // reaches over it (a limit inside a character drops the character whole).
    while (i < format.size() && out.size() <= limit) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        char d = format[i + 1];
        if (d == '%') {
            out += '%';
            i += 2;
        } else if (d == 's') {
            if (next < args.size()) out += args[next];
            ++next;
            i += 2;
        } else if (d >= lowestDigit && d <= '9' && i + 3 < format.size() && format[i + 2] == '$' &&
                   format[i + 3] == 's') {
            size_t number = static_cast<size_t>(d - '0');
            if (number >= 1 && number <= args.size()) out += args[number - 1];
            i += 4;
        } else {
            // Not a placeholder: the '%' is copied and the byte after it is read as an ordinary one.
            out += c;
            ++i;
        }
    }
    if (out.size() > limit) out.resize(utf8Cut(out, limit));
    return out;
}

}  // namespace

std::string formatTranslation(std::string_view format, const std::vector<std::string>& args) {
    return fill(format, args, '1');
}

std::string fillPlaceholders(std::string_view format, const std::vector<std::string>& args, size_t limit) {
    return fill(format, args, '0', limit);
}

}  // namespace drovik
