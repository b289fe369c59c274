#include "client/world/world_edits.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

void WorldEdits::record(int x, int y, int z, Block state) {
    if (!validWorldY(y)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_[ChunkPos::ofBlock(x, z)][columnIndex(x, y, z)] = state;
    dirty_ = true;
}

void WorldEdits::applyTo(ChunkPos pos, std::array<SectionPtr, kSectionsPerChunk>& sections) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = chunks_.find(pos);
    if (it == chunks_.end()) return;
    // Group by section so that a section with many edits is unpacked and packed once.
    std::vector<std::pair<uint32_t, Block>> entries(it->second.begin(), it->second.end());
    std::sort(entries.begin(), entries.end());
    DenseSection dense;
    for (size_t i = 0; i < entries.size();) {
        uint32_t section = entries[i].first >> 12;
        if (section >= uint32_t(kSectionsPerChunk)) break;  // never recorded, never loaded
        unpackSection(dense, sections[section]);
        for (; i < entries.size() && (entries[i].first >> 12) == section; ++i) dense[entries[i].first & 4095] = entries[i].second;
        sections[section] = DenseSection::pack(dense);
    }
}

size_t WorldEdits::chunkCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_.size();
}

size_t WorldEdits::editCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [pos, blocks] : chunks_) n += blocks.size();
    return n;
}

bool WorldEdits::isDirty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dirty_;
}

void WorldEdits::markDirty() {
    std::lock_guard<std::mutex> lock(mutex_);
    dirty_ = true;
}

std::unordered_map<uint32_t, Block> WorldEdits::chunkEntries(ChunkPos pos) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = chunks_.find(pos);
    return it == chunks_.end() ? std::unordered_map<uint32_t, Block>() : it->second;
}

NbtTag WorldEdits::toNbt(const BlockRegistry& registry) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ChunkPos> order;
    order.reserve(chunks_.size());
    for (const auto& [pos, blocks] : chunks_) order.push_back(pos);
    std::sort(order.begin(), order.end(), [](ChunkPos a, ChunkPos b) { return a.x != b.x ? a.x < b.x : a.z < b.z; });

    std::vector<NbtTag> palette;
    std::unordered_map<Block, int64_t> positions;
    std::vector<NbtTag> chunkList;
    for (ChunkPos pos : order) {
        const auto& blocks = chunks_.at(pos);
        std::vector<std::pair<uint32_t, Block>> entries(blocks.begin(), blocks.end());
        std::sort(entries.begin(), entries.end());
        NbtTag array;
        array.type = NbtType::IntArray;
        array.arrayValues.reserve(entries.size() * 2);
        for (const auto& [index, state] : entries) {
            auto [it, added] = positions.emplace(state, int64_t(palette.size()));
            if (added) palette.emplace_back(registry.stateToString(state));
            array.arrayValues.push_back(int64_t(index));
            array.arrayValues.push_back(it->second);
        }
        NbtTag chunk = NbtTag::compound();
        chunk.put("x", NbtTag(NbtType::Int, pos.x));
        chunk.put("z", NbtTag(NbtType::Int, pos.z));
        chunk.put("blocks", std::move(array));
        chunkList.push_back(std::move(chunk));
    }
    NbtTag root = NbtTag::compound();
    root.put("palette", NbtTag(std::move(palette)));
    root.put("chunks", NbtTag(std::move(chunkList)));
    dirty_ = false;
    return root;
}

bool WorldEdits::fromNbt(const NbtTag& tag, const BlockRegistry& registry) {
    const NbtTag* paletteTag = tag.find("palette");
    const NbtTag* chunksTag = tag.find("chunks");
    if (!paletteTag || !chunksTag || paletteTag->type != NbtType::List || chunksTag->type != NbtType::List) return false;

    std::vector<std::optional<Block>> palette;
    palette.reserve(paletteTag->listItems.size());
    for (const NbtTag& entry : paletteTag->listItems)
        palette.push_back(entry.type == NbtType::String ? registry.parseState(entry.stringValue) : std::nullopt);

    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.clear();
    for (const NbtTag& chunk : chunksTag->listItems) {
        if (chunk.type != NbtType::Compound) continue;
        const NbtTag* blocks = chunk.find("blocks");
        if (!blocks || blocks->type != NbtType::IntArray) continue;
        ChunkPos pos{static_cast<int32_t>(chunk.getLong("x", 0)), static_cast<int32_t>(chunk.getLong("z", 0))};
        auto& entries = chunks_[pos];
        const auto& values = blocks->arrayValues;
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
            uint32_t index = static_cast<uint32_t>(values[i]);
            uint32_t position = static_cast<uint32_t>(values[i + 1]);
            if (index >= kColumnBlocks) continue;  // outside the column's 24 sections
            if (position >= palette.size() || !palette[position]) continue;
            entries[index] = *palette[position];
        }
        if (entries.empty()) chunks_.erase(pos);
    }
    dirty_ = false;
    return true;
}

}  // namespace drovik
