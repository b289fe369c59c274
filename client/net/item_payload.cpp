/*
 * Reads item stacks, item costs and their components from a packet, and steps over the values the
 * client does not keep. A component comes without a length, so its layout has to be known:
 * readComponent turns the server's id into a layout kind, and readComponentValue walks that
 * layout. Stacks inside components go through skipItemStack, which calls readComponent again one
 * level deeper with no stack to fill. After a false result the reader's position can no longer be
 * relied on, so the caller has to give up the rest of the payload. writeItemStack is the outgoing
 * side.
 */
#include "client/net/item_payload.h"

#include "client/net/text_component.h"

namespace drovik::net {

namespace {

// The bounds of the counts read before their elements.
constexpr uint32_t kMaxIdSet = 65537;
// Limits the added and the removed list of a nested stack separately; the loops of readItemStack
// end when the reader fails instead.
constexpr uint32_t kMaxNestedComponents = 128;
constexpr uint32_t kMaxCostComponents = 64;

}  // namespace

// The count comes first, and a count of 0 or less is the whole of an empty stack. `understood` is
// only ever cleared here, so the caller sets it to true beforehand, and it checks `ok` as well,
// because a failed read of the count returns without touching `understood`.
ItemStack Reader::readItemStack(const ComponentKinds& kinds, bool& understood) {
    ItemStack stack;
    const int32_t count = static_cast<int32_t>(readVarInt());
    if (!ok || count <= 0) return stack;
    stack.id = static_cast<uint16_t>(readVarInt());
    stack.count = count;
    // Both counts stand before either list, so they are read together.
    const uint32_t added = readVarInt();
    const uint32_t removed = readVarInt();
    for (uint32_t i = 0; i < added && ok; ++i) {
        const int32_t id = static_cast<int32_t>(readVarInt());
        // An unreadable component ends the stack at once: where the next one begins is unknown.
        // The item, the count and the components read so far are still returned.
        if (!readComponent(id, kinds, &stack, 0)) {
            understood = false;
            return stack;
        }
    }
    // A removed component is a bare id without a value; the ids are read so that the reader ends
    // on the field after the stack.
    for (uint32_t i = 0; i < removed && ok; ++i) readVarInt();
    if (!ok) understood = false;
    return stack;
}

// Here the item id comes before the count, the reverse of readItemStack, and there is no list of
// removed components. The component values are checked for layout but not stored. `out` is filled
// before they are read, so after a false result it may already hold the item.
bool Reader::readItemCost(const ComponentKinds& kinds, ItemStack& out) {
    const uint32_t id = readVarInt();
    const int32_t count = static_cast<int32_t>(readVarInt());
    const uint32_t components = readVarInt();
    if (!ok || count < 1 || components > kMaxCostComponents) return false;
    out = ItemStack(static_cast<uint16_t>(id), count);
    for (uint32_t i = 0; i < components; ++i) {
        const int32_t component = static_cast<int32_t>(readVarInt());
        if (!readComponent(component, kinds, nullptr, 0)) return false;
    }
    return ok;
}

// Unlike readItemStack this has no short form for an empty stack: all four numbers are read
// whatever the count is. The component values of a stack at depth 0 are read at depth 1, and so
// on; a stack at depth 6 is the last one accepted, which makes seven levels and bounds the
// recursion.
bool Reader::skipItemStack(const ComponentKinds& kinds, int depth) {
    if (depth >= kNestedStackMaxDepth) return false;
    readVarInt();
    readVarInt();
    const uint32_t added = readVarInt();
    const uint32_t removed = readVarInt();
    if (!ok || added > kMaxNestedComponents || removed > kMaxNestedComponents) return false;
    for (uint32_t i = 0; i < added; ++i) {
        const int32_t id = static_cast<int32_t>(readVarInt());
        if (!readComponent(id, kinds, nullptr, depth + 1)) return false;
    }
    for (uint32_t i = 0; i < removed; ++i) readVarInt();
    return ok;
}

// Finds the layout of one component value: the eleven fixed ids are tried first, then the table of
// kinds. `stack` is null when the values are to be skipped.
bool Reader::readComponent(int32_t id, const ComponentKinds& kinds, ItemStack* stack, int depth) {
    if (depth > kComponentMaxDepth) return false;
    // A component the server lacks has the id -1, and a VarInt can also decode to -1; the test for
    // `fixed >= 0` keeps the two from matching.
    auto is = [id](int32_t fixed) { return fixed >= 0 && id == fixed; };
    if (is(kinds.damage)) {
        const int32_t damage = static_cast<int32_t>(readVarInt());
        if (stack) stack->damage = damage;
        return ok;
    }
    if (is(kinds.repairCost) || is(kinds.maxStackSize) || is(kinds.maxDamage)) {
        readVarInt();
        return ok;
    }
    // This component is a mere marker with no bytes after its id.
    if (is(kinds.unbreakable)) return ok;
    if (is(kinds.customName)) return readComponentValue(39, kinds, stack, depth);
    if (is(kinds.itemName)) return readComponentValue(40, kinds, stack, depth);
    if (is(kinds.enchantments)) return readComponentValue(37, kinds, stack, depth);
    if (is(kinds.tooltipDisplay)) return readComponentValue(38, kinds, stack, depth);
    if (is(kinds.customData)) return readComponentValue(32, kinds, stack, depth);
    if (is(kinds.glintOverride)) {
        skip(1);
        return ok;
    }
    auto it = kinds.kinds.find(id);
    // Without a kind the length of the value is unknown, so it cannot be skipped.
    if (it == kinds.kinds.end()) return false;
    return readComponentValue(it->second, kinds, stack, depth);
}

// Walks one value by its layout kind. Cases that end in `break` report the reader's state through
// the final `ok`; a count above its bound or an unknown choice returns false straight away. The
// fields of `stack` are set only when it is given.
bool Reader::readComponentValue(int kind, const ComponentKinds& kinds, ItemStack* stack, int depth) {
    // Reads the flag in front of an optional part. A failed read counts as absent, and the failure
    // itself surfaces through `ok`.
    auto optional = [this] { return readBool() && ok; };
    auto textComponent = [this] { readNbt(); };
    switch (kind) {
    case 1:
        break;
    case 2:
    case 4:
        skip(4);
        break;
    case 3:
        readVarInt();
        break;
    case 5:
        readString();
        break;
    case 6:
        skip(1);
        break;
    case 7:
    // The name read here is not kept, so its tag is passed over whole; kind 39 is the one that
    // builds text.
    case 40:
        textComponent();
        break;
    case 8:
        return skipIdSet();
    case 9:
        return skipSoundEvent();
    case 10: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) textComponent();
        break;
    }
    case 11: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) {
            readVarInt();
            readString();
            skip(8);
            readVarInt();
            readVarInt();
            // The last number decides whether a text follows: 2 brings one, 0 and 1 bring nothing,
            // and anything higher has no known layout.
            const uint32_t display = readVarInt();
            if (display == 2) textComponent();
            else if (display > 2) return false;
        }
        break;
    }
    case 12: {
        // Four lists follow one another, each with its own count. Counts of 1, 3, 0 and 2 step
        // over 4, 3, 0 and 8 bytes besides the counts themselves.
        const int widths[4] = {4, 1, -1, 4};  // -1: strings
        for (int width : widths) {
            int32_t n = 0;
            if (!readCount(4096, n)) return false;
            for (int32_t i = 0; i < n && ok; ++i) {
                if (width < 0) readString();
                else skip(static_cast<uint64_t>(width));
            }
        }
        break;
    }
    case 13:
        readVarInt();
        skip(5);
        break;
    case 14: {
        skip(4);
        readVarInt();
        if (!skipSoundEvent()) return false;
        skip(1);
        int32_t n = 0;
        if (!readCount(64, n)) return false;
        // The loop needs no test of `ok`, since skipConsumeEffect returns false as soon as the
        // reader has failed.
        for (int32_t i = 0; i < n; ++i)
            if (!skipConsumeEffect()) return false;
        break;
    }
    case 15: {
        int32_t n = 0;
        if (!readCount(64, n)) return false;
        for (int32_t i = 0; i < n; ++i)
            if (!skipConsumeEffect()) return false;
        break;
    }
    case 16:
        // The depth is passed on unchanged; skipItemStack adds one for the components inside.
        return skipItemStack(kinds, depth);
    case 17:
    case 18: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        // Kinds 17 and 18 share a layout, but only 18 sets the flag: one or more stacks mean
        // charged, an empty list clears it.
        if (kind == 18 && stack) stack->charged = n > 0;
        for (int32_t i = 0; i < n; ++i)
            if (!skipItemStack(kinds, depth)) return false;
        break;
    }
    case 19:
        skip(4);
        if (optional()) readString();
        break;
    case 20: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n; ++i) {
            if (!skipIdSet()) return false;
            if (optional()) skip(4);
            if (optional()) skip(1);
        }
        skip(4);
        readVarInt();
        skip(1);
        break;
    }
    case 21:
        readVarInt();
        skip(4);
        break;
    case 22:
        skip(24);
        break;
    case 23:
        readVarInt();
        if (!skipSoundEvent()) return false;
        if (optional()) readString();
        if (optional()) readString();
        // The flag is read first, and only a set that is present can fail here; an absent one goes
        // on to the next field.
        if (optional() && !skipIdSet()) return false;
        skip(5);
        return skipSoundEvent();
    case 24:
        skip(2);
        if (optional() && !skipSoundEvent()) return false;
        if (optional() && !skipSoundEvent()) return false;
        break;
    case 25:
        readVarInt();
        readVarInt();
        break;
    case 26: {
        const uint32_t rgb = readInt();
        // The mask keeps the low 24 bits: 0xFF3366CC is stored as 0x3366CC. The test of `ok` keeps
        // a failed read from replacing the colour.
        if (stack && ok) stack->dyeColor = static_cast<int32_t>(rgb & 0xFFFFFF);
        break;
    }
    case 27: {
        if (optional()) readVarInt();
        // This colour goes to the same field as that of kind 26, so when a stack has both, the one
        // read later stays.
        if (optional()) {
            const uint32_t rgb = readInt();
            if (stack && ok) stack->dyeColor = static_cast<int32_t>(rgb & 0xFFFFFF);
        }
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n; ++i) {
            readVarInt();
            if (!skipEffectDetails(0)) return false;
        }
        if (optional()) readString();
        break;
    }
    case 28: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) {
            readVarInt();
            readVarInt();
        }
        break;
    }
    case 29: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n; ++i)
            if (!skipFilterableString()) return false;
        break;
    }
    case 30: {
        if (!skipFilterableString()) return false;
        readString();
        readVarInt();
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) {
            textComponent();
            if (optional()) textComponent();
        }
        skip(1);
        break;
    }
    case 31:
        readVarInt();
        readNbt();
        break;
    case 32:
        readNbt();
        break;
    case 33:
        return skipProfile();
    case 34: {
        int32_t n = 0;
        if (!readCount(64, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) {
            // 0 announces an entry written out in place as two strings; another number stands
            // alone. The VarInt after it is there in both cases.
            if (readVarInt() == 0) {
                readString();
                readString();
            }
            readVarInt();
        }
        break;
    }
    case 35: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) {
            readString();
            readString();
        }
        break;
    }
    case 36:
        // Four places without a count in front, each with its own flag.
        for (int i = 0; i < 4; ++i)
            if (optional() && !skipItemStack(kinds, depth)) return false;
        break;
    case 37: {
        int32_t n = 0;
        if (!readCount(1024, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) {
            readVarInt();
            readVarInt();
        }
        break;
    }
    case 38: {
        skip(1);
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n && ok; ++i) readVarInt();
        break;
    }
    case 39: {
        // The text is read even without a stack, because the reader has to pass it either way.
        const std::vector<TextSpan> spans = readTextComponent();
        if (stack) stack->customName = joinStrings(spans);
        break;
    }
    case 41:
        if (optional()) {
            readString();
            skip(8);
        }
        skip(1);
        break;
    default:
        return false;
    }
    return ok;
}

