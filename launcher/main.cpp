// The launcher program: its command line, the one-shot modes (signature report, tables and
// install self-tests), the single instance, the App and its window, the capture and the sign-in
// self-test.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "launcher/app.h"
#include "launcher/client_program.h"
#include "launcher/entry.h"
#include "launcher/game_files.h"
#include "launcher/http.h"
#include "launcher/modvane.h"
#include "launcher/service_settings.h"
#include "launcher/runtime_setup.h"
#include "launcher/util.h"
#include "launcher/web_host.h"
#include "platform/message_box.h"
#include "platform/webview/webview.h"

// The bytes the program carries, placed by the resources object.
extern "C" const unsigned char drovik_resource_client[], drovik_resource_client_end[];
extern "C" const unsigned char drovik_resource_page[], drovik_resource_page_end[];

namespace {

namespace fs = std::filesystem;
using launcher::Args;
using launcher::log;

// The version is spelled out again in kUserAgent, so the two have to be changed together.
constexpr const char* kVersion = "1.4.0";
// The one game version the self-tests install and search for, and the one handed to the App.
constexpr const char* kGameVersion = "26.3";
constexpr const char* kUserAgent = "DrovikLauncher/1.4.0";
constexpr const char* kTitle = "Drovik Launcher";

// The length is the distance between the two symbols, with `end` just past the last byte. The span
// owns nothing; it points into the program's own data.
launcher::ByteSpan span(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<size_t>(end - begin)};
}
launcher::ByteSpan clientResource() { return span(drovik_resource_client, drovik_resource_client_end); }
launcher::ByteSpan pageResource() { return span(drovik_resource_page, drovik_resource_page_end); }

// The file gives the verdict as text and the returned value is the exit code, 0 or 1. The code
// depends on `passed` alone, not on whether the file could be written.
int writeVerdict(const fs::path& file, bool passed, const std::string& detail) {
    launcher::writeFileAtomic(file, (passed ? "ok: " : "failed: ") + detail);
    return passed ? 0 : 1;
}

int selfTestTables(const fs::path& folder) {
    const auto http = launcher::makeHttpClient(kUserAgent);
    launcher::GameFiles files(*http, folder, launcher::defaultTablesSource());
    std::string last;
    const launcher::Progress progress = [&](const launcher::InstallProgress& p) { last = p.label; };
    std::atomic<bool> cancel{false};
    const launcher::InstallResult result = files.installTables(kGameVersion, progress, cancel);
    const fs::path verdict = folder / "selftest-tables.txt";
    if (!result.installed) return writeVerdict(verdict, false, result.error.message);
    // The installer's own success is not taken as proof: each expected table must also stand in
    // the version folder as a regular file. With the error argument, a missing file gives false
    // and no exception.
    for (const std::string& name : launcher::tableFiles()) {
        std::error_code error;
        if (!fs::is_regular_file(files.versionDir(kGameVersion) / name, error))
            return writeVerdict(verdict, false, "the tables are not complete");
    }
    return writeVerdict(verdict, true, last);
}

int selfTestInstall(const fs::path& folder) {
    const auto http = launcher::makeHttpClient(kUserAgent);
    launcher::GameFiles files(*http, folder, launcher::defaultTablesSource());
    // Holds the label of the latest progress report, which becomes the detail of a passing
    // verdict. The callback captures it by reference, so it has to outlive the install.
    std::string last;
    int32_t previous = -1;
    const launcher::Progress progress = [&](const launcher::InstallProgress& p) {
        last = p.label;
        const std::string line = launcher::installProgressLine(p.label, p.done, p.total, previous);
        if (!line.empty()) log(line);
    };
    std::atomic<bool> cancel{false};
    const launcher::InstallResult result = files.install(kGameVersion, progress, cancel);
    const fs::path verdict = folder / "selftest-install.txt";
    if (!result.installed) return writeVerdict(verdict, false, result.error.message);
    // A second look after a reported success, as in the tables test, this time through
    // gameFilesReady.
    if (!launcher::gameFilesReady(files, kGameVersion)) return writeVerdict(verdict, false, "the files are not complete");
    return writeVerdict(verdict, true, last);
}

int writeModsTestResult(const fs::path& folder, bool passed, const std::string& detail) {
    return writeVerdict(folder / "selftest-mods.txt", passed, detail);
}

