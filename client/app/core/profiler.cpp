// The sampling profiler. On Linux a thread cannot be suspended from outside, so the sampler
// sends each registered thread a queued real-time signal; the handler, running on that thread, copies the
// interrupted instruction address out of its signal context into a slot prepared at
// registration and counts its answer. The handler only does lock-free atomic stores: no
// allocation, no lock. The sampler collects the answers, allocates and stores the samples
// itself, outside any signal context.
#include "client/app/core/profiler.h"

#include "client/app/core/crash.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <link.h>
#include <memory>
#include <time.h>
#include <mutex>
#include <optional>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace drovik::profiler {
namespace {

// A real-time signal: those queue, so a thread registered under two entries gets both requests of
// a round (an ordinary signal that is already pending is merged away, and its slot never answers).
int sampleSignal() { return SIGRTMIN + 4; }
constexpr auto kInterval = std::chrono::microseconds(1000);
// How long a round waits for the interrupted threads to answer.
constexpr auto kAnswerTimeout = std::chrono::microseconds(4000);

// Written by the signal handler on the sampled thread, read by the sampler.
struct SampleSlot {
    std::atomic<uint64_t> address{0};
    std::atomic<uint32_t> answers{0};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

struct ProfiledThread {
    pid_t tid = 0;
    std::string name;
    SampleSlot* slot = nullptr;  // owned by ProfilerState::slots
    bool gone = false;           // the thread has ended (guarded by the lock)
};

struct ProfileSample {
    uint64_t address;
    uint32_t thread;
};

struct ProfilerState {
    std::mutex lock;
    std::vector<ProfiledThread> threads;
    std::deque<std::unique_ptr<SampleSlot>> slots;
    std::atomic<bool> running{false};
    std::vector<ProfileSample> samples;
    std::thread sampler;

    // A sampler still running at exit is stopped without a report.
    ~ProfilerState() {
        running.store(false);
        if (sampler.joinable()) sampler.join();
    }
};

const std::optional<std::string>& reportPath() {
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        const char* value = std::getenv("DROVIK_SAMPLE");
        if (!value) return std::nullopt;
        return std::string(value);
    }();
    return path;
}

ProfilerState& state() {
    static ProfilerState instance;
    return instance;
}

uint64_t interruptedAddress(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uint64_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void onSampleSignal(int, siginfo_t* info, void* context) {
    // Only our own queued requests carry a slot.
    if (info->si_code != SI_QUEUE || info->si_pid != ::getpid()) return;
    auto* slot = static_cast<SampleSlot*>(info->si_value.sival_ptr);
    if (!slot) return;
    slot->address.store(interruptedAddress(context), std::memory_order_relaxed);
    slot->answers.fetch_add(1, std::memory_order_release);
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onSampleSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(sampleSignal(), &action, nullptr);
    });
}

bool requestSample(pid_t tid, SampleSlot* slot) {
    siginfo_t info{};
    info.si_signo = sampleSignal();
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    info.si_value.sival_ptr = slot;
    return ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), tid, sampleSignal(), &info) == 0;
}

inline void pauseHint() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void samplerLoop(ProfilerState& s) {
    using Clock = std::chrono::steady_clock;
    struct Target {
        size_t index;
        SampleSlot* slot;
        uint32_t answersBefore;
    };
    struct Entry {
        pid_t tid;
        SampleSlot* slot;
        bool gone;
    };
    std::vector<Entry> threads;
    std::vector<Target> pending;
    std::vector<bool> done;
    auto deadline = Clock::now();
    while (s.running.load(std::memory_order_acquire)) {
        // A snapshot of the registrations; the list may grow while this round runs.
        threads.clear();
        {
            std::lock_guard lock(s.lock);
            for (const auto& thread : s.threads) threads.push_back({thread.tid, thread.slot, thread.gone});
        }
        pending.clear();
        for (size_t i = 0; i < threads.size(); ++i) {
            if (threads[i].gone) continue;
            SampleSlot* slot = threads[i].slot;
            uint32_t before = slot->answers.load(std::memory_order_acquire);
            if (!requestSample(threads[i].tid, slot)) {
                if (errno == ESRCH) {
                    std::lock_guard lock(s.lock);
                    s.threads[i].gone = true;
                }
                continue;
            }
            pending.push_back({i, slot, before});
        }
        // Collect the answers; a thread that does not answer in time gives no sample this round.
        const auto giveUp = Clock::now() + kAnswerTimeout;
        size_t answered = 0;
        done.assign(pending.size(), false);
        while (answered < pending.size() && Clock::now() < giveUp) {
            for (size_t k = 0; k < pending.size(); ++k) {
                if (done[k]) continue;
                if (pending[k].slot->answers.load(std::memory_order_acquire) != pending[k].answersBefore) {
                    s.samples.push_back({pending[k].slot->address.load(std::memory_order_relaxed),
                                         static_cast<uint32_t>(pending[k].index)});
                    done[k] = true;
                    ++answered;
                }
            }
            if (answered < pending.size()) pauseHint();
        }
        // Fixed steps: a round that overran is followed by rounds without a wait.
        deadline += kInterval;
        while (Clock::now() < deadline && s.running.load(std::memory_order_relaxed)) pauseHint();
    }
}

