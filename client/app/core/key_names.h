#pragma once
// How an input key is named: the short name of each GLFW key code, the translation-key text that
// is both its options-file entry and the lookup key of its label, parsing that text back, the
// character the keyboard layout prints on a key, the text shown for a key and the styled pieces
// of a key binds button's label.
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

struct InputKey {
    static constexpr int32_t kKeyboard = 0;
    static constexpr int32_t kMouse = 1;

    int32_t kind = kKeyboard;  // 0 keyboard key, 1 mouse button; any other value reads as keyboard
    int32_t code = -1;         // GLFW key code (-1: unbound) or mouse button number

    // "key.mouse.left", "key.mouse.4", "key.keyboard.space", "key.keyboard.unknown"...
    std::string translationKey() const;
    bool isMouse() const { return kind == kMouse; }
    bool isUnbound() const { return kind != kMouse && code < 0; }
    bool operator==(const InputKey&) const = default;

    static InputKey keyboard(int32_t code) { return {kKeyboard, code}; }
    static InputKey mouse(int32_t button) { return {kMouse, button}; }
    static InputKey unbound() { return {kKeyboard, -1}; }
};

// The key's name ("a", "f25", "keypad.0", "left.shift"); empty when the code has none.
std::string keyName(int code);
// Whether the code is not negative and has a name.
bool keyHasName(int code);

// The key a translation-key text names, or nothing. Case-sensitive.
std::optional<InputKey> parseInputKey(std::string_view text);

// What GLFW reports the current layout prints on a key (glfwGetKeyName with scancode 0).
using KeyNameLookup = std::function<const char*(int code)>;

// The character the keyboard layout prints on a printable key (letters, digits and the eleven
// punctuation keys), upper-cased, as UTF-8; empty when there is none or it is not one character.
// Main thread, after GLFW has started.
std::string layoutKeyLabel(int code);
std::string layoutKeyLabel(int code, const KeyNameLookup& lookup);

// The text shown for a key: the layout's character, else its translation, else the letter or
// digit, else the name. translate returns the text of a translation key, or the key itself when
// the language has none.
using TranslateFunction = std::function<std::string(const std::string& key)>;
std::string keyDisplayName(const InputKey& key, const TranslateFunction& translate);
std::string keyDisplayName(const InputKey& key, const TranslateFunction& translate, const KeyNameLookup& lookup);

// The same with a language table (anything with translate(const std::string&)).
template <typename Language>
    requires requires(const Language& language, const std::string& key) {
        { language.translate(key) } -> std::convertible_to<std::string>;
    }
std::string keyDisplayName(const InputKey& key, const Language& language) {
    return keyDisplayName(key, TranslateFunction([&language](const std::string& text) {
                              return std::string(language.translate(text));
                          }));
}

// One piece of a key binds button's label.
struct KeyLabelSpan {
    std::string text;  // UTF-8
    uint32_t rgb = 0xFFFFFF;
    bool underline = false;
    bool operator==(const KeyLabelSpan&) const = default;
};

inline constexpr uint32_t kKeyLabelWhite = 0xFFFFFF;
inline constexpr uint32_t kKeyLabelYellow = 0xFFFF55;

// The pieces of a key binds button's label: "[text ]" in yellow brackets when the key conflicts,
// underlined and framed by "> " ... " <" while the row waits for a new key.
std::vector<KeyLabelSpan> keyLabelSpans(const std::string& text, bool conflict, bool waiting);

}  // namespace drovik
