/*
 * Turns both text notations into one flat list of styled runs and, separately, computes Java's
 * string hash. A component is walked depth first by appendComponent, which passes inherited styles
 * down by value and hands its strings to appendLegacyText, so formatting codes work inside JSON
 * too. That function cuts the text at its codes and gives each run to appendSpan, which merges
 * neighbours of equal style. The growing span vector is the only state the steps share, and its
 * order is the reading order. The hash uses none of this: it decodes the raw bytes into UTF-16
 * units and folds them.
 */
#include "client/ui/styled_text.h"


#include <nlohmann/json.hpp>


namespace drovik {
namespace {

using json = nlohmann::json;

// Bounds the recursion of appendComponent. Each array element, "text" value and "extra" element
// costs one level: a string inside 16 nested arrays sits at depth 16 and is kept, inside 17 it is
// dropped.
constexpr int kMaxComponentDepth = 17;

// Whether two runs may share one span: the colour counts only when it is set.
bool sameRunStyle(const TextSpan& span, const TextStyle& style) {
    if (span.hasColour != style.hasColour) return false;
    if (span.hasColour && span.rgb != style.rgb) return false;
    return span.bold == style.bold && span.italic == style.italic && span.underlined == style.underlined &&
           span.strikethrough == style.strikethrough;
}

// Matches lower-case codes only, so appendLegacyText folds the letter first.
int colourIndex(char code) {
    for (size_t i = 0; i < kTextColours.size(); ++i)
        if (kTextColours[i].code == code) return static_cast<int>(i);
    return -1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb" or one of the sixteen names, exactly; anything else leaves the colour as it was.
void applyColour(TextStyle& style, const std::string& colour) {
    if (colour.size() == 7 && colour[0] == '#') {
        uint32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            int digit = hexValue(colour[i]);
            // Returns before anything is written to the style, so a bad digit leaves the inherited
            // colour whole.
            if (digit < 0) return;
            rgb = rgb * 16 + static_cast<uint32_t>(digit);
        }
        style.rgb = rgb;
        style.hasColour = true;
        return;
    }
    for (const TextColour& entry : kTextColours)
        if (colour == entry.name) {
            style.rgb = entry.rgb;
            style.hasColour = true;
            return;
        }
}

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The UTF-16 units Java's UTF-8 decoder makes of the bytes, one at a time. Well-formed text gives
// its code points (above U+FFFF as surrogate pairs). Each ill-formed part becomes one U+FFFD: a
// lead byte with as many of its following bytes as could still begin a valid sequence, and a
// three-byte sequence that encodes a surrogate as a whole.
template <class Unit>
void forEachJavaUnit(std::string_view text, Unit unit) {
    constexpr uint32_t replacement = 0xFFFD;
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b1 = b[i++];
        if (b1 < 0x80) {
            unit(b1);
        } else if (b1 >= 0xC2 && b1 <= 0xDF) {
            // When the next byte does not fit, i stays on it, so it is decoded afresh as the start
            // of something else.
            if (i < n && continuation(b[i])) {
                unit(((b1 & 0x1Fu) << 6) | (b[i] & 0x3Fu));
                ++i;
            } else {
                unit(replacement);
            }
        } else if (b1 >= 0xE0 && b1 <= 0xEF) {
            // The second byte of a sequence led by E0 must be A0 or above (no overlong forms).
            auto secondFits = [&](uint8_t b2) { return continuation(b2) && !(b1 == 0xE0 && b2 < 0xA0); };
            if (i + 1 < n) {
                const uint8_t b2 = b[i], b3 = b[i + 1];
                if (secondFits(b2) && continuation(b3)) {
                    const uint32_t c = ((b1 & 0x0Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
                    // An encoded surrogate has passed the byte checks, so all three bytes are
                    // consumed for its single U+FFFD.
                    unit(c >= 0xD800 && c <= 0xDFFF ? replacement : c);
                    i += 2;
                } else {
                    unit(replacement);
                    // E2 82 41 gives one U+FFFD for the first two bytes, then "A"; E2 41 gives
                    // U+FFFD for E2 alone, then "A".
                    if (secondFits(b2)) ++i;
                }
            } else {
                unit(replacement);
                if (i < n && secondFits(b[i])) ++i;
            }
        } else if (b1 >= 0xF0 && b1 <= 0xF7) {
            // The bounds keep the result within U+10000 to U+10FFFF, which the surrogate
            // arithmetic below needs. Leads F5 to F7 accept no second byte and become one U+FFFD
            // alone.
            auto secondFits = [&](uint8_t b2) {
                return b1 <= 0xF4 && continuation(b2) && !(b1 == 0xF0 && b2 < 0x90) && !(b1 == 0xF4 && b2 >= 0x90);
            };
            const size_t left = n - i;
            if (left >= 3 && secondFits(b[i]) && continuation(b[i + 1]) && continuation(b[i + 2])) {
                const uint32_t c = ((b1 & 0x07u) << 18) | ((b[i] & 0x3Fu) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
                // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its low ten bits
                // 0x200 give DE00.
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
                i += 3;
            } else {
                unit(replacement);
                if (left >= 1 && secondFits(b[i])) {
                    ++i;
                    // i has already moved past the second byte, so b[i] is the third; left >= 2
                    // keeps it inside the text.
                    if (left >= 2 && continuation(b[i])) ++i;
                }
            }
        } else {
            // Stray continuation bytes, C0, C1 and F8 to FF: one U+FFFD for each byte.
            unit(replacement);
        }
    }
}

}  // namespace

void appendSpan(std::vector<TextSpan>& spans, std::string_view text, const TextStyle& style) {
    if (text.empty()) return;
    // The last span may come from an earlier call, so text appended to a filled list can lengthen
    // a span already there.
    if (!spans.empty() && sameRunStyle(spans.back(), style)) {
        spans.back().text.append(text);
        return;
    }
    TextSpan span;
    span.text = std::string(text);
    span.rgb = style.rgb;
    span.hasColour = style.hasColour;
    span.bold = style.bold;
    span.italic = style.italic;
    span.underlined = style.underlined;
    span.strikethrough = style.strikethrough;
    spans.push_back(std::move(span));
}

void appendLegacyText(std::vector<TextSpan>& spans, std::string_view utf8, const TextStyle& start) {
    TextStyle style = start;
    std::string pending;
    size_t i = 0;
    while (i < utf8.size()) {
        // The section sign is the two bytes C2 A7. Without a byte after them they stay in the text
        // as they are.
        if (utf8[i] == '\xC2' && i + 2 < utf8.size() && utf8[i + 1] == '\xA7') {
            char code = utf8[i + 2];
            if (code >= 'A' && code <= 'Z') code = static_cast<char>(code - 'A' + 'a');
            int colour = colourIndex(code);
            // An unknown code is not consumed: the sign and its character fall through to pending
            // and are shown. "k" is consumed but changes no style.
            if (colour >= 0 || std::string_view("klmnor").find(code) != std::string_view::npos) {
                // The text gathered so far belongs to the old style, so it must go out before the
                // style changes.
                appendSpan(spans, pending, style);
                pending.clear();
                if (colour >= 0) {
                    style.hasColour = true;
                    style.rgb = kTextColours[static_cast<size_t>(colour)].rgb;
                    // A colour clears the flags, so order matters: bold then red gives plain red,
                    // red then bold gives bold red.
                    style.bold = style.italic = style.underlined = style.strikethrough = false;
                } else if (code == 'l') {
                    style.bold = true;
                } else if (code == 'm') {
                    style.strikethrough = true;
                } else if (code == 'n') {
                    style.underlined = true;
                } else if (code == 'o') {
                    style.italic = true;
                } else if (code == 'r') {
                    style = start;
                }
                i += 3;
                continue;
            }
        }
        pending += utf8[i];
        ++i;
    }
    appendSpan(spans, pending, style);
}

bool jsonFlag(const json& value, const char* name, bool fallback) {
    if (!value.is_object()) return fallback;
    auto found = value.find(name);
    if (found == value.end() || !found->is_boolean()) return fallback;
    return found->get<bool>();
}

void appendComponent(std::vector<TextSpan>& spans, const json& value, const TextStyle& style, int depth) {
    if (depth >= kMaxComponentDepth) return;
    if (value.is_string()) {
        appendLegacyText(spans, value.get_ref<const std::string&>(), style);
    } else if (value.is_array()) {
        // Each element starts from the style passed in; the first element's style does not reach
        // its siblings.
        for (const json& element : value) appendComponent(spans, element, style, depth + 1);
    } else if (value.is_number() || value.is_boolean()) {
        appendLegacyText(spans, value.dump(), style);
    } else if (value.is_object()) {
        // A copy, so changes reach this object's text and extras but not its siblings. A missing
        // or non-boolean flag keeps the inherited one.
        TextStyle own = style;
        own.bold = jsonFlag(value, "bold", style.bold);
        own.italic = jsonFlag(value, "italic", style.italic);
        own.underlined = jsonFlag(value, "underlined", style.underlined);
        own.strikethrough = jsonFlag(value, "strikethrough", style.strikethrough);
        if (auto colour = value.find("color"); colour != value.end() && colour->is_string())
            applyColour(own, colour->get_ref<const std::string&>());
        // "text" may be any kind of component and wins over "translate", whose key is shown
        // untranslated.
        if (auto text = value.find("text"); text != value.end()) {
            appendComponent(spans, *text, own, depth + 1);
        } else if (auto key = value.find("translate"); key != value.end() && key->is_string()) {
            appendLegacyText(spans, key->get_ref<const std::string&>(), own);
        }
        // Extras follow the object's own text and start from its style; formatting codes inside
        // that text do not carry over to them.
        if (auto extra = value.find("extra"); extra != value.end() && extra->is_array())
            for (const json& element : *extra) appendComponent(spans, element, own, depth + 1);
    }
}

std::vector<TextSpan> parseLegacyText(std::string_view utf8) {
    std::vector<TextSpan> spans;
    appendLegacyText(spans, utf8, TextStyle{});
    return spans;
}

std::vector<TextSpan> parseJsonText(std::string_view text) {
    // With exceptions turned off, a parse failure comes back as a discarded value.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return {};
    return textComponentSpans(value);
}

std::vector<TextSpan> textComponentSpans(const json& component) {
    std::vector<TextSpan> spans;
    appendComponent(spans, component, TextStyle{}, 0);
    return spans;
}

int32_t javaStringHash(std::string_view utf8) {
    // Unsigned, because overflow must wrap; signed overflow would be undefined. "Ab" gives 65 * 31
    // + 98 = 2113.
    uint32_t hash = 0;
    forEachJavaUnit(utf8, [&hash](uint32_t unit) { hash = hash * 31u + unit; });
    return static_cast<int32_t>(hash);
}

}  // namespace drovik
