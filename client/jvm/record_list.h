#pragma once
// A list whose records never move once appended: they are kept in blocks, a new block made when
// the last is full. Appending copies no earlier record and touches only the new record's memory
// (a vector that doubles moves every record and writes a fresh buffer twice the size), and a
// reference to a record stays good while the list keeps it. The blocks grow from FirstRecords
// records, doubling up to BlockRecords, so a short list stays small; a block of 64 KiB or more
// has its pages made at once (prefaultForWriting), which costs far less than a fault on the
// first write to each, the dear part of a fresh record on a virtual machine.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace drovik::jvm {

// Makes the whole pages inside [data, data + bytes) present and writable now, in one call to the
// kernel; does nothing where the kernel cannot.
void prefaultForWriting(void* data, size_t bytes);

template <class T, size_t BlockRecords = 4096, size_t FirstRecords = std::min<size_t>(16, BlockRecords)>
class RecordList {
    static_assert(std::has_single_bit(BlockRecords) && std::has_single_bit(FirstRecords) && FirstRecords <= BlockRecords);
    // The blocks of doubling size (FirstRecords up to half BlockRecords) and the records they hold.
    static constexpr size_t kGrowingBlocks = std::countr_zero(BlockRecords / FirstRecords);
    static constexpr size_t kGrowingRecords = BlockRecords - FirstRecords;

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
    // A copy's blocks get their whole room too, so that its records stay put as it grows.
    RecordList(RecordList const& other) : size_(other.size_) {
        blocks_.reserve(other.blocks_.size());
        for (size_t b = 0; b < other.blocks_.size(); ++b) {
            std::vector<T>& copy = blocks_.emplace_back();
            copy.reserve(blockCapacity(b));
            copy.insert(copy.end(), other.blocks_[b].begin(), other.blocks_[b].end());
        }
    }
    RecordList& operator=(RecordList const& other) {
        if (this != &other) {
            RecordList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    RecordList(RecordList&& other) noexcept : blocks_(std::move(other.blocks_)), size_(other.size_) {
        other.blocks_.clear();
        other.size_ = 0;
    }
    RecordList& operator=(RecordList&& other) noexcept {
        blocks_ = std::move(other.blocks_);
        size_ = other.size_;
        other.blocks_.clear();
        other.size_ = 0;
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The blocks in use, and the records block `b` holds when full.
    size_t blockCount() const { return blocks_.size(); }
    static constexpr size_t blockCapacity(size_t b) {
        return b < kGrowingBlocks ? FirstRecords << b : BlockRecords;
    }

    T& operator[](size_t i) {
        auto [b, at] = place(i);
        return blocks_[b][at];
    }
    T const& operator[](size_t i) const {
        auto [b, at] = place(i);
        return blocks_[b][at];
    }
    T& back() { return blocks_.back().back(); }
    T const& back() const { return blocks_.back().back(); }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
            std::vector<T> block;
            size_t records = blockCapacity(blocks_.size());
            block.reserve(records);
            if (records * sizeof(T) >= kPrefaultBytes) prefaultForWriting(block.data(), records * sizeof(T));
            blocks_.push_back(std::move(block));
        }
        // Within its reserved room a block never reallocates, so its records stay where they are.
        T& made = blocks_.back().emplace_back(std::forward<Args>(args)...);
        ++size_;
        return made;
    }
    void push_back(T const& record) { emplace_back(record); }
    void push_back(T&& record) { emplace_back(std::move(record)); }

    void clear() {
        blocks_.clear();
        size_ = 0;
    }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The records in order, as one vector (for a snapshot that outlives the list).
    std::vector<T> toVector() const {
        std::vector<T> out;
        out.reserve(size_);
        for (auto const& block : blocks_) out.insert(out.end(), block.begin(), block.end());
        return out;
    }

    // A block at least this large has its pages made when it is.
    static constexpr size_t kPrefaultBytes = 64 * 1024;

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

    std::vector<std::vector<T>> blocks_;
    size_t size_ = 0;
};

}  // namespace drovik::jvm
