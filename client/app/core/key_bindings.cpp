/*
 * Gives every key binding one index: the built-in table comes first, then the rows registered by
 * mods. KeyBindings is a parallel list with the current key at each index, and it finds names and
 * defaults through keyBindingAt. Replacing the registered rows changes what the indexes from 62 up
 * mean, so lists must be resized or loaded before they are used again. Keys are stored in the
 * options by name, not by index, and sorting for display returns indexes without moving any row.
 */
#include "client/app/core/key_bindings.h"

#include "client/app/core/options_file.h"
#include "client/app/core/text.h"

#include <algorithm>
#include <deque>

namespace drovik {

namespace {

constexpr InputKey key(int code) { return InputKey{InputKey::kKeyboard, code}; }
constexpr InputKey button(int number) { return InputKey{InputKey::kMouse, number}; }
// Code -1 stands for no key; key.smoothCamera and key.spectatorOutlines start this way.
constexpr InputKey kUnbound{InputKey::kKeyboard, -1};

// Registered rows and the texts their pointers point into; a deque never moves its elements.
std::vector<KeyBindingDef>& registeredKeyBindings() {
    // A function-local static is built on first use, so it is ready even when called during
    // another file's static initialisation.
    static std::vector<KeyBindingDef> rows;
    return rows;
}

std::deque<std::string>& registeredTexts() {
    static std::deque<std::string> texts;
    return texts;
}

// Compares plain code point values without folding case: "Z" (90) sorts before "a" (97), and a
// prefix sorts before the longer text.
bool lessCodePoints(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char32_t x, char32_t y) { return uint32_t(x) < uint32_t(y); });
}

}  // namespace

// A row's position is its index. The row count must match kBuiltInKeyBindingCount: one too many
// does not compile, and a missing one leaves a null name that keyBindingIndex would read. Some
// defaults share a key, such as 67 for key.saveToolbarActivator, key.debug.copyLocation and
// key.debug.crash; conflicts() does not report these while both bindings are at their defaults.
const std::array<KeyBindingDef, kBuiltInKeyBindingCount> kDefaultKeyBindings = {{
    {"key.jump", 0, key(32), 0, nullptr},
    {"key.sneak", 0, key(340), 0, nullptr},
    {"key.sprint", 0, key(341), 0, nullptr},
    {"key.left", 0, key(65), 0, nullptr},
    {"key.right", 0, key(68), 0, nullptr},
    {"key.back", 0, key(83), 0, nullptr},
    {"key.forward", 0, key(87), 0, nullptr},
    {"key.advancements", 1, key(76), 0, nullptr},
    {"key.quickActions", 1, key(71), 0, nullptr},
    {"key.screenshot", 1, key(291), 0, nullptr},
    {"key.smoothCamera", 1, kUnbound, 0, nullptr},
    {"key.fullscreen", 1, key(300), 0, nullptr},
    {"key.toggleGui", 1, key(290), 0, nullptr},
    {"key.togglePerspective", 1, key(294), 0, nullptr},
    {"key.toggleSpectatorShaderEffects", 1, key(293), 0, nullptr},
    {"key.friends", 2, key(79), 0, nullptr},
    {"key.playerlist", 2, key(258), 0, nullptr},
    {"key.chat", 2, key(84), 0, nullptr},
    {"key.command", 2, key(47), 0, nullptr},
    {"key.socialInteractions", 2, key(80), 0, nullptr},
    {"key.attack", 3, button(0), 0, nullptr},
    {"key.pickItem", 3, button(2), 0, nullptr},
    {"key.use", 3, button(1), 0, nullptr},
    {"key.drop", 4, key(81), 0, nullptr},
    {"key.hotbar.1", 4, key(49), 0, nullptr},
    {"key.hotbar.2", 4, key(50), 0, nullptr},
    {"key.hotbar.3", 4, key(51), 0, nullptr},
    {"key.hotbar.4", 4, key(52), 0, nullptr},
    {"key.hotbar.5", 4, key(53), 0, nullptr},
    {"key.hotbar.6", 4, key(54), 0, nullptr},
    {"key.hotbar.7", 4, key(55), 0, nullptr},
    {"key.hotbar.8", 4, key(56), 0, nullptr},
    {"key.hotbar.9", 4, key(57), 0, nullptr},
    {"key.inventory", 4, key(69), 0, nullptr},
    {"key.swapOffhand", 4, key(70), 0, nullptr},
    {"key.loadToolbarActivator", 5, key(88), 0, nullptr},
    {"key.saveToolbarActivator", 5, key(67), 0, nullptr},
    {"key.spectatorOutlines", 6, kUnbound, 0, nullptr},
    {"key.spectatorHotbar", 6, button(2), 0, nullptr},
    {"key.debug.overlay", 7, key(292), -2, nullptr},
    {"key.debug.modifier", 7, key(292), -1, nullptr},
    {"key.debug.clearChat", 7, key(68), 0, nullptr},
    {"key.debug.copyRecreateCommand", 7, key(73), 0, nullptr},
    {"key.debug.copyLocation", 7, key(67), 0, nullptr},
    {"key.debug.spectate", 7, key(78), 0, nullptr},
    {"key.debug.crash", 7, key(67), 0, nullptr},
    {"key.debug.debugOptions", 7, key(295), 0, nullptr},
    {"key.debug.dumpDynamicTextures", 7, key(83), 0, nullptr},
    {"key.debug.dumpVersion", 7, key(86), 0, nullptr},
    {"key.debug.switchGameMode", 7, key(293), 0, nullptr},
    {"key.debug.reloadChunk", 7, key(65), 0, nullptr},
    {"key.debug.reloadResourcePacks", 7, key(84), 0, nullptr},
    {"key.debug.showAdvancedTooltips", 7, key(72), 0, nullptr},
    {"key.debug.showChunkBorders", 7, key(71), 0, nullptr},
    {"key.debug.showHitboxes", 7, key(66), 0, nullptr},
    {"key.debug.profiling", 7, key(76), 0, nullptr},
    {"key.debug.improvedTransparency", 7, key(88), 0, nullptr},
    {"key.debug.focusPause", 7, key(80), 0, nullptr},
    {"key.debug.profilingChart", 7, key(49), 1, nullptr},
    {"key.debug.fpsCharts", 7, key(50), 2, nullptr},
    {"key.debug.networkCharts", 7, key(51), 3, nullptr},
    {"key.debug.lightmapTexture", 7, key(52), 4, nullptr},
}};