// The catalogue as the mods view uses it: the first page of the search, its icons, the checks of
// a marked optimisation mod, then the first candidate that installs into "mods" in the folder.
int selfTestMods(const fs::path& folder) {
    const auto http = launcher::makeHttpClient(kUserAgent);
    const launcher::ServiceSettings& services = launcher::serviceSettings();
    launcher::Modvane modvane(*http, services.modvaneApi, services);
    launcher::SearchQuery query;
    query.gameVersion = kGameVersion;
    const launcher::SearchResult found = modvane.search(query);
    if (!found.ok()) return writeModsTestResult(folder, false, "the search: " + found.error.message);
    const std::vector<launcher::ModHit>& hits = found.page->hits;
    if (hits.empty()) return writeModsTestResult(folder, false, std::string("the search found nothing for ") + kGameVersion);

    std::vector<std::string> addresses;
    for (const launcher::ModHit& hit : hits) addresses.push_back(hit.iconUrl);
    size_t pictures = 0;
    // Each non-empty icon adds 1, so missing pictures lower the count in the report but do not
    // fail the test.
    for (const std::string& icon : modvane.icons(addresses)) pictures += !icon.empty();

    size_t marked = 0;
    std::string refusedTitle;
    for (const launcher::ModHit& hit : hits) {
        if (!hit.blocked) continue;
        // All blocked hits are counted but only the first goes on to the check: with three of them
        // `marked` ends at 3 and checkProject runs once here.
        if (marked++ > 0) continue;
        const launcher::CheckResult check = modvane.checkProject(hit.projectId);
        if (!check.ok()) return writeModsTestResult(folder, false, hit.title + ": the check: " + check.error.message);
        // The search mark and the project check must agree, so a marked mod that the check lets
        // through fails the test.
        if (!check.verdict->flagged)
            return writeModsTestResult(folder, false,
                                       hit.title + " is marked as an optimization mod in the search but the check let it through");
        refusedTitle = hit.title;
    }

    // Keeps why the latest candidate was passed over; it is reported only when no candidate gets
    // as far as the install.
    std::string lastReason;
    for (const launcher::ModHit& hit : hits) {
        if (hit.blocked) continue;
        // A candidate passes the project check, the version lookup and the dependency check in
        // that order. Failing one of these moves on to the next hit, since it says something about
        // that mod and not about the catalogue as a whole.
        const launcher::CheckResult project = modvane.checkProject(hit.projectId);
        if (!project.ok() || project.verdict->flagged) {
            lastReason = hit.title + ": " + (project.ok() ? project.verdict->reason : project.error.message);
            continue;
        }
        const launcher::VersionResult version = modvane.findVersion(hit.projectId, kGameVersion, "");
        if (!version.ok()) {
            lastReason = hit.title + ": " + version.error.message;
            continue;
        }
        const launcher::CheckResult needs = modvane.checkDependencies(version.version->dependencies, hit.title);
        if (!needs.ok() || needs.verdict->flagged) {
            lastReason = hit.title + ": " + (needs.ok() ? needs.verdict->reason : needs.error.message);
            continue;
        }
        // The first install attempted decides the test: a failure here ends it and no further
        // candidate is tried.
        const launcher::ModInstallResult installed = modvane.install(*version.version, hit.title, folder / "mods", nullptr);
        if (!installed.ok()) return writeModsTestResult(folder, false, hit.title + ": " + installed.error.message);
        std::string detail = std::to_string(hits.size()) + " mods of " + std::to_string(found.page->totalHits) + ", " +
                             std::to_string(pictures) + " pictures, " + std::to_string(marked) + " optimization mods marked";
        if (!refusedTitle.empty()) detail += " (" + refusedTitle + " refused by the check)";
        detail += ", installed " + hit.title + " " + installed.mod->versionNumber + " as " + installed.mod->fileName;
        return writeModsTestResult(folder, true, detail);
    }
    return writeModsTestResult(folder, false,
                               std::string("no mod of the first page had a .jar for ") + kGameVersion + " (" + lastReason + ")");
}

