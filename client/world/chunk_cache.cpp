/*
 * Holds chunks by position, either live behind a shared pointer or packed into bytes, and converts
 * between the two. put stores a live chunk, compress swaps it for its encoded bytes, and take
 * removes the entry and returns a chunk, decoding it if needed. One mutex guards the map, the
 * budget and byteTotal_, which must equal the summed size of the packed bytes; live chunks do not
 * count towards it. Encoding and decoding run outside the lock, so compress must check afterwards
 * that the entry still holds the chunk it read.
 */
#include "client/world/chunk_cache.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace drovik {

namespace {

// The longest raw form a chunk can have: the version, 24 direct sections, the biome grid.
constexpr size_t kMaxRawBytes = 1 + 24 * (1 + 8192) + 1 + 1536;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A libdeflate compressor must not be used by two threads at once, so each thread keeps its own
// until it exits. Null means the allocation failed; the next call tries again.
libdeflate_compressor* threadCompressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(6));
    return compressor.get();
}

libdeflate_decompressor* threadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor;
    if (!decompressor) decompressor.reset(libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Low byte first, the order Reader::u16 expects: 0x1234 is written as 0x34, 0x12.
void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Bounds-checked reading of the raw form: any read past the end fails the whole decode.
struct Reader {
    const uint8_t* p;
    size_t size;
    // Never passes size, so the subtraction size - at in the checks below cannot wrap round.
    size_t at = 0;

    bool byte(uint8_t& v) {
        if (at >= size) return false;
        v = p[at++];
        return true;
    }
    bool u16(uint16_t& v) {
        if (size - at < 2) return false;
        v = static_cast<uint16_t>(p[at] | p[at + 1] << 8);
        at += 2;
        return true;
    }
    // Points into the input instead of copying, so the result lives only as long as the caller's
    // buffer. On null the position has not moved.
    const uint8_t* bytes(size_t n) {
        if (size - at < n) return nullptr;
        const uint8_t* r = p + at;
        at += n;
        return r;
    }
};

// One section of tag 1..4; false for malformed data (palette sizes outside the mode's range,
// indexes past the palette, truncation).
bool readSection(Reader& r, uint8_t tag, SectionPtr& out) {
    if (tag == 1) {
        uint16_t state;
        if (!r.u16(state)) return false;
        out = uniformSection(state);  // state 0 is air: the empty pointer
        return true;
    }
    auto section = std::make_shared<SectionData>();
    // Tags are the mode plus one, which leaves 0 free for an empty section. Tag 2 packs two 4-bit
    // palette indexes into a byte, tag 3 uses one byte per index, and tag 4 has no palette.
    section->mode = static_cast<uint8_t>(tag - 1);
    size_t dataBytes = SectionData::dataBytes(section->mode);
    if (tag == 2 || tag == 3) {
        uint16_t n;
        if (!r.u16(n)) return false;
        size_t lo = tag == 2 ? 2 : 17;
        size_t hi = tag == 2 ? 16 : 256;
        if (n < lo || n > hi) return false;
        const uint8_t* pal = r.bytes(size_t(n) * 2);
        if (!pal) return false;
        section->palette.resize(n);
        for (size_t i = 0; i < n; ++i) section->palette[i] = static_cast<Block>(pal[2 * i] | pal[2 * i + 1] << 8);
        const uint8_t* data = r.bytes(dataBytes);
        if (!data) return false;
        if (tag == 2) {
            // Checking both halves of each byte keeps palette lookups in range. With n = 5, the
            // byte 0x52 fails: its low half 2 is fine, but its high half 5 is not below 5.
            for (size_t i = 0; i < dataBytes; ++i)
                if ((data[i] & 15) >= n || (data[i] >> 4) >= n) return false;
        } else {
            for (size_t i = 0; i < dataBytes; ++i)
                if (data[i] >= n) return false;
        }
        section->data.reset(new uint8_t[dataBytes]);
        std::memcpy(section->data.get(), data, dataBytes);
    } else {
        const uint8_t* data = r.bytes(dataBytes);
        if (!data) return false;
        section->data.reset(new uint8_t[dataBytes]);
        std::memcpy(section->data.get(), data, dataBytes);
    }
    out = std::move(section);
    return true;
}

std::shared_ptr<Chunk> decodeRaw(const uint8_t* p, size_t size) {
    Reader r{p, size};
    uint8_t version;
    if (!r.byte(version) || version != ChunkCache::kRawVersion) return {};
    auto chunk = std::make_shared<Chunk>();
    // Sections carry no index and are matched by order alone, so even an empty one needs its 0
    // tag.
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        uint8_t tag;
        if (!r.byte(tag)) return {};
        if (tag == 0) continue;
        if (tag > 4) return {};
        if (!readSection(r, tag, chunk->sections[s])) return {};
    }
    uint8_t hasBiomes;
    if (!r.byte(hasBiomes)) return {};
    if (hasBiomes == 1) {
        const uint8_t* cells = r.bytes(1536);
        if (!cells) return {};
        auto grid = std::make_shared<BiomeGrid>();
        std::memcpy(grid->cells.data(), cells, 1536);
        chunk->biomes = std::move(grid);
    }
    return chunk;
}

}  // namespace

