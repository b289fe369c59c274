// Decoding server payloads on one thread: full chunk columns with 4-bit and 8-bit palettes and
// direct 15-bit sections, each without and with the length before each data array (the second
// form fails its first attempt); a window's content of 54 stacks with rich components; a command
// tree of 100000 nodes.
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/net/chunk_payload.h"
#include "client/net/command_tree.h"
#include "client/net/item_payload.h"

namespace {

using namespace drovik;

// Builds synthetic server payloads in memory and measures how fast the client's readers decode
// them, using this thread's processor time. column() encodes chunk columns that benchColumns()
// decodes in a loop, while windowContent() and commandTree() make the two payloads that main reads
// itself. All payloads are built before their clock starts, and a decode failure ends the program
// with status 1. The builders must write fields in exactly the order the readers expect.
constexpr uint32_t kStates = 20000;

// This thread's processor time: the figures hold on a busy machine too.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A xorshift generator that advances the caller's state. The state must not be zero, since zero
// would stay zero for good; the seeds from benchColumns() are nonzero.
uint64_t nextRandom(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

void writeLongs(std::vector<uint8_t>& out, const std::vector<uint64_t>& longs) {
    for (uint64_t v : longs) net::writeLong(out, v);
}

// One column: every section full, with `distinct` states through a palette of `bits` bits, or
// direct 15-bit values when bits is 15.
std::vector<uint8_t> column(int bits, int distinct, bool prefixed, uint64_t seed) {
    // The seed was passed by value, so the same arguments give the same column each time, and the
    // plain and prefixed forms of one seed carry identical palettes and block data.
    std::vector<uint8_t> sections;
    for (int s = 0; s < 24; ++s) {
        // The upper half is 0x1000, which is 4096, the number of entries in a section; the lower
        // half is 0.
        net::writeInt(sections, 0x10000000);  // block count and fluid count
        sections.push_back(static_cast<uint8_t>(bits));
        std::vector<uint32_t> palette;
        if (bits <= 8) {
            // Values run from 1 to 19999, so 0 never appears and each one stays below kStates. The
            // same state may be drawn twice, so "distinct" is the palette's length rather than a
            // promise of different values.
            for (int i = 0; i < distinct; ++i) palette.push_back(static_cast<uint32_t>(1 + nextRandom(seed) % (kStates - 1)));
            net::writeVarInt(sections, static_cast<uint32_t>(palette.size()));
            for (uint32_t v : palette) net::writeVarInt(sections, v);
        }
        // An entry never crosses from one long into the next. 4 bits give 16 per long and 256
        // longs, 8 bits give 8 and 512, and 15 bits give 4 and 1024, with the top 4 bits of each
        // long unused.
        const int per = 64 / bits;
        const int longs = (4096 + per - 1) / per;
        if (prefixed) net::writeVarInt(sections, static_cast<uint32_t>(longs));
        std::vector<uint64_t> data(static_cast<size_t>(longs));
        for (int i = 0; i < 4096; ++i) {
            // With a palette the entry is an index below distinct; without one it is the state
            // itself, at most 19999, which fits in 15 bits.
            const uint64_t v = bits <= 8 ? nextRandom(seed) % static_cast<uint64_t>(distinct) : 1 + nextRandom(seed) % (kStates - 1);
            // Entries fill each long from its low bits upwards. For 15 bits, entry 6 goes to long
            // 1 at shift 30.
            data[static_cast<size_t>(i / per)] |= v << (bits * (i % per));
        }
        writeLongs(sections, data);
        // Biomes: one value.
        sections.push_back(0);
        // After a bit width of 0 comes the single value, here 1. No data longs follow, so the
        // prefixed form writes a length of 0.
        net::writeVarInt(sections, 1);
        if (prefixed) net::writeVarInt(sections, 0);
    }
    std::vector<uint8_t> out;
    net::writeVarInt(out, 1);
    net::writeVarInt(out, 4);
    net::writeVarInt(out, 37);
    writeLongs(out, std::vector<uint64_t>(37, 0x0102030405060708ull));
    // The byte length of the sections has to come before them, which is why they were gathered in
    // a buffer of their own.
    net::writeVarInt(out, static_cast<uint32_t>(sections.size()));
    out.insert(out.end(), sections.begin(), sections.end());
    return out;
}

double benchColumns(int bits, int distinct, bool prefixed) {
    std::vector<std::vector<uint8_t>> columns;
    size_t bytes = 0;
    for (int i = 0; i < 8; ++i) {
        // Eight seeds give eight different columns, so the decoder does not see the same bytes on
        // every call. The seeds do not depend on the prefixed flag, which keeps the two forms
        // comparable.
        columns.push_back(column(bits, distinct, prefixed, 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i)));
        bytes += columns.back().size();
    }
    const std::vector<int16_t> biomes(64, 1);
    int decoded = 0;
    const double start = threadSeconds();
    double seconds = 0;
    // The clock is checked after a full pass over the eight columns, so each column counts equally
    // and bytes / 8 is the right average size for the MB/s figure.
    do {
        for (const auto& c : columns) {
            net::Reader r(c);
            std::string error;
            if (!net::decodeChunkData(r, kStates, biomes, error)) {
                std::fprintf(stderr, "a column did not decode: %s\n", error.c_str());
                std::exit(1);
            }
            ++decoded;
        }
        seconds = threadSeconds() - start;
    } while (seconds < 1.0);
    const double perSecond = decoded / seconds;
    std::printf("  %-26s %-10s %8.0f columns/s %7.1f MB/s (%zu bytes a column)\n",
                bits == 15 ? "direct 15-bit" : (std::to_string(bits) + "-bit palette of " + std::to_string(distinct)).c_str(),
                prefixed ? "prefixed" : "plain", perSecond, perSecond * static_cast<double>(bytes) / 8.0 / 1e6,
                bytes / 8);
    return perSecond;
}

// Component ids: kind k has id k.
net::ComponentKinds benchKinds() {
    net::ComponentKinds k;
    k.damage = 101;
    k.customName = 106;
    // The loop includes kComponentValueKinds itself and starts at 1, so entry 0 keeps its default.
    for (int kind = 1; kind <= net::kComponentValueKinds; ++kind) k.kinds[kind] = static_cast<uint8_t>(kind);
    return k;
}

// The length goes first as two bytes, high byte first, so a string may hold at most 65535 bytes.
void nbtString(std::vector<uint8_t>& out, const std::string& s) {
    out.push_back(static_cast<uint8_t>(s.size() >> 8));
    out.push_back(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// A text component: {"text": t, "color": "gold", "italic": 0b}.
void textComponent(std::vector<uint8_t>& out, const std::string& text) {
    // Tag 10 opens a compound, and no name is written for this outermost one. Inside, 8 marks a
    // string and 1 a byte, each followed by its name and value, and the last 0 closes the
    // compound.
    out.push_back(10);
    out.push_back(8);
    nbtString(out, "text");
    nbtString(out, text);
    out.push_back(8);
    nbtString(out, "color");
    nbtString(out, "gold");
    out.push_back(1);
    nbtString(out, "italic");
    out.push_back(0);
    out.push_back(0);
}

std::vector<uint8_t> windowContent() {
    std::vector<uint8_t> out;
    net::writeVarInt(out, 54);
    for (int slot = 0; slot < 54; ++slot) {
        net::writeVarInt(out, 1 + slot % 64);
        net::writeVarInt(out, static_cast<uint32_t>(100 + slot));
        // Six components are added and none removed. The count must match the blocks below, which
        // are 101, 106, 37, 10, 26 and 11; with a wrong count the reader would lose its place in
        // the following stacks.
        net::writeVarInt(out, 6);
        net::writeVarInt(out, 0);
        net::writeVarInt(out, 101);  // damage
        net::writeVarInt(out, static_cast<uint32_t>(slot));
        net::writeVarInt(out, 106);  // custom name
        textComponent(out, "Item number " + std::to_string(slot));
        net::writeVarInt(out, 37);  // enchantments
        net::writeVarInt(out, 3);
        for (int e = 0; e < 3; ++e) {
            net::writeVarInt(out, static_cast<uint32_t>(e));
            net::writeVarInt(out, 5);
        }
        net::writeVarInt(out, 10);  // lore
        net::writeVarInt(out, 2);
        textComponent(out, "A line of lore");
        textComponent(out, "Another line");
        net::writeVarInt(out, 26);  // dyed colour
        net::writeInt(out, 0x00AA5500);
        net::writeVarInt(out, 11);  // attribute modifiers
        net::writeVarInt(out, 2);
        for (int m = 0; m < 2; ++m) {
            net::writeVarInt(out, 1);
            net::writeString(out, "zuriredev:base_attack_damage");
            // These are the bits of the double 4.0.
            net::writeLong(out, 0x4010000000000000ull);
            net::writeVarInt(out, 0);
            net::writeVarInt(out, 1);
            net::writeVarInt(out, 0);
        }
    }
    return out;
}

// Each node has the next one as its sole child, so the tree is one long chain: 100000 nodes reach
// 99999 levels below the root. The root has no name; after it, odd nodes are literals and even
// ones are arguments.
std::vector<uint8_t> commandTree(int nodes) {
    std::vector<uint8_t> out;
    net::writeVarInt(out, static_cast<uint32_t>(nodes));
    for (int i = 0; i < nodes; ++i) {
        const bool last = i + 1 == nodes;
        if (i == 0) {
            out.push_back(0);
        } else {
            out.push_back(static_cast<uint8_t>(i % 2 ? 0x01 : 0x06));
        }
        net::writeVarInt(out, last ? 0 : 1);
        if (!last) net::writeVarInt(out, static_cast<uint32_t>(i + 1));
        if (i == 0) continue;
        net::writeString(out, i % 2 ? "literal" : "argument");
        if (i % 2 == 0) {
            // Argument nodes carry two more numbers after the name, which literals do not have.
            net::writeVarInt(out, 5);
            net::writeVarInt(out, 2);
        }
    }
    // The index of the root node comes last.
    net::writeVarInt(out, 0);
    return out;
}

}  // namespace

int main() {
    std::printf("bench_chunk_decode: full columns of 24 sections, one thread (its processor time)\n");
    const double plain4 = benchColumns(4, 16, false);
    const double prefixed4 = benchColumns(4, 16, true);
    const double plain8 = benchColumns(8, 200, false);
    const double prefixed8 = benchColumns(8, 200, true);
    const double plainDirect = benchColumns(15, 0, false);
    const double prefixedDirect = benchColumns(15, 0, true);
    // Dividing the plain rate by the prefixed rate gives the ratio of times: 3000 and 1500 columns
    // a second mean that the prefixed form takes 2.00 times as long.
    std::printf("  4-bit columns: %.0f/s (goal: at least 2000); prefixed takes %.2f, %.2f and %.2f times as long "
                "(goal: at most 2.2)\n",
                plain4, plain4 / prefixed4, plain8 / prefixed8, plainDirect / prefixedDirect);

    const net::ComponentKinds kinds = benchKinds();
    const std::vector<uint8_t> window = windowContent();
    constexpr int rounds = 2000;
    // Adding up the name lengths makes the loop use what it decodes. Every stack has a name, so a
    // sum of 0 at the end means the names were lost, and the program then returns 1.
    size_t kept = 0;
    double start = threadSeconds();
    for (int i = 0; i < rounds; ++i) {
        net::Reader r(window);
        const uint32_t count = r.readVarInt();
        for (uint32_t s = 0; s < count; ++s) {
            // Reset for each stack, so the check below speaks of the stack just read.
            bool understood = true;
            kept += r.readItemStack(kinds, understood).customName.size();
            if (!understood) {
                std::fprintf(stderr, "a stack was not understood\n");
                return 1;
            }
        }
    }
    const double windowUs = (threadSeconds() - start) * 1e6 / rounds;
    std::printf("  a window of 54 rich stacks (%zu bytes): %.1f us\n", window.size(), windowUs);

    const std::vector<uint8_t> tree = commandTree(100000);
    start = threadSeconds();
    constexpr int treeRounds = 20;
    for (int i = 0; i < treeRounds; ++i) {
        net::Reader r(tree);
        // A fresh tree each round, so the time includes filling an empty one.
        net::CommandTree t;
        if (!r.readCommandTree(t)) {
            std::fprintf(stderr, "the tree did not read\n");
            return 1;
        }
    }
    const double treeMs = (threadSeconds() - start) * 1e3 / treeRounds;
    std::printf("  a command tree of 100000 nodes (%zu bytes): %.2f ms\n", tree.size(), treeMs);
    return kept == 0;
}
