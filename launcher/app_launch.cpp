// The launch of the client: the program written out, the game token reused or renewed, the game
// files installed, the program checked against the bytes the launcher carries, and the client
// started with the token in its own environment only.
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "launcher/app.h"
#include "launcher/client_program.h"
#include "launcher/http.h"
#include "launcher/launcher_settings.h"
#include "launcher/util.h"
#include "launcher/zuriredev.h"
#include "platform/process.h"

// Carries one launch from the Play button to the end of the game. launchJob runs on the job thread
// and goes through fixed stages: client program, account, game files, program check, start and
// wait. A stage that fails or is cancelled sets the state the page should show and returns, so
// nothing after it runs. The helpers decide whether the stored token can be reused, build the
// command line and environment, and wait for the process. The account epoch read at the start
// guards the later changes to the stored account.
extern char** environ;

namespace launcher {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kTokenVariable = "DROVIK_GAME_TOKEN";

// The launcher's environment with the token added (an inherited one replaced). The launcher's
// own environment is never changed.
std::vector<std::string> clientEnvironment(const std::string& token) {
    std::vector<std::string> out;
    const size_t nameLength = std::strlen(kTokenVariable);
    for (char** entry = environ; entry && *entry; ++entry) {
        // The '=' must follow the name directly, so a longer name such as DROVIK_GAME_TOKEN_X is
        // kept. Equal first characters also prove that the entry is long enough for this index.
        if (std::strncmp(*entry, kTokenVariable, nameLength) == 0 && (*entry)[nameLength] == '=') continue;
        out.emplace_back(*entry);
    }
    out.push_back(std::string(kTokenVariable) + "=" + token);
    return out;
}

// Waits for the client in slices of 500 ms while the launcher is not stopping; the client is
// reaped when it ended, and left running otherwise.
void waitForClient(App& app, pid_t pid) {
    // A pidfd becomes readable when the process ends, so poll can wait for that; where the call
    // fails, the loop falls back to asking waitpid twice a second.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (!app.stopping.load()) {
        bool ended = false;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int r = ::poll(&p, 1, 500);
            // Zero is a timeout and an interrupted poll is simply tried again; other errors go on
            // to the blocking waitpid below.
            ended = r > 0 || (r < 0 && errno != EINTR);
        } else {
            int status = 0;
            // WNOHANG gives 0 while the client runs. Any other result means it is already reaped
            // or cannot be waited for, and the waitpid below then returns at once.
            ended = ::waitpid(pid, &status, WNOHANG) != 0;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (ended) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            break;
        }
        // Counts the passes that found the client still running.
        app.launchWaitSlices += 1;
    }
    if (pidfd >= 0) ::close(pidfd);
}

}  // namespace

// The token must have more than ten minutes left. With accessAt 1000 and accessLife 86400 the end
// is 86800: a now of 86799 passes and 86800 does not. A life of 600 seconds or less fails from the
// start.
bool canReuseGameToken(const StoredAccount& stored, bool checkAccepted, int64_t now) {
    if (!checkAccepted || stored.access.empty() || stored.accessLife <= 0) return false;
    // now < accessAt + accessLife - 600, without overflow on odd records.
    const long double end = static_cast<long double>(stored.accessAt) + stored.accessLife - 600;
    return static_cast<long double>(now) < end;
}

std::vector<std::string> clientCommandLine(const fs::path& program, const fs::path& versionFolder,
                                           const std::string& name, const std::string& uuid,
                                           const std::optional<fs::path>& tables) {
    std::vector<std::string> line = {program.string(), "--assets", (versionFolder / "assets").string(),
                                     "--username", name, "--uuid", uuid};
    // The tables folder is passed when it differs from the version folder; with no tables found,
    // or the same folder, the option is left out.
    if (tables && *tables != versionFolder) {
        line.push_back("--data");
        line.push_back(tables->string());
    }
    line.push_back("--size");
    line.push_back("1280x720");
    return line;
}

