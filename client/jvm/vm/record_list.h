#pragma once
// A list whose records never move once appended: they are kept in blocks, a new block made when
// the last is full. Appending copies no earlier record and touches only the new record's memory
// (a vector that doubles moves every record and writes a fresh buffer twice the size), and a
// reference to a record stays good while the list keeps it.
//
// The blocks grow from FirstRecords records, doubling while they stay below BlockRecords and
// within kGrowingBytes, so a short list stays small; every later block holds BlockRecords, by
// default as many as fill one huge page (2 MiB). Such a block is a mapping of its own on
// transparent huge pages, made present at once (takeRecordBlock): the first write to each fresh
// 4 KiB page is the dear part of a fresh record on a virtual machine, and a huge page pays it
// once for 512 of them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/heap.h"

namespace drovik::jvm {

// Makes the whole pages inside [data, data + bytes) present and writable now, in one call to the
// kernel; does nothing where the kernel cannot.
void prefaultForWriting(void* data, size_t bytes);

// The memory of a record list's block of `bytes`, given back with the same size and alignment.
// A block of kHugeRecordBlockBytes or more is a mapping of its own on huge pages
// (platform::mapHugePages: ordinary pages where the kernel refuses them); a smaller one comes from
// operator new, its pages made present at once from kPrefaultRecordBytes. Under AddressSanitizer
// every block comes from operator new, so that a read past a block's records is still caught.
// Throws std::bad_alloc when no memory is left.
inline constexpr size_t kHugeRecordBlockBytes = platform::kHugePageBytes / 2;
inline constexpr size_t kPrefaultRecordBytes = 64 * 1024;
void* takeRecordBlock(size_t bytes, size_t alignment);
void giveBackRecordBlock(void* block, size_t bytes, size_t alignment) noexcept;

template <class T, size_t FirstRecords = 16,
          size_t BlockRecords = std::max<size_t>(FirstRecords, platform::kHugePageBytes / sizeof(T))>
class RecordList {
    static_assert(std::has_single_bit(FirstRecords) && FirstRecords <= BlockRecords);

public:
    // The most bytes a doubling block (past the first) holds.
    static constexpr size_t kGrowingBytes = 128 * 1024;

private:
    // The blocks of doubling size and the records they hold.
    static constexpr size_t growingBlocks() {
        size_t b = 0;
        while ((FirstRecords << b) < BlockRecords && (b == 0 || (FirstRecords << b) * sizeof(T) <= kGrowingBytes)) ++b;
        return b;
    }
    static constexpr size_t kGrowingBlocks = growingBlocks();
    static constexpr size_t kGrowingRecords = FirstRecords * ((size_t{1} << kGrowingBlocks) - 1);

public:
    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, T const*, T*>;
        using reference = std::conditional_t<Const, T const&, T&>;
        using List = std::conditional_t<Const, RecordList const, RecordList>;

