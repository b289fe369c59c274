#pragma once
// Styled text: runs of UTF-8 text that share one style, made from the game's two notations, text
// with section-sign formatting codes ("§" and one character) and JSON text components. Drawing
// the spans is their callers' business; wrapping them into lines is in text_layout.h.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace drovik {

// A style without its text; the default has no colour and no flag set.
struct TextStyle {
    uint32_t rgb = 0;  // 0xRRGGBB, meaningful only when hasColour is set
    bool hasColour = false;
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool strikethrough = false;

    bool operator==(const TextStyle&) const = default;
};

// One run of text with one style.
struct TextSpan {
    std::string text;
    uint32_t rgb = 0;
    bool hasColour = false;
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool strikethrough = false;

    TextStyle style() const { return {rgb, hasColour, bold, italic, underlined, strikethrough}; }
    bool operator==(const TextSpan&) const = default;
};

// The sixteen colours: formatting code i ("0" to "f") and component colour name i share one.
struct TextColour {
    char code;
    const char* name;
    uint32_t rgb;
};
inline constexpr std::array<TextColour, 16> kTextColours = {{
    {'0', "black", 0x000000},
    {'1', "dark_blue", 0x0000AA},
    {'2', "dark_green", 0x00AA00},
    {'3', "dark_aqua", 0x00AAAA},
    {'4', "dark_red", 0xAA0000},
    {'5', "dark_purple", 0xAA00AA},
    {'6', "gold", 0xFFAA00},
    {'7', "gray", 0xAAAAAA},
    {'8', "dark_gray", 0x555555},
    {'9', "blue", 0x5555FF},
    {'a', "green", 0x55FF55},
    {'b', "aqua", 0x55FFFF},
    {'c', "red", 0xFF5555},
    {'d', "light_purple", 0xFF55FF},
    {'e', "yellow", 0xFFFF55},
    {'f', "white", 0xFFFFFF},
}};

// Text with formatting codes, from the default style.
std::vector<TextSpan> parseLegacyText(std::string_view utf8);
// A JSON text component; no spans when the text is not valid JSON.
std::vector<TextSpan> parseJsonText(std::string_view json);
// An already parsed component (a server's description), from the default style.
std::vector<TextSpan> textComponentSpans(const nlohmann::json& component);

// Appends text with formatting codes, starting from `start` ("§r" goes back to it).
void appendLegacyText(std::vector<TextSpan>& spans, std::string_view utf8, const TextStyle& start);
// Appends a component and everything it holds; a value at depth 17 or deeper is dropped.
void appendComponent(std::vector<TextSpan>& spans, const nlohmann::json& value, const TextStyle& style, int depth);
// Appends one run: nothing for an empty text; joined to the last span when the styles match.
void appendSpan(std::vector<TextSpan>& spans, std::string_view text, const TextStyle& style);
// The member's boolean when `value` is an object holding a boolean under `name`, else `fallback`.
bool jsonFlag(const nlohmann::json& value, const char* name, bool fallback);

// The hash Java's String gives the same text: its UTF-16 units folded as h = 31 h + unit with
// wrap-around. Bytes that are not UTF-8 decode as Java decodes them (one U+FFFD per maximal
// ill-formed part).
int32_t javaStringHash(std::string_view utf8);

}  // namespace drovik
