#include "client/ui/styled_text.h"


#include <nlohmann/json.hpp>

#include "client/app/core/text.h"

namespace drovik {
namespace {

using json = nlohmann::json;

constexpr int kMaxComponentDepth = 17;

// Whether two runs may share one span: the colour counts only when it is set.
bool sameRunStyle(const TextSpan& span, const TextStyle& style) {
    if (span.hasColour != style.hasColour) return false;
    if (span.hasColour && span.rgb != style.rgb) return false;
    return span.bold == style.bold && span.italic == style.italic && span.underlined == style.underlined &&
           span.strikethrough == style.strikethrough;
}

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

}  // namespace

void appendSpan(std::vector<TextSpan>& spans, std::string_view text, const TextStyle& style) {
    if (text.empty()) return;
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
        if (utf8[i] == '\xC2' && i + 2 < utf8.size() && utf8[i + 1] == '\xA7') {
            char code = utf8[i + 2];
            if (code >= 'A' && code <= 'Z') code = static_cast<char>(code - 'A' + 'a');
            int colour = colourIndex(code);
            if (colour >= 0 || std::string_view("klmnor").find(code) != std::string_view::npos) {
                appendSpan(spans, pending, style);
                pending.clear();
                if (colour >= 0) {
                    style.hasColour = true;
                    style.rgb = kTextColours[static_cast<size_t>(colour)].rgb;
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
        for (const json& element : value) appendComponent(spans, element, style, depth + 1);
    } else if (value.is_number() || value.is_boolean()) {
        appendLegacyText(spans, value.dump(), style);
    } else if (value.is_object()) {
        TextStyle own = style;
        own.bold = jsonFlag(value, "bold", style.bold);
        own.italic = jsonFlag(value, "italic", style.italic);
        own.underlined = jsonFlag(value, "underlined", style.underlined);
        own.strikethrough = jsonFlag(value, "strikethrough", style.strikethrough);
        if (auto colour = value.find("color"); colour != value.end() && colour->is_string())
            applyColour(own, colour->get_ref<const std::string&>());
        if (auto text = value.find("text"); text != value.end()) {
            appendComponent(spans, *text, own, depth + 1);
        } else if (auto key = value.find("translate"); key != value.end() && key->is_string()) {
            appendLegacyText(spans, key->get_ref<const std::string&>(), own);
        }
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
    uint32_t hash = 0;
    for (char16_t unit : utf8ToWide(std::string(utf8))) hash = hash * 31u + unit;
    return static_cast<int32_t>(hash);
}

}  // namespace drovik