// The leading number is one more than the number of ids: 0 means a single string instead of a
// list, 1 an empty list, and 5 four ids. The loop therefore starts at 1, and the bound of 65537
// allows 65536 ids.
bool Reader::skipIdSet() {
    const uint32_t n = readVarInt();
    if (!ok || n > kMaxIdSet) return false;
    if (n == 0) readString();
    else
        for (uint32_t i = 1; i < n && ok; ++i) readVarInt();
    return ok;
}

// 0 means the sound is written out: a string and an optional 4-byte value. Any other number is the
// whole value.
bool Reader::skipSoundEvent() {
    if (readVarInt() == 0 && ok) {
        readString();
        if (readBool() && ok) skip(4);
    }
    return ok;
}

// Each round reads one set of details, whose last byte tells whether another set follows. A loop
// does the work of recursion, and the depth limit stops a chain that never ends: from depth 0 at
// most nine sets are read.
bool Reader::skipEffectDetails(int depth) {
    for (;; ++depth) {
        if (depth > kComponentMaxDepth) return false;
        readVarInt();
        readVarInt();
        skip(3);
        const bool hidden = readByte() != 0;
        // Tested before `hidden`, so that a failed read is not taken for the end of the chain.
        if (!ok) return false;
        if (!hidden) return true;
    }
}