// The single instance: a lock on "launcher.lock" in the home folder, and the holder listening on
// "launcher.sock" beside it so that a second start can ask it to present its window.
class SingleInstance {
public:
    // False when another launcher holds the lock (it has then been asked to present itself).
    bool acquire(const fs::path& home) {
        std::error_code ignored;
        fs::create_directories(home, ignored);
        // O_CLOEXEC keeps the descriptor out of programs started from here; one that inherited it
        // would hold the lock after the launcher had closed.
        lockFd_ = ::open((home / "launcher.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) return true;  // no lock to be had: run on
        const std::string socketPath = (home / "launcher.sock").string();
        // LOCK_NB makes a second start return at once instead of waiting. The kernel drops the
        // lock when its holder ends, even by a crash, so a leftover lock file does not block the
        // next start.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            askToPresent(socketPath);
            return false;
        }
        // Runs only with the lock held, because it replaces the socket file. It reports no
        // failure: without a socket the launcher still runs, and a second start finds the lock
        // taken but nobody to ask.
        listen(socketPath);
        return true;
    }
    // The call to run when a second start asks (from the listening thread).
    std::function<void()> onPresent;

    // The order matters: the flag is set, then shutdown wakes the thread blocked in accept4, then
    // the thread is joined. Closing the socket before the join could let the thread use a
    // descriptor number that had been given out again. The lock goes last, so no other launcher
    // takes over while this one is still listening.
    ~SingleInstance() {
        stop_ = true;
        if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
        if (listener_.joinable()) listener_.join();
        if (listenFd_ >= 0) ::close(listenFd_);
        if (lockFd_ >= 0) ::close(lockFd_);
    }

private:
    static bool address(const std::string& path, sockaddr_un& out) {
        std::memset(&out, 0, sizeof out);
        out.sun_family = AF_UNIX;
        // The path has to fit together with its terminating zero. With the 108 bytes Linux gives
        // sun_path, 107 characters pass and 108 are refused.
        if (path.size() >= sizeof out.sun_path) return false;
        std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
        return true;
    }
    static void askToPresent(const std::string& path) {
        sockaddr_un a;
        if (!address(path, a)) return;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        // A connect that fails is passed over in silence; the second start ends either way.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            // The array includes a terminating zero, which `sizeof word - 1` leaves out: 8 bytes
            // are sent.
            const char word[] = "present\n";
            (void)::write(fd, word, sizeof word - 1);
        }
        ::close(fd);
    }
    void listen(const std::string& path) {
        sockaddr_un a;
        if (!address(path, a)) return;
        ::unlink(path.c_str());  // the lock is ours: a socket left there is stale
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0) return;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 4) != 0) {
            ::close(listenFd_);
            // Back to -1, so that the destructor neither shuts down nor closes a descriptor that
            // is already closed.
            listenFd_ = -1;
            return;
        }
        ::chmod(path.c_str(), 0600);
        listener_ = std::thread([this] {
            while (!stop_) {
                const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                // An interrupted call is tried again; any other error ends the thread, which is
                // also how the destructor's shutdown gets it out of the loop.
                if (client < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                // Zeroed and read one byte short of its size, so the text stays terminated for the
                // comparison. Only the first 7 characters are compared, so the line break sent
                // after the word does not matter.
                char word[16] = {};
                const ssize_t n = ::read(client, word, sizeof word - 1);
                ::close(client);
                if (n > 0 && std::strncmp(word, "present", 7) == 0 && onPresent) onPresent();
            }
        });
    }

    int lockFd_ = -1, listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread listener_;
};

// The capture: waits for the page (at most 30 s, in 100 ms steps), then `waitMs`, takes the
// picture, writes its record and closes the launcher.
void armCapture(launcher::WebHost& host, const fs::path& file, int32_t waitMs, int32_t waited) {
    host.after(100, [&host, file, waitMs, waited] {
        // Each round schedules the next with 100 added to `waited`. At 30000 the capture goes
        // ahead even if the page never loaded, so the run still ends with a record. The path is
        // captured by value because these callbacks run after this function has returned.
        if (!host.pageLoaded() && waited < 30000) return armCapture(host, file, waitMs, waited + 100);
        host.after(waitMs, [&host, file] {
            host.capture(file, [&host, file](bool captured) {
                fs::path record = file;
                // Appended to the whole name, not put in place of the extension: "shot.png" gets
                // the record "shot.png.txt".
                record += ".txt";
                std::ofstream out(record, std::ios::trunc);
                out << "{\"captured\": " << (captured ? "true" : "false")
                    << ", \"startedMs\": " << static_cast<long long>(launcher::uptimeMs())
                    << ", \"browserPid\": " << static_cast<unsigned long>(::getpid()) << "}\n";
                // Closed before the window is asked to close, so the record is complete by the
                // time the launcher ends.
                out.close();
                host.postClose();
            });
        });
    });
}

