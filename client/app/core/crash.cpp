#include "client/app/core/crash.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "client/app/core/log.h"
#include "client/app/core/report_folders.h"
#include "client/app/core/system_info.h"
#include "platform/bus_guard.h"

namespace drovik::log {
namespace {

constexpr int MaxFrames = 48;
constexpr size_t LastLogLines = 80;

// Text assembled in memory the caller provides; never allocates, cuts what does not fit.
class TextBuffer {
public:
    TextBuffer(char* data, size_t capacity) : data_(data), capacity_(capacity) { data_[0] = '\0'; }

    void add(const char* text, size_t n) {
        if (capacity_ == 0) return;
        size_t room = capacity_ - 1 - size_;
        if (n > room) n = room;
        std::memcpy(data_ + size_, text, n);
        size_ += n;
        data_[size_] = '\0';
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add(const std::string& text) { add(text.data(), text.size()); }
    void add(char c) { add(&c, 1); }
    void addUnsigned(unsigned long long value) {
        char text[24];
        decimalText(value, text);
        add(text);
    }
    void addHex(unsigned long long value, int minDigits = 1) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 15];
            value >>= 4;
        } while (value || n < minDigits);
        while (n) add(digits[--n]);
    }
    void addf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (capacity_ == 0) return;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(data_ + size_, capacity_ - size_, format, args);
        va_end(args);
        if (n > 0) size_ = std::min(size_ + static_cast<size_t>(n), capacity_ - 1);
    }
    const char* text() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool endsWith(char c) const { return size_ > 0 && data_[size_ - 1] == c; }

private:
    char* data_;
    size_t capacity_;
    size_t size_ = 0;
};

// Memory for the crash handlers, ready before anything fails: a handler runs at most once per
// process (the `crashing` flag), so one set is enough.
constexpr size_t ReportCapacity = 512 * 1024;
char crashReportStorage[ReportCapacity];
char crashWhatStorage[2048];
char crashWhereStorage[1024];
char crashExtraStorage[128];
char crashPathStorage[4096];
char crashLineStorage[8192];
void* crashFrames[MaxFrames + 16];

thread_local bool reportingOnThisThread = false;

unsigned long threadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

void addLocalTime(TextBuffer& out, const char* format, bool milliseconds) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm tm {};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &tm);
    char text[64];
    size_t n = std::strftime(text, sizeof text, format, &tm);
    out.add(text, n);
    if (milliseconds) {
        out.add('.');
        long ms = now.tv_nsec / 1000000;
        out.add(static_cast<char>('0' + ms / 100));
        out.add(static_cast<char>('0' + ms / 10 % 10));
        out.add(static_cast<char>('0' + ms % 10));
    }
}

void sleepMilliseconds(long ms) {
    struct timespec pause {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// The log's lock for a crash path: never waited for when this thread holds it (a fault inside
// the log's own writer), and waited for only briefly otherwise.
bool lockLogBriefly(Logger& l) {
    if (currentThreadHoldsLock()) return false;
    for (int i = 0; i < 500; ++i) {
        if (l.mutex.try_lock()) return true;
        sleepMilliseconds(1);
    }
    return false;
}

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// A symbol's readable name, cut at 511 characters (template names can be very long).
void addDemangled(TextBuffer& out, const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const char* text = status == 0 && readable ? readable : name;
    out.add(text, std::min<size_t>(std::strlen(text), 511));
    std::free(readable);
}

void addAddress(TextBuffer& out, uintptr_t address) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fbase) {
        const char* name = info.dli_fname && *info.dli_fname ? info.dli_fname : "?";
        if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
        out.add(name);
        out.add("+0x");
        out.addHex(address - reinterpret_cast<uintptr_t>(info.dli_fbase));
        if (info.dli_sname && *info.dli_sname && info.dli_saddr) {
            out.add(" (");
            addDemangled(out, info.dli_sname);
            out.add("+0x");
            out.addHex(address - reinterpret_cast<uintptr_t>(info.dli_saddr));
            out.add(')');
        }
        return;
    }
    out.add("0x");
    out.addHex(address);
}

// The crash-report folder when the log has none: a folder of this user's own, never a shared
// one another user could prepare. A runtime folder that cannot be used (missing, read-only, not
// ours) gives way to the temporary one. Fills `out` and returns whether a folder is usable.
bool privateReportFolder(char* storage, size_t capacity) {
    for (int which = 0; which < 2; ++which)
        if (privateReportFolderCandidate(which, storage, capacity) && usablePrivateReportFolder(storage)) return true;
    return false;
}

