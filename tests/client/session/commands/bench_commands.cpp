// The chat's command help on the kit's large tree: typical lines parsed per second, the
// microseconds per call of the slowest adversarial lines (long lines, 65-level execute chains, ambiguous
// alternatives), the highlighting and commandSuggestions per call, and argumentSuggestions per
// keystroke over about 1,500 item and 1,100 block ids.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "client/session/commands/command_highlight.h"
#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_suggestions.h"
#include "tests/client/session/commands/commands_test_support.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

namespace {

// Registry lists of the size of the game's: every material with every shape, sorted.
std::map<std::string, std::vector<std::string>> makeRegistries() {
    // The 60 materials with 19 block shapes give 1,140 block ids. The item list takes those same
    // ids plus 60 times 6 tool and armour ids, 1,500 in all. Shortening a table shrinks the load
    // that the per-keystroke figures are measured on.
    const char* const materials[] = {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak", "mangrove", "cherry",
                                     "bamboo", "crimson", "warped", "stone", "cobblestone", "mossy_cobblestone",
                                     "granite", "diorite", "andesite", "deepslate", "tuff", "brick", "sandstone",
                                     "red_sandstone", "prismarine", "nether_brick", "quartz", "purpur", "copper",
                                     "exposed_copper", "weathered_copper", "oxidized_copper", "white", "orange",
                                     "magenta", "light_blue", "yellow", "lime", "pink", "gray", "light_gray", "cyan",
                                     "purple", "blue", "brown", "green", "red", "black", "polished_blackstone",
                                     "mud_brick", "end_stone_brick", "iron", "gold", "diamond", "netherite",
                                     "emerald", "lapis", "redstone", "amethyst", "resin", "pale_oak", "calcite"};
    const char* const blockShapes[] = {"block", "stairs", "slab", "wall", "fence", "fence_gate", "door", "trapdoor",
                                       "button", "pressure_plate", "planks", "log", "wood", "leaves", "sapling",
                                       "sign", "wall_sign", "hanging_sign", "carpet"};
    const char* const itemShapes[] = {"sword", "pickaxe", "axe", "shovel", "helmet", "boots"};
    std::map<std::string, std::vector<std::string>> lists;
    // Both references stay valid while the second key is inserted, because a std::map never moves
    // its elements.
    std::vector<std::string>& blocks = lists["zuriredev:block"];
    std::vector<std::string>& items = lists["zuriredev:item"];
    for (const char* material : materials) {
        for (const char* shape : blockShapes) {
            std::string id = std::string("zuriredev:") + material + "_" + shape;
            blocks.push_back(id);
            items.push_back(id);
        }
        for (const char* shape : itemShapes) items.push_back(std::string("zuriredev:") + material + "_" + shape);
    }
    // The loops append by material and then by shape, which is not alphabetical order, so each
    // list is sorted once at the end.
    for (auto& [name, ids] : lists) std::sort(ids.begin(), ids.end());
    return lists;
}

// Nanoseconds per call of f over `count` calls, the best of a few rounds.
template <class F>
double nanosPerCall(int count, F f) {
    // The best round counts as milliseconds for all its calls, so times 1e6 and divided by count
    // gives nanoseconds per call: 40 ms for 20,000 calls is 2,000 ns. The index goes to f so that
    // it can vary its input from call to call.
    return kit::best(5, [&] {
               for (int i = 0; i < count; ++i) f(i);
           }) *
           1e6 / count;
}

// Microseconds of one call: the fastest of a few single calls (what the call itself costs,
// without the waits of a busy machine).
template <class F>
double microsPerCall(F f) {
    // The factor 1e3 turns milliseconds into microseconds. With no inner loop each of the 20
    // samples is one call, so a slow line is not averaged away.
    return kit::best(20, f) * 1e3;
}

}  // namespace