bool Reader::skipConsumeEffect() {
    switch (readVarInt()) {
    case 0: {
        int32_t n = 0;
        if (!readCount(256, n)) return false;
        for (int32_t i = 0; i < n; ++i) {
            readVarInt();
            if (!skipEffectDetails(0)) return false;
        }
        skip(4);
        return ok;
    }
    case 1:
        return skipIdSet();
    // This effect has no data after its number.
    case 2:
        return ok;
    case 3:
        skip(5);
        return ok;
    case 4:
        return skipSoundEvent();
    default:
        return false;
    }
}

bool Reader::skipFilterableString() {
    readString();
    if (readBool() && ok) readString();
    return ok;
}

// The first flag chooses between a full form, with 16 bytes and a string always present, and a
// partial one in which each has its own flag. The properties and the optional fields after them
// are common to both.
bool Reader::skipProfile() {
    auto optional = [this] { return readBool() && ok; };
    if (optional()) {
        skip(16);
        readString();
    } else {
        if (optional()) readString();
        if (optional()) skip(16);
    }
    int32_t properties = 0;
    if (!readCount(64, properties)) return false;
    for (int32_t i = 0; i < properties && ok; ++i) {
        readString();
        readString();
        if (optional()) readString();
    }
    for (int i = 0; i < 3; ++i)
        if (optional()) readString();
    if (optional()) skip(1);
    return ok;
}