// Creates "crash-<time>.log" (or "-2" to "-99" when taken) in `folder`; never follows a link and
// never replaces a file. Returns the descriptor and leaves the path in `path`.
int createReportFile(const char* folder, char* pathStorage, size_t pathCapacity) {
    char stamp[64];
    TextBuffer s(stamp, sizeof stamp);
    addLocalTime(s, "%Y-%m-%d_%H-%M-%S", false);
    for (int n = 1; n <= 99; ++n) {
        TextBuffer path(pathStorage, pathCapacity);
        path.add(folder);
        path.add("/crash-");
        path.add(stamp);
        if (n > 1) {
            path.add('-');
            path.addUnsigned(static_cast<unsigned>(n));
        }
        path.add(".log");
        int fd = ::open(path.text(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The system's name for a fault where Linux and Windows mean the same, else the signal's own.
void addException(TextBuffer& out, const char* text, unsigned long code) {
    out.add(text);
    out.add(" (0x");
    out.addHex(code, 8);
    out.add(')');
}

void describeFaultTo(TextBuffer& out, const FaultFacts& f) {
    switch (f.signal) {
        case SIGSEGV:
            if (f.nearStackPointer) {
                addException(out, "stack overflow (a call chain that never ends)", 0xC00000FDul);
                return;
            }
            addException(out, "access violation", 0xC0000005ul);
            out.add(", ");
            out.add(f.execute ? "executing" : f.write ? "writing" : "reading");
            out.add(" address 0x");
            out.addHex(f.address);
            if (f.address <= 0xFFFF) out.add(" (a null pointer was used)");
            return;
        case SIGBUS:
            if (f.code == BUS_ADRALN)
                addException(out, "misaligned data", 0x80000002ul);
            else if (f.code == BUS_ADRERR || f.code == BUS_OBJERR)
                addException(out, "page could not be read in (a file or a drive gone?)", 0xC0000006ul);
            else
                break;
            return;
        case SIGFPE:
            switch (f.code) {
                case FPE_INTDIV: addException(out, "integer divide by zero", 0xC0000094ul); return;
                case FPE_INTOVF: addException(out, "integer overflow", 0xC0000095ul); return;
                case FPE_FLTDIV: addException(out, "floating point: divide by zero", 0xC000008Eul); return;
                case FPE_FLTOVF: addException(out, "floating point: overflow", 0xC0000091ul); return;
                case FPE_FLTUND: addException(out, "floating point: underflow", 0xC0000093ul); return;
                case FPE_FLTRES: addException(out, "floating point: inexact result", 0xC000008Ful); return;
                case FPE_FLTINV: addException(out, "floating point: invalid operation", 0xC0000090ul); return;
                case FPE_FLTSUB: addException(out, "array bounds exceeded", 0xC000008Cul); return;
                default: break;
            }
            break;
        case SIGILL:
            if (f.code == ILL_PRVOPC || f.code == ILL_PRVREG)
                addException(out, "privileged instruction", 0xC0000096ul);
            else
                addException(out, "illegal instruction", 0xC000001Dul);
            return;
        default: break;
    }
    out.add("unknown exception (signal ");
    out.addUnsigned(static_cast<unsigned>(f.signal));
    out.add(", code ");
    if (f.code < 0) {
        out.add('-');
        out.addUnsigned(static_cast<unsigned>(-f.code));
    } else {
        out.addUnsigned(static_cast<unsigned>(f.code));
    }
    out.add(')');
}

struct ReportParts {
    const char* what = "";
    const char* where = "";
    const uintptr_t* frames = nullptr;  // either raw addresses...
    size_t frameCount = 0;
    const std::vector<std::string>* stackTexts = nullptr;  // ...or described frames
    const char* extra = "";
};

// Builds the whole report in `text` and writes it in one piece. Returns whether the file was
// written; its path is left in `path`.
bool buildAndWriteReport(TextBuffer& text, char* pathStorage, size_t pathCapacity, const ReportParts& parts) {
    Logger& l = logger();
    const SystemInfo& system = systemInfo();
    char memory[3][32];

    text.add("Drovik crash report\n===================\n");
    text.add("When:     ");
    addLocalTime(text, "%Y-%m-%d %H:%M:%S", false);
    text.add("\nProgram:  ");
    text.add(l.program.empty() ? "Drovik" : l.program.c_str());
    text.add(" (built ");
    text.add(buildDate());
    text.add(' ');
    text.add(buildTime());
    text.add(", ");
    text.add(compilerVersion());
    text.add(")\nSystem:   ");
    text.add(system.osName);
    text.add("; ");
    text.add(system.cpuName);
    text.add(" (");
    text.addUnsigned(system.hardwareThreads);
    text.add(" threads); ");
    formatMemorySizeTo(memory[0], sizeof memory[0], system.totalMemoryBytes);
    text.add(memory[0]);
    text.add(" of memory\nWhat:     ");
    text.add(parts.what);
    text.add('\n');
    if (*parts.where) {
        text.add("Where:    ");
        text.add(parts.where);
        text.add('\n');
    }
    text.addf("Running:  %g s since the program started\n", secondsSinceStart());
    SystemMemory mem = systemMemory();
    formatMemorySizeTo(memory[0], sizeof memory[0], processMemoryBytes());
    formatMemorySizeTo(memory[1], sizeof memory[1], mem.availableBytes);
    formatMemorySizeTo(memory[2], sizeof memory[2], mem.totalBytes);
    text.add("Memory:   ");
    text.add(memory[0]);
    text.add(" held by Drovik; ");
    text.add(memory[1]);
    text.add(" of ");
    text.add(memory[2]);
    text.add(" free on the PC\n");
    if (!l.arguments.empty()) {
        text.add("Started:  ");
        text.add(l.arguments);
        text.add('\n');
    }
    if (*parts.extra) {
        text.add('\n');
        text.add(parts.extra);
        if (!text.endsWith('\n')) text.add('\n');
    }

    text.add("\nStack (the call that failed first). To read an address: addr2line -f -C -e Drovik <offset> on the "
             "build it came from.\n");
    size_t frameCount = parts.stackTexts ? parts.stackTexts->size() : parts.frameCount;
    if (frameCount == 0) text.add("  (not available)\n");
    for (size_t i = 0; i < frameCount; ++i) {
        text.add("  #");
        text.addUnsigned(i);
        text.add(' ');
        if (parts.stackTexts)
            text.add((*parts.stackTexts)[i]);
        else
            addAddress(text, parts.frames[i]);
        text.add('\n');
    }

    // The providers are copied under the lock and called outside it: one of them may log.
    text.add("\nWhat the game was doing:\n");
    if (lockLogBriefly(l)) {
        std::vector<std::pair<std::string, ContextProvider>> providers;
        try {
            providers.assign(l.crashContext.begin(), l.crashContext.end());
        } catch (...) {
        }
        l.mutex.unlock();
        if (providers.empty()) text.add("  (nothing was registered)\n");
        for (const auto& [name, provider] : providers) {
            text.add("  ");
            text.add(name);
            text.add(": ");
            try {
                text.add(provider());
            } catch (...) {
                text.add("(could not be read)");
            }
            text.add('\n');
        }
    } else {
        text.add("  (not available: the log was busy)\n");
    }

    text.add("\nThe last lines of the log:\n");
    if (lockLogBriefly(l)) {
        size_t count = l.recent.size();
        if (count == 0) text.add("  (none)\n");
        for (size_t i = count > LastLogLines ? count - LastLogLines : 0; i < count; ++i) {
            text.add("  ");
            text.add(l.recent[i]);
            text.add('\n');
        }
        l.mutex.unlock();
    } else {
        text.add("  (not available: the log was busy)\n");
    }

    // The log's folder when it has one (set once at start), else a private folder of this user.
    char folderStorage[4096];
    TextBuffer folder(folderStorage, sizeof folderStorage);
    if (!l.directory.empty()) {
        folder.add(l.directory.c_str());
    } else if (!privateReportFolder(folderStorage, sizeof folderStorage)) {
        return false;
    }
    int fd = createReportFile(folderStorage, pathStorage, pathCapacity);
    if (fd < 0) return false;
    writeAll(fd, text.text(), text.size());
    ::close(fd);
    return true;
}

// The "CRASH: " line, the close with "-crash" and the callback, for the handlers. Allocates
// nothing up to the callback, which is given the report's path.
void finishCrash(const char* what, const char* where, const char* reportPath) {
    Logger& l = logger();
    TextBuffer line(crashLineStorage, sizeof crashLineStorage);
    addLocalTime(line, "%Y-%m-%d %H:%M:%S", true);
    line.add(" ERROR [crash] ");
    line.add("CRASH: ");
    line.add(what);
    if (*where) {
        line.add(" at ");
        line.add(where);
    }
    if (*reportPath) {
        line.add("; report: ");
        line.add(reportPath);
    } else {
        line.add("; the report could not be written");
    }
    line.add('\n');

    char consoleStorage[8192];
    TextBuffer console(consoleStorage, sizeof consoleStorage);
    console.add("[drovik] crash: ");
    console.add(what);
    if (*where) {
        console.add(" at ");
        console.add(where);
    }
    if (*reportPath) {
        console.add(" (report: ");
        console.add(reportPath);
        console.add(')');
    }
    console.add('\n');

    if (lockLogBriefly(l)) {
        if (l.file) writeAll(::fileno(l.file), line.text(), line.size());
        if (l.echoToConsole) writeAll(STDOUT_FILENO, console.text(), console.size());
        // Close the log as "-crash": the descriptor only (the stream's memory is left alone,
        // the process is ending), then move the file to its archived name.
        if (l.file) {
            ::close(::fileno(l.file));
            l.file = nullptr;
            if (!l.path.empty() && !l.directory.empty() && ::access(l.path.c_str(), F_OK) == 0) {
                char targetStorage[4096];
                TextBuffer target(targetStorage, sizeof targetStorage);
                for (int n = 1; n <= 99; ++n) {
                    target = TextBuffer(targetStorage, sizeof targetStorage);
                    target.add(l.directory.c_str());
                    target.add('/');
                    target.add(l.runStamp);
                    target.add("-crash");
                    if (n > 1) {
                        target.add('-');
                        target.addUnsigned(static_cast<unsigned>(n));
                    }
                    target.add(".log");
                    if (::access(target.text(), F_OK) != 0) break;
                }
                ::rename(l.path.c_str(), target.text());
            }
        }
        l.mutex.unlock();
    } else {
        // The log cannot be had: the console still hears of the crash; "latest.log" stays and
        // the next start archives it as unclean, next to this report.
        writeAll(STDOUT_FILENO, console.text(), console.size());
    }

    // The callback gets the path as it stands in the handler's own storage: after the report
    // nothing may allocate (the failed code may hold the heap's lock, as when the allocator
    // itself found the heap corrupt).
    if (*reportPath && l.onReport) {
        try {
            l.onReport(reportPath);
        } catch (...) {
        }
    }
}

// Takes the one report of the process. A second failure on the thread that reports ends the
// process; one on another thread waits for the report to end it (or a timeout).
bool claimCrash() {
    if (!logger().crashing.exchange(true)) {
        reportingOnThisThread = true;
        // A report that hangs (a lock held by the failed code) must not keep the process alive.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGALRM, &dfl, nullptr);
        ::alarm(30);
        return true;
    }
    return false;
}

void waitForOtherReport() {
    if (!reportingOnThisThread)
        for (int i = 0; i < 40; ++i) sleepMilliseconds(1000);
}

void crashFromHandler(const char* what, const char* where, const uintptr_t* frames, size_t count,
                      const char* extra) {
    TextBuffer text(crashReportStorage, sizeof crashReportStorage);
    crashPathStorage[0] = '\0';
    ReportParts parts;
    parts.what = what;
    parts.where = where;
    parts.frames = frames;
    parts.frameCount = count;
    parts.extra = extra;
    bool written = buildAndWriteReport(text, crashPathStorage, sizeof crashPathStorage, parts);
    finishCrash(what, where, written ? crashPathStorage : "");
}

// Return addresses are shown as the address of the call before them (one byte back), so that
// addr2line names the caller even when the call was its last instruction (a call of abort or
// of a throw).
uintptr_t callSite(void* returnAddress) { return reinterpret_cast<uintptr_t>(returnAddress) - 1; }

size_t captureFrames(uintptr_t* out, int skip) {
    int n = ::backtrace(crashFrames, MaxFrames + skip);
    size_t count = 0;
    for (int i = skip; i < n && count < MaxFrames; ++i) out[count++] = callSite(crashFrames[i]);
    return count;
}

uintptr_t handlerFrames[MaxFrames];

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    // A read from a mapped file that was shortened meanwhile, inside a guarded copy, is no crash:
    // the guard unwinds to its reader (and this call does not return).
    platform::resumeGuardedBusFault(signal, info);
    if (!claimCrash()) {
        waitForOtherReport();
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(signal, &dfl, nullptr);
        ::raise(signal);
        return;
    }
    auto* uc = static_cast<ucontext_t*>(context);
    uintptr_t pc = 0;
    uintptr_t sp = 0;
    bool write = false;
    bool fetch = false;
#if defined(__x86_64__)
    pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    // The page fault's error bits: 2 a write, 16 an instruction fetch (a call through a null or
    // stray function pointer).
    write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    fetch = (uc->uc_mcontext.gregs[REG_ERR] & 16) != 0;
#elif defined(__aarch64__)
    pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#endif
    FaultFacts facts;
    facts.signal = signal;
    facts.code = info->si_code;
    facts.address = reinterpret_cast<uintptr_t>(info->si_addr);
    facts.write = write;
    facts.execute = signal == SIGSEGV && (fetch || (facts.address == pc && pc != 0));
    uintptr_t distance = facts.address > sp ? facts.address - sp : sp - facts.address;
    facts.nearStackPointer = signal == SIGSEGV && distance < 65536 && facts.address != 0;

    TextBuffer what(crashWhatStorage, sizeof crashWhatStorage);
    describeFaultTo(what, facts);

    TextBuffer where(crashWhereStorage, sizeof crashWhereStorage);
    addAddress(where, pc);
    TextBuffer extra(crashExtraStorage, sizeof crashExtraStorage);
    extra.add("Thread:   id ");
    extra.addUnsigned(threadId());
    extra.add('\n');

    // The stack from the failing instruction outwards: the handler's own frames are dropped,
    // frame 0 is the failing instruction itself, the others are call sites.
    size_t count = captureFrames(handlerFrames, 0);
    size_t first = count;
    for (size_t i = 0; i < count; ++i)
        if (handlerFrames[i] + 1 == pc) {
            first = i;
            break;
        }
    uintptr_t* frames = handlerFrames;
    if (first < count) {
        frames += first;
        count -= first;
        frames[0] = pc;
    } else {
        // The unwinder could not leave the failing frame, as when a call jumped to an address
        // that holds no code: frame 0 is that address and, for such a call, frame 1 the caller
        // whose return address the call has just pushed.
        handlerFrames[0] = pc;
        count = 1;
        Dl_info info{};
        if (facts.execute && sp && ::dladdr(reinterpret_cast<void*>(pc), &info) == 0) {
            uintptr_t returnAddress = *reinterpret_cast<const uintptr_t*>(sp);
            if (::dladdr(reinterpret_cast<void*>(returnAddress), &info) != 0) {
                handlerFrames[1] = returnAddress - 1;
                count = 2;
            }
        }
    }
    crashFromHandler(crashWhatStorage, crashWhereStorage, frames, count, crashExtraStorage);

    // End the way the signal would have ended it: the same signal, with its default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
}

// The alternate signal stack of one thread: mapped when the thread asks for it, handed back when
// the thread ends. Whatever stack was in place before (a sanitizer's, say) is put back first, so
// its owner can release it in turn.
class AlternateStack {
public:
    static constexpr size_t Size = 256 * 1024;

    void install() {
        if (memory_) return;
        void* memory = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = Size;
        stack_t previous{};
        if (::sigaltstack(&stack, &previous) != 0) {
            ::munmap(memory, Size);
            return;
        }
        memory_ = memory;
        previous_ = previous;
    }

    ~AlternateStack() {
        if (!memory_) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK)) return;
        if (current.ss_sp == memory_) {
            stack_t restore = previous_;
            if (restore.ss_flags & SS_DISABLE) {
                restore = stack_t{};
                restore.ss_flags = SS_DISABLE;
            } else {
                restore.ss_flags = 0;
            }
            // A stack that cannot be put back stays ours, mapped, rather than pointing at nothing.
            if (::sigaltstack(&restore, nullptr) != 0) return;
        }
        ::munmap(memory_, Size);
    }

    bool installed() const { return memory_ != nullptr; }

private:
    void* memory_ = nullptr;
    stack_t previous_{};
};

thread_local AlternateStack alternateStack;

void installAlternateStack() { alternateStack.install(); }

}  // namespace

