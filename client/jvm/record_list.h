#pragma once
// A list whose records never move once appended: they are kept in blocks of a fixed number of
// records, a new block made when the last is full. Appending copies no earlier record and touches
// only the new record's memory (a vector that doubles moves every record and touches a fresh
// buffer twice the size), and a reference to a record stays good while the list keeps it.
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace drovik::jvm {

template <class T, size_t BlockRecords = 64>
class RecordList {
    static_assert(BlockRecords > 0);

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

    static constexpr size_t kBlockRecords = BlockRecords;

    RecordList() = default;
    // A copy's blocks get their whole room too, so that its records stay put as it grows.
    RecordList(RecordList const& other) : size_(other.size_) {
        blocks_.reserve(other.blocks_.size());
        for (auto const& block : other.blocks_) {
            std::vector<T>& copy = blocks_.emplace_back();
            copy.reserve(BlockRecords);
            copy.insert(copy.end(), block.begin(), block.end());
        }
    }
    RecordList& operator=(RecordList const& other) {
        if (this != &other) {
            RecordList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    RecordList(RecordList&& other) noexcept : blocks_(std::move(other.blocks_)), size_(other.size_) { other.size_ = 0; }
    RecordList& operator=(RecordList&& other) noexcept {
        blocks_ = std::move(other.blocks_);
        size_ = other.size_;
        other.size_ = 0;
        other.blocks_.clear();
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The blocks in use: the records' memory, one block per BlockRecords records begun.
    size_t blockCount() const { return blocks_.size(); }

    T& operator[](size_t i) { return blocks_[i / BlockRecords][i % BlockRecords]; }
    T const& operator[](size_t i) const { return blocks_[i / BlockRecords][i % BlockRecords]; }
    T& back() { return (*this)[size_ - 1]; }
    T const& back() const { return (*this)[size_ - 1]; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (blocks_.empty() || blocks_.back().size() == BlockRecords) {
            std::vector<T> block;
            block.reserve(BlockRecords);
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

private:
    std::vector<std::vector<T>> blocks_;
    size_t size_ = 0;
};

}  // namespace drovik::jvm
