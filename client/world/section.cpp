/*
 * Turns 4096 block states into a compact immutable section and back. Packing first looks for a
 * single repeated state, which yields a null pointer for state 0 or a shared interned section;
 * otherwise it gathers a palette in first-seen order and picks 4-bit indices, 8-bit indices or raw
 * two-byte states by the number of distinct states. Unpacking and run reads must mirror those byte
 * layouts exactly, so a layout change has to touch both sides. Packing works on per-thread scratch
 * without a lock, while the intern table is shared and guarded by a mutex.
 */
#include "client/world/section.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace drovik {

namespace {

// Cannot clash with a real palette index, since those stop at 255.
constexpr uint16_t kNoSlot = 0xFFFF;

// Per-thread state-to-palette-index table, all kNoSlot between calls.
struct SlotTable {
    std::unique_ptr<uint16_t[]> slots;
    uint16_t* get() {
        if (!slots) {
            slots.reset(new uint16_t[65536]);
            // The new array starts uninitialised, so it is filled once here; later calls rely on
            // SlotReset having cleaned up.
            std::fill_n(slots.get(), 65536, kNoSlot);
        }
        return slots.get();
    }
};

thread_local SlotTable tlSlots;

// Restores the slots of the palette entries it has seen, also when packing throws.
struct SlotReset {
    uint16_t* slots;
    const Block* palette;
    // A reference, so the destructor sees the final count and clears just the entries used instead
    // of all 65536.
    const size_t& count;
    ~SlotReset() {
        for (size_t i = 0; i < count; ++i) slots[palette[i]] = kNoSlot;
    }
};

bool allEqual(const Block* b) {
    // Copies the state into four 16-bit lanes, so 0x0012 becomes 0x0012001200120012 and four cells
    // are compared at once.
    uint64_t pattern = 0x0001000100010001ull * b[0];
    for (int i = 0; i < kSectionVolume; i += 4) {
        uint64_t v;
        std::memcpy(&v, b + i, sizeof v);
        if (v != pattern) return false;
    }
    return true;
}

struct InternTable {
    std::mutex mutex;
    std::unordered_map<Block, SectionPtr> sections;
};

InternTable& internTable() {
    static InternTable* table = new InternTable();  // lives until process exit, used by any thread
    return *table;
}

}  // namespace

uint64_t SectionData::memoryBytes() const {
    // Each figure is the mode's data size plus 40, for example 2048 + 40 = 2088.
    uint64_t base = mode == Single ? 40 : mode == Index4 ? 2088 : mode == Index8 ? 4136 : 8232;
    return base + palette.capacity() * sizeof(Block);
}

void SectionData::unpack(Block* out) const {
    switch (mode) {
    case Single: std::fill_n(out, kSectionVolume, value); break;
    case Index4:
        for (int i = 0; i < kSectionVolume; i += 2) {
            uint8_t b = data[i >> 1];
            out[i] = palette[b & 15];
            out[i + 1] = palette[b >> 4];
        }
        break;
    case Index8:
        for (int i = 0; i < kSectionVolume; ++i) out[i] = palette[data[i]];
        break;
    default:
        for (int i = 0; i < kSectionVolume; ++i)
            out[i] = static_cast<Block>(data[2 * i] | data[2 * i + 1] << 8);
    }
}

void SectionData::readRun(int x, int y, int z, int count, Block* out) const {
    // The mode chosen once for the run, not once a cell (the mesher reads 18 x 18 runs a section).
    const int start = sectionCellIndex(x, y, z);
    switch (mode) {
    case Single: std::fill_n(out, count, value); break;
    case Index4: {
        int k = 0;
        // An odd start lies in the high half of its byte. With start 5 and count 4, cell 5 comes
        // from byte 2, cells 6 and 7 from byte 3, and cell 8 from the low half of byte 4.
        if (start & 1) {
            out[k] = palette[data[start >> 1] >> 4];
            ++k;
        }
        // Both cells of a byte at once.
        for (; k + 1 < count; k += 2) {
            const uint8_t b = data[(start + k) >> 1];
            out[k] = palette[b & 15];
            out[k + 1] = palette[b >> 4];
        }
        if (k < count) out[k] = palette[data[(start + k) >> 1] & 15];
        break;
    }
    case Index8:
        for (int k = 0; k < count; ++k) out[k] = palette[data[start + k]];
        break;
    default:
        for (int k = 0; k < count; ++k) {
            const int i = start + k;
            out[k] = static_cast<Block>(data[2 * i] | data[2 * i + 1] << 8);
        }
    }
}

