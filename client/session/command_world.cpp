// The commands on the world's blocks and entities and on the player: setblock and fill, give,
// clear and item, kill and summon, teleport and the spawn points, and the message commands.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "client/app/core/c_locale.h"
#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "client/data/block_behaviours.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/entity/mobs.h"
#include "client/resources/language.h"
#include "client/session/command_runner.h"
#include "client/session/game_session.h"
#include "client/session/loot_context.h"
#include "client/session/session_rules.h"
#include "client/ui/screen_services.h"
#include "client/ui/styled_text.h"
#include "client/world/block_physics.h"

namespace drovik {

namespace {

// The destroy mode: the block broken without survival effects, then in a local world with
// "block_drops" the loot the held stack would get (the tool does not wear).
void destroyBlock(GameSession& session, int x, int y, int z) {
    // Read before the break, because the loot and the harvest test need the state that stood
    // there.
    const Block old = session.worldRenderer.world.getBlock(x, y, z);
    session.breakBlock(x, y, z, false);
    // The break itself has already happened here; a remote session or the rule set to false skips
    // just the loot.
    if (session.isRemote() || !session.gameRuleIsTrue("block_drops")) return;
    const Inventory& inventory = session.inventory;
    // The selected index is held to the hotbar so that it cannot reach outside the items, and the
    // stack is copied so that nothing below can alter the held one.
    const ItemStack tool = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    // Without a loot context the tool counts as able to harvest.
    session.dropBlockLoot(old, x, y, z, tool, !session.lootContext || session.lootContext->canHarvest(tool, old));
}

// No chunk exists this far out: a block or entity position beyond it is refused as unloaded.
constexpr double kWorldHorizontalLimit = 30000000.0;
// The most blocks one fill writes, whatever "max_block_modifications" says: eight times the
// rule's default, about a third of a second of writes and re-meshing on the game's thread.
constexpr int64_t kMaxFillBlocks = 262144;

// The farthest from y 0 an entity may be summoned.
constexpr double kSpawnableHeightLimit = 20000000.0;

// Outside the build height (a coordinate that is no number included).
bool outsideHeight(double y) { return !(y >= -64 && y <= 319); }

// Written as a negated "within" test: each comparison with a NaN is false, so a coordinate that is
// no number counts as beyond the world.
bool beyondWorld(double x, double z) {
    return !(std::fabs(x) <= kWorldHorizontalLimit && std::fabs(z) <= kWorldHorizontalLimit);
}

// The name part of a block or item text: everything before the first of `stops`.
std::string_view namePart(std::string_view text, std::string_view stops) {
    // Without a stop character find_first_of returns npos, the largest size, and min falls back to
    // the whole text. "stone[a=b]{c}" cut at "[{" leaves "stone"; cut at "{" alone it keeps the
    // bracket.
    return text.substr(0, std::min(text.size(), text.find_first_of(stops)));
}

// The first mode word of `modes` the command holds, else "replace".
std::string_view modeOf(const CommandRunner& runner, std::initializer_list<std::string_view> modes) {
    // The order of the list decides when several mode words are present, not their order in the
    // line. The result views literals from the caller's list, so it may outlive this call.
    for (std::string_view mode : modes)
        if (runner.hasWord(mode)) return mode;
    return "replace";
}

// The value of `key` in an entity-data text, found by text search: the text between the first
// quote (' or ") after the key and the next quote of the same kind; nothing without both quotes.
std::optional<std::string> quotedValue(std::string_view nbt, std::string_view key) {
    // The first occurrence of the key decides, however deep it is nested: in
    // {BlockState:{Name:"stone"}} the key "Name:" gives stone.
    const size_t at = nbt.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t open = nbt.find_first_of("'\"", at + key.size());
    if (open == std::string_view::npos) return std::nullopt;
    // Looks for the same kind of quote that opened the value, so "a'b" in double quotes keeps its
    // single quote.
    const size_t close = nbt.find(nbt[open], open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(nbt.substr(open + 1, close - open - 1));
}

// atoi of the text right after `key`, or nothing without the key.
std::optional<int32_t> numberAfter(std::string_view nbt, std::string_view key) {
    // A missing key gives nullopt, which lets callers choose their own default; a key without
    // digits behind it reads as 0.
    const size_t at = nbt.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    return atoiSaturated(nbt.substr(at + key.size()));
}

// printf "%f" in the C locale.
std::string fixed6(double v) {
    // Room for the longest result: the largest double has 309 digits before the point, and a sign,
    // the point and six decimals come on top.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The chat's sixteen colours in code order.
constexpr uint32_t kLegacyColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xFFAA00, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

// The -1 for a foreign prefix can also be a number in the text, as in "hotbar.-1". inventorySlot
// treats both as no match.
int32_t slotNumber(std::string_view slot, std::string_view prefix) {
    if (slot.size() < prefix.size() || slot.substr(0, prefix.size()) != prefix) return -1;
    return atoiSaturated(slot.substr(prefix.size()));
}

char nearestLegacyColour(uint32_t rgb) {
    int best = 0;
    // The first row replaces this start value, since a real distance is at most 3 * 255 * 255 =
    // 195075; best is therefore a compared row.
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < 16; ++i) {
        int64_t d = 0;
        // The shifts 0, 8 and 16 pick blue, green and red; higher bits of the colour are ignored.
        // For 0xFE5555 the row 0xFF5555 differs by 1 in red alone, so row 12 wins and the code is
        // "c".
        for (int shift = 0; shift <= 16; shift += 8) {
            const int64_t delta = int64_t((rgb >> shift) & 0xFF) - int64_t((kLegacyColours[i] >> shift) & 0xFF);
            d += delta * delta;
        }
        if (d < bestDistance) {  // on a tie the earlier row stays
            bestDistance = d;
            best = i;
        }
    }
    return "0123456789abcdef"[best];
}

std::string legacyChatLine(const std::vector<TextSpan>& spans) {
    std::string line;
    for (const TextSpan& span : spans) {
        // Each span starts with the reset code, so the colour and styles of the span before do not
        // run on into it. A bold span "Hi" in 0xFF5555 becomes the codes r, c and l, followed by
        // the text.
        line += "\xC2\xA7" "r";
        if (span.hasColour) {
            line += "\xC2\xA7";
            line += nearestLegacyColour(span.rgb);
        }
        if (span.bold) line += "\xC2\xA7" "l";
        if (span.italic) line += "\xC2\xA7" "o";
        if (span.underlined) line += "\xC2\xA7" "n";
        if (span.strikethrough) line += "\xC2\xA7" "m";
        line += span.text;
    }
    return line;
}

// ---- blocks ----

bool CommandRunner::isAir(Block state) const {
    // Needs the session's block registry, unlike blockMatches, which answers false without one.
    return session.blockRegistry->stateInfo(state).flags & BlockStateFlag::Air;
}

std::optional<Block> CommandRunner::blockOption() const {
    // The text is cut at "{" alone, so properties in brackets still reach parseState. The red line
    // shows the text uncut.
    const std::string text = option("block");
    const std::optional<Block> state = session.blockRegistry->parseState(namePart(text, "{"));
    if (!state) sendError("Unknown block type '" + text + "'");
    return state;
}

void CommandRunner::setblock() {
    // The checks run from position to block, height and chunk, and the world is not touched before
    // they pass. A "^" or an unknown block has already shown its own line when the early returns
    // are taken.
    const CommandPosition pos = parsePosition(option("pos"), true);
    if (!pos.ok) return;
    const std::optional<Block> state = blockOption();
    if (!state) return;
    if (outsideHeight(pos.y)) {
        sendError(feedback("argument.pos.outofworld"));
        return;
    }
    World& world = session.worldRenderer.world;
    // The far limit is tested first, so the conversion to int for the chunk lookup gets numbers
    // that fit.
    if (beyondWorld(pos.x, pos.z) || !world.hasChunkAt(saturatingInt(pos.x), saturatingInt(pos.z))) {
        sendError(feedback("argument.pos.unloaded"));
        return;
    }
    const int x = saturatingInt(pos.x), y = saturatingInt(pos.y), z = saturatingInt(pos.z);
    const Block old = world.getBlock(x, y, z);
    const std::string_view mode = modeOf(*this, {"destroy", "keep"});
    // Keep refuses any place that is not air, whatever block was asked for.
    if (mode == "keep" && !isAir(old)) {
        sendError(feedback("commands.setblock.failed"));
        return;
    }
    // Destroy skips the comparison with the old state, so putting a block where the same one
    // stands still breaks and replaces it. The other modes refuse a change that would change
    // nothing.
    if (mode == "destroy") {
        if (!isAir(old)) destroyBlock(session, x, y, z);
    } else if (*state == old) {
        sendError(feedback("commands.setblock.failed"));
        return;
    }
    session.setBlock(x, y, z, *state);
    // The other half of a two-half block goes straight into the world above.
    if (session.blockSupport && session.blockSupport->isLowerHalf(*state))
        session.worldRenderer.setBlock(x, y + 1, z, session.blockSupport->upperHalf(*state));
    chat(feedback("commands.setblock.success", {std::to_string(x), std::to_string(y), std::to_string(z)}));
}

void CommandRunner::fill() {
    // Both corners are parsed before either is tested, so each one with a "^" shows its own line.
    const CommandPosition from = parsePosition(option("from"), true);
    const CommandPosition to = parsePosition(option("to"), true);
    if (!from.ok || !to.ok) return;
    const std::optional<Block> block = blockOption();
    if (!block) return;
    if (outsideHeight(from.y) || outsideHeight(to.y)) {
        sendError(feedback("argument.pos.outofworld"));
        return;
    }
    // Columns this far out never load: refused before the box's size is measured, which keeps
    // every side and the volume well inside 64 bits.
    if (beyondWorld(from.x, from.z) || beyondWorld(to.x, to.z)) {
        sendError(feedback("argument.pos.unloaded"));
        return;
    }
    // The corners may come in any order. They were floored by parsePosition and passed the range
    // tests above, so the casts lose nothing.
    const int64_t minX = int64_t(std::min(from.x, to.x)), maxX = int64_t(std::max(from.x, to.x));
    const int64_t minY = int64_t(std::min(from.y, to.y)), maxY = int64_t(std::max(from.y, to.y));
    const int64_t minZ = int64_t(std::min(from.z, to.z)), maxZ = int64_t(std::max(from.z, to.z));
    // Both ends belong to the box, hence the + 1: from 0 64 0 to 9 64 9 gives 10 * 1 * 10 = 100
    // blocks.
    const int64_t volume = (maxX - minX + 1) * (maxY - minY + 1) * (maxZ - minZ + 1);
    // The rule is a count of work on the game's thread: held to kMaxFillBlocks whatever it says.
    const auto rule = session.gameRules.find("max_block_modifications");
    const std::string ruleText = rule != session.gameRules.end() ? rule->second : std::string("32768");
    // The lower of the rule and the fixed cap holds. A rule of 1000 gives 1000, and one of 1000000
    // gives 262144.
    const int64_t limit = std::min(atollSaturated(ruleText), kMaxFillBlocks);
    if (volume > limit) {
        // The answer names the limit that was applied: the cap when it lowered the rule, else the
        // rule's own text.
        const std::string limitText = limit < atollSaturated(ruleText) ? std::to_string(limit) : ruleText;
        sendError(feedback("commands.fill.toobig", {limitText, std::to_string(volume)}));
        return;
    }
    // Every chunk column the box touches must be loaded; nothing is written before this holds.
    World& world = session.worldRenderer.world;
    // The shift divides by 16 rounding down for negative coordinates as well: x = -1 lies in
    // column -1, where -1 / 16 would give 0.
    for (int64_t cx = minX >> 4; cx <= maxX >> 4; ++cx)
        for (int64_t cz = minZ >> 4; cz <= maxZ >> 4; ++cz)
            if (!world.findChunk(ChunkPos{int32_t(cx), int32_t(cz)})) {
                sendError(feedback("argument.pos.unloaded"));
                return;
            }

    const std::string_view mode = modeOf(*this, {"destroy", "hollow", "keep", "outline"});
    const std::string filter = option("filter");
    // One batch of edits: the sections are written in place and packed once, and re-meshed once
    // each at the end.
    WorldRenderer& renderer = session.worldRenderer;
    // A batch may already be open when the command runs. In that case its owner publishes the
    // writes, and this fill must not end it early.
    const bool ownWrites = !world.inWriteBatch();
    if (ownWrites) world.beginWrites();
    // Raised for the whole loop and matched by flushBlockEdits after it, so no return may be put
    // between the two.
    ++renderer.editBatchDepth;
    int64_t count = 0;
    for (int y = int(minY); y <= int(maxY); ++y)
        for (int z = int(minZ); z <= int(maxZ); ++z)
            for (int x = int(minX); x <= int(maxX); ++x) {
                // True on the six outer faces. A box at most two blocks thick on some side is all
                // border, so hollow and outline fill it completely.
                const bool border = x == minX || x == maxX || y == minY || y == maxY || z == minZ || z == maxZ;
                const Block old = world.getBlock(x, y, z);
                Block target = *block;
                // Hollow writes state 0 inside, whereas outline leaves the inside as it is.
                if (mode == "hollow" && !border) target = 0;
                if (mode == "outline" && !border) continue;
                if (mode == "keep" && !isAir(old)) continue;
                // The filter is looked at in replace mode alone, and an empty one lets each block
                // through.
                if (mode == "replace" && !filter.empty() && !blockMatches(old, filter)) continue;
                // Compared after the mode has settled the target, and before destroyBlock, so a
                // block that already fits is neither broken nor counted.
                if (old == target) continue;
                if (mode == "destroy" && !isAir(old)) destroyBlock(session, x, y, z);
                // The count is of the writes setBlock reports as done, not of the cells visited,
                // and it decides between success and failure below.
                if (session.setBlock(x, y, z, target)) ++count;
            }
    // Publishing closes just the batch opened above and comes before the flush, after all cells
    // have been written.
    if (ownWrites) world.publishWrites();
    renderer.flushBlockEdits();
    if (count > 0)
        chat(feedback("commands.fill.success", {std::to_string(count)}));
    else
        sendError(feedback("commands.fill.failed"));
}

// ---- items ----

std::string CommandRunner::displayName(const ItemStack& stack) const {
    // An empty language stands in when the session has none, since itemDisplayName is handed a
    // reference. Being static, it is built once.
    static const Language kNoLanguage;
    const Language* language = session.services.language;
    return itemDisplayName(stack, language ? *language : kNoLanguage);
}

void CommandRunner::give() {
    if (!targetsPlayer(option("targets"), true)) return;
    const std::string item = option("item");
    // The name is a view into item, so that string must stay alive and unchanged while the name is
    // in use. It also hides the runner's own name member here.
    const std::string_view name = namePart(item, "[{");
    const std::optional<uint16_t> id = itemRegistry().findItem(name);
    // Id 0 is refused along with unknown names, which the item command does not do.
    if (!id || *id == 0) {
        sendError("Unknown item '" + std::string(name) + "'");
        return;
    }
    const std::string* countText = findOption("count");
    const int32_t count = countText ? atoiSaturated(*countText) : 1;
    const ItemStack one(*id, 1);
    // At least 1 (a maximum of 0 would never lower what is left), the product in 64 bits.
    const int64_t max = one.maxStackSize();
    // At most a hundred full stacks: with a maximum of 64, 6400 is accepted and 6401 refused
    // before anything is handed out.
    if (max * 100 < count) {
        sendError(feedback("commands.give.failed.toomanyitems", {std::to_string(max * 100), displayName(one)}));
        return;
    }
    // Hands out full stacks and then the rest: 130 at a maximum of 64 goes as 64, 64 and 2.
    for (int64_t left = count; left > 0;) {
        const int32_t size = int32_t(std::min(left, max));
        ItemStack stack(*id, size);
        session.inventory.add(stack);
        // What the inventory could not take is still in the stack after add, and is dropped so
        // that none of the items are lost.
        if (!stack.isEmpty()) session.dropItem(stack, false);
        left -= size;
    }
    chat(feedback("commands.give.success.single",
                  {std::to_string(count), "[" + displayName(one) + "]", session.services.playerName}));
}

void CommandRunner::clear() {
    if (const std::string* targets = findOption("targets"); targets && !targetsPlayer(*targets, true)) return;
    const std::string text = option("item");
    // Stays empty when no item was named, and the matching below then accepts any item.
    std::optional<uint16_t> id;
    if (!text.empty()) {
        if (text.front() == '#') {
            sendError("Drovik does not know item tags in /clear yet");
            return;
        }
        id = itemRegistry().findItem(namePart(text, "[{"));
        if (!id) {
            sendError("Unknown item '" + text + "'");
            return;
        }
    }
    const std::string* maxText = findOption("maxCount");
    // A negative maximum, the default included, means no limit, while 0 asks for a count without
    // removing anything.
    const int32_t maxCount = maxText ? atoiSaturated(*maxText) : -1;
    Inventory& inventory = session.inventory;
    // Shared by the counting pass and the removing pass, so that both see the same stacks and the
    // sum is what can really be taken.
    auto matches = [&](const ItemStack& stack) { return stack.id != 0 && stack.count > 0 && (!id || stack.id == *id); };
    int64_t sum = 0;
    for (const ItemStack& stack : inventory.items)
        if (matches(stack)) sum += stack.count;
    const std::string& player = session.services.playerName;
    // Tested before the counting form, so a count that finds nothing is a failure too.
    if (sum == 0) {
        sendError(feedback("commands.clear.failed.single", {player}));
        return;
    }
    if (maxCount == 0) {
        chat(feedback("commands.clear.test.single", {std::to_string(sum), player}));
        return;
    }
    // Of 70 matching items a maximum of 10 takes 10, a maximum of 100 takes 70, and -1 takes 70.
    int64_t want = maxCount >= 0 && maxCount < sum ? maxCount : sum;
    int64_t removed = 0;
    for (ItemStack& stack : inventory.items) {
        if (want <= 0) break;
        if (!matches(stack)) continue;
        const int32_t take = int32_t(std::min<int64_t>(want, stack.count));
        stack.count -= take;
        // A used-up stack is replaced by an empty one, so no item id stays behind with a count of
        // 0.
        if (stack.count <= 0) stack = ItemStack();
        removed += take;
        want -= take;
    }
    chat(feedback("commands.clear.success.single", {std::to_string(removed), player}));
}

int CommandRunner::inventorySlot(std::string_view slot) const {
    // Returned as stored, without a range test; the item command checks the slot before it writes.
    if (slot == "weapon" || slot == "weapon.mainhand") return session.inventory.selected;
    static const std::pair<std::string_view, int> kNamed[] = {
        {"weapon.offhand", Inventory::kOffhand}, {"armor.feet", Inventory::kFeet}, {"armor.legs", Inventory::kLegs},
        {"armor.chest", Inventory::kChest},      {"armor.head", Inventory::kHead}};
    for (const auto& [name, index] : kNamed)
        if (slot == name) return index;
    // The numbered slots; a number outside a prefix's range (-1 included) tries the next prefix.
    static const struct {
        std::string_view prefix;
        uint32_t count;
        int first;
    } kNumbered[] = {{"hotbar.", 9, 0}, {"inventory.", 27, 9}, {"container.", 36, 0}};
    // "inventory.3" is slot 9 + 3 = 12, the same as "container.12". The cast to unsigned turns a
    // negative number into a huge one, so a single comparison rejects both ends.
    for (const auto& numbered : kNumbered) {
        const int32_t n = slotNumber(slot, numbered.prefix);
        if (uint32_t(n) < numbered.count) return numbered.first + n;
    }
    return -1;
}

void CommandRunner::item() {
    // Handles the replace form on an entity with a given item; other forms are answered before any
    // option is read.
    if (!hasWord("replace") || !hasWord("entity") || !hasWord("with")) {
        reportUnsupported("/item with that form");
        return;
    }
    if (!targetsPlayer(option("target"), true)) return;
    const std::string slotText = option("slots");
    const std::string item = option("item");
    const std::string_view name = namePart(item, "[{");
    const std::optional<uint16_t> id = itemRegistry().findItem(name);
    if (!id) {
        sendError("Unknown item '" + std::string(name) + "'");
        return;
    }
    const int slot = inventorySlot(slotText);
    // Covers the -1 of an unknown slot name as well as an index outside the inventory, before the
    // array is written.
    if (slot < 0 || slot >= Inventory::kPositions) {
        sendError(feedback("commands.item.target.no_such_slot", {slotText}));
        return;
    }
    const std::string* countText = findOption("count");
    const int32_t count = countText ? atoiSaturated(*countText) : 1;
    // Built with one item first, because the maximum comes from the stack itself. The count is
    // then cut to it: 100 asked at a maximum of 64 gives 64.
    ItemStack stack(*id, 1);
    stack.count = std::min(stack.maxStackSize(), count);
    // Whatever lay in the slot is overwritten, neither dropped nor moved.
    session.inventory.items[size_t(slot)] = stack;
    chat(feedback("commands.item.entity.set.success.single", {session.services.playerName, "[" + displayName(stack) + "]"}));
}

// ---- entities ----

void CommandRunner::kill() {
    const std::string text = option("targets", "@s");
    // The options are checked here, so the targetsPlayer call below, which parses the same text
    // again, cannot show the error a second time.
    const EntitySelector selector = parseSelector(text);
    if (!checkSelectorOptions(selector)) return;
    const bool others = selector.kind == 'e' || selector.kind == 'n';
    const auto limitOption = selector.options.find("limit");
    // Without the option the limit is so high that it has no effect in practice. A limit of 0 or
    // less reaches nobody and ends in the "not found" line.
    const int64_t limit = limitOption != selector.options.end() ? atoiSaturated(limitOption->second) : 1073741824;
    int64_t count = 0;
    std::string name;

    // The player comes first and uses up one of the limit: with "@e[limit=1]" and no type or
    // distance option, the entities below are spared.
    if (targetsPlayer(text, false) && count < limit) {
        // A player who is already dead is counted, but the death is not run a second time.
        if (!session.dead) {
            session.health = 0;
            session.onPlayerDeath();
        }
        ++count;
        name = session.services.playerName;
    }
    if (others) {
        for (ItemEntity& item : session.itemEntities.items()) {
            if (item.stack.isEmpty() || count >= limit) continue;
            if (!matchesType(selector, "item") || !matchesDistance(selector, item.position.x, item.position.y, item.position.z))
                continue;
            // The entity is emptied in place instead of erased, so the list keeps its length while
            // the loop runs over it. Stacks that are already empty are skipped above and not
            // counted.
            item.stack = ItemStack();
            ++count;
            name = feedback("entity.zuriredev.item");
        }
        if (BlockPhysics* physics = session.blockPhysics.get()) {
            // Primed TNT, then falling blocks. Each predicate reads the count from before its
            // step: while it is below the limit every matching entity of the step goes.
            auto step = [&](const char* type, auto&& removeWhere) {
                if (!matchesType(selector, type)) return;
                // The count is fixed for the step because it is updated after the removal; the
                // predicate must not depend on a number that changes during it.
                const int64_t before = count;
                const size_t removed = removeWhere([&](const auto& entity) {
                    return before < limit && matchesDistance(selector, entity.x, entity.y, entity.z);
                });
                count += int64_t(removed);
                if (removed > 0) name = feedback(std::string("entity.zuriredev.") + type);
            };
            step("tnt", [&](auto&& predicate) { return physics->removePrimedTnt(predicate); });
            step("falling_block", [&](auto&& predicate) { return physics->removeFallingBlocks(predicate); });
        }
        if (Mobs* mobs = session.mobs.get()) {
            // Chosen first, then hurt in the list's order: a death may change the list, so each
            // chosen mob is looked for where it was, and by its id only when it moved.
            struct Chosen {
                size_t index;
                int32_t id;
            };
            std::vector<Chosen> chosen;
            std::string lastType;  // the feedback names the last one chosen
            for (size_t i = 0; i < mobs->mobs.size(); ++i) {
                const Mob& mob = mobs->mobs[i];
                // Leaves out mobs that are already dead, so they do not use up the limit.
                if (!(mob.health > 0) || count >= limit) continue;
                // A mob without a definition has an empty type: it matches without a type option
                // or with a negated one such as "!item".
                std::string type = mob.definition ? mob.definition->id : "";
                if (!matchesType(selector, type) || !matchesDistance(selector, mob.x, mob.y, mob.z)) continue;
                chosen.push_back({i, mob.id});
                ++count;
                lastType = std::move(type);
            }
            if (!chosen.empty()) name = feedback("entity.zuriredev." + lastType);
            const Vec3d& p = session.player.position;
            for (const Chosen& c : chosen) {
                std::vector<Mob>& list = mobs->mobs;
                // The id guards against a list that has shifted: if the third mob chosen has moved
                // up after a death, its old index holds another id and find looks it up. A mob
                // that is gone altogether is skipped, though it was counted.
                Mob* mob = c.index < list.size() && list[c.index].id == c.id ? &list[c.index] : mobs->find(c.id);
                if (!mob) continue;
                mob->invulnerableTime = 0;
                mobs->hurt(*mob, 1000000.0f, p.x, p.z, 0.0f, false);
            }
        }
    }
    // Each kind overwrites the name, so it is shown just for a count of 1, when it belongs to the
    // single entity that was hit.
    if (count == 0)
        sendError(feedback("argument.entity.notfound.entity"));
    else if (count == 1)
        chat(feedback("commands.kill.success.single", {name}));
    else
        chat(feedback("commands.kill.success.multiple", {std::to_string(count)}));
}

void CommandRunner::summon() {
    // The string from option lives until the end of this statement, long enough for the view to be
    // copied into type.
    const std::string type(stripZuriredevPrefix(std::string_view(option("entity"))));
    // The player's position stands in when no position is given, and the limits below are checked
    // for it as well.
    double x = session.player.position.x, y = session.player.position.y, z = session.player.position.z;
    if (const std::string* posText = findOption("pos")) {
        const CommandPosition pos = parsePosition(*posText, false);
        if (!pos.ok) return;
        x = pos.x;
        y = pos.y;
        z = pos.z;
    }
    // Where no entity can be: its ticks would read blocks at coordinates no int holds.
    if (!(std::fabs(y) <= kSpawnableHeightLimit) || beyondWorld(x, z)) {
        // The height test is a negated comparison, so a NaN is refused too. It stands before the
        // branches and covers each kind of entity.
        sendError(feedback("commands.summon.invalidPosition"));
        return;
    }
    // Empty when no data was given; the helpers then find no key, and each branch falls back to
    // its default.
    const std::string nbt = option("nbt");
    BlockPhysics* physics = session.blockPhysics.get();
    if (type == "tnt") {
        if (!physics || !physics->tntExplodes) {
            sendError("TNT cannot be summoned: the game rule tnt_explodes is off");
            return;
        }
        // "{fuse:20}" gives a fuse of 20; without the key it is 80.
        physics->spawnPrimedTnt(x, y, z, numberAfter(nbt, "fuse:").value_or(80));
    } else if (type == "falling_block") {
        const std::string blockName = quotedValue(nbt, "Name:").value_or("sand");
        const std::optional<Block> state = session.blockRegistry->defaultState(blockName);
        // State and physics are both tested here, because the spawn below dereferences both.
        if (!state || !physics) {
            sendError("Unknown block type '" + blockName + "'");
            return;
        }
        physics->spawnFallingBlock(*state, x, y, z);
    } else if (type == "item") {
        const std::string itemName = quotedValue(nbt, "id:").value_or("stone");
        // At least one item: a count of 0 or below becomes 1, and so does a missing one.
        const int32_t n = std::max(numberAfter(nbt, "count:").value_or(1), 1);
        const std::optional<uint16_t> id = itemRegistry().findItem(itemName);
        if (!id || *id == 0) {
            sendError("Unknown item '" + itemName + "'");
            return;
        }
        session.itemEntities.spawn(ItemStack(*id, n), x, y, z, 0, 0, 0, 10, uniformDraw(session.random) * 6.2831855f);
    } else {
        // Mobs missing from the session, a type without a definition and a spawn that fails all
        // lead to a null pointer and so to the one error line below. The position was already
        // checked above.
        Mob* mob = session.mobs && lookupMobDefinition(type) ? session.mobs->spawn(type, x, y, z, true) : nullptr;
        if (!mob) {
            sendError("Drovik has no " + feedback("entity.zuriredev." + type) + " yet");
            return;
        }
        // Both yaws get the same value, so the new mob has no turn left between its last direction
        // and this one. A draw of 0.75 gives 270 - 180 = 90 degrees.
        mob->yaw = mob->prevYaw = uniformDraw(session.random) * 360.0f - 180.0f;
    }
    chat(feedback("commands.summon.success", {feedback("entity.zuriredev." + type)}));
}

// ---- the player's position and the spawn ----

void CommandRunner::teleport() {
    // Without targets the player is meant. A selector that misses the player has shown its line by
    // now, and nothing has moved.
    if (const std::string* targets = findOption("targets"); targets && !targetsPlayer(*targets, true)) return;
    Entity& player = session.player;
    double x, y, z;
    if (const std::string* location = findOption("location")) {
        const CommandPosition pos = parsePosition(*location, false);
        if (!pos.ok) return;
        x = pos.x;
        y = pos.y;
        z = pos.z;
    } else if (const std::string* destination = findOption("destination")) {
        // The runner knows no other player, so a valid destination is the player's own position.
        // The options are checked first, and a wrong one stops here before targetsPlayer could
        // show its line again.
        if (!checkSelectorOptions(parseSelector(*destination)) || !targetsPlayer(*destination, true)) return;
        x = player.position.x;
        y = player.position.y;
        z = player.position.z;
    } else {
        sendError("Nothing to teleport to");
        return;
    }
    // A coordinate that is no finite number, or a column where no chunk can exist, is refused
    // with the height test.
    if (!(y >= -128 && y <= 384) || !std::isfinite(x) || !std::isfinite(z) || beyondWorld(x, z)) {
        sendError(feedback("commands.teleport.invalidPosition"));
        return;
    }
    // The first change to the player: each refusal above leaves position, motion and rotation
    // untouched.
    player.setPos(x, y, z);
    // Speed and fall distance from before are cleared, so they do not carry on at the new place.
    player.motion = Vec3d{0, 0, 0};
    player.fallDistance = 0;
    // Called after setPos, since it is the new position whose surroundings may not be loaded.
    session.restartLoadingIfUnloaded();
    if (const std::string* rotation = findOption("rotation")) {
        const size_t blank = rotation->find(' ');
        const std::string yawText = rotation->substr(0, blank);
        // A rotation of one word sets the yaw alone: "~" stands in for the pitch, which adds 0 to
        // the current one.
        const std::string pitchText = blank == std::string::npos ? std::string("~") : rotation->substr(blank + 1);
        // Works in double, so the sum of the current angle and a huge offset can still be tested
        // against the float range. From 35, "~10" gives 45 and "10" gives 10.
        auto angle = [](const std::string& text, float current) {
            if (!text.empty() && text.front() == '~') return double(current) + atofC(text.c_str() + 1);
            return atofC(text.c_str());
        };
        // A yaw no float holds (1e300, or ~3e38 twice) would turn the view and every walk step
        // into infinities: the player keeps the yaw it had.
        const double yaw = angle(yawText, player.yaw);
        if (std::fabs(yaw) <= double(std::numeric_limits<float>::max())) player.yaw = float(yaw);
        // The pitch is held between straight up and straight down, so an offset past either end
        // stops there.
        player.pitch = float(std::clamp(angle(pitchText, player.pitch), -90.0, 90.0));
    }
    chat(feedback("commands.teleport.success.location.single",
                  {session.services.playerName, fixed6(x), fixed6(y), fixed6(z)}));
}

void CommandRunner::spawnpoint(bool world) {
    double x, y, z;
    if (const std::string* posText = findOption("pos")) {
        // Read as a block position, so x, y and z are whole numbers, like the floored player
        // position in the other branch.
        const CommandPosition pos = parsePosition(*posText, true);
        if (!pos.ok) return;
        x = pos.x;
        y = pos.y;
        z = pos.z;
    } else {
        x = std::floor(session.player.position.x);
        y = std::floor(session.player.position.y);
        z = std::floor(session.player.position.z);
    }
    // The world spawn has no target to check. For the player's own, this runs before the spawn
    // fields are written.
    if (!world)
        if (const std::string* targets = findOption("targets"); targets && !targetsPlayer(*targets, true)) return;
    // A respawn is a teleport there: refused where the teleport is.
    if (!(y >= -128 && y <= 384) || !std::isfinite(x) || !std::isfinite(z) || beyondWorld(x, z)) {
        sendError(feedback("commands.teleport.invalidPosition"));
        return;
    }
    // Moves the point to the middle of the block on x and z, so block 10 gives 10.5, and y stays
    // at the block's floor. Both commands write the same three fields.
    session.spawnX = x + 0.5;
    session.spawnY = y;
    session.spawnZ = z + 0.5;
    const std::string rotation = option("rotation");
    // The answer shows the first word of the rotation, or "0.0" when there is none.
    std::string angle = rotation.substr(0, rotation.find(' '));
    if (angle.empty()) angle = "0.0";
    // The values are whole already; the conversion gives "10" where to_string of a double would
    // write "10.000000".
    const std::string bx = std::to_string(truncToInt64(x)), by = std::to_string(truncToInt64(y)),
                      bz = std::to_string(truncToInt64(z));
    if (world)
        chat(feedback("commands.setworldspawn.success", {bx, by, bz, angle}));
    else
        chat(feedback("commands.spawnpoint.success.single", {bx, by, bz, angle, "zuriredev:overworld", session.services.playerName}));
}

// ---- messages ----

void CommandRunner::message() {
    // say and me answer with the text as given and check no target; msg and tellraw go on only
    // when the player is the target.
    const std::string& player = session.services.playerName;
    if (name == "say") {
        chat(feedback("chat.type.announcement", {player, option("message")}));
    } else if (name == "me") {
        chat(feedback("chat.type.emote", {player, option("action")}));
    } else if (name == "msg") {
        if (!targetsPlayer(option("targets"), true)) return;
        const std::string prefix = "\xC2\xA7" "7\xC2\xA7" "o";
        // The local player is sender and receiver at once, so both sides of the message appear in
        // the same chat, each with the same two codes in front.
        chat(prefix + feedback("commands.message.display.outgoing", {player, option("message")}));
        chat(prefix + feedback("commands.message.display.incoming", {player, option("message")}));
    } else if (name == "tellraw") {
        if (!targetsPlayer(option("targets"), true)) return;
        const std::vector<TextSpan> spans = parseJsonText(option("message"));
        // No spans means nothing could be shown, and the red line takes the place of an empty chat
        // line.
        if (spans.empty()) {
            sendError("Invalid chat component");
            return;
        }
        chat(legacyChatLine(spans));
    } else {
        // Reached by "teammsg", the one name the dispatch sends here without a branch above.
        reportUnsupported("/" + name);
    }
}

}  // namespace drovik
