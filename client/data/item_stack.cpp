/*
 * Implements the item stack value and what is derived from it: its durability bar, its fuel time,
 * its saved and textual forms, and its tooltip. A stack carries little more than an id, so most
 * functions look up the item's record in the published registry, which must be in place before
 * they are called; itemStackFromJson takes its registry as an argument instead. Stacks enter
 * through the two readers, which turn item names into ids, and leave through itemStackToNbt, which
 * turns the id back into a name. An id of 0 or a count of 0 or less means empty throughout.
 */
#include "client/data/item_stack.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/resources/language.h"

namespace drovik {

namespace {

// These colours carry FF in the top byte, as the result of rarityColor does, while
// durabilityBarColor leaves that byte at 0.
constexpr uint32_t kGrey = 0xFFAAAAAA;
constexpr uint32_t kGreen = 0xFF00AA00;
constexpr uint32_t kBlue = 0xFF5555FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kDarkGrey = 0xFF555555;

uint32_t rarityColor(Rarity rarity) {
    // The order of the table must follow the numeric values 1 to 3 of Rarity, because r - 1 is the
    // index. Value 0 and anything above 3 fall through to white.
    static const uint32_t colors[3] = {0xFFFF55, 0x55FFFF, 0xFF55FF};
    const auto r = static_cast<uint8_t>(rarity);
    if (r >= 1 && r <= 3) return 0xFF000000u + colors[r - 1];
    return kWhite;
}

// Returns a translation key, not display text. Slots without a heading of their own share the
// general one.
const char* slotHeading(EquipmentSlot slot) {
    switch (slot) {
        case EquipmentSlot::Feet: return "item.modifiers.feet";
        case EquipmentSlot::Legs: return "item.modifiers.legs";
        case EquipmentSlot::Chest: return "item.modifiers.chest";
        case EquipmentSlot::Head: return "item.modifiers.head";
        case EquipmentSlot::Body: return "item.modifiers.body";
        default: return "item.modifiers.any";
    }
}

int channel(float c) {
    const float scaled = c * 255.0f;
    // Written as a negated comparison so that NaN gives 0 as well; NaN or an oversized value must
    // not reach the cast. Fractions are cut off, so 0.5 gives 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<int>(scaled);
}

}  // namespace

// The source keeps its id and count, so a moved-from stack can still report that it holds items.
// Code that moves items out of a slot has to empty the slot itself.
ItemStack::ItemStack(ItemStack&& other) noexcept
    : id(other.id),
      count(other.count),
      damage(other.damage),
      customName(std::move(other.customName)),
      components(std::move(other.components)),
      variant(std::move(other.variant)),
      charged(other.charged),
      dyeColor(other.dyeColor) {
    // A moved-from string is valid but its content is unspecified, so the texts are cleared
    // explicitly.
    other.customName.clear();
    other.components.clear();
    other.variant.clear();
}

ItemStack& ItemStack::operator=(ItemStack&& other) noexcept {
    // Without this test, assigning a stack to itself would clear its own texts below.
    if (this == &other) return *this;
    id = other.id;
    count = other.count;
    damage = other.damage;
    customName = std::move(other.customName);
    components = std::move(other.components);
    variant = std::move(other.variant);
    charged = other.charged;
    dyeColor = other.dyeColor;
    other.customName.clear();
    other.components.clear();
    other.variant.clear();
    return *this;
}

ItemStack ItemStack::split(int32_t n) {
    // Asking for more than there is takes what is left: split(64) on 10 items returns 10 and
    // leaves a count of 0. The id stays, and the stack is empty by its count.
    const int32_t taken = std::min(n, count);
    // The copy must be made before the count is lowered, since copyWithCount returns an empty
    // stack once this one is empty.
    ItemStack result = isEmpty() ? ItemStack() : copyWithCount(taken);
    // Unsigned arithmetic: a negative n must not overflow the count.
    count = static_cast<int32_t>(static_cast<uint32_t>(count) - static_cast<uint32_t>(taken));
    return result;
}

ItemStack ItemStack::copyWithCount(int32_t n) const {
    if (isEmpty()) return ItemStack();
    ItemStack copy(*this);
    copy.count = n;
    return copy;
}

const ItemInfo& ItemStack::info() const { return itemRegistry().get(id); }

int32_t ItemStack::maxStackSize() const { return std::max<int32_t>(1, info().maxStackSize); }

// Components are compared as raw text, so the same members written in another order make two
// stacks different.
bool sameItem(const ItemStack& a, const ItemStack& b) {
    return a.id == b.id && a.damage == b.damage && a.customName == b.customName && a.components == b.components;
}

uint32_t ItemStack::durabilityBarColor() const {
    const int32_t max = info().maxDamage;
    if (max < 1) return 0xFFFFFF;
    // Both values become float before the subtraction, so a large negative damage cannot overflow
    // an integer here.
    float f = (static_cast<float>(max) - static_cast<float>(damage)) / static_cast<float>(max);
    if (f < 0.0f) f = 0.0f;
    // The remaining share is mapped to the first third of the colour wheel, red to green, then to
    // colour at full saturation and brightness. With 25 of 100 worn, f is 0.75, hue 0.25 and h6
    // 1.5; that is sector 1 with q 0.5, giving 0x7FFF00.
    const float hue = f / 3.0f;
    const float h6 = hue * 6.0f;
    // 64 bits: a large negative damage gives a hue far past one turn.
    const int i = static_cast<int>(static_cast<int64_t>(h6) % 6);
    const float frac = h6 - static_cast<float>(static_cast<int64_t>(h6));
    const float q = 1.0f - frac, t = frac;
    float r = 0, g = 0, b = 0;
    // Ordinary damage stays within sectors 0 to 2; the others are reached only when damage is
    // negative and f exceeds 1.
    switch (i) {
        case 0: r = 1, g = t, b = 0; break;
        case 1: r = q, g = 1, b = 0; break;
        case 2: r = 0, g = 1, b = t; break;
        case 3: r = 0, g = q, b = 1; break;
        case 4: r = t, g = 0, b = 1; break;
        default: r = 1, g = 0, b = q; break;
    }
    return static_cast<uint32_t>(channel(r)) << 16 | static_cast<uint32_t>(channel(g)) << 8 |
           static_cast<uint32_t>(channel(b));
}

int32_t ItemStack::durabilityBarWidth() const {
    const int32_t max = info().maxDamage;
    if (max <= 0) return 0;
    // Adding 0.5 before floor rounds to the nearest pixel. With damage 100 of 250 the sum is 13 -
    // 5.2 + 0.5 = 8.3, so 8 pixels; with damage 245 it is 0.76, so a nearly worn-out item shows
    // none.
    const float w = std::floor(13.0f - static_cast<float>(damage) * 13.0f / static_cast<float>(max) + 0.5f);
    if (!(w > 0.0f)) return 0;
    if (w >= 13.0f) return 13;
    return static_cast<int32_t>(w);
}

int32_t fuelBurnTicks(const ItemStack& stack, StorageKind kind) {
    if (stack.isEmpty()) return 0;
    const int32_t ticks = stack.info().burnTicks;
    // Every kind other than the furnace gets half, rounded toward zero: 1600 ticks become 800.
    return kind == StorageKind::Furnace ? ticks : ticks / 2;
}

NbtTag itemStackToNbt(const ItemStack& stack) {
    const ItemRegistry& registry = itemRegistry();
    // An empty stack is written as the empty item whatever its id says.
    std::string name = stack.isEmpty() ? registry.get(0).name : registry.get(stack.id).name;
    NbtTag tag = NbtTag::compound();
    tag.put("id", NbtTag(std::move(name)));
    tag.put("count", NbtTag(NbtType::Int, stack.count));
    tag.put("damage", NbtTag(NbtType::Int, stack.damage));
    if (!stack.customName.empty()) tag.put("name", NbtTag(std::string(stack.customName)));
    if (!stack.components.empty()) tag.put("components", NbtTag(std::string(stack.components)));
    if (!stack.variant.empty()) tag.put("variant", NbtTag(std::string(stack.variant)));
    return tag;
}

ItemStack itemStackFromNbt(const NbtTag& tag) {
    const std::string idText = tag.getString("id", "");
    const auto id = itemRegistry().findItem(idText);
    if (!id || *id == 0) return ItemStack();
    ItemStack stack;
    stack.id = *id;
    // Held to the item's ranges: at most a full stack (none or fewer is an empty stack), a
    // wear of 0 to the item's durability.
    const ItemInfo& info = itemRegistry().get(*id);
    // A missing count means one item. The limit is applied in 64 bits before narrowing, so
    // 4294967297 becomes a full stack and is not cut down to 1.
    const int64_t count = tag.getLong("count", 1);
    stack.count = count <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(count, std::max(1, info.maxStackSize)));
    // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when its
    // bounds are reversed.
    stack.damage = static_cast<int32_t>(std::clamp<int64_t>(tag.getLong("damage", 0), 0, std::max(0, info.maxDamage)));
    stack.customName = tag.getString("name", "");
    stack.components = tag.getString("components", "");
    stack.variant = tag.getString("variant", "");
    return stack;
}