SectionPtr DenseSection::pack(const DenseSection& dense) {
    const Block* b = dense.data();
    if (allEqual(b)) return b[0] == 0 ? SectionPtr() : uniformSection(b[0]);

    uint16_t* slots = tlSlots.get();
    Block palette[256];
    size_t count = 0;
    uint8_t index[kSectionVolume];
    bool direct = false;
    {
        SlotReset reset{slots, palette, count};
        for (int i = 0; i < kSectionVolume; ++i) {
            uint16_t slot = slots[b[i]];
            if (slot == kNoSlot) {
                // A 257th distinct state does not fit a byte index. The partly filled index array
                // is then abandoned and the states are stored raw.
                if (count == 256) {
                    direct = true;
                    break;
                }
                slot = static_cast<uint16_t>(count);
                slots[b[i]] = slot;
                palette[count++] = b[i];
            }
            index[i] = static_cast<uint8_t>(slot);
        }
    }

    auto section = std::make_shared<SectionData>();
    if (direct) {
        section->mode = SectionData::Direct;
        section->data.reset(new uint8_t[8192]);
        for (int i = 0; i < kSectionVolume; ++i) {
            // Low byte first whatever the machine's byte order, as the readers reassemble it.
            section->data[2 * i] = static_cast<uint8_t>(b[i]);
            section->data[2 * i + 1] = static_cast<uint8_t>(b[i] >> 8);
        }
        return section;
    }
    section->palette.assign(palette, palette + count);
    section->value = palette[0];
    // Sixteen entries still fit four bits. The even cell takes the low half: indices 3 and 10 pack
    // to 0xA3.
    if (count <= 16) {
        section->mode = SectionData::Index4;
        section->data.reset(new uint8_t[2048]);
        for (int i = 0; i < 2048; ++i)
            section->data[i] = static_cast<uint8_t>(index[2 * i] | index[2 * i + 1] << 4);
    } else {
        section->mode = SectionData::Index8;
        section->data.reset(new uint8_t[4096]);
        std::memcpy(section->data.get(), index, 4096);
    }
    return section;
}

SectionPtr uniformSection(Block state) {
    if (state == 0) return {};
    InternTable& table = internTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Creates a null entry on first use, filled below under the same lock, so two threads cannot
    // intern different objects for one state.
    SectionPtr& slot = table.sections[state];
    if (!slot) {
        auto section = std::make_shared<SectionData>();
        section->mode = SectionData::Single;
        section->value = state;
        slot = std::move(section);
    }
    return slot;
}

void unpackSection(DenseSection& out, const SectionPtr& section) {
    if (section)
        section->unpack(out.data());
    else
        out.blocks.fill(0);
}

void fillSectionLayers(DenseSection& dense, int from, int to, Block state) {
    int lo = std::max(from, 0);
    int hi = std::min(to, 16);
    if (lo >= hi) return;
    // A layer is 256 consecutive cells because y sits in the top index bits: from -3 to 2 fills
    // cells 0 to 511.
    std::fill(dense.data() + (lo << 8), dense.data() + (hi << 8), state);
}

// Holders of the old pointer keep seeing the old states. Each call unpacks and repacks all 4096
// cells, and the coordinates must be local, 0 to 15.
SectionPtr sectionWithBlock(const SectionPtr& old, int x, int y, int z, Block state) {
    DenseSection dense;
    unpackSection(dense, old);
    dense[sectionCellIndex(x, y, z)] = state;
    return DenseSection::pack(dense);
}

}  // namespace drovik