size_t keyBindingIndex(std::string_view name) {
    for (size_t i = 0; i < kDefaultKeyBindings.size(); ++i)
        if (name == kDefaultKeyBindings[i].name) return i;
    return kBuiltInKeyBindingCount;
}

const KeyBindingDef& keyBindingAt(size_t index) {
    if (index < kBuiltInKeyBindingCount) return kDefaultKeyBindings[index];
    // Index 62 is registered row 0. Nothing is checked, so the caller must stay below
    // keyBindingCount().
    return registeredKeyBindings()[index - kBuiltInKeyBindingCount];
}

size_t keyBindingCount() { return kBuiltInKeyBindingCount + registeredKeyBindings().size(); }

const char* keyCategoryName(int category) {
    switch (category) {
        case 0: return "key.category.zuriredev.movement";
        case 1: return "key.category.zuriredev.misc";
        case 2: return "key.category.zuriredev.multiplayer";
        case 3: return "key.category.zuriredev.gameplay";
        case 4: return "key.category.zuriredev.inventory";
        case 5: return "key.category.zuriredev.creative";
        case 6: return "key.category.zuriredev.spectator";
        case 7: return "key.category.zuriredev.debug";
        // Registered rows bring their own heading in categoryText, so category 8 has no name here.
        default: return "";
    }
}

void setModKeyBindings(const std::vector<ModBinding>& bindings) {
    std::vector<KeyBindingDef>& rows = registeredKeyBindings();
    std::deque<std::string>& texts = registeredTexts();
    // The rows go before the texts because they hold pointers into them.
    rows.clear();
    texts.clear();
    for (const ModBinding& binding : bindings) {
        // Only built-in names are filtered; two registered bindings with equal names both get a
        // row.
        if (keyBindingIndex(binding.name) != kBuiltInKeyBindingCount) continue;
        // Each row owns two texts. Adding the second leaves the reference to the first valid in a
        // deque; a vector could move the strings and leave c_str() dangling.
        const std::string& name = texts.emplace_back(binding.name);
        const std::string& category = texts.emplace_back(binding.category);
        rows.push_back({name.c_str(), kModKeyBindingCategory, binding.defaultKey, 0, category.c_str()});
    }
}