// Walks the top-level members in order without building a tree and returns the first match. In
// {"id":"stone","count":3} the key count yields 3, and id yields "stone" with its quotes. The
// value starts right after the colon, so any space there is part of the result.
std::string objectFieldText(const std::string& text, const std::string& key) {
    const size_t n = text.size();
    auto space = [&](size_t i) { return std::isspace(static_cast<unsigned char>(text[i])) != 0; };
    size_t i = 0;
    while (i < n && space(i)) ++i;
    if (i >= n || text[i] != '{') return {};
    ++i;
    while (true) {
        while (i < n && (text[i] == ',' || space(i))) ++i;
        if (i >= n || text[i] == '}') return {};
        std::string_view name;
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) return {};
            name = std::string_view(text).substr(i + 1, close - i - 1);
            if (close + 1 >= n || text[close + 1] != ':') return {};
            i = close + 2;
        } else {
            // Names may also be unquoted; everything up to the colon is then the name.
            const size_t colon = text.find(':', i);
            if (colon == std::string::npos) return {};
            name = std::string_view(text).substr(i, colon - i);
            i = colon + 1;
        }
        const size_t start = i;
        int depth = 0;
        size_t end = std::string::npos;
        while (i < n) {
            const char c = text[i];
            // Strings are skipped whole, so brackets and commas inside them do not count. A
            // backslash skips the next character too, which keeps an escaped quote from ending the
            // string; i may then pass n, and the i < n tests allow for that.
            if (c == '"') {
                ++i;
                while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
                if (i < n) ++i;
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                // A closing bracket at depth 0 belongs to the enclosing object and ends the value.
                // Only the nesting level is counted, not which kind of bracket closes which.
                if (depth == 0) {
                    end = i;
                    break;
                }
                --depth;
            } else if (c == ',' && depth == 0) {
                end = i;
                break;
            }
            ++i;
        }
        // The text ended before the value did; the rest is returned if this was the wanted member.
        if (end == std::string::npos) return name == key ? text.substr(start) : std::string();
        if (name == key) return text.substr(start, end - start);
        i = end;
    }
}

