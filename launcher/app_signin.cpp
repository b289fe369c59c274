// The App's sign-in jobs, the stored account's guarded writes and sign-out.
#include <condition_variable>
#include <memory>

#include "launcher/app.h"
#include "launcher/avatar.h"
#include "launcher/hashes.h"
#include "launcher/http.h"
#include "launcher/launcher_settings.h"
#include "launcher/util.h"
#include "launcher/zuriredev.h"

namespace launcher {
namespace {

using json = nlohmann::json;

const char* const kSigningIn = "Signing you in\u2026";
const char* const kChecking = "Checking your Zuriredev account\u2026";
const char* const kExpired = "Your sign-in has expired. Please sign in again.";

// A file that is already gone is no error here. Both callers hold accountMutex, so the removal
// cannot fall in the middle of a guarded save.
void removeAccountFile() {
    std::error_code ignored;
    std::filesystem::remove(accountPath(), ignored);
}

}  // namespace

// A job takes this number when it starts and hands it back with each write. Every sign-out raises
// it, so a job that began at 4 finds 5 afterwards and its late results are dropped.
uint64_t App::accountEpochNow() {
    std::lock_guard lock(accountMutex);
    return accountEpoch;
}

// The comparison and the write share one lock, so a sign-out comes either before both or after
// both. False means that a sign-out came since the epoch was taken, and that nothing was written.
bool App::saveAccountGuarded(const StoredAccount& account, uint64_t epoch, bool shortForm) {
    std::lock_guard lock(accountMutex);
    if (accountEpoch != epoch) return false;
    // The short form is the refresh token alone, for the moment when the rest of the account is
    // not known yet.
    if (shortForm) writeProtectedFile(accountPath(), account.refresh);
    else writeAccountFile(accountPath(), account);
    return true;
}

// The cancel flag goes up first, so that a running job stops waiting. The epoch then deals with a
// job that is already past its last look at the flag.
void App::signOut() {
    cancel = true;
    if (hooks.signInCanceller) hooks.signInCanceller();
    {
        std::lock_guard lock(accountMutex);
        // Raised under the same lock as the removal: a save that came earlier is deleted by the
        // next line, and a later one is refused for its old epoch.
        ++accountEpoch;
        removeAccountFile();
        // What "launcher.json" keeps of the account (its name, id and face) goes with it.
        if (loadSettings().contains("accountCheck")) updateSettings([](json& settings) { settings.erase("accountCheck"); });
    }
    // The avatar is changed inside the edit because the state lock guards it too; finishSignIn
    // sets it in the same way.
    updateState([&](json& s) {
        avatar.clear();
        s["phase"] = "signin";
        s["account"] = nullptr;
        s["auth"]["status"] = "signedOut";
        s["auth"]["error"] = nullptr;
        s["auth"]["message"] = "";
    });
}

namespace {

// Leaves "error" as it was, so a caller that wants an earlier error gone must clear it itself.
void setAuth(App& app, const char* status, const char* message) {
    app.updateState([&](json& s) {
        s["auth"]["status"] = status;
        s["auth"]["message"] = message;
    });
}

// Deletes "account.bin" after a refused refresh token, unless a sign-out came meanwhile.
void forgetExpired(App& app, uint64_t epoch) {
    // After a sign-out the file may already belong to a newer sign-in, so it is removed only while
    // the epoch is still the job's own.
    std::lock_guard lock(app.accountMutex);
    if (app.accountEpoch == epoch) removeAccountFile();
}

}  // namespace

// A cancelled request also comes back as a failure. That is what the player asked for, so it ends
// as plainly signed out, with no error shown.
void App::endSignIn(const Error& e) {
    if (cancel.load() || stopping.load()) return setAuth(*this, "signedOut", "");
    setAuthError(e);
}

// The sign-in jobs' requests end on a Cancel, a sign-out or the launcher's end: a token service
// that never answers holds neither the job thread nor the launcher's exit.
void App::silentSignInJob() {
    const RequestCancel requests(&cancel);
    // Taken before the stored account is read, so that a sign-out at any later point of the job is
    // noticed.
    const uint64_t epoch = accountEpochNow();
    updateState([](json& s) {
        s["phase"] = "signin";
        s["auth"]["error"] = nullptr;
    });
    if (const Error unset = unsetServices(ServiceUse::signIn); unset.failed()) return setAuthError(unset);
    const StoredAccount stored = readAccount(accountPath());
    if (stored.refresh.empty()) return setAuth(*this, "signedOut", "");
    if (auth.clientId.empty())
        return setAuthError({"not_configured", "This launcher has no Halvenor application id, so it cannot check your account."});
    setAuth(*this, "working", kSigningIn);
    const TokenResult renewed = auth.refresh(stored.refresh);
    if (renewed.tokens) return finishSignIn(*renewed.tokens, epoch);
    // Only "invalid_grant" says that the token itself was refused. After any other failure, such
    // as a lost connection, the file stays and the next start can try it again.
    if (renewed.error.code != "invalid_grant") return endSignIn(renewed.error);
    forgetExpired(*this, epoch);
    setAuth(*this, "signedOut", kExpired);
}

// Tries the stored refresh token first and opens the window only when there is none or it was
// refused. Unlike the silent job, a refused token does not end the job here.
void App::signInJob() {
    const RequestCancel requests(&cancel);
    const uint64_t epoch = accountEpochNow();
    if (auth.clientId.empty())
        return setAuthError({"not_configured", "This launcher has no Halvenor application id, so it cannot sign anyone in. "
                                               "See launcher/README.md."});
    if (const Error unset = unsetServices(ServiceUse::signIn); unset.failed()) return setAuthError(unset);
    updateState([](json& s) {
        s["auth"]["error"] = nullptr;
        s["auth"]["message"] = "";
    });
    const StoredAccount stored = readAccount(accountPath());
    if (!stored.refresh.empty()) {
        setAuth(*this, "working", kSigningIn);
        const TokenResult renewed = auth.refresh(stored.refresh);
        if (renewed.tokens) return finishSignIn(*renewed.tokens, epoch);
        if (renewed.error.code != "invalid_grant") return endSignIn(renewed.error);
        forgetExpired(*this, epoch);
    }
    if (!hooks.signInOpener) return setAuthError({"window", "There is no window to sign in with."});

    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::string url, error;
    };
    // Shared with the window's callback, because a cancelled job returns while the callback may
    // still be called later; the callback's own copy keeps the mutex and the fields alive.
    const auto wait = std::make_shared<Wait>();
    // Sent along with the request and compared with the answer below, so that the answer to some
    // other sign-in is not accepted.
    const std::string stateValue = randomHex(16);
    setAuth(*this, "waiting", "Finish signing in in the Halvenor window.");
    hooks.signInOpener(auth.authorizeUrl(stateValue), auth.redirectAddress(),
                       [wait](const std::string& url, const std::string& error) {
                           {
                               std::lock_guard lock(wait->mutex);
                               wait->url = url;
                               wait->error = error;
                               wait->done = true;
                           }
                           // Notified after the lock is released, so the woken job does not run
                           // straight into a mutex that is still held.
                           wait->cv.notify_all();
                       });
    std::string url, error;
    bool cancelled = false;
    {
        std::unique_lock lock(wait->mutex);
        while (!wait->done) {
            if (cancel.load() || stopping.load()) {
                cancelled = true;
                break;
            }
            signInPolls += 1;
            // Nobody notifies this condition for a cancel or for the launcher's end, so the wait
            // wakes every 100 ms to look at both flags. The loop tests done again each time, which
            // also covers a wake-up without cause.
            wait->cv.wait_for(lock, std::chrono::milliseconds(100));
        }
        url = wait->url;
        error = wait->error;
    }
    if (cancelled) {
        // Called with wait->mutex released, since the window's callback takes that mutex.
        if (hooks.signInCanceller) hooks.signInCanceller();
        return setAuth(*this, "signedOut", "");
    }
    if (error == "cancelled") return setAuth(*this, "signedOut", "");
    if (!error.empty()) return setAuthError({"window", "The sign-in window could not be shown: " + error});
    const AuthRedirect redirect = parseRedirect(url, auth.redirectAddress());
    if (!redirect.error.empty()) {
        if (redirect.error == "access_denied") return setAuthError({"declined", "The sign-in was declined."});
        std::string message = "Halvenor stopped the sign-in (" + redirect.error + ")";
        if (!redirect.errorDescription.empty()) message += ": " + redirect.errorDescription.substr(0, 200);
        return setAuthError({"service", message});
    }
    // Both must hold before the code is redeemed: there is a code, and the state is the one this
    // job sent.
    if (redirect.code.empty() || redirect.state != stateValue)
        return setAuthError({"bad_response", "Halvenor's answer to the sign-in was not understood. Please try again."});
    setAuth(*this, "working", kSigningIn);
    const TokenResult redeemed = auth.redeemCode(redirect.code);
    if (!redeemed.tokens) return endSignIn(redeemed.error);
    // The token is stored before the account steps, so if one of those fails, the next start can
    // go on from it without the window. finishSignIn replaces it with the full record.
    if (!redeemed.tokens->refresh.empty()) {
        StoredAccount shortForm;
        shortForm.refresh = redeemed.tokens->refresh;
        saveAccountGuarded(shortForm, epoch, true);
    } else {
        log("Halvenor sent no refresh token: the player will have to sign in again next time");
    }
    finishSignIn(*redeemed.tokens, epoch);
}