std::vector<uint8_t> ChunkCache::encodeRaw(const Chunk& chunk) {
    std::vector<uint8_t> out;
    out.reserve(16384);
    out.push_back(kRawVersion);
    for (const SectionPtr& s : chunk.sections) {
        if (!s) {
            out.push_back(0);
            continue;
        }
        out.push_back(static_cast<uint8_t>(s->mode + 1));
        if (s->mode == SectionData::Single) {
            putU16(out, s->value);
            continue;
        }
        if (s->mode == SectionData::Index4 || s->mode == SectionData::Index8) {
            // The size is written as it stands, while readSection refuses anything outside 2 to 16
            // for 4-bit and 17 to 256 for 8-bit indexes. A section whose mode does not fit its
            // palette size would make the whole chunk undecodable.
            putU16(out, static_cast<uint16_t>(s->palette.size()));
            for (Block b : s->palette) putU16(out, b);
        }
        size_t n = SectionData::dataBytes(s->mode);
        out.insert(out.end(), s->data.get(), s->data.get() + n);
    }
    if (chunk.biomes) {
        out.push_back(1);
        out.insert(out.end(), chunk.biomes->cells.begin(), chunk.biomes->cells.end());
    } else {
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> ChunkCache::encode(const Chunk& chunk) {
    std::vector<uint8_t> raw = encodeRaw(chunk);
    libdeflate_compressor* c = threadCompressor();
    // The raw form is a valid result too, since decode tells the two apart by the first byte.
    if (!c) return raw;
    size_t bound = libdeflate_zlib_compress_bound(c, raw.size());
    std::vector<uint8_t> out(5 + bound);
    size_t n = libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data() + 5, bound);
    if (n == 0) return raw;
    out.resize(5 + n);
    uint32_t len = static_cast<uint32_t>(raw.size());
    out[0] = kCompressedMagic;
    // Raw length, low byte first, between the magic byte and the zlib stream: 300 is stored as
    // 0x2C, 0x01, 0, 0.
    for (int k = 0; k < 4; ++k) out[1 + k] = static_cast<uint8_t>(len >> (8 * k));
    return out;
}

std::shared_ptr<Chunk> ChunkCache::decode(const std::vector<uint8_t>& bytes) {
    return decode(bytes.data(), bytes.size());
}

std::shared_ptr<Chunk> ChunkCache::decode(const uint8_t* bytes, size_t size) {
    if (size == 0 || !bytes) return {};
    if (bytes[0] == kCompressedMagic && size > 5) {
        libdeflate_decompressor* d = threadDecompressor();
        if (!d) return {};
        // The stored length is not trusted; the output is bounded by the longest valid raw form.
        thread_local std::vector<uint8_t> buffer;
        // The buffer is reused by later calls on this thread. That works because decodeRaw copies
        // all it keeps, so no chunk points into it.
        buffer.resize(kMaxRawBytes);
        size_t actual = 0;
        if (libdeflate_zlib_decompress(d, bytes + 5, size - 5, buffer.data(), buffer.size(), &actual) !=
                LIBDEFLATE_SUCCESS ||
            actual == 0)
            return {};
        return decodeRaw(buffer.data(), actual);
    }
    return decodeRaw(bytes, size);
}

void ChunkCache::put(ChunkPos pos, std::shared_ptr<Chunk> chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = entries_[pos];
    byteTotal_ -= e.bytes.size();
    // Swapping with an empty vector releases the memory of the outdated packed form, where clear()
    // would keep the capacity.
    std::vector<uint8_t>().swap(e.bytes);
    e.live = std::move(chunk);
}

void ChunkCache::compress(ChunkPos pos) {
    std::shared_ptr<Chunk> chunk;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(pos);
        if (it == entries_.end() || !it->second.live) return;
        // This reference keeps the chunk alive during the unlocked encoding, so its address cannot
        // be reused and the pointer comparison below is reliable.
        chunk = it->second.live;
    }
    std::vector<uint8_t> bytes = encode(*chunk);
    bytes.shrink_to_fit();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(pos);
    // put or take may have run meanwhile. The result is then dropped, or old contents would
    // overwrite a newer chunk.
    if (it == entries_.end() || it->second.live != chunk) return;
    byteTotal_ -= it->second.bytes.size();
    byteTotal_ += bytes.size();
    it->second.bytes = std::move(bytes);
    it->second.live.reset();
}

