/*
 * Turns input keys into text and back. Every keyboard name comes from keyName: translationKey puts
 * a prefix in front of it, and parseInputKey strips the prefix and looks the rest up in a reverse
 * map built from keyName, so the two directions agree. Display text tries several sources in turn,
 * starting with the character the layout prints. The layout lookup is passed in, and the shorter
 * overloads supply glfwGetKeyName for it.
 */
#include "client/app/core/key_names.h"

#include "client/app/core/text.h"
#include "client/app/core/translation_format.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <unordered_map>

namespace drovik {

namespace {

struct NamedKey {
    int code;
    const char* name;
};

// Only names that no range in keyName computes. A code added here must lie within the bounds
// nameMap scans, or its name could be written but not parsed back.
constexpr NamedKey kKeyNames[] = {
    {32, "space"},          {39, "apostrophe"},       {44, "comma"},           {45, "minus"},
    {46, "period"},         {47, "slash"},            {59, "semicolon"},       {61, "equal"},
    {91, "left.bracket"},   {92, "backslash"},        {93, "right.bracket"},   {96, "grave.accent"},
    {161, "world.1"},       {162, "world.2"},         {256, "escape"},         {257, "enter"},
    {258, "tab"},           {259, "backspace"},       {260, "insert"},         {261, "delete"},
    {262, "right"},         {263, "left"},            {264, "down"},           {265, "up"},
    {266, "page.up"},       {267, "page.down"},       {268, "home"},           {269, "end"},
    {280, "caps.lock"},     {281, "scroll.lock"},     {282, "num.lock"},       {283, "print.screen"},
    {284, "pause"},         {330, "keypad.decimal"},  {331, "keypad.divide"},  {332, "keypad.multiply"},
    {333, "keypad.subtract"}, {334, "keypad.add"},    {335, "keypad.enter"},   {336, "keypad.equal"},
    {340, "left.shift"},    {341, "left.control"},    {342, "left.alt"},       {343, "left.win"},
    {344, "right.shift"},   {345, "right.control"},   {346, "right.alt"},      {347, "right.win"},
    {348, "menu"},
};
static_assert(std::size(kKeyNames) == 49);

constexpr std::string_view kKeyboardPrefix = "key.keyboard.";
constexpr std::string_view kMousePrefix = "key.mouse.";

// Built on the first call and shared afterwards. The scan runs from the lowest named code (space,
// 32) to the highest (menu, 348); codes without a name leave no entry.
const std::unordered_map<std::string, int>& nameMap() {
    static const std::unordered_map<std::string, int> map = [] {
        std::unordered_map<std::string, int> names;
        for (int code = 32; code <= 348; ++code) {
            std::string name = keyName(code);
            if (!name.empty()) names.emplace(std::move(name), code);
        }
        return names;
    }();
    return map;
}

bool isPrintableKey(int code) {
    if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return true;
    switch (code) {
        case 39: case 44: case 45: case 46: case 47: case 59: case 61: case 91: case 92: case 93: case 96:
            return true;
        default:
            return false;
    }
}

// Covers ASCII, Latin-1, Greek and Cyrillic by fixed offsets; anything else comes back unchanged.
// 247 (the division sign) and 962 (final sigma) are left out because no capital of theirs sits 32
// below. The last Cyrillic block lies 80 above its capitals: 1105 becomes 1025.
char32_t upperCase(char32_t c) {
    if (c >= 97 && c <= 122) return c - 32;
    if (c >= 224 && c <= 254 && c != 247) return c - 32;
    if (c >= 945 && c <= 969 && c != 962) return c - 32;
    if (c >= 1072 && c <= 1103) return c - 32;
    if (c >= 1104 && c <= 1119) return c - 80;
    return c;
}

}  // namespace

std::string keyName(int code) {
    if (code >= 65 && code <= 90) return std::string(1, static_cast<char>('a' + (code - 65)));
    if (code >= 48 && code <= 57) return std::string(1, static_cast<char>(code));
    // 290 gives "f1" and 314 gives "f25".
    if (code >= 290 && code <= 314) return "f" + std::to_string(code - 289);
    if (code >= 320 && code <= 329) return "keypad." + std::to_string(code - 320);
    for (const NamedKey& key : kKeyNames)
        if (key.code == code) return key.name;
    return {};
}

bool keyHasName(int code) { return code >= 0 && !keyName(code).empty(); }

std::string InputKey::translationKey() const {
    if (kind == kMouse) {
        switch (code) {
            case 0: return "key.mouse.left";
            case 1: return "key.mouse.right";
            case 2: return "key.mouse.middle";
            // The text counts buttons from one, so code 3 gives "key.mouse.4". Widening first
            // keeps the addition from overflowing at the largest int32_t.
            default: return std::string(kMousePrefix) + std::to_string(static_cast<int64_t>(code) + 1);
        }
    }
    std::string name = keyName(code);
    // Each keyboard code without a name shares the "unknown" text, which parses back as unbound,
    // so such a code does not survive a round trip.
    return std::string(kKeyboardPrefix) + (name.empty() ? "unknown" : name);
}

std::optional<InputKey> parseInputKey(std::string_view text) {
    // Tested before the prefix branch, since the map has no "unknown" entry and would reject it.
    if (text == "key.keyboard.unknown") return InputKey::unbound();
    if (text.starts_with(kKeyboardPrefix)) {
        const auto& names = nameMap();
        auto it = names.find(std::string(text.substr(kKeyboardPrefix.size())));
        if (it == names.end()) return std::nullopt;
        return InputKey::keyboard(it->second);
    }
    if (text == "key.mouse.left") return InputKey::mouse(0);
    if (text == "key.mouse.right") return InputKey::mouse(1);
    if (text == "key.mouse.middle") return InputKey::mouse(2);
    if (text.starts_with(kMousePrefix) && text.size() > kMousePrefix.size()) {
        int number = 0;
        for (char c : text.substr(kMousePrefix.size())) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
            // Stops early so that a long run of digits cannot overflow the int.
            if (number > 100) return std::nullopt;
        }
        // Buttons one to three are accepted only by word, so "key.mouse.1" is rejected;
        // "key.mouse.8" gives button code 7.
        if (number < 4 || number > 8) return std::nullopt;
        return InputKey::mouse(number - 1);
    }
    return std::nullopt;
}

