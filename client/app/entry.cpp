#include "client/app/entry.h"

#include "client/app/client.h"
#include "client/app/core/command_line.h"
#include "client/app/core/crash.h"
#include "client/app/core/fatal_error.h"
#include "client/app/core/graphics_api.h"
#include "client/app/core/log.h"
#include "client/app/core/product.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "platform/heap.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string.h>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <utility>

namespace drovik {
namespace {

constexpr const char* kTokenVariable = "DROVIK_GAME_TOKEN";

std::string demangledName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Whether one of `words` stands where an option is read: the value of an option that takes one
// (a player called "--capture", a world called "-h") is never counted.
bool anyArgumentIs(int argc, const char* const* argv, std::initializer_list<std::string_view> words) {
    for (int i = 1; i < argc; ++i) {
        for (std::string_view word : words)
            if (word == argv[i]) return true;
        if (optionTakesValue(argv[i])) ++i;
    }
    return false;
}

}  // namespace

std::string takeAccessToken() {
    char* value = std::getenv(kTokenVariable);
    std::string token = value ? value : "";
    // The value's bytes stay where the environment put them (the process's first environment
    // block, which /proc/<pid>/environ shows for the whole run): they are cleared before the
    // variable goes, so no child inherits it and nothing can read it back.
    if (value) explicit_bzero(value, std::strlen(value));
    unsetenv(kTokenVariable);
    return token;
}

bool isQuietRun(int argc, const char* const* argv) {
    return anyArgumentIs(argc, argv, {"--capture", "--background"});
}

bool isHelpRequest(int argc, const char* const* argv) { return anyArgumentIs(argc, argv, {"--help", "-h"}); }

std::string argumentLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        std::string_view argument = argv[i];
        line += argument;
        if ((argument == "--username" || argument == "--uuid") && i + 1 < argc) {
            line += " <hidden>";
            ++i;
        }
    }
    return line;
}

std::string fatalHeading(const std::exception& error) { return "fatal error: " + demangledName(typeid(error)); }

void showCrashNotice(const std::string& reportPath) {
    fatalError("Drovik has crashed",
               "Drovik stopped because of an error. What happened and where is written to:\n\n" + reportPath);
}

std::string runningProgram() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::function<void(const char*)> makeCrashNotice(bool quiet, std::string program) {
    if (quiet || program.empty()) return [](const char*) {};
    // The crashed process may no longer allocate: another run of this program shows the box,
    // started without touching the heap, and the crashed one ends at once.
    return [program = std::move(program)](const char* report) {
        const char* arguments[] = {program.c_str(), kCrashNoticeSwitch, report, nullptr};
        platform::startFromCrashHandler(arguments);
    };
}

int runMain(int argc, const char* const* argv) {
    // Freed blocks stay with the process for reuse: llvmpipe takes and frees a multi-draw's
    // buffers of several megabytes every frame, and with glibc's own limits each frame faulted
    // their pages in again (four times the render CPU of a moving view).
    platform::keepFreedMemoryAsClient();
    // The notice of a crashed run (see makeCrashNotice): nothing else happens in this run.
    if (argc == 3 && std::string_view(argv[1]) == kCrashNoticeSwitch) {
        showCrashNotice(argv[2]);
        return 0;
    }
    // Process set-up: whether this program carries the Vulkan back end (core sits below it), and
    // line-buffered standard output.
    setVulkanBackEndCompiledIn(vulkan::isCompiledIn());
    static std::once_flag buffering;
    std::call_once(buffering, [] { std::setvbuf(stdout, nullptr, _IOLBF, 4096); });

    const bool quiet = isQuietRun(argc, argv);
    const bool help = isHelpRequest(argc, argv);

    log::StartOptions logOptions;
    logOptions.program = std::string(versionLine());
    logOptions.arguments = argumentLine(argc, argv);
    logOptions.echoToConsole = true;
    logOptions.keepFiles = 15;
    logOptions.usePerUserFolder = !help && !quiet;
    log::start(logOptions);

    log::installCrashHandlers(makeCrashNotice(quiet, runningProgram()));

    int exitCode = 0;
    try {
        std::optional<ClientOptions> options(parseOptions(argc, argv));
        if (options->help) {
            std::fputs(usageText().c_str(), stdout);
            std::fflush(stdout);
            exitCode = 0;
        } else {
            options->accessToken = takeAccessToken();
            Client client(std::move(*options));
            options.reset();
            exitCode = client.run();
        }
    } catch (const std::exception& error) {
        const std::string heading = fatalHeading(error);
        log::reportFatal(heading, error.what());
        if (quiet) {
            std::fprintf(stderr, "[drovik] fatal: %s\n", error.what());
            std::fflush(stderr);
        } else {
            fatalError("Drovik", error.what());
        }
        exitCode = 1;
    }

    log::finish(exitCode);
    return exitCode;
}

}  // namespace drovik