void App::launchJob() {
    // Taken before the account is read, so a change of epoch during the job can be noticed before
    // the account file is removed or the check recorded.
    const uint64_t epoch = accountEpochNow();
    // Cancel ends the requests of the account check and of the version lookup too, not only the
    // downloads; what failed because of it is no error to show.
    const RequestCancel requests(&cancel);
    // The status is worked out from the files again, so the page returns to ready or missing
    // instead of staying at working.
    const auto endCancelled = [this] {
        const std::string status = gameStatus();
        updateState([&](json& s) { s["game"]["status"] = status; });
    };
    setGameProgress("working", {"client", "Preparing the Drovik client", 0, 0});
    const fs::path home = homeDir();
    const ClientResult client = installClient(home, clientProgram);
    if (!client.ok) return setGameError(client.error);

    setGameProgress("working", {"account", "Checking your account", 0, 0});
    StoredAccount stored = readAccount(accountPath());
    if (stored.refresh.empty()) {
        updateState([](json& s) {
            s["phase"] = "signin";
            s["account"] = nullptr;
            s["auth"]["status"] = "signedOut";
        });
        return;
    }
    json check;
    // One reading serves the check, the reuse test and the new accessAt. It is taken before the
    // requests, so a renewed token is counted as slightly older than it is, not younger.
    const int64_t now = unixNow();
    const bool accepted = readAccountCheck(loadSettings(), check, now);
    ZuriredevAccount account;
    // The fields of check are read in this branch alone, because canReuseGameToken refuses when
    // the check was not accepted.
    if (canReuseGameToken(stored, accepted, now)) {
        account.name = check["name"].get<std::string>();
        account.id = check["uuid"].get<std::string>();
        account.hasProfile = true;
        account.accessToken = stored.access;
        log("the sign-in is still good: starting the game without asking Halvenor again");
    } else {
        if (const Error unset = unsetServices(ServiceUse::signIn); unset.failed()) return setGameError(unset);
        TokenResult renewed = auth.refresh(stored.refresh);
        // A refused refresh token is tried once more before the user is signed out; the second
        // answer decides.
        if (!renewed.tokens && renewed.error.code == "invalid_grant" && !cancel.load())
            renewed = auth.refresh(stored.refresh);
        // Tested before the invalid_grant branch, so a cancelled launch does not go on to delete
        // the stored account.
        if (!renewed.tokens && cancel.load()) return endCancelled();
        if (!renewed.tokens) {
            // Other failures, such as an unreachable service, show as a game error and leave the
            // account file for another try.
            if (renewed.error.code != "invalid_grant") return setGameError(renewed.error);
            {
                std::lock_guard lock(accountMutex);
                // Compared under accountMutex: if the epoch has moved on, the file may belong to a
                // newer sign-in and stays.
                if (accountEpoch == epoch) {
                    std::error_code ignored;
                    fs::remove(accountPath(), ignored);
                }
            }
            updateState([](json& s) {
                s["phase"] = "signin";
                s["account"] = nullptr;
                s["auth"]["status"] = "signedOut";
                s["auth"]["message"] = "Your sign-in has expired. Please sign in again.";
            });
            return;
        }
        const AccountResult chain = signInZuriredev(auth, *renewed.tokens);
        if (!chain.account && cancel.load()) return endCancelled();
        if (!chain.account) return setGameError(chain.error);
        account = *chain.account;
        // A reply may come without a new refresh token; the old one is then kept instead of being
        // overwritten with nothing.
        if (!renewed.tokens->refresh.empty()) stored.refresh = renewed.tokens->refresh;
        stored.access = account.accessToken;
        stored.accessAt = now;
        stored.accessLife = account.accessLife;
        if (saveAccountGuarded(stored, epoch)) {
            std::string face;
            {
                // The avatar is copied in its own block, so stateMutex is released before
                // accountMutex is taken and the two are not held together here.
                std::lock_guard lock(stateMutex);
                face = avatar;
            }
            std::lock_guard lock(accountMutex);
            // The epoch is compared again because the account may have changed since
            // saveAccountGuarded returned.
            if (accountEpoch == epoch)
                updateSettings([&](json& settings) {
                    settings["accountCheck"] = accountCheckRecord(now, account.name, account.id, account.hasProfile, face);
                });
        }
    }
    updateState([&](json& s) { s["account"] = accountJson(account, avatar); });
    // Without a profile the launch ends before any game files are downloaded, with the account
    // shown and the status back to ready or missing.
    if (!account.hasProfile) {
        const std::string status = gameStatus();
        updateState([&](json& s) { s["game"]["status"] = status; });
        return;
    }

    if (!gameFilesReady(files, options.gameVersion)) {
        if (const Error unset = unsetServices(ServiceUse::install); unset.failed()) return setGameError(unset);
        const InstallResult installed = files.install(
            options.gameVersion, [this](const InstallProgress& p) { setGameProgress("working", p); }, cancel);
        if (!installed.installed) {
            // Either sign of a cancel is enough to skip the error; a cancelled install ends as
            // missing with the error cleared.
            if (installed.error.code != "cancelled" && !cancel.load()) return setGameError(installed.error);
            updateState([](json& s) {
                s["game"]["status"] = "missing";
                s["game"]["error"] = nullptr;
            });
            return;
        }
    }
    // The last look at cancel: from here on a cancel request no longer stops the launch.
    if (cancel.load()) return endCancelled();

    setGameProgress("working", {"start", "Starting Drovik", 0, 0});
    // Looked up after the install, so tables that it has just written are found.
    const std::optional<fs::path> tables = installedTablesDir(files, options.gameVersion);
    const std::vector<std::string> line =
        clientCommandLine(client.path, files.versionDir(options.gameVersion), account.name, account.id, tables);
    log("starting the client; game data: " + (tables ? tables->string() : std::string("none found")));
    updateState([&](json& s) { s["game"]["data"] = tables.has_value(); });

    const SignatureCheck signature = checkSignature(client.path, "");
    // Status 2 ends the launch and 1 logs the signer; other values go on as unsigned. All that go
    // on must still pass the clientIsCurrent test below.
    if (signature.status == 2)
        return setGameError({"untrusted", "The Drovik client could not be verified (" + signature.reason +
                                              "). Nothing was started."});
    if (signature.status == 1) log("client signed by " + signature.signer);
    else log("client is unsigned (a development build)");
    // An unsigned program could have been swapped since it was written out: it must still be
    // the program this launcher carries.
    if (!clientIsCurrent(home, clientProgram))
        return setGameError({"untrusted", "The Drovik client could not be verified (it is not the program this "
                                          "launcher carries). Nothing was started."});

    // The client starts in its own program's folder and gets the token through the environment,
    // not through the command line.
    const drovik::platform::StartedProcess started = drovik::platform::startProcess(
        line, clientEnvironment(account.accessToken), client.path.parent_path().string());
    if (!started.started())
        return setGameError({"spawn", "The game could not be started (error " + std::to_string(started.errorNumber) + ")."});
    log("started the client, process " + std::to_string(started.pid));
    updateState([](json& s) {
        s["game"]["status"] = "running";
        s["game"]["label"] = "Drovik is running";
        s["game"]["error"] = nullptr;
    });
    if (hooks.setMinimized) hooks.setMinimized(true);
    // This holds the job thread until the client ends or the launcher stops, so jobRunning stays
    // set and a new job is answered with busy meanwhile.
    waitForClient(*this, started.pid);
    if (hooks.setMinimized) hooks.setMinimized(false);
    // Read from disk again rather than assumed, since the files may have changed while the game
    // ran.
    const std::string status = gameStatus();
    updateState([&](json& s) { s["game"]["status"] = status; });
}

}  // namespace launcher