bool Reader::skipParticle(const ParticleKinds& particleKinds, const ComponentKinds& kinds) {
    const int32_t type = static_cast<int32_t>(readVarInt());
    if (!ok) return false;
    auto it = particleKinds.find(type);
    // A type missing from the table counts as kind 0, which has no data. So an unknown particle is
    // accepted as empty, whereas an unknown component fails.
    const int kind = it == particleKinds.end() ? 0 : it->second;
    switch (kind) {
    case 1:
    case 6:
        readVarInt();
        break;
    case 2:
    case 4:
        skip(4);
        break;
    case 3:
        skip(8);
        break;
    case 5:
        skip(12);
        break;
    case 7:
        skip(28);
        readVarInt();
        break;
    case 8:
        return skipItemStack(kinds, 0);
    case 9: {
        // The number selects the layout of the source: 0 has 8 bytes, 1 a VarInt and 4 bytes.
        // Others cannot be measured.
        const uint32_t source = readVarInt();
        if (source == 0) skip(8);
        else if (source == 1) {
            readVarInt();
            skip(4);
        } else {
            return false;
        }
        readVarInt();
        break;
    }
    default:
        break;
    }
    return ok;
}

// Covers the types that need no component or particle tables. The unsupported ones return false
// before reading anything, so the reader still stands at the value.
bool Reader::skipEntityDataValue(int32_t type) {
    auto optional = [this] { return readBool() && ok; };
    switch (type) {
    case 0:
    case 8:
        skip(1);
        break;
    case 1:
    case 12:
    case 14:
    case 15:
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
    case 27: case 28: case 29: case 30: case 31: case 32:
    case 34: case 35: case 36: case 37: case 38:
    case 42:
    case 43:
        readVarInt();
        break;
    case 2:
        readVarLong();
        break;
    case 3:
        skip(4);
        break;
    case 4:
        readString();
        break;
    case 5:
        readNbt();
        break;
    case 6:
        if (optional()) readNbt();
        break;
    case 9:
    case 39:
        skip(12);
        break;
    case 10:
        skip(8);
        break;
    case 11:
        if (optional()) skip(8);
        break;
    case 13:
        if (optional()) skip(16);
        break;
    case 18:
        readVarInt();
        readVarInt();
        readVarInt();
        break;
    case 33:
        if (optional()) {
            readString();
            skip(8);
        }
        break;
    case 40:
        skip(16);
        break;
    default:  // 7, 16, 17, 41 and every type above 43
        return false;
    }
    return ok;
}

// The last two zeros are the counts of added and removed components that readItemStack expects, so
// damage, name and colour are not sent. Three of item 5 become 3, 5, 0, 0.
void writeItemStack(std::vector<uint8_t>& out, const ItemStack& stack) {
    if (stack.id == 0 || stack.count <= 0) {
        writeVarInt(out, 0);
        return;
    }
    writeVarInt(out, static_cast<uint32_t>(stack.count));
    writeVarInt(out, stack.id);
    writeVarInt(out, 0);
    writeVarInt(out, 0);
}

}  // namespace drovik::net