void installCrashHandlers(ReportCallback onReport) {
    Logger& l = logger();
    {
        std::lock_guard lock(l.mutex);
        l.onReport = std::move(onReport);
    }
    // What the handlers use is made now, while nothing has failed: the system description, the
    // time zone, and the unwinder (the first backtrace loads it).
    systemInfo();
    ::tzset();
    void* warm[4];
    ::backtrace(warm, 4);

    std::set_terminate(onTerminate);

    installAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(signal, &action, nullptr);

    struct sigaction abortAction {};
    abortAction.sa_handler = onAbortSignal;
    abortAction.sa_flags = SA_ONSTACK;
    sigemptyset(&abortAction.sa_mask);
    ::sigaction(SIGABRT, &abortAction, nullptr);
}

void installCrashStackForThread() { installAlternateStack(); }

bool hasCrashStackOnThisThread() { return alternateStack.installed(); }

void setCrashContext(const std::string& name, ContextProvider provider) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    l.crashContext[name] = std::move(provider);
}

void clearCrashContext(const std::string& name) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    l.crashContext.erase(name);
}

std::filesystem::path writeCrashReport(const std::string& what, const std::string& where,
                                       const std::vector<std::string>& stack, const std::string& extra) {
    std::vector<char> storage(ReportCapacity);
    std::vector<char> pathStorage(4096);
    TextBuffer text(storage.data(), storage.size());
    ReportParts parts;
    parts.what = what.c_str();
    parts.where = where.c_str();
    parts.stackTexts = &stack;
    parts.extra = extra.c_str();
    if (!buildAndWriteReport(text, pathStorage.data(), pathStorage.size(), parts)) return {};
    return std::filesystem::path(pathStorage.data());
}