std::vector<size_t> filterKeyBindings(const std::function<std::string(const std::string&)>& translate) {
    const size_t count = keyBindingCount();
    std::vector<std::vector<char32_t>> labels(count);
    // Labels are translated and decoded once per binding up front, because the sort compares each
    // of them many times.
    for (size_t i = 0; i < count; ++i) labels[i] = decodeUtf8(translate(keyBindingAt(i).name));
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    // Starting from index order, the stable sort leaves full ties in that order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const KeyBindingDef& x = keyBindingAt(a);
        const KeyBindingDef& y = keyBindingAt(b);
        if (x.category != y.category) return x.category < y.category;
        // Within one category either all rows have a heading or none has, so this test keeps the
        // ordering consistent. The headings are compared as raw text, not translated.
        if (x.categoryText != nullptr && y.categoryText != nullptr) {
            int c = std::string_view(x.categoryText).compare(y.categoryText);
            if (c != 0) return c < 0;
        }
        // In the debug category this puts key.debug.overlay (-2) and key.debug.modifier (-1)
        // first, then the rows with 0 by label, then the four charts and textures ranked 1 to 4.
        if (x.order != y.order) return x.order < y.order;
        return lessCodePoints(labels[a], labels[b]);
    });
    return order;
}

KeyBindings::KeyBindings() { resize(); }

void KeyBindings::resize() {
    const size_t count = keyBindingCount();
    // Entries are kept by position, not by name: a key at index 62 or above stays there even if
    // another binding now has that index.
    if (keys_.size() > count) keys_.resize(count);
    keys_.reserve(count);
    // Appended one by one because each new entry needs its own default. A list of 62 with three
    // registered rows gains 62, 63 and 64.
    for (size_t i = keys_.size(); i < count; ++i) keys_.push_back(keyBindingAt(i).defaultKey);
}

void KeyBindings::load(const OptionsFile& file) {
    resize();
    for (size_t i = 0; i < keys_.size(); ++i) {
        const std::string entry = std::string("key_") + keyBindingAt(i).name;
        if (!file.contains(entry)) continue;
        // A missing entry or an unknown key text leaves the current key, which need not be the
        // default; for a fresh start call resetAll() first.
        if (std::optional<InputKey> parsed = parseInputKey(file.getString(entry, ""))) keys_[i] = *parsed;
    }
}

// Writes bindings at their defaults too. The list must not be longer than keyBindingCount(), as
// every index is looked up.
void KeyBindings::save(OptionsFile& file) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        file.set(std::string("key_") + keyBindingAt(i).name, keys_[i].translationKey());
}

// The index is not checked and must be valid both in this list and in the table.
void KeyBindings::resetToDefault(size_t index) { keys_[index] = keyBindingAt(index).defaultKey; }

void KeyBindings::resetAll() {
    for (size_t i = 0; i < keys_.size(); ++i) keys_[i] = keyBindingAt(i).defaultKey;
}

bool KeyBindings::isDefault(size_t index) const { return keys_[index] == keyBindingAt(index).defaultKey; }

bool KeyBindings::anyChanged() const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (!isDefault(i)) return true;
    return false;
}

// Gives indexes in ascending order. With all bindings at their defaults, key.left and
// key.debug.reloadChunk share key 65 and neither reports the other. Move key.jump to 65 and
// conflicts(0) returns 3 and 50, since key.jump is no longer at its default.
std::vector<size_t> KeyBindings::conflicts(size_t index) const {
    std::vector<size_t> result;
    if (keys_.empty()) return result;
    const InputKey& mine = keys_[index];
    // Bindings without a key would otherwise all match one another.
    if (mine.isUnbound()) return result;
    const bool mineDefault = isDefault(index);
    for (size_t j = 0; j < keys_.size(); ++j) {
        if (j == index || !(keys_[j] == mine)) continue;
        if (mineDefault && isDefault(j)) continue;
        result.push_back(j);
    }
    return result;
}

}  // namespace drovik
