// The mod host per frame with 1, 4 and 16 copies of the typical API mod (a tick updating a
// 100-entry map, a HUD of 200 draw commands): microseconds per frame of updateState, tick and
// renderHud (goal with 16 mods: all three under 2 ms together), and the start-up's wait for the
// host per mod; then the collection of a mod's content after its start-up at 10,000, 40,000 and
// 150,000 registrations (goal at 150,000: under 100 ms), beside the collection as it was before
// (the walk from each registration to its object, its calls and arguments, with node-based maps)
// over the same records, in three rounds (the first's figures, the fastest and slowest), their
// ratio, and whether both collected the same content; then the HUD
// mod inside the draw limits (16 centred texts of 1 MiB a frame) through the host and the painter,
// onto a canvas that measures text as the GUI's font does and keeps a quad per glyph drawn as the
// GUI renderer does: the painter's time a frame, the bytes of the long lines it reads a frame after
// the first (the canvas names its font, so their measures are kept with the String) and the quads'
// peak memory (goal: under 2 ms, flat), beside the same frames on a canvas naming no font
// (measured each paint, as before) and measuring every text whole first, as the painter did
// before that.
//   bench_mod_host [frames, default 500]
#include "client/jvm/host/mod_host.h"
#include "client/jvm/host/mod_runtime.h"
#include "client/jvm/screens/mod_painter.h"
#include "tests/client/jvm/screens/text_canvas.h"
#include "tests/client/jvm/runtime_mod_jar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <unistd.h>

using namespace drovik::jvm;
namespace fs = std::filesystem;

namespace {

double micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A copy of the typical mod under its own id.
bool writeCopy(fs::path const& folder, int index) {
    char id[32];
    std::snprintf(id, sizeof id, "bench%02d", index);
    return !testing::runtimeModJarWith(folder.string(), id, "{\"main\":[\"runmod.BenchMain\"]}").empty();
}

// The collection as it was before: each registration walked from its object (its first recorded
// constructor call, that call's arguments and their shim records), block and first ids in node
// maps, and each tab entry's items found through a map of vectors.
class NodeIds final : public RegisteredIds {
public:
    std::unordered_map<Object const*, std::string const*> ids;
    std::string const* idOf(Object const* object) const override {
        auto found = ids.find(object);
        return found == ids.end() ? nullptr : found->second;
    }
};

ShimCall const* firstConstructor(Object* object) {
    ShimData const* shim = object ? object->shim() : nullptr;
    if (shim)
        for (auto const& call : shim->calls)
            if (call.name == "<init>") return &call;
    return nullptr;
}

ModContent walkedContent(Vm& vm) {
    ModContent content;
    std::unordered_map<Object const*, std::string const*> blockIds;
    NodeIds registered;
    for (auto const& r : vm.registrations) {
        if (!r.object) continue;
        bool block = r.kind == "block", item = !block && r.kind == "item";
        if (block) blockIds[r.object] = &r.id;
        if (item || block) registered.ids.emplace(r.object, &r.id);
    }
    for (auto const& r : vm.registrations) {
        if (r.kind != "block" || !r.object) continue;
        BlockDefinition block;
        block.id = r.id;
        block.className = r.className;
        applyBlockProperties(vm, findPropertiesArg(r.object), block);
        content.blocks.push_back(std::move(block));
    }
    for (auto const& r : vm.registrations) {
        if (r.kind != "item" || !r.object) continue;
        ItemDefinition item;
        item.id = r.id;
        item.className = r.className;
        bool standsForBlock = false;
        if (ShimCall const* init = firstConstructor(r.object))
            for (size_t i = 0; i < init->values.size(); ++i) {
                Object* argument = i < init->typeChars.size() && init->typeChars[i] == 'A' ? init->values[i].asRef() : nullptr;
                if (auto block = argument ? blockIds.find(argument) : blockIds.end(); block != blockIds.end()) {
                    item.blockId = *block->second;
                    standsForBlock = true;
                }
            }
        item.tab = standsForBlock ? "zuriredev:building_blocks" : "zuriredev:ingredients";
        applyItemProperties(findPropertiesArg(r.object), item);
        content.items.push_back(std::move(item));
    }
    std::unordered_map<std::string_view, std::vector<size_t>> itemsById;
    for (size_t i = 0; i < content.items.size(); ++i) {
        ItemDefinition const& item = content.items[i];
        itemsById[item.id].push_back(i);
        if (!item.blockId.empty() && item.blockId != item.id) itemsById[item.blockId].push_back(i);
    }
    for (auto const& entry : vm.tabEntries) {
        auto items = itemsById.find(itemIdOf(vm, entry.item, &registered));
        if (items == itemsById.end()) continue;
        std::string tab = creativeTabId(entry.tabName);
        for (size_t i : items->second) content.items[i].tab = tab;
    }
    return content;
}

bool sameBlocksAndItems(ModContent const& a, ModContent const& b) {
    auto sameBlock = [](BlockDefinition const& x, BlockDefinition const& y) {
        return x.id == y.id && x.className == y.className && x.hardness == y.hardness && x.resistance == y.resistance &&
               x.lightLevel == y.lightLevel && x.requiresTool == y.requiresTool && x.noOcclusion == y.noOcclusion &&
               x.instabreak == y.instabreak && x.sound == y.sound;
    };
    auto sameItem = [](ItemDefinition const& x, ItemDefinition const& y) {
        return x.id == y.id && x.className == y.className && x.blockId == y.blockId && x.tab == y.tab &&
               x.maxStackSize == y.maxStackSize && x.durability == y.durability && x.fireResistant == y.fireResistant &&
               x.food == y.food && x.nutrition == y.nutrition && x.saturation == y.saturation && x.rarity == y.rarity;
    };
    return std::equal(a.blocks.begin(), a.blocks.end(), b.blocks.begin(), b.blocks.end(), sameBlock) &&
           std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), sameItem);
}

