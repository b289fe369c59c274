/*
 * Filters what may reach the desktop's handler and then starts it with an argument list. Links are
 * checked as text alone, while other targets are checked against the file system; both paths end
 * in the same launch step. That step uses a replaceable launcher, which is shared by all threads
 * and guarded by a mutex.
 */
#include "client/app/core/shell.h"

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "platform/process.h"

#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

namespace drovik {
namespace {

constexpr const char* kOpener = "xdg-open";

std::mutex launcherMutex;
ProcessLauncher launcher;

bool launch(const std::vector<std::string>& arguments) {
    // The launcher is copied under the lock and called without it, so it may itself call
    // setProcessLauncher without deadlocking, and a replacement cannot destroy it in mid-call.
    ProcessLauncher current;
    {
        std::lock_guard lock(launcherMutex);
        current = launcher;
    }
    if (current) return current(arguments);
    std::string error;
    if (platform::startDetached(arguments, &error)) return true;
    log::logTagged(log::Warn, "client", "%s", error.c_str());
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool acceptableWebLink(std::string_view url) {
    if (!startsWith(url, "https://") && !startsWith(url, "http://")) return false;
    if (url.size() > 2000) return false;
    for (char ch : url) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
        switch (c) {
        case '"': case '<': case '>': case '\\': case '^': case '|': return false;
        default: break;
        }
    }
    return url.size() > url.find("://") + 3;
}

// What may be handed to the desktop's handler as a file: an existing folder, or an existing
// regular file that the handler would not run (no execute bit, no desktop entry).
bool openableFile(const std::filesystem::path& path, const std::filesystem::file_status& status) {
    // Folders are accepted before the permission test, because their execute bits only mean that
    // they may be entered.
    if (std::filesystem::is_directory(status)) return true;
    if (!std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
        return false;
    return toLower(path.extension().string()) != ".desktop";
}

}  // namespace

bool openWebLink(const std::string& url) {
    if (!acceptableWebLink(url)) return false;
    return launch({kOpener, url});
}

void shellOpen(const std::string& target) {
    // A refused link ends here and is never tried as a file name.
    if (startsWith(target, "https://") || startsWith(target, "http://")) {
        if (!openWebLink(target)) log::logTagged(log::Warn, "client", "did not open the link %s", target.c_str());
        return;
    }
    // File names are bytes: the text is taken as it is, whatever its encoding.
    std::error_code error;
    const std::filesystem::path path(target);
    // An empty target gets a status without a type, which openableFile refuses.
    const std::filesystem::file_status status =
        target.empty() ? std::filesystem::file_status() : std::filesystem::status(path, error);
    if (error || !openableFile(path, status)) {
        log::logTagged(log::Warn, "client", "did not open %s: only links, folders and files that exist open",
                       target.c_str());
        return;
    }
    // An absolute path begins with '/', so a relative name such as "-x" is not read as an option
    // by the handler.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    if (!launch({kOpener, absolute.string()}))
        log::logTagged(log::Warn, "client", "could not open %s", absolute.string().c_str());
}

ProcessLauncher setProcessLauncher(ProcessLauncher replacement) {
    std::lock_guard lock(launcherMutex);
    return std::exchange(launcher, std::move(replacement));
}

}  // namespace drovik