void App::finishSignIn(const HalvenorTokens& tokens) { finishSignIn(tokens, accountEpochNow()); }

// Turns the tokens into a signed-in account: stores it, fetches the face, then publishes the home
// page. The epoch is compared before each of the three results is kept, because a sign-out can
// come during any of the slow steps between them.
void App::finishSignIn(const HalvenorTokens& tokens, uint64_t epoch) {
    setAuth(*this, "working", kChecking);
    const AccountResult result = signInZuriredev(auth, tokens);
    if (!result.account) return endSignIn(result.error);
    const ZuriredevAccount& account = *result.account;
    const int64_t now = unixNow();
    StoredAccount stored{tokens.refresh, account.accessToken, now, account.accessLife};
    if (!saveAccountGuarded(stored, epoch)) return setAuth(*this, "signedOut", "");
    log(std::string("signed in; the account has a game profile: ") + (account.hasProfile ? "yes" : "no"));
    // Fetched without the account lock, so a sign-out need not wait for the network. An account
    // without a game profile has an empty face.
    const std::string face = account.hasProfile ? avatarFor(http, account.skinUrl, auth.settings) : std::string();
    {
        // Not after a sign-out that came while the face was fetched.
        std::lock_guard lock(accountMutex);
        if (accountEpoch != epoch) return;
        updateSettings([&](json& settings) {
            settings["accountCheck"] = accountCheckRecord(now, account.name, account.id, account.hasProfile, face);
        });
    }
    // The status and the data check are worked out before the lock is taken, which keeps the
    // locked part short.
    const std::string status = gameStatus();
    const bool data = installedTablesDir(files, options.gameVersion).has_value();
    // Published only while no sign-out came since the job began (the check and the change under
    // the account lock, so a sign-out cannot slip between them).
    std::lock_guard lock(accountMutex);
    // The "working" status set by this job may have landed after the sign-out's own edit, so
    // "signedOut" is written once more; otherwise the page would go on showing a sign-in.
    if (accountEpoch != epoch) {
        updateState([](json& s) {
            s["auth"]["status"] = "signedOut";
            s["auth"]["message"] = "";
        });
        return;
    }
    // Here updateState takes the state lock while the account lock is held. No edit may therefore
    // take accountMutex, as the opposite order could leave two threads waiting for each other.
    updateState([&](json& s) {
        avatar = face;
        s["phase"] = "home";
        s["auth"]["status"] = "signedIn";
        s["auth"]["message"] = "";
        s["auth"]["error"] = nullptr;
        s["account"] = accountJson(account, avatar);
        s["game"]["status"] = status;
        s["game"]["data"] = data;
        s["game"]["error"] = nullptr;
    });
}

}  // namespace launcher