void reportCrash(const std::string& what, const std::string& where, const std::vector<std::string>& stack,
                 const std::string& extra) {
    std::filesystem::path report = writeCrashReport(what, where, stack, extra);
    finishCrash(what.c_str(), where.c_str(), report.c_str());
}

std::filesystem::path reportFatal(const std::string& heading, const std::string& detail) {
    std::vector<std::string> stack = captureStack();
    std::string what = detail.empty() ? heading : heading + ": " + detail;
    std::filesystem::path report = writeCrashReport(what, "", stack, "");
    std::string text = "FATAL: " + what;
    if (!report.empty()) text += "; report: " + report.string();
    writeLine(Error, "crash", text, "fatal: " + what);
    return report;
}

std::vector<std::string> captureStack() {
    void* frames[MaxFrames + 1];
    int n = ::backtrace(frames, MaxFrames + 1);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i) out.push_back(describeAddress(callSite(frames[i])));
    return out;
}

std::string describeAddress(uintptr_t address) {
    char storage[1024];
    TextBuffer text(storage, sizeof storage);
    addAddress(text, address);
    return std::string(text.text(), text.size());
}

std::string typeName(const std::type_info& type) {
    const char* name = type.name();
    if (*name == '*') ++name;
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : name;
    std::free(readable);
    return out;
}