int main() {
    const CommandTree& tree = testing::kitCommandTree(true);
    // Both objects are static, so the lambda below can use them without a capture and the
    // references it hands out stay valid until the program ends.
    static const std::map<std::string, std::vector<std::string>> registries = makeRegistries();
    static const std::vector<std::string> none;
    CommandContext context;
    context.playerName = "Alex";
    context.allowRestricted = true;
    // The reference return type is spelled out because a deduced one would copy the whole list of
    // ids on every lookup. An unknown registry name gives the shared empty list, never a reference
    // to a temporary.
    context.registryIds = [](const std::string& name) -> const std::vector<std::string>& {
        auto it = registries.find(name);
        return it == registries.end() ? none : it->second;
    };
    std::printf("tree: %zu top-level commands; registries: %zu items, %zu blocks\n", tree.root.children.size(),
                registries.at("zuriredev:item").size(), registries.at("zuriredev:block").size());

    const std::vector<std::string> typical = {
        "gamemode creative",
        "give @p oak_planks 64",
        "tp @s ~ ~10 ~",
        "setblock 1 64 -3 stone_block",
        "fill 0 0 0 10 10 10 oak_log replace #logs",
        "time set noon",
        "execute as @a at @s run tp ~ ~1 ~",
        "gamerule keep_inventory true",
        "ext_042 alpha 5 more everything after this",
        "ext_007 count 12 x more rest of it",
        "say hello there",
        "experience add @s 5 levels",
    };
    // Every measured call adds the size of its result here, and the exit code depends on the sum,
    // so the optimizer cannot drop the calls as unused.
    size_t sink = 0;
    // The index modulo 12 walks the typical lines in turn, so the figure is a mean over the mix
    // and not the cost of a single line.
    const double parseNs = nanosPerCall(20000, [&](int i) {
        sink += parseCommand(tree.root, context, typical[size_t(i) % typical.size()]).spans.size();
    });
    // One second is 1e9 ns, so the goal of 100,000 lines per second means at most 10,000 ns per
    // line.
    std::printf("parse, typical lines: %.0f lines/s on one core (goal at least 100,000)\n", 1e9 / parseNs);

    // Adversarial lines: the longest a chat line can be, the deepest execute chain, and lines
    // where every word fits several arguments and the parse fails at the very end.
    std::string chain = "execute";
    // The word execute and 32 pairs of "as" and a selector make 1 + 2 * 32 = 65 words, the largest
    // number the parser's depth test lets a line complete with. The selector holds no blank, so
    // each one stays a single word.
    for (int i = 0; i < 32; ++i) chain += " as @e[type=zuriredev:cow,distance=..5]";
    chain += " run gamemode creative";
    // Each round adds three words, so the line has 3 + 60 * 3 = 183 words before its failing tail
    // is added.
    std::string ambiguous = "ext_001 count 1";
    for (int i = 0; i < 60; ++i) ambiguous += " again count 1";
    std::string ambiguousWords = "ext_004";
    for (int i = 0; i < 60; ++i) ambiguousWords += " 7";
    // Blanks at 8, 17, 26 and so on up to 251 cut the 256 letters into 28 words of eight and a
    // last one of four. No two blanks touch, so no word is empty.
    std::string longWords(256, 'a');
    for (size_t i = 8; i < longWords.size(); i += 9) longWords[i] = ' ';
    // The tails "x", " q" and " ?" are added here, so chain is measured both with and without its
    // tail. The long selector opens a bracket and never closes it.
    const std::pair<const char*, std::string> adversarial[] = {
        {"65-level execute chain", chain},
        {"execute chain failing at its end", chain + "x"},
        {"redirect loop, 60 levels", ambiguous + " q"},
        {"ambiguous alternatives, 60 words", ambiguousWords + " ?"},
        {"long line of short words", "ext_002 label " + longWords},
        {"long selector", "kill @e[" + std::string(250, 'x')},
    };
    double worstAll = 0;
    for (const auto& entry : adversarial) {
        const char* name = entry.first;
        const std::string& line = entry.second;
        // Each of the four functions is timed on its own over the same line, so a slow one shows
        // up in its own column of the output.
        const double parse = microsPerCall([&] { sink += parseCommand(tree.root, context, line).spans.size(); });
        const double suggest = microsPerCall([&] { sink += argumentSuggestions(tree.root, context, line).candidates.size(); });
        const double usage = microsPerCall([&] { sink += commandSuggestions(tree.root, context, line).size(); });
        // The highlighter takes the chat text with its slash, while the other three take the line
        // without it. Joining the slash on is part of the time measured.
        const double colour = microsPerCall([&] { sink += highlightCommand(&tree, context, "/" + line).size(); });
        // The maximum runs over all four functions and all six lines, so the goal holds only if
        // the slowest pair meets it.
        worstAll = std::max({worstAll, parse, suggest, usage, colour});
        std::printf("  %-34s (%3zu bytes): parse %7.1f us, argumentSuggestions %7.1f us, commandSuggestions %7.1f us, "
                    "highlight %7.1f us\n",
                    name, line.size(), parse, suggest, usage, colour);
    }
    std::printf("adversarial lines: worst %.1f us per call (goal under 1000)\n", worstAll);

    const double highlightNs = nanosPerCall(20000, [&](int i) {
        sink += highlightCommand(&tree, context, "/" + typical[size_t(i) % typical.size()]).size();
    });
    // The first nine characters leave a command half typed: "gamemode creative" becomes "gamemode
    // " and "give @p oak_planks 64" becomes "give @p o".
    const double usageNs = nanosPerCall(2000, [&](int i) {
        sink += commandSuggestions(tree.root, context, typical[size_t(i) % typical.size()].substr(0, 9)).size();
    });
    std::printf("highlight, typical lines: %.2f us per call; commandSuggestions: %.2f us per call\n", highlightNs / 1e3,
                usageNs / 1e3);

    // Typing an item and a block id one key at a time.
    double worstKey = 0, totalKey = 0;
    int keys = 0;
    for (const std::string& line : {std::string("give @p zuriredev:mossy_cobblestone_wall"),
                                    std::string("setblock ~ ~ ~ light_gray_pressure_plate"),
                                    std::string("fill 0 0 0 1 1 1 stone replace oxidized_copper_trapdoor")}) {
        // The position after the last blank is where the id starts. For the give line that is 8,
        // so the first text measured is "give @p " with nothing typed of the id yet.
        const size_t from = line.rfind(' ') + 1;
        // The bound is inclusive so that the finished id is measured too: an id of 32 characters
        // gives 33 texts.
        for (size_t n = from; n <= line.size(); ++n) {
            const std::string typed = line.substr(0, n);
            // Processor time of the thread, the best of a few rounds of 20 calls.
            double us = 1e300;
            for (int round = 0; round < 5; ++round) {
                const double start = kit::threadCpuMs();
                for (int i = 0; i < 20; ++i) sink += argumentSuggestions(tree.root, context, typed).candidates.size();
                // Milliseconds times 1e3 over 20 calls gives microseconds per call. The smallest
                // round wins, and the huge starting value makes the first round always replace it.
                us = std::min(us, (kit::threadCpuMs() - start) * 1e3 / 20);
            }
            worstKey = std::max(worstKey, us);
            totalKey += us;
            ++keys;
        }
    }
    std::printf("argumentSuggestions per keystroke over item and block ids: mean %.1f us, worst %.1f us (goal under "
                "1000)\n",
                totalKey / keys, worstKey);
    // Reading sink here is what makes the measured results count as used.
    return sink == 42 ? 1 : 0;
}