// A canvas that counts the quads a frame's text would keep, a glyph each.
class QuadCounting final : public testing::TextCanvas {
public:
    static constexpr size_t kQuadBytes = 36;  // four corners, texture coordinates and a colour
    size_t quads = 0, peakBytes = 0;

    void text(std::string_view text, float, float, uint32_t, bool) override {
        quads += text.size();
        peakBytes = std::max(peakBytes, quads * kQuadBytes);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 500;
    setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0);
    char name[] = "/tmp/drovik-bench-host-XXXXXX";
    fs::path folder = mkdtemp(name);
    HostState state;
    state.guiWidth = 427;
    state.guiHeight = 240;
    state.playerName = "bench";
    state.blockAt = [](int32_t, int32_t, int32_t) { return std::string("zuriredev:stone"); };
    state.textWidth = [](std::string const& text) { return int32_t(text.size() * 6); };
    int status = 0;
    for (int count : {1, 4, 16}) {
        fs::path mods = folder / std::to_string(count);
        fs::create_directories(mods);
        for (int i = 0; i < count; ++i)
            if (!writeCopy(mods, i)) {
                std::fprintf(stderr, "bench_mod_host: could not write the mod jars\n");
                return 1;
            }
        auto started = std::chrono::steady_clock::now();
        ModHost host(mods, folder);
        double startup = micros(std::chrono::steady_clock::now() - started);
        if (host.mods.size() != size_t(count)) {
            std::fprintf(stderr, "bench_mod_host: %zu of %d mods started\n", host.mods.size(), count);
            status = 1;
            continue;
        }
        std::chrono::steady_clock::duration update{}, tick{}, hud{};
        size_t commands = 0;
        for (int f = 0; f < frames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            host.updateState(state);
            auto t1 = std::chrono::steady_clock::now();
            host.tick();
            auto t2 = std::chrono::steady_clock::now();
            commands += host.renderHud().size();
            auto t3 = std::chrono::steady_clock::now();
            update += t1 - t0;
            tick += t2 - t1;
            hud += t3 - t2;
        }
        double total = (micros(update) + micros(tick) + micros(hud)) / frames;
        std::printf("%2d mod(s), %d frames, %zu commands a frame: updateState %.1f us, tick %.1f us, renderHud %.1f us; "
                    "%.3f ms a frame%s; start-up wait %.1f ms (%.1f ms per mod)\n",
                    count, frames, commands / frames, micros(update) / frames, micros(tick) / frames,
                    micros(hud) / frames, total / 1000, count == 16 ? " (goal under 2 ms)" : "", startup / 1000,
                    startup / 1000 / count);
    }
    // The content collection: blocks with their block items, every 16th item in a tab.
    for (char const* size : {"Small", "Medium", "Large"}) {
        fs::path jars = folder / size;
        fs::create_directories(jars);
        std::string jar = testing::runtimeModJarWith(jars.string(), "content", std::string("{\"main\":[\"runmod.BenchContent$") + size + "\"]}");
        ModOptions options;
        ModRuntime mod(jar, options);
        if (!mod.vm || !mod.status.problems.empty()) {
            std::fprintf(stderr, "bench_mod_host: the content mod did not start: %s\n", mod.status.problems.c_str());
            status = 1;
            continue;
        }
        // Three rounds, the new collection first in each: whatever the walk leaves in the caches
        // favours the old. The first round's figures, and the fastest and slowest of the three.
        double ms = 0, before = 0, fastest = 1e30, slowest = 0, fastestBefore = 1e30, slowestBefore = 0;
        bool same = true;
        ModContent content;
        for (int round = 0; round < 3; ++round) {
            auto started = std::chrono::steady_clock::now();
            content = collectContent(*mod.vm, "content");
            auto between = std::chrono::steady_clock::now();
            ModContent walked = walkedContent(*mod.vm);
            double const took = micros(between - started) / 1000, walkedTook = micros(std::chrono::steady_clock::now() - between) / 1000;
            if (round == 0) ms = took, before = walkedTook;
            fastest = std::min(fastest, took), slowest = std::max(slowest, took);
            fastestBefore = std::min(fastestBefore, walkedTook), slowestBefore = std::max(slowestBefore, walkedTook);
            same = same && sameBlocksAndItems(walked, content);
        }
        double load[1] = {0};
        getloadavg(load, 1);
        std::printf("%zu registrations (%zu blocks, %zu items, %zu tab entries): collected in %.1f ms (%.1f to %.1f in 3)%s, "
                    "before %.1f ms (%.1f to %.1f) (%.1fx); %s; start-up %.0f ms; load %.0f\n",
                    mod.vm->registrations.size(), content.blocks.size(), content.items.size(), mod.vm->tabEntries.size(), ms, fastest,
                    slowest, mod.vm->registrations.size() >= 150000 ? " (goal under 100 ms)" : "", before, fastestBefore, slowestBefore,
                    before / ms, same ? "the same content" : "DIFFERENT CONTENT", mod.status.loadMillis, load[0]);
        if (!same) status = 1;
    }
    // The HUD mod of 16 centred texts of 1 MiB a frame.
    {
        fs::path hud = folder / "hud";
        fs::create_directories(hud);
        testing::runtimeModJarWith(hud.string(), "benchhud", "{\"main\":[\"runmod.BenchHud\"]}");
        ModHost host(hud, folder);
        host.updateState(state);
        // The canvas names its font, so the long line's measures are kept with its String; the
        // same frames painted on one that does not (measured each paint, then compared, as before).
        QuadCounting canvas, unnamed;
        canvas.stamp = 1;
        int hudFrames = std::max(frames / 25, 4);
        std::chrono::steady_clock::duration hudTime{}, painted{}, repainted{}, measured{};
        size_t texts = 0, bytes = 0, read = 0, reread = 0;
        int64_t widths = 0;
        for (int f = 0; f < hudFrames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            std::vector<DrawCommand> commands = host.renderHud();
            auto t1 = std::chrono::steady_clock::now();
            size_t const before = longTextBytesMeasured();
            canvas.quads = 0;
            paintDrawCommands(commands, canvas, PaintRules{600, true});
            auto t2 = std::chrono::steady_clock::now();
            size_t const between = longTextBytesMeasured();
            unnamed.quads = 0;
            paintDrawCommands(commands, unnamed, PaintRules{600, true});
            auto t3 = std::chrono::steady_clock::now();
            for (auto const& c : commands) widths += canvas.textWidth(c.text);
            auto t4 = std::chrono::steady_clock::now();
            hudTime += t1 - t0;
            painted += t2 - t1;
            repainted += t3 - t2;
            measured += t4 - t3;
            if (f > 0) read += between - before;
            reread += longTextBytesMeasured() - between;
            texts = commands.size();
            for (auto const& c : commands) bytes += c.text.size();
        }
        std::printf("the HUD mod of 16 centred texts of 1 MiB: %zu texts, %.1f MiB a frame; renderHud %.2f ms, the painter %.3f ms a "
                    "frame (goal under 2 ms), %.1f KiB of the long lines read a frame after the first, quads' peak %.1f KiB; "
                    "measured each paint as before %.3f ms a frame (%.1fx), %.1f MiB read a frame; each text measured whole "
                    "first, as before that, %.2f ms more a frame%s; load %.0f\n",
                    texts, double(bytes) / hudFrames / (1 << 20), micros(hudTime) / hudFrames / 1000, micros(painted) / hudFrames / 1000,
                    double(read) / std::max(hudFrames - 1, 1) / 1024, double(canvas.peakBytes) / 1024,
                    micros(repainted) / hudFrames / 1000, micros(repainted) / std::max(micros(painted), 1.0),
                    double(reread) / hudFrames / (1 << 20), micros(measured) / hudFrames / 1000, widths == 0 ? " (no width)" : "",
                    [] {
                        double load[1] = {0};
                        getloadavg(load, 1);
                        return load[0];
                    }());
        if (texts != 16) status = 1;
    }
    fs::remove_all(folder);
    return status;
}