std::optional<ItemStack> itemStackFromJson(const std::string& text, const ItemRegistry& registry) {
    std::string id = objectFieldText(text, "id");
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (id.size() > 1 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
    if (id.empty()) return std::nullopt;
    const auto found = registry.findItem(id);
    if (!found) return std::nullopt;
    ItemStack stack;
    stack.id = *found;
    const std::string countText = objectFieldText(text, "count");
    // A missing count means 1. A given count is not held to the stack size as it is in
    // itemStackFromNbt, so the result can hold a stack that isEmpty reports as empty.
    stack.count = countText.empty() ? 1 : atoiSaturated(countText);
    stack.components = objectFieldText(text, "components");
    return stack;
}

std::string itemDisplayName(const ItemStack& stack, const Language& language) {
    // A custom name wins over a variant, and both are shown as they are; only the item's own name
    // goes through the translation.
    if (!stack.customName.empty()) return stack.customName;
    if (!stack.variant.empty()) return stack.variant;
    const ItemInfo& item = stack.info();
    return language.translate(item.nameKey.empty() ? "item.zuriredev." + item.name : item.nameKey);
}

std::vector<TooltipLine> itemTooltipLines(const ItemStack& stack, const Language& language, bool advanced,
                                          const std::vector<TooltipLine>& extraLines) {
    std::vector<TooltipLine> lines;
    if (stack.isEmpty()) return lines;
    const ItemInfo& item = stack.info();
    lines.push_back({itemDisplayName(stack, language), rarityColor(item.rarity)});
    lines.insert(lines.end(), extraLines.begin(), extraLines.end());
    auto tr = [&](const char* key) { return language.translate(key); };
    // Both attack lines appear as soon as either modifier exists. The base values 1 and 4 are
    // added, so a damage of 6 shows as 7 and a speed of -2.4 as 1.6; a missing modifier shows its
    // base value.
    if (item.hasAttackModifiers) {
        lines.push_back({"", kGrey});
        lines.push_back({tr("item.modifiers.mainhand"), kGrey});
        lines.push_back({" " + fillTwoPlaceholders(tr("attribute.modifier.equals.0"),
                                                   shortDecimal(1.0f + item.attackDamage),
                                                   tr("attribute.name.attack_damage")),
                         kGreen});
        lines.push_back({" " + fillTwoPlaceholders(tr("attribute.modifier.equals.0"),
                                                   shortDecimal(4.0f + item.attackSpeed),
                                                   tr("attribute.name.attack_speed")),
                         kGreen});
    }
    if (item.armor > 0.0f && item.armorSlot != EquipmentSlot::None) {
        lines.push_back({"", kGrey});
        lines.push_back({tr(slotHeading(item.armorSlot)), kGrey});
        lines.push_back({fillTwoPlaceholders(tr("attribute.modifier.plus.0"), shortDecimal(item.armor),
                                             tr("attribute.name.armor")),
                         kBlue});
        // Toughness is listed only under an armor heading, so it needs an armor value above 0 too.
        if (item.armorToughness > 0.0f)
            lines.push_back({fillTwoPlaceholders(tr("attribute.modifier.plus.0"), shortDecimal(item.armorToughness),
                                                 tr("attribute.name.armor_toughness")),
                             kBlue});
    }
    if (advanced) {
        // Shows what is left, not what is worn: damage 10 of 250 reads 240 and 250. An undamaged
        // item gets no such line.
        if (item.maxDamage > 0 && stack.damage > 0)
            lines.push_back({fillTwoPlaceholders(tr("item.durability"), std::to_string(item.maxDamage - stack.damage),
                                                 std::to_string(item.maxDamage)),
                             kWhite});
        lines.push_back({"zuriredev:" + item.name, kDarkGrey});
    }
    return lines;
}

std::string shortDecimal(double value) {
    double rounded = std::round(value * 100.0) / 100.0;
    // Negative zero compares equal to 0.0, so this replaces it with the positive one: -0.004 gives
    // "0".
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    // Locale-independent "%.2f".
    char buffer[400];
    // The largest finite double takes 309 digits, a sign, a point and two decimals, which fits the
    // buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 2);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // Trimming stops at the point, so "100.00" becomes "100" and keeps its own zeros. Infinity and
    // NaN print without a point and are left alone.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace drovik
