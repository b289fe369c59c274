/*
 * Maps each chunk column to its changed blocks, keyed by columnIndex, and carries that map to and
 * from NBT. Blocks come in through record or fromNbt; applyTo lays the known ones over a chunk's
 * sections, and toNbt writes them out. Entries whose text the registry cannot parse live in a
 * second map, which applyTo leaves alone. A block index stands in at most one of the two maps, and
 * no chunk is left with an empty inner map. Methods take mutex_ before they touch the maps, the
 * texts or the dirty flag.
 */
#include "client/world/world_edits.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

void WorldEdits::record(int x, int y, int z, Block state) {
    // Has to come before columnIndex: a y below -64 would make y + 64 negative, which turns into a
    // huge unsigned index.
    if (!validWorldY(y)) return;
    const ChunkPos pos = ChunkPos::ofBlock(x, z);
    const uint32_t index = columnIndex(x, y, z);
    std::lock_guard<std::mutex> lock(mutex_);
    // Once the known state is in, a kept text for the same index is dropped, or toNbt would write
    // two pairs for one block.
    chunks_[pos][index] = state;
    if (!unknown_.empty())
        if (auto it = unknown_.find(pos); it != unknown_.end() && it->second.erase(index) && it->second.empty())
            unknown_.erase(it);
    dirty_ = true;
}

void WorldEdits::applyTo(ChunkPos pos, std::array<SectionPtr, kSectionsPerChunk>& sections) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = chunks_.find(pos);
    // A chunk that has only kept unknown entries also ends here, its sections untouched.
    if (it == chunks_.end()) return;
    // Group by section so that a section with many edits is unpacked and packed once.
    std::vector<std::pair<uint32_t, Block>> entries(it->second.begin(), it->second.end());
    // Pairs sort by index first, and the height sits in the top bits, so the entries of one
    // section end up side by side. Local x 5, y 70, z 3 has index 34357: shifted right by 12 it
    // gives section 8, and its low 12 bits give cell 1589.
    std::sort(entries.begin(), entries.end());
    DenseSection dense;
    for (size_t i = 0; i < entries.size();) {
        uint32_t section = entries[i].first >> 12;
        if (section >= uint32_t(kSectionsPerChunk)) break;  // never recorded, never loaded
        unpackSection(dense, sections[section]);
        // Takes at least one entry, since entries[i] set the section number; the outer loop has no
        // step of its own and relies on that.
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

size_t WorldEdits::unknownCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [pos, blocks] : unknown_) n += blocks.size();
    return n;
}

std::vector<std::string> WorldEdits::unknownStates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A text stays in unknownTexts_ after record has replaced its last entry, so only positions
    // still referred to are reported.
    std::vector<bool> used(unknownTexts_.size(), false);
    for (const auto& [pos, blocks] : unknown_)
        for (const auto& [index, text] : blocks) used[text] = true;
    std::vector<std::string> texts;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) texts.push_back(unknownTexts_[i]);
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::unordered_map<uint32_t, Block> WorldEdits::chunkEntries(ChunkPos pos) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = chunks_.find(pos);
    return it == chunks_.end() ? std::unordered_map<uint32_t, Block>() : it->second;
}