        Iterator() = default;
        Iterator(List* list, size_t at) : list_(list), at_(at) {}
        reference operator*() const { return (*list_)[at_]; }
        pointer operator->() const { return &(*list_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(Iterator const& o) const { return at_ == o.at_ && list_ == o.list_; }
        bool operator!=(Iterator const& o) const { return !(*this == o); }

    private:
        List* list_ = nullptr;
        size_t at_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using value_type = T;

    RecordList() = default;
    ~RecordList() { release(); }
    // A copy is laid out in blocks as the list is, so its records stay put as it grows too.
    RecordList(RecordList const& other) : RecordList() {
        for (T const& record : other) emplace_back(record);
    }
    RecordList& operator=(RecordList const& other) {
        if (this != &other) {
            RecordList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    // A move takes the blocks: the records stay where they are.
    RecordList(RecordList&& other) noexcept { take(other); }
    RecordList& operator=(RecordList&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The blocks in use, and the records block `b` holds when full.
    size_t blockCount() const { return size_ == 0 ? 0 : place(size_ - 1).first + 1; }
    static constexpr size_t blockCapacity(size_t b) { return b < kGrowingBlocks ? FirstRecords << b : BlockRecords; }
    // Whether block `b` is a mapping on huge pages (outside AddressSanitizer).
    static constexpr bool blockOnHugePages(size_t b) { return blockCapacity(b) * sizeof(T) >= kHugeRecordBlockBytes; }

    T& operator[](size_t i) {
        auto [b, at] = place(i);
        return block(b)[at];
    }
    T const& operator[](size_t i) const {
        auto [b, at] = place(i);
        return block(b)[at];
    }
    T& back() { return (*this)[size_ - 1]; }
    T const& back() const { return (*this)[size_ - 1]; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        auto [b, at] = place(size_);
        if (at != 0) {
            T* made = std::construct_at(block(b) + at, std::forward<Args>(args)...);
            ++size_;
            return *made;
        }
        // A new block leaves every record where it is, so `args` may name one of them. The list
        // counts its blocks by its records: a block whose first record fails goes back at once.
        addBlock(b);
        try {
            T* made = std::construct_at(block(b), std::forward<Args>(args)...);
            ++size_;
            return *made;
        } catch (...) {
            giveBackRecordBlock(block(b), blockCapacity(b) * sizeof(T), alignof(T));
            if (b == 0) first_ = nullptr;
            throw;
        }
    }
    void push_back(T const& record) { emplace_back(record); }
    void push_back(T&& record) { emplace_back(std::move(record)); }

    void clear() { release(); }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The records in order, as one vector (for a snapshot that outlives the list).
    std::vector<T> toVector() const {
        std::vector<T> out;
        out.reserve(size_);
        size_t left = size_;
        for (size_t b = 0; left > 0; ++b) {
            size_t n = std::min(left, blockCapacity(b));
            out.insert(out.end(), block(b), block(b) + n);
            left -= n;
        }
        return out;
    }

private:
    // The block and the position in it of record i.
    static std::pair<size_t, size_t> place(size_t i) {
        if (i < kGrowingRecords) {
            size_t b = static_cast<size_t>(std::bit_width(i / FirstRecords + 1)) - 1;
            return {b, i - FirstRecords * ((size_t{1} << b) - 1)};
        }
        size_t past = i - kGrowingRecords;
        return {kGrowingBlocks + past / BlockRecords, past % BlockRecords};
    }
    T* block(size_t b) const { return b == 0 ? first_ : more_[b - 1]; }

    // Makes block `b`, the one after the last. The table of the blocks past the first has room
    // for the next power of two of them, so it is full when they are none or a power of two.
    void addBlock(size_t b) {
        if (size_t had = b - 1; b > 0 && (had == 0 || std::has_single_bit(had))) {
            T** table = new T*[std::bit_ceil(b)];
            std::copy_n(more_, had, table);
            delete[] more_;
            more_ = table;
        }
        T* made = static_cast<T*>(takeRecordBlock(blockCapacity(b) * sizeof(T), alignof(T)));
        if (b == 0) {
            first_ = made;
        } else {
            more_[b - 1] = made;
        }
    }
    void release() noexcept {
        size_t left = size_;
        for (size_t b = 0, n = blockCount(); b < n; ++b) {
            size_t held = std::min(left, blockCapacity(b));
            std::destroy_n(block(b), held);
            left -= held;
            giveBackRecordBlock(block(b), blockCapacity(b) * sizeof(T), alignof(T));
        }
        delete[] more_;
        first_ = nullptr;
        more_ = nullptr;
        size_ = 0;
    }
    void take(RecordList& other) noexcept {
        first_ = std::exchange(other.first_, nullptr);
        more_ = std::exchange(other.more_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }

    // Kept to three words: a shim object's data holds one list.
    T* first_ = nullptr;   // block 0
    T** more_ = nullptr;   // blocks 1 on
    size_t size_ = 0;
};

}  // namespace drovik::jvm
