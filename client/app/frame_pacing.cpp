#include "client/app/frame_pacing.h"

#include "client/render/gl_functions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace drovik {
namespace {

constexpr GLuint64 kFenceTimeoutNs = 100'000'000;  // 100 ms

}  // namespace

GuiSize computeGuiSize(int32_t width, int32_t height, int32_t guiScaleOption) {
    GuiSize size;
    int32_t scale = 1;
    while (scale != guiScaleOption && scale < width && scale < height && width / (scale + 1) >= 320 &&
           height / (scale + 1) >= 240)
        ++scale;
    size.scale = scale;
    size.width = (width + scale - 1) / scale;
    size.height = (height + scale - 1) / scale;
    return size;
}

std::optional<int> frameAheadSetting() {
    static const std::optional<int> value = []() -> std::optional<int> {
        const char* text = std::getenv("DROVIK_FRAME_AHEAD");
        if (!text) return std::nullopt;
        return std::atoi(text);
    }();
    return value;
}

bool noPacingSetting() {
    static const bool value = std::getenv("DROVIK_NO_PACING") != nullptr;
    return value;
}

int frameAheadLimit(std::optional<int> setting, bool background, bool focused, bool vsync, int32_t maxFps) {
    if (setting) return *setting <= 0 ? 0 : std::min(*setting, FenceRing::kSize);
    return !background && focused && !vsync && maxFps > 259 ? 2 : 0;
}

void FenceRing::afterPresent(int limit) {
    if (limit <= 0) {
        clear();
        return;
    }
    limit = std::min(limit, kSize);
    // The fence of frame (frame_ - limit) sits `limit` slots back; for a limit of 4 that is the
    // slot about to be reused, so the wait must come before the fence there is deleted.
    if (frame_ >= static_cast<uint64_t>(limit)) {
        int slot = (next_ - limit + kSize) % kSize;
        if (fences_[slot] && frames_[slot] == frame_ - limit)
            glClientWaitSync(fences_[slot], GL_SYNC_FLUSH_COMMANDS_BIT, kFenceTimeoutNs);
    }
    if (fences_[next_]) glDeleteSync(fences_[next_]);
    fences_[next_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    frames_[next_] = frame_;
    next_ = (next_ + 1) % kSize;
    ++frame_;
}

void FenceRing::clear() {
    for (auto& fence : fences_) {
        if (fence) glDeleteSync(fence);
        fence = nullptr;
    }
    // Fencing starts afresh: no stale frame may be waited for after a pause.
    frame_ = 0;
    next_ = 0;
}

int FenceRing::unfinished() const {
    int count = 0;
    for (GLsync fence : fences_) {
        if (!fence) continue;
        GLenum state = glClientWaitSync(fence, 0, 0);
        if (state == GL_TIMEOUT_EXPIRED) ++count;
    }
    return count;
}

FrameSleep frameSleep(bool background, bool noPacing, bool focused, int32_t inactivityFpsLimit, int32_t maxFps) {
    using namespace std::chrono;
    if (background) {
        if (noPacing) return {};
        return {FrameSleep::Flat, milliseconds(100)};
    }
    if (focused || inactivityFpsLimit != 1) {
        if (maxFps <= 259 && maxFps > 0) return {FrameSleep::UntilBudget, nanoseconds(1'000'000'000LL / maxFps)};
        return {};
    }
    return {FrameSleep::UntilBudget, milliseconds(50)};
}

void sleepForFrame(const FrameSleep& sleep, std::chrono::steady_clock::time_point frameStart) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point until;
    switch (sleep.kind) {
        case FrameSleep::None:
            return;
        case FrameSleep::Flat:
            until = Clock::now() + sleep.duration;
            break;
        case FrameSleep::UntilBudget:
            until = frameStart + sleep.duration;
            break;
    }
    // sleep_until resumes after a signal (the profiler interrupts threads) on its own.
    std::this_thread::sleep_until(until);
}

}  // namespace drovik
