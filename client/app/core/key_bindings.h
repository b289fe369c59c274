#pragma once
// Key bindings: the fixed table of the 62 built-in bindings with their default keys, the
// process-wide list of bindings that mods register, the per-user list of current keys kept in
// the game options, and lookup, reset, conflicts and the order of the key binds screen.
// Main thread only.
#include "client/app/core/key_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

class OptionsFile;

struct KeyBindingDef {
    const char* name;          // "key.jump": translation key of the label and stem of the options entry
    int32_t category;          // 0 to 7 built-in categories, 8 registered (mod) bindings
    InputKey defaultKey;
    int32_t order;             // rank within the category when listed; 0 for almost all rows
    const char* categoryText;  // a registered binding's own heading; null in built-in rows
};

inline constexpr size_t kBuiltInKeyBindingCount = 62;
inline constexpr int32_t kModKeyBindingCategory = 8;

extern const std::array<KeyBindingDef, kBuiltInKeyBindingCount> kDefaultKeyBindings;

// One key binding registered by a mod, as the mod host hands it over.
struct ModBinding {
    std::string name;
    std::string category;
    InputKey defaultKey;
};

// The index 0 to 61 of the built-in binding with exactly that name; 62 when there is none
// (registered bindings are never found here).
size_t keyBindingIndex(std::string_view name);
// The built-in row for 0 to 61, else registered row index - 62. index < keyBindingCount().
const KeyBindingDef& keyBindingAt(size_t index);
// 62 + the number of registered rows.
size_t keyBindingCount();
// The translation key of a category's heading; empty for 8 and any unknown number.
const char* keyCategoryName(int category);
// Replaces the registered bindings (built-in names are dropped). Invalidates every reference and
// name pointer obtained before; KeyBindings lists must be resized or loaded afterwards.
void setModKeyBindings(const std::vector<ModBinding>& bindings);
// Every binding index in the order of the key binds screen: category, registered heading, order,
// then the translated label by code points; ties keep index order.
std::vector<size_t> filterKeyBindings(const std::function<std::string(const std::string&)>& translate);

class KeyBindings {
public:
    // Every binding at its default key.
    KeyBindings();

    // Brings the length to keyBindingCount(): new entries take their defaults, surplus ones go.
    void resize();
    // resize, then every binding whose "key_<name>" entry holds a known key text takes that key.
    void load(const OptionsFile& file);
    // Writes "key_<name>" with the translation key of every entry.
    void save(OptionsFile& file) const;

    void resetToDefault(size_t index);
    void resetAll();
    bool isDefault(size_t index) const;
    bool anyChanged() const;
    // The other bindings with the same key as entry index, unless both are at their defaults.
    std::vector<size_t> conflicts(size_t index) const;

    size_t size() const { return keys_.size(); }
    const InputKey& operator[](size_t index) const { return keys_[index]; }
    InputKey& operator[](size_t index) { return keys_[index]; }
    void set(size_t index, const InputKey& key) { keys_[index] = key; }
    bool operator==(const KeyBindings&) const = default;

private:
    std::vector<InputKey> keys_;
};

}  // namespace drovik