// Both start as false and are set only by the test's callbacks, so a run that times out before
// them counts as failed. The callbacks hold a reference, so the object has to outlive the window's
// run.
struct SignInChecks {
    bool redirect = false, cancel = false;
};

// Runs two sign-ins in a row, the second started from the first one's callback: one that reaches
// the redirect address and one that is cancelled. It waits up to 20 s for the page and then goes
// ahead regardless.
void armSignInTest(launcher::WebHost& host, SignInChecks& checks, const std::string& redirectAddress, int32_t waited) {
    host.after(100, [&host, &checks, redirectAddress, waited] {
        if (!host.pageLoaded() && waited < 20000) return armSignInTest(host, checks, redirectAddress, waited + 100);
        // The start address is already the redirect address with a query, so the request should
        // finish at once and hand back this exact address, with no sign-in service involved.
        const std::string start = redirectAddress + "?code=selftest&state=s1";
        host.requestSignIn(start, redirectAddress, [&host, &checks, start, redirectAddress](const std::string& url,
                                                                                               const std::string& error) {
            checks.redirect = url == start && error.empty();
            log("sign-in self-test, redirect: " + (checks.redirect ? std::string("ok") : "FAILED (" + url + " / " + error + ")"));
            // A blank page never leads to the redirect address, so this request stays open until
            // the cancel scheduled below ends it.
            host.requestSignIn("about:blank", redirectAddress, [&host, &checks](const std::string& url2,
                                                                                const std::string& error2) {
                checks.cancel = url2.empty() && error2 == "cancelled";
                log("sign-in self-test, cancel: " +
                    (checks.cancel ? std::string("ok") : "FAILED (" + url2 + " / " + error2 + ")"));
                host.postClose();
            });
            // Scheduled after the second request is made, with 700 ms for it to open, so that the
            // cancel meets a sign-in in progress.
            host.after(700, [&host] { host.postCancelSignIn(); });
        });
    });
}