std::string describeFault(const FaultFacts& facts) {
    char storage[256];
    TextBuffer text(storage, sizeof storage);
    describeFaultTo(text, facts);
    return std::string(text.text(), text.size());
}

void onAbortSignal(int signal) {
    if (claimCrash()) {
        size_t count = captureFrames(handlerFrames, 1);
        crashFromHandler("abort() was called (a failed check, or the runtime gave up)", "", handlerFrames, count, "");
    } else {
        waitForOtherReport();
    }
    ::_exit(3);
}

void onTerminate() {
    if (claimCrash()) {
        TextBuffer what(crashWhatStorage, sizeof crashWhatStorage);
        what.add("std::terminate was called");
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = TextBuffer(crashWhatStorage, sizeof crashWhatStorage);
                what.add("uncaught C++ exception ");
                what.add(typeName(typeid(e)));
                what.add(": ");
                what.add(e.what());
            } catch (...) {
                what = TextBuffer(crashWhatStorage, sizeof crashWhatStorage);
                what.add("uncaught C++ exception of a type that is not std::exception");
            }
        }
        size_t count = captureFrames(handlerFrames, 1);
        crashFromHandler(crashWhatStorage, "", handlerFrames, count, "");
    } else {
        waitForOtherReport();
    }
    ::_exit(3);
}

}  // namespace drovik::log