std::string layoutKeyLabel(int code, const KeyNameLookup& lookup) {
    if (!isPrintableKey(code)) return {};
    const char* name = lookup(code);
    if (name == nullptr) return {};
    std::vector<char32_t> codePoints = decodeUtf8(name);
    // A label must be exactly one code point; otherwise the caller falls back to other text.
    if (codePoints.size() != 1) return {};
    return encodeUtf8(upperCase(codePoints[0]));
}

std::string layoutKeyLabel(int code) {
    return layoutKeyLabel(code, [](int key) { return glfwGetKeyName(key, 0); });
}

std::string keyDisplayName(const InputKey& key, const TranslateFunction& translate, const KeyNameLookup& lookup) {
    const std::string tk = key.translationKey();
    if (key.kind == InputKey::kMouse) {
        std::string translated = translate(tk);
        // Getting the key itself back means the language has no entry for it.
        if (translated != tk) return translated;
        return formatTranslation(translate("key.mouse"), {std::to_string(static_cast<int64_t>(key.code) + 1)});
    }
    // Returns even an untranslated result, so an unbound key then shows the full key text.
    if (key.code < 0) return translate("key.keyboard.unknown");
    std::string label = layoutKeyLabel(key.code, lookup);
    if (!label.empty()) return label;
    std::string translated = translate(tk);
    if (translated != tk) return translated;
    // These codes equal the ASCII capitals and digits: 65 shows "A".
    if ((key.code >= 65 && key.code <= 90) || (key.code >= 48 && key.code <= 57))
        return std::string(1, static_cast<char>(key.code));
    return tk.substr(kKeyboardPrefix.size());
}

std::string keyDisplayName(const InputKey& key, const TranslateFunction& translate) {
    return keyDisplayName(key, translate, [](int code) { return glfwGetKeyName(code, 0); });
}

// With both flags set, the waiting frame goes outside the conflict brackets, and only the pieces
// inside the frame are underlined.
std::vector<KeyLabelSpan> keyLabelSpans(const std::string& text, bool conflict, bool waiting) {
    std::vector<KeyLabelSpan> spans;
    if (waiting) spans.push_back({">", kKeyLabelYellow, false});
    if (conflict) {
        spans.push_back({"[", kKeyLabelYellow, waiting});
        spans.push_back({text, kKeyLabelWhite, waiting});
        spans.push_back({" ]", kKeyLabelYellow, waiting});
    } else {
        spans.push_back({text, kKeyLabelWhite, waiting});
    }
    if (waiting) spans.push_back({" <", kKeyLabelYellow, false});
    return spans;
}

}  // namespace drovik
