/*
 * Elements are reached through one pointer, which aims either at the object's own bytes or at a
 * single heap block, so access needs no branch. Adding past the capacity moves the elements to a
 * larger block, which invalidates pointers and iterators. Clearing or shrinking keeps that block
 * for reuse; it is released on destruction, on move assignment or when a larger one replaces it.
 * Moving a vector hands over the heap block, but inline elements are moved one by one.
 */
#pragma once
// A vector that holds its first N elements in itself and takes memory only past them: a recorded
// shim call's arguments (most calls have one or two) are kept without an allocation each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace drovik::jvm {

// The object may point into itself, so it must not be relocated by copying its bytes.
template <class T, size_t N>
class InlineVector {
    // Growth doubles the capacity, which would stay at 0 if it started there.
    static_assert(N > 0);
    // Moving elements between buffers cannot fail, so growing keeps every element or throws first.
    static_assert(std::is_nothrow_move_constructible_v<T>);
    // grow calls the plain operator new, which promises no stricter alignment than this.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = T const&;
    using iterator = T*;
    using const_iterator = T const*;

    InlineVector() noexcept = default;
    InlineVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    InlineVector(InlineVector const& other) { assign(other.begin(), other.end()); }
    InlineVector(InlineVector&& other) noexcept { take(other); }
    ~InlineVector() {
        clear();
        freeHeap();
    }
    InlineVector& operator=(InlineVector const& other) {
        // assign clears first, so self-assignment would destroy the source before reading it.
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    InlineVector& operator=(InlineVector&& other) noexcept {
        if (this != &other) {
            // take overwrites the pointer and size, so the old elements and block must go first.
            clear();
            freeHeap();
            take(other);
        }
        return *this;
    }
    InlineVector& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }

    template <class It>
    void assign(It first, It last) {
        // The range must not point into this vector, since its elements are destroyed here before
        // being read.
        clear();
        // Only forward iterators can be walked twice, so only their length is measured for a
        // single allocation; others grow as they are read.
        if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
            reserve(static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first) emplace_back(*first);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    // Whether the elements are in the vector itself.
    bool isInline() const { return data_ == inlineData(); }

    T* data() { return data_; }
    T const* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    T const& operator[](size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    T const& front() const { return data_[0]; }
    // Requires a non-empty vector, as size_ is unsigned and 0 - 1 wraps round.
    T& back() { return data_[size_ - 1]; }
    T const& back() const { return data_[size_ - 1]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) {
            // Made before the move, since the arguments may name one of the elements.
            T made(std::forward<Args>(args)...);
            // With N = 2 the capacity runs 2, 4, 8, so repeated appends rarely move the elements.
            grow(2 * capacity_);
            return *std::construct_at(data_ + size_++, std::move(made));
        }
        return *std::construct_at(data_ + size_++, std::forward<Args>(args)...);
    }
    void push_back(T const& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }

    void reserve(size_t count) {
        // Grows to exactly count, without doubling, and never shrinks.
        if (count > capacity_) grow(count);
    }
    void resize(size_t count) {
        if (count < size_) {
            std::destroy(data_ + count, data_ + size_);
            size_ = static_cast<uint32_t>(count);
            return;
        }
        // New elements are value-initialized, so added ints are 0.
        reserve(count);
        while (size_ < count) std::construct_at(data_ + size_++);
    }
    void clear() {
        std::destroy(data_, data_ + size_);
        size_ = 0;
    }

    // Compares the elements alone; capacity and inline or heap storage do not matter.
    friend bool operator==(InlineVector const& a, InlineVector const& b) { return std::ranges::equal(a, b); }
    friend bool operator==(InlineVector const& a, std::vector<T> const& b) { return std::ranges::equal(a, b); }

private:
    T* inlineData() { return reinterpret_cast<T*>(inline_); }
    T const* inlineData() const { return reinterpret_cast<T const*>(inline_); }

    void grow(size_t count) {
        // Size and capacity are stored in 32 bits, and a larger count would be cut off by the cast
        // below.
        if (count > UINT32_MAX) throw std::bad_alloc();
        // If this throws, the vector has not been changed yet.
        T* bigger = static_cast<T*>(::operator new(count * sizeof(T)));
        std::uninitialized_move(data_, data_ + size_, bigger);
        std::destroy(data_, data_ + size_);
        // Must come before the two assignments below, because it resets data_ and capacity_ to the
        // inline state.
        freeHeap();
        data_ = bigger;
        capacity_ = static_cast<uint32_t>(count);
    }
    void freeHeap() {
        // The elements must already be destroyed or moved out, since this releases only the
        // memory.
        if (!isInline()) ::operator delete(data_);
        data_ = inlineData();
        capacity_ = N;
    }
    // From an empty vector holding nothing on the heap: takes the other's elements (its memory, or
    // moves them from its inline room) and leaves it empty.
    void take(InlineVector& other) noexcept {
        if (other.isInline()) {
            // Inline elements live inside other, so their address cannot be handed over.
            std::uninitialized_move(other.begin(), other.end(), inlineData());
            size_ = other.size_;
            other.clear();
            return;
        }
        // No element is touched here. Pointing other back at its own bytes keeps its destructor
        // from freeing the block taken.
        data_ = std::exchange(other.data_, other.inlineData());
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, static_cast<uint32_t>(N));
    }

    T* data_ = inlineData();
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
    // Raw bytes, so no T exists until one is added; alignas is needed because unsigned char alone
    // guarantees no alignment for T.
    alignas(T) unsigned char inline_[N * sizeof(T)];
};

}  // namespace drovik::jvm