// The one-shot modes return before the single instance is taken, so they also work beside an open
// launcher. After them come the lock, the runtime check, the App, the window and its run, and last
// the teardown.
int launcherMain(const Args& args) {
    const bool quiet = launcher::quietRun(args);
    log(std::string("Drovik Launcher ") + kVersion + " starting");
    if (!args.verifySignaturePath.empty()) {
        const launcher::SignatureCheck check = launcher::checkSignature(args.verifySignaturePath, "");
        const std::string what = "signature of " + args.verifySignaturePath;
        // The exit code tells the three results apart: 0 for signed, 2 for unsigned and 1 for
        // refused.
        if (check.status == 1) {
            log(what + ": signed by " + check.signer);
            return 0;
        }
        if (check.status == 0) {
            log(what + ": unsigned (accepted only while this launcher expects no publisher)");
            return 2;
        }
        log(what + ": refused, " + check.reason);
        return 1;
    }
    if (!args.selfTestTablesDir.empty()) return selfTestTables(args.selfTestTablesDir);
    if (!args.selfTestInstallDir.empty()) return selfTestInstall(args.selfTestInstallDir);
    if (!args.selfTestModsDir.empty()) return selfTestMods(args.selfTestModsDir);

    SingleInstance instance;
    // Null while there is no window; the hooks look here on each call. It is atomic because the
    // instance's listening thread reads it too.
    std::atomic<launcher::WebHost*> hostPointer{nullptr};
    if (!quiet) {
        // Set before acquire, which starts the thread that reads it.
        instance.onPresent = [&hostPointer] {
            if (launcher::WebHost* host = hostPointer.load()) host->postMinimized(false);
        };
        // The running launcher has been asked to show itself, so this start ends as a success. A
        // quiet run skips the whole block: it neither takes the lock nor disturbs an open
        // launcher.
        if (!instance.acquire(launcher::homeDir())) return 0;
    }

    const auto http = launcher::makeHttpClient(kUserAgent);
    // Tested before the App and the window are made, since neither is of use without the runtime.
    // The text goes to the log as well as to the message box.
    if (!launcher::webView2RuntimeInstalled()) {
        const std::string text =
            "Drovik Launcher shows its window with WebKitGTK 4.1, which this computer does not have. "
            "Install the package libwebkit2gtk-4.1-0 and start the launcher again.";
        log(text);
        drovik::platform::showErrorBox(kTitle, text);
        return 1;
    }

    launcher::App::Options options;
    options.gameVersion = kGameVersion;
    options.tables = launcher::defaultTablesSource();
    options.clientId = launcher::msClientId();
    // The sign-in self-test also runs in demo mode, and its scenario takes precedence over one
    // given for the mock.
    options.demo = args.mock || args.selfTestSignIn;
    options.demoScenario = args.selfTestSignIn ? "signin" : args.mockScenario;

    // The hooks do nothing while there is no window.
    const auto with = [&hostPointer](auto call) {
        // Wraps a call so that the window is looked up when the hook runs, not when it is built.
        // This lets the hooks be handed to the App before the window exists.
        return [&hostPointer, call](auto&&... a) {
            if (launcher::WebHost* host = hostPointer.load()) call(*host, a...);
        };
    };
    launcher::App::Hooks hooks;
    hooks.postToPage = with([](launcher::WebHost& h, const std::string& text) { h.postToPage(text); });
    hooks.setMinimized = with([](launcher::WebHost& h, bool minimized) { h.postMinimized(minimized); });
    hooks.closeWindow = with([](launcher::WebHost& h) { h.postClose(); });
    hooks.minimizeWindow = with([](launcher::WebHost& h) { h.minimize(); });
    hooks.startWindowDrag = with([](launcher::WebHost& h) { h.startDrag(); });
    // Not built with the wrapper above, because doing nothing would leave the sign-in without an
    // answer: with no window, `done` is called at once with an error.
    hooks.signInOpener = [&hostPointer](const std::string& url, const std::string& redirect,
                                        std::function<void(const std::string&, const std::string&)> done) {
        launcher::WebHost* host = hostPointer.load();
        if (!host) return done("", "there is no window");
        host->requestSignIn(url, redirect, std::move(done));
    };
    hooks.signInCanceller = with([](launcher::WebHost& h) { h.postCancelSignIn(); });

    // Made before the window, whose message handler leads to it. hostPointer is still null here,
    // so hooks called this early have no effect.
    auto app = std::make_unique<launcher::App>(*http, options, hooks, clientResource());
    std::atomic<launcher::App*> appPointer{app.get()};

    launcher::WebHost::Options hostOptions;
    hostOptions.title = kTitle;
    hostOptions.width = 1100;
    hostOptions.height = 700;
    hostOptions.devtools = args.devtools;
    hostOptions.page = args.page;
    hostOptions.hidden = !args.screenshotPath.empty() || args.selfTestSignIn;
    launcher::WebHost::Handlers handlers;
    // Page messages go to the App and its reply is returned; once appPointer is cleared, the reply
    // is an empty text.
    handlers.onMessage = [&appPointer](const std::string& text) {
        launcher::App* a = appPointer.load();
        return a ? a->handleMessage(text) : std::string();
    };
    auto host = std::make_unique<launcher::WebHost>(hostOptions, handlers, pageResource());
    hostPointer = host.get();

    int result = 0;
    SignInChecks checks;
    // A failure only sets the result and falls through, so the teardown below runs in both cases.
    if (!host->create()) {
        log("the window could not be created");
        result = 1;
    } else {
        log("window shown after " + std::to_string(static_cast<long long>(launcher::uptimeMs())) + " ms");
        if (!args.screenshotPath.empty()) {
            // A capture shows the page at rest: nothing moves, so that the picture does not
            // depend on when it was taken (and no animation is drawn while it waits).
            drovik::platform::webview::setReducedMotion(true);
            armCapture(*host, args.screenshotPath, args.waitMs, 0);
        }
        if (args.selfTestSignIn) {
            armSignInTest(*host, checks, app->auth.redirectAddress(), 0);
            // An upper limit for the whole test, longer than its 20 s wait for the page. If it
            // strikes before both checks have passed, the exit code is 3.
            host->after(30000, [&host] {
                log("sign-in self-test: timed out");
                host->postClose();
            });
        }
        result = host->run();
        // Replaces the result of the run: the test passes only when both the redirect and the
        // cancel were seen.
        if (args.selfTestSignIn) result = checks.redirect && checks.cancel ? 0 : 3;
    }
    // Hooks are cut off from the window first, then the App stops while the window object still
    // exists, and only then are page messages cut off from the App. The window is destroyed before
    // the App that its handler refers to.
    hostPointer = nullptr;
    app->stop();
    appPointer = nullptr;
    log("Drovik Launcher closed");
    host.reset();
    app.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    launcher::keepFreedHeap();
    // Leaves out the program's own name, so parseArgs gets only what was given after it.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return launcherMain(launcher::parseArgs(arguments));
}
