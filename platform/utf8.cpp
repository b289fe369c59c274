/*
 * Decodes UTF-8 one step at a time and repairs broken text with it. readUtf8Step reports a code
 * point or the length of a bad stretch, and lossyUtf8 copies the one and replaces the other.
 */
#include "platform/utf8.h"

namespace drovik::platform {

// `i` must lie inside `s`, as the lead byte is read unchecked.
Utf8Step readUtf8Step(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return {true, lead, 1};
    size_t need;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {false, 0, 1};
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return {false, 0, k};
        unsigned char b = byte(i + k);
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        // The offending byte is not consumed: in E2 82 41 the step covers two bytes and 41 is read
        // afresh.
        if (b < lo || b > hi) return {false, 0, k};
        // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {true, cp, need + 1};
}

std::string lossyUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const Utf8Step step = readUtf8Step(bytes, i);
        if (step.valid)
            out.append(bytes.substr(i, step.length));
        else
            out += "\xEF\xBF\xBD";
        // At least 1 even for a bad step, so the loop ends.
        i += step.length;
    }
    return out;
}

}  // namespace drovik::platform