NbtTag WorldEdits::toNbt(const BlockRegistry& registry) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ChunkPos> order;
    order.reserve(chunks_.size() + unknown_.size());
    for (const auto& [pos, blocks] : chunks_) order.push_back(pos);
    // A chunk present in both maps must be listed once, or it would be written twice.
    for (const auto& [pos, blocks] : unknown_)
        if (!chunks_.count(pos)) order.push_back(pos);
    std::sort(order.begin(), order.end(), [](ChunkPos a, ChunkPos b) { return a.x != b.x ? a.x < b.x : a.z < b.z; });

    // An entry is a known state, or (with kUnknown set) a position in unknownTexts_.
    constexpr uint64_t kUnknown = uint64_t{1} << 32;
    std::vector<NbtTag> palette;
    std::unordered_map<uint64_t, int64_t> positions;
    std::vector<NbtTag> chunkList;
    std::vector<std::pair<uint32_t, uint64_t>> entries;
    for (ChunkPos pos : order) {
        entries.clear();
        if (auto it = chunks_.find(pos); it != chunks_.end())
            for (const auto& [index, state] : it->second) entries.emplace_back(index, uint64_t(state));
        // The flag bit lies above the 32 bits of a text position, so state 3 and text 3 stay
        // different keys: 3 and 4294967299.
        if (auto it = unknown_.find(pos); it != unknown_.end())
            for (const auto& [index, text] : it->second) entries.emplace_back(index, kUnknown | text);
        std::sort(entries.begin(), entries.end());
        NbtTag array;
        array.type = NbtType::IntArray;
        array.arrayValues.reserve(entries.size() * 2);
        for (const auto& [index, entry] : entries) {
            // The palette grows in order of first use. Blocks 5 and 9 of state 12 and block 20 of
            // state 7, in a first chunk, give two palette texts and the array 5, 0, 9, 0, 20, 1.
            auto [it, added] = positions.emplace(entry, int64_t(palette.size()));
            if (added)
                palette.emplace_back(entry & kUnknown ? std::string(unknownTexts_[uint32_t(entry)])
                                                      : registry.stateToString(Block(entry)));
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
    // Cleared under the lock the entries were read with, so a record arriving afterwards sets it
    // again.
    dirty_ = false;
    return root;
}

bool WorldEdits::fromNbt(const NbtTag& tag, const BlockRegistry& registry) {
    const NbtTag* paletteTag = tag.find("palette");
    const NbtTag* chunksTag = tag.find("chunks");
    if (!paletteTag || !chunksTag || paletteTag->type != NbtType::List || chunksTag->type != NbtType::List) return false;

    // A palette entry is a state, or a text the registry cannot read (kept by its position in
    // the texts), or nothing.
    struct Entry {
        std::optional<Block> state;
        int64_t unknown = -1;
    };
    std::vector<Entry> palette;
    std::vector<std::string> texts;
    // The keys view the strings inside tag, which stay put; views into texts could dangle when
    // that vector grows.
    std::unordered_map<std::string_view, uint32_t> textPositions;
    palette.reserve(paletteTag->listItems.size());
    for (const NbtTag& item : paletteTag->listItems) {
        Entry entry;
        if (item.type == NbtType::String) {
            entry.state = registry.parseState(item.stringValue);
            if (!entry.state) {
                auto [it, added] = textPositions.emplace(item.stringValue, uint32_t(texts.size()));
                if (added) texts.push_back(item.stringValue);
                entry.unknown = it->second;
            }
        }
        // Pushed even for an item that is no string, so that later palette positions still line
        // up.
        palette.push_back(entry);
    }

    // The old record is dropped only from here on, after the last failing return.
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.clear();
    unknown_.clear();
    unknownTexts_ = std::move(texts);
    for (const NbtTag& chunk : chunksTag->listItems) {
        if (chunk.type != NbtType::Compound) continue;
        const NbtTag* blocks = chunk.find("blocks");
        if (!blocks || blocks->type != NbtType::IntArray) continue;
        ChunkPos pos{static_cast<int32_t>(chunk.getLong("x", 0)), static_cast<int32_t>(chunk.getLong("z", 0))};
        auto& entries = chunks_[pos];
        auto& kept = unknown_[pos];
        const auto& values = blocks->arrayValues;
        // Stopping at i + 1 leaves out a last value that has no partner.
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
            uint32_t index = static_cast<uint32_t>(values[i]);
            uint32_t position = static_cast<uint32_t>(values[i + 1]);
            if (index >= kColumnBlocks) continue;  // outside the column's 24 sections
            if (position >= palette.size()) continue;
            const Entry& entry = palette[position];
            // A known state wins over an unknown one for the same index whichever comes first: it
            // erases the kept text, and a later text is skipped.
            if (entry.state) {
                entries[index] = *entry.state;
                kept.erase(index);
            } else if (entry.unknown >= 0 && !entries.count(index)) {
                kept[index] = uint32_t(entry.unknown);
            }
        }
        // Indexing the maps above created both inner maps, so the unused ones are taken out again.
        if (entries.empty()) chunks_.erase(pos);
        if (kept.empty()) unknown_.erase(pos);
    }
    dirty_ = false;
    return true;
}

}  // namespace drovik