std::shared_ptr<Chunk> ChunkCache::take(ChunkPos pos) {
    std::shared_ptr<Chunk> live;
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(pos);
        if (it == entries_.end()) return {};
        live = std::move(it->second.live);
        bytes = std::move(it->second.bytes);
        byteTotal_ -= bytes.size();
        entries_.erase(it);
    }
    if (live) {
        // The caller gets a new Chunk because a running compress may still be reading the old one.
        // Section and biome data stay shared between both; only the pointers are copied.
        auto copy = std::make_shared<Chunk>();
        copy->sections = live->sections;
        copy->biomes = live->biomes;
        return copy;
    }
    return decode(bytes);
}

void ChunkCache::trim(ChunkPos centre) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (byteTotal_ <= budget_) return;
    std::vector<std::pair<int64_t, ChunkPos>> candidates;
    for (const auto& [pos, e] : entries_) {
        // Live entries add nothing to byteTotal_, so removing them would not bring it nearer the
        // budget.
        if (e.live) continue;
        // Widened before subtracting, so chunks far apart cannot overflow 32 bits. The squared
        // distance is enough for ordering: offsets 3 and 4 give 25.
        int64_t dx = int64_t(pos.x) - centre.x;
        int64_t dz = int64_t(pos.z) - centre.z;
        candidates.emplace_back(dx * dx + dz * dz, pos);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    // Goes from the farthest inwards and stops once the total fits, so the packed chunks nearest
    // the centre survive longest.
    for (const auto& [dist, pos] : candidates) {
        if (byteTotal_ <= budget_) break;
        auto it = entries_.find(pos);
        byteTotal_ -= it->second.bytes.size();
        entries_.erase(it);
    }
}

void ChunkCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    byteTotal_ = 0;
}

size_t ChunkCache::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

uint64_t ChunkCache::byteTotal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return byteTotal_;
}

bool ChunkCache::contains(ChunkPos pos) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count(pos) != 0;
}

// Evicts nothing by itself; a lower budget takes effect at the next trim.
void ChunkCache::setBudget(uint64_t budget) {
    std::lock_guard<std::mutex> lock(mutex_);
    budget_ = budget;
}

}  // namespace drovik
