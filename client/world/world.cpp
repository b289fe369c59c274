#include "client/world/world.h"

#include <cstring>

namespace drovik {

uint64_t Chunk::memoryBytes() const {
    uint64_t total = 416;
    for (const SectionPtr& s : sections)
        if (s && s->mode != SectionData::Single) total += s->memoryBytes();
    return total;
}

namespace {

// A writable copy of a section: all 4096 states in the Direct form.
std::shared_ptr<SectionData> writableCopy(const SectionPtr& old) {
    auto section = std::make_shared<SectionData>();
    section->mode = SectionData::Direct;
    section->data.reset(new uint8_t[8192]);
    if (!old) {
        std::memset(section->data.get(), 0, 8192);
    } else if (old->mode == SectionData::Direct) {
        std::memcpy(section->data.get(), old->data.get(), 8192);
    } else {
        DenseSection dense;
        old->unpack(dense.data());
        for (int i = 0; i < kSectionVolume; ++i) {
            section->data[2 * i] = static_cast<uint8_t>(dense[i]);
            section->data[2 * i + 1] = static_cast<uint8_t>(dense[i] >> 8);
        }
    }
    return section;
}

// True when nobody but the slot and the batch's own list hold the section. The copy is an
// acquire-release step on the count, so a job thread that let its copy go is done reading before
// the section is written.
bool heldOnlyBySlotAndBatch(const SectionPtr& slot) {
    const SectionPtr probe = slot;
    return probe.use_count() == 3;
}

}  // namespace

bool World::setBlock(int x, int y, int z, Block state) {
    if (!validWorldY(y)) return false;
    auto found = chunks.find(ChunkPos::ofBlock(x, z));
    if (found == chunks.end() || !found->second) return false;
    const int index = sectionIndexOf(y);
    SectionPtr& slot = found->second->sections[index];
    if (!batch_) {
        SectionPtr next = sectionWithBlock(slot, x & 15, y & 15, z & 15, state);
        slot = std::move(next);
        return true;
    }
    SectionData* target;
    if (slot && writable_.count(slot.get()) && heldOnlyBySlotAndBatch(slot)) {
        // The batch made this form and nobody else holds it: written in place.
        target = const_cast<SectionData*>(slot.get());
    } else {
        std::shared_ptr<SectionData> copy = writableCopy(slot);
        target = copy.get();
        slot = copy;
        writable_.insert(target);
        // The list keeps the form alive until publication, so its address cannot be taken by
        // another section that would then count as writable.
        writableSections_.push_back({found->second, index, std::move(copy)});
    }
    const int i = sectionCellIndex(x & 15, y & 15, z & 15);
    target->data[2 * i] = static_cast<uint8_t>(state);
    target->data[2 * i + 1] = static_cast<uint8_t>(state >> 8);
    return true;
}

void World::publishWrites() {
    DenseSection dense;
    for (const WritableSection& w : writableSections_) {
        SectionPtr& slot = w.chunk->sections[w.index];
        // A form that was copied meanwhile was replaced by a newer one; the holder of the copy
        // keeps it as it is.
        if (slot != w.section) continue;
        slot->unpack(dense.data());
        slot = DenseSection::pack(dense);
    }
    writableSections_.clear();
    writable_.clear();
    batch_ = false;
}

uint64_t World::memoryBytes() const {
    uint64_t total = 0;
    for (const auto& [pos, chunk] : chunks)
        if (chunk) total += chunk->memoryBytes();
    return total;
}

}  // namespace drovik
