#pragma once
// Fixtures of the mob tests: the kit's block and item registries, a fake box-size table, small
// hand-built worlds and hooks that record every call as one line of text.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "client/app/core/entity_box_sizes.h"
#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/entity/mobs.h"
#include "tests/client/entity/golden_trace.h"
#include "tests/client/entity/item_registry_kit.h"
#include "tests/client/world/world_kit.h"

namespace drovik::mobtest {

using worldtest::kitRegistry;
using worldtest::kitState;

// Box sizes the tests install in place of the entity renderer's table; husk is left out on
// purpose (it gets the default box).
inline constexpr EntityBoxSize kFakeBoxes[] = {
    {"pig", 0.9f, 0.9f},       {"cow", 0.9f, 1.4f},     {"sheep", 0.9f, 1.3f},       {"chicken", 0.4f, 0.7f},
    {"zombie", 0.6f, 1.95f},   {"skeleton", 0.6f, 1.99f}, {"creeper", 0.6f, 1.7f},   {"spider", 1.4f, 0.9f},
    {"enderman", 0.6f, 2.9f},  {"zombified_piglin", 0.6f, 1.95f}, {"blaze", 0.6f, 1.8f},
    {"ender_dragon", 16.0f, 8.0f}, {"end_crystal", 2.0f, 2.0f}, {"ghast", 4.0f, 4.0f},
};

// Numbers in the shortest form that reads back to the same value, independent of the locale.
inline std::string num(double v) {
    char buffer[40];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}
inline std::string num(float v) {
    char buffer[40];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Appends each part, texts and numbers (shortest form) separated by single blanks, and ends the
// line; a bool is written as 1 or 0.
template <class... Parts>
void traceLine(std::string& out, const Parts&... parts) {
    bool first = true;
    auto add = [&](const auto& part) {
        if (!first) out += ' ';
        first = false;
        using T = std::decay_t<decltype(part)>;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) out += num(part);
        else if constexpr (std::is_same_v<T, bool>) out += part ? '1' : '0';
        else if constexpr (std::is_integral_v<T>) out += std::to_string(part);
        else out += part;
    };
    (add(parts), ...);
    out += '\n';
}

// The standard output of a shell command, which must succeed.
inline std::string runCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(p), 0) << command;
    return out;
}

// The bits of a value in hex (big-endian order, as a file stores them).
inline std::string hexBits(float v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", std::bit_cast<uint32_t>(v));
    return b;
}
inline std::string hexBits(double v) { return entitytest::hexOf(v); }

// Hooks that write one line per call into `calls`.
struct Recorder {
    std::vector<std::string> calls;
    int32_t surface = 63;
    std::function<void(int32_t, int32_t, int32_t, int32_t&, int32_t&)> light = [](int32_t, int32_t, int32_t,
                                                                                  int32_t& sky, int32_t& block) {
        sky = 15;
        block = 0;
    };

    enum : unsigned {
        Sound = 1,
        DamagePlayer = 2,
        Explode = 4,
        DropItem = 8,
        Experience = 16,
        PlayerFire = 32,
        Surface = 64,
        Light = 128,
        All = 255,
    };

    MobHooks hooks(unsigned which = All) {
        MobHooks h;
        if (which & Sound)
            h.playSound = [this](const std::string& name, double x, double y, double z, float volume, float pitch,
                                 bool hostile) {
                calls.push_back("sound " + name + " " + num(x) + " " + num(y) + " " + num(z) + " " + num(volume) + " " +
                                num(pitch) + (hostile ? " hostile" : " neutral"));
            };
        if (which & DamagePlayer)
            h.damagePlayer = [this](float amount, double fromX, double fromZ, float knockback) {
                calls.push_back("damage " + num(amount) + " " + num(fromX) + " " + num(fromZ) + " " + num(knockback));
            };
        if (which & Explode)
            h.explode = [this](double x, double y, double z, float power) {
                calls.push_back("explode " + num(x) + " " + num(y) + " " + num(z) + " " + num(power));
            };
        if (which & DropItem)
            h.dropItem = [this](ItemStack stack, double x, double y, double z) {
                calls.push_back("drop " + itemRegistry().get(stack.id).name + " " + std::to_string(stack.count) + " " +
                                num(x) + " " + num(y) + " " + num(z));
            };
        if (which & Experience)
            h.giveExperience = [this](int32_t points) { calls.push_back("experience " + std::to_string(points)); };
        if (which & PlayerFire)
            h.setPlayerOnFire = [this](int32_t ticks) { calls.push_back("fire " + std::to_string(ticks)); };
        if (which & Surface) h.surfaceHeight = [this](int32_t, int32_t) { return surface; };
        if (which & Light) h.lightAt = [this](int32_t x, int32_t y, int32_t z, int32_t& sky, int32_t& block) {
            light(x, y, z, sky, block);
        };
        return h;
    }

    // The calls whose text starts with `prefix`.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

// Sets the layers y0..y1 (inclusive) of one chunk column to a state.
inline void fillColumnLayers(World& world, int32_t cx, int32_t cz, int32_t y0, int32_t y1, Block state) {
    Chunk& chunk = *world.chunks.at({cx, cz});
    for (int32_t s = sectionIndexOf(y0); s <= sectionIndexOf(y1); ++s) {
        DenseSection dense;
        unpackSection(dense, chunk.sections[s]);
        const int32_t bottom = kWorldMinY + 16 * s;
        fillSectionLayers(dense, std::max(y0, bottom) - bottom, std::min(y1, bottom + 15) - bottom + 1, state);
        chunk.sections[s] = DenseSection::pack(dense);
    }
}

// Loads the chunks cx0..cx1 x cz0..cz1, each with its biome grid, with `floor` from y0 to y1.
inline void addChunks(World& world, int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, Block floor, int32_t y0,
                      int32_t y1) {
    for (int32_t cx = cx0; cx <= cx1; ++cx)
        for (int32_t cz = cz0; cz <= cz1; ++cz) {
            auto chunk = std::make_shared<Chunk>();
            chunk->biomes = std::make_shared<BiomeGrid>();
            world.chunks[{cx, cz}] = chunk;
            if (floor != 0) fillColumnLayers(world, cx, cz, y0, y1, floor);
        }
}

// Every mob test: the kit's registries published and the fake box sizes installed.
struct MobFixture : ::testing::Test {
    World world;
    Recorder rec;
    MobTickContext ctx;
    std::shared_ptr<const ItemRegistry> previousItems;

    void SetUp() override {
        kitRegistry();
        previousItems = sharedItemRegistry();
        setItemRegistry(itemtest::kitItemRegistry());
        setEntityBoxSizes(kFakeBoxes);
        ctx.world = &world;
    }
    void TearDown() override {
        setEntityBoxSizes({});
        setItemRegistry(previousItems);
    }

    Block S(const char* text) {
        const Block b = kitState(text);
        if (b == 0 && std::string(text) != "air") throw std::runtime_error(std::string("no kit state ") + text);
        return b;
    }
};

// A copy of the generator of `mobs` advanced by n outputs, to compare draw counts.
inline std::mt19937_64 advanced(std::mt19937_64 generator, unsigned long long n) {
    generator.discard(n);
    return generator;
}

}  // namespace drovik::mobtest
