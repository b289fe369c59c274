#pragma once
// The launcher's client of the Modvane catalogue: the search of the mods view, the choice of the
// version and file to install for a game version and loader, the optimisation-mod checks of a
// project and of what it needs, the installation of the chosen file into the mods folder, and the
// icons of a page of hits as data: addresses.
//
// Every operation blocks its thread and reports failures in the result it returns; none throws
// for a network failure, an HTTP status or an answer of the wrong shape. Only `icons` starts
// threads (up to five, joined before it returns). Apart from the icon cache the object keeps no
// state between calls, so the catalogue calls may run on any thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/archive/optimization_mods.h"
#include "launcher/error.h"
#include "launcher/service_settings.h"

namespace launcher {

class HttpClient;
struct HttpResponse;

using drovik::OptimizationVerdict;

struct SearchQuery {
    std::string query;        // the player's text, UTF-8 (the first 100 bytes are sent)
    std::string gameVersion;  // a facet only when it is a valid game version
    std::string loader;       // a facet only when it is a known loader
    int32_t offset = 0;
    int32_t limit = 20;       // sent clamped to 1..50
};

struct ModHit {
    std::string projectId, slug, title, description, author, iconUrl;
    int64_t downloads = 0;
    std::vector<std::string> categories;  // at most 8, to display
    bool blocked = false;                 // the optimisation-mod rule refuses it
    std::string blockedReason;            // the rule's sentence; empty when not blocked
};

struct SearchPage {
    std::vector<ModHit> hits;
    int32_t offset = 0, limit = 0, totalHits = 0;
};

// The version and file chosen for a project, game version and loader.
struct ModVersion {
    std::string projectId, versionId, versionNumber, loader, fileName, url;
    std::string sha1;   // 40 lower-case hexadecimal digits
    uint64_t size = 0;  // 0 when Modvane named none
    std::vector<std::string> dependencies;  // at most 20 required project ids
};

struct ModProject {
    std::string id, slug, title;
    std::vector<std::string> categories;
};

// What `install` put into the mods folder.
struct InstalledMod {
    std::string projectId, title, versionNumber, loader;
    std::string fileName;  // the name written in the mods folder
    std::string sha1;
};

// The results: ok exactly when the value is present; a failure has a non-empty code.
struct SearchResult {
    std::optional<SearchPage> page;
    Error error;

    bool ok() const { return page.has_value(); }
    static SearchResult failure(std::string code, std::string message) {
        SearchResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};
struct VersionResult {
    std::optional<ModVersion> version;
    Error error;

    bool ok() const { return version.has_value(); }
    static VersionResult failure(std::string code, std::string message) {
        VersionResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};
struct ProjectsResult {
    std::optional<std::vector<ModProject>> projects;
    Error error;

    bool ok() const { return projects.has_value(); }
    static ProjectsResult failure(std::string code, std::string message) {
        ProjectsResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};
struct CheckResult {
    std::optional<OptimizationVerdict> verdict;
    Error error;

    bool ok() const { return verdict.has_value(); }
    static CheckResult failure(std::string code, std::string message) {
        CheckResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};
struct ModInstallResult {
    std::optional<InstalledMod> mod;
    Error error;

    bool ok() const { return mod.has_value(); }
    static ModInstallResult failure(std::string code, std::string message) {
        ModInstallResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};

class Modvane {
public:
    // `baseUrl` is the API base ("https://" and the host), kept without trailing "/"; the two
    // file hosts that mod files and icons may come from are those of `settings`. `http` must
    // outlive the object and accept requests from several threads at once.
    Modvane(HttpClient& http, std::string baseUrl, const ServiceSettings& settings = serviceSettings());
    Modvane(const Modvane&) = delete;
    Modvane& operator=(const Modvane&) = delete;

    SearchResult search(const SearchQuery& query) const;
    // The first primary qualifying .jar (else the first qualifying one) of the first release
    // that has one, else of the first version of any kind that has one.
    VersionResult findVersion(const std::string& projectId, const std::string& gameVersion, const std::string& loader) const;
    CheckResult checkProject(const std::string& projectId) const;
    // At most 20 valid ids are asked for; the first optimisation mod among them flags the mod.
    CheckResult checkDependencies(const std::vector<std::string>& dependencyIds, const std::string& modTitle) const;
    // Downloads the chosen file to a random temporary name in `modsFolder` and keeps it under its
    // sanitised name only when its size, SHA-1 and own metadata pass; a failure leaves no file.
    // `cancel` (may be null) ends the download when set from another thread.
    ModInstallResult install(const ModVersion& version, const std::string& title, const std::filesystem::path& modsFolder,
                             const std::atomic<bool>* cancel) const;
    // One data: address per icon address, in the same order; "" where no icon was obtained.
    // Successes are cached (at most 400; the cache is emptied whole when full).
    std::vector<std::string> icons(const std::vector<std::string>& addresses);

    const std::string& apiBase() const { return baseUrl; }
    bool isAllowedFileUrl(std::string_view url) const;

private:
    struct IconRun;
    void fetchIcons(IconRun& run);

    HttpClient& http;
    std::string baseUrl;
    std::string fileHost, fileHost2;
    std::mutex iconMutex;
    std::unordered_map<std::string, std::string> iconCache;  // under iconMutex
};

// Byte-wise checks; letters and digits are ASCII ones.
bool isValidProjectId(std::string_view text);    // 1-64 of letters, digits, "-", "_"
bool isValidGameVersion(std::string_view text);  // 1-40 of letters, digits, "+", "-", ".", "_"
bool isKnownLoader(std::string_view text);       // "fabric", "forge", "quilt", "neoforge"
bool isSha1Hex(std::string_view text);           // 40 hexadecimal digits of either case
bool hasJarExtension(std::string_view text);     // more than 4 bytes ending in ".jar", any case
// An https address with a path on one of the two file hosts (authorities matched byte for
// byte), without control bytes, blanks, '"', '<', '>' or backslashes.
bool isAllowedFileUrl(std::string_view url, std::string_view fileHost, std::string_view fileHost2);

// The answer readers of search, findVersion and the project requests (body text in, result out).
// The search answer's reader keeps the first 50 usable hits and skips the rest as it reads them.
SearchResult parseSearchAnswer(std::string_view body);
VersionResult parseVersionsAnswer(std::string_view body, const std::string& projectId, std::string_view fileHost,
                                  std::string_view fileHost2);
ProjectsResult parseProjectsAnswer(std::string_view body);

// The failure of an answer outside 2xx; `phrase` names what was asked for ("the search").
Error modvaneFailure(const HttpResponse& response, std::string_view phrase);

// The name a downloaded file gets in the mods folder, or "" when none acceptable results.
std::string safeModFileName(std::string_view name);
// "image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml" or "".
std::string sniffImageType(std::string_view bytes);

}  // namespace launcher