struct ModuleQuery {
    uint64_t address;
    bool found = false;
    bool isProgram = false;
    uint64_t base = 0;
    std::string file;
    int index = 0;
};

int findModule(dl_phdr_info* info, size_t, void* data) {
    auto* query = static_cast<ModuleQuery*>(data);
    const int index = query->index++;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        uint64_t start = info->dlpi_addr + header.p_vaddr;
        if (query->address >= start && query->address < start + header.p_memsz) {
            query->found = true;
            query->isProgram = index == 0;  // the program itself is always listed first
            query->base = info->dlpi_addr;
            query->file = info->dlpi_name ? info->dlpi_name : "";
            return 1;
        }
    }
    return 0;
}

}  // namespace

bool enabled() { return reportPath().has_value(); }

void registerThread(const char* name) {
    if (!enabled()) return;
    installHandler();
    ProfilerState& s = state();
    std::lock_guard lock(s.lock);
    s.slots.push_back(std::make_unique<SampleSlot>());
    s.threads.push_back({static_cast<pid_t>(::syscall(SYS_gettid)), name ? name : "thread", s.slots.back().get()});
}

void start() {
    if (!enabled()) return;
    ProfilerState& s = state();
    if (s.running.exchange(true)) return;
    installHandler();
    // A sampler that ran before was joined by its report; one that never was is joined here.
    if (s.sampler.joinable()) s.sampler.join();
    s.samples.clear();
    s.samples.reserve(1 << 16);
    s.sampler = std::thread([&s] {
        log::installCrashStackForThread();
        samplerLoop(s);
    });
}

std::string describeAddress(uint64_t address) {
    ModuleQuery query;
    query.address = address;
    dl_iterate_phdr(findModule, &query);
    if (!query.found) return "?";
    if (query.isProgram) {
        char text[32];
        std::snprintf(text, sizeof text, "exe %llx", static_cast<unsigned long long>(address - query.base));
        return text;
    }
    if (query.file.empty()) return "?";
    size_t slash = query.file.find_last_of("/\\");
    std::string file = slash == std::string::npos ? query.file : query.file.substr(slash + 1);
    if (file.size() > 260) file.resize(260);
    return "dll " + file;
}

void writeReport() {
    if (!enabled()) return;
    ProfilerState& s = state();
    if (!s.running.exchange(false)) return;
    if (s.sampler.joinable()) s.sampler.join();
    const std::string& path = *reportPath();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    std::vector<std::string> names;
    {
        std::lock_guard lock(s.lock);
        for (const auto& thread : s.threads) names.push_back(thread.name);
    }
    std::unordered_map<uint64_t, std::string> positions;
    for (const ProfileSample& sample : s.samples) {
        auto it = positions.find(sample.address);
        if (it == positions.end()) it = positions.emplace(sample.address, describeAddress(sample.address)).first;
        const char* name = sample.thread < names.size() ? names[sample.thread].c_str() : "thread";
        std::fprintf(file, "%s %s\n", name, it->second.c_str());
    }
    std::fclose(file);
    std::fprintf(stderr, "[drovik] %zu profiler samples written to %s\n", s.samples.size(), path.c_str());
    s.samples.clear();
}

double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

}  // namespace drovik::profiler
