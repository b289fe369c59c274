#pragma once
// Text buffers a thread reuses across calls that may nest: a shim handler whose work runs Java may
// be reached again from it, so one buffer per thread would be overwritten under its first user.
// Each live ScratchText holds a buffer of its own, taken from the thread's pool and given back,
// emptied with its room kept, when it goes; the pool holds as many buffers as the deepest nesting
// the thread has seen.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace drovik::jvm {

class ScratchText {
public:
    // Room a returned buffer keeps; a larger one is given back to the allocator.
    static constexpr size_t kKeptBytes = 64 * 1024;

    ScratchText() {
        auto& free = pool();
        if (free.empty()) {
            buffer_ = std::make_unique<std::string>();
        } else {
            buffer_ = std::move(free.back());
            free.pop_back();
        }
    }
    ~ScratchText() {
        if (buffer_->capacity() > kKeptBytes) {
            std::string().swap(*buffer_);
        } else {
            buffer_->clear();
        }
        try {
            pool().push_back(std::move(buffer_));
        } catch (...) {
            // No room to keep it: the buffer is freed instead.
        }
    }
    ScratchText(ScratchText const&) = delete;
    ScratchText& operator=(ScratchText const&) = delete;

    std::string& text() { return *buffer_; }

    // The buffers the calling thread's pool holds now (those no ScratchText has).
    static size_t pooled() { return pool().size(); }

private:
    static std::vector<std::unique_ptr<std::string>>& pool() {
        thread_local std::vector<std::unique_ptr<std::string>> free;
        return free;
    }
    std::unique_ptr<std::string> buffer_;
};

}  // namespace drovik::jvm
