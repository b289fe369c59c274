// The installation of a game version: the version lookup, the client archive and its unpacking,
// the data tables, and the records of what was installed.
#include <nlohmann/json.hpp>

#include <system_error>

#include "common/archive/zip_archive.h"
#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "launcher/http.h"
#include "launcher/install_io.h"
#include "launcher/util.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

bool isSuccess(int status) { return status >= 200 && status <= 299; }

bool isHttpsAddress(const std::string& url) { return url.size() > 7 && url.compare(0, 8, "https://") == 0; }

// The status is taken of the name itself, so a symbolic link counts as present even when its
// target is gone. A path that cannot be examined counts as absent, and nothing is thrown.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Makes the version folder (and its parents, the user's: links there are followed).
bool makeVersionFolder(const fs::path& folder) {
    // create_directories returns false for a folder that is already there, so its result says
    // nothing useful here. The is_directory test afterwards decides, and it also refuses a plain
    // file of that name.
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

}  // namespace

// With `most` at 512 MiB, a declared 30 MiB gives 30 MiB, while a declared 0 or 600 MiB gives 512
// MiB. A description can therefore lower the ceiling but not raise it.
uint64_t downloadCeiling(uint64_t declared, uint64_t most) { return declared == 0 || declared > most ? most : declared; }

namespace {

InstallResult success() {
    InstallResult r;
    r.installed = true;
    return r;
}

}  // namespace

// The clock's starting point is arbitrary, so only the difference between two readings means
// something.
uint64_t steadyNanos() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void ProgressReporter::report(const InstallProgress& progress, bool force) {
    if (!progress_) return;
    const uint64_t now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    // A report delivered at 1,000,000,000 ns makes one at 1,050,000,000 ns drop and one at
    // 1,100,000,000 ns pass. Dropped reports leave last_ alone, so a dense stream still gets one
    // through per window, while a forced report starts a new window.
    if (!force && delivered_ && now - last_ < 100000000) return;
    delivered_ = true;
    last_ = now;
    // The mutex is still held and is not recursive, so the callback must not report to this same
    // reporter. A slow callback also holds up other threads that report.
    progress_(progress);
}

bool isSafeRelativePath(std::string_view name) {
    if (name.empty() || name.size() > 400 || name.front() == '/') return false;
    // The length 3 is given explicitly because the literal contains a NUL, at which a view built
    // from the bare pointer would end.
    if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        // Each turn cuts out the text up to the next slash, or the rest of the name. "data//x"
        // gives "data" and then an empty part, and "data/" ends in an empty part, so both are
        // refused.
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

Expected<std::string> parseVersionManifest(std::string_view text, const std::string& version) {
    const json manifest = parseJson(text);
    // The contains test has to come before the indexing: operator[] on a const json object has
    // undefined behaviour for a missing key.
    if (!manifest.is_object() || !manifest.contains("versions") || !manifest["versions"].is_array())
        return Expected<std::string>::failure("bad_response", "Didoro's version list was not understood.");
    for (const json& entry : manifest["versions"]) {
        if (!entry.is_object() || jsonString(entry, "id") != version) continue;
        std::string url = jsonString(entry, "url");
        // An entry with the right id but another kind of address does not end the search, so a
        // later entry with the same id can still supply the address.
        if (isHttpsAddress(url)) return {std::move(url), {}};
    }
    return Expected<std::string>::failure("no_version", "Didoro's version list has no Zuriredev " + version + ".");
}

Expected<VersionInfo> parseVersionInfo(std::string_view text) {
    const json description = parseJson(text);
    if (!description.is_object())
        return Expected<VersionInfo>::failure("bad_response", "The version description was not understood.");
    // Missing or mistyped sections are not refused one by one: they leave their fields empty, and
    // the single check at the end turns those down. clientSize may stay 0, which downloadCeiling
    // reads as undeclared. The asset index's checksum is passed on unchecked.
    VersionInfo info;
    const auto downloads = description.find("downloads");
    if (downloads != description.end() && downloads->is_object()) {
        const auto client = downloads->find("client");
        if (client != downloads->end() && client->is_object()) {
            info.clientUrl = jsonString(*client, "url");
            info.clientSha1 = jsonString(*client, "sha1");
            info.clientSize = jsonSize(*client);
        }
    }
    const auto index = description.find("assetIndex");
    if (index != description.end() && index->is_object()) {
        info.assetIndexUrl = jsonString(*index, "url");
        info.assetIndexSha1 = jsonString(*index, "sha1");
    }
    // An address no request could be made of is no download: its failure would carry the
    // address whole (a megabyte, a line break) into the error shown and the log.
    if (!isSafeHttpsUrl(info.clientUrl) || info.clientSha1.size() != 40 || !isSafeHttpsUrl(info.assetIndexUrl))
        return Expected<VersionInfo>::failure("bad_response", "The version description has no client download.");
    return {std::move(info), {}};
}

// Two requests in a row, the second to the address found in the first answer. A status of 0 means
// no answer came and becomes "network"; any other status outside 200 to 299 becomes "service".
// What the two parsers report is passed on unchanged.
Expected<VersionInfo> lookupVersion(const GameFiles& files, const std::string& version) {
    const HttpResponse manifest =
        files.http.get("https://" + files.settings.versionManifestHost + "/game/version_manifest_v2.json");
    if (!isSuccess(manifest.status)) {
        if (manifest.status != 0)
            return Expected<VersionInfo>::failure(
                "service", "Didoro's version list is not available (" + std::to_string(manifest.status) + ").");
        return Expected<VersionInfo>::failure("network", "Could not reach Didoro: " + manifest.error);
    }
    Expected<std::string> address = parseVersionManifest(manifest.body, version);
    if (!address.value) return {std::nullopt, address.error};
    const HttpResponse description = files.http.get(*address.value);
    if (!isSuccess(description.status))
        return Expected<VersionInfo>::failure(description.status != 0 ? "service" : "network",
                                              "Could not read the description of Zuriredev " + version + ".");
    return parseVersionInfo(description.body);
}

// A repeated call continues from what the disk already proves: extracted.json spares the download
// and the unpacking, a matching client.jar spares the download, and tablesCurrent spares the
// tables. The version lookup and installAssets run each time. installed.json comes after all of
// these, because gameFilesReady reads it as the sign of a finished installation.
InstallResult GameFiles::install(const std::string& version, const Progress& progress,
                                 const std::atomic<bool>& cancel) const {
    ProgressReporter reporter(progress, clock);
    const fs::path folder = versionDir(version);
    if (!makeVersionFolder(folder)) return InstallResult::failure("disk", "Cannot create " + folder.string() + ".");
    reporter.report({"version", "Looking up Zuriredev " + version, 0, 0}, true);
    const Expected<VersionInfo> looked = lookupVersion(*this, version);
    if (!looked.value) return InstallResult::failure(looked.error.code, looked.error.message);
    const VersionInfo& info = *looked.value;
    if (cancel.load()) return InstallResult::failure("cancelled", "Cancelled.");

    const fs::path archivePath = folder / "client.jar";
    std::string extracted;
    // The record must name the checksum the description gives now, so a changed client archive is
    // unpacked again. The two folders are tested as well, in case they were deleted while the
    // record stayed.
    const bool unpacked = readFile(folder / "extracted.json", extracted) &&
                          jsonString(parseJson(extracted), "sha1") == info.clientSha1 &&
                          pathExists(folder / "data" / "zuriredev") && pathExists(folder / "assets" / "zuriredev");
    if (!unpacked) {
        // An archive left by an earlier attempt, for instance one cancelled while unpacking, is
        // used again when its SHA-1 still matches.
        if (fileSha1Hex(archivePath) != info.clientSha1) {
            const std::string label = "Downloading Zuriredev " + version;
            // The step shows from its start: a download that stalls before its first bytes
            // still reads as the download.
            reporter.report({"client", label, 0, info.clientSize}, true);
            const HttpResponse response = http.download(
                info.clientUrl, archivePath,
                [&](uint64_t done, uint64_t total) {
                    // Not forced, so the throttle thins these out. When the server announces no
                    // total, the size from the description stands in for it.
                    reporter.report({"client", label, done, total != 0 ? total : info.clientSize});
                },
                &cancel, DownloadCheck{info.clientSha1, {}, downloadCeiling(info.clientSize, maxArchiveBytes)});
            if (!isSuccess(response.status)) {
                // The flag is looked at before the status is interpreted, so a download broken off
                // by the user is reported as cancelled and not as a network failure.
                if (cancel.load()) return InstallResult::failure("cancelled", "Cancelled.");
                return InstallResult::failure(
                    response.status != 0 ? "service" : "network",
                    "The game download failed: " +
                        (response.error.empty() ? "status " + std::to_string(response.status) : response.error));
            }
            // A good status says only that the transfer ended well, so the file on disk is hashed
            // again before anything is read from it. On a mismatch it is deleted.
            if (fileSha1Hex(archivePath) != info.clientSha1) {
                std::error_code ignored;
                fs::remove(archivePath, ignored);
                return InstallResult::failure("corrupt",
                                              "The downloaded game file did not match Didoro's checksum. Try again.");
            }
        }
        {
            // The block limits the archive's lifetime: client.jar is removed at the end of the
            // installation, and some platforms refuse to delete a file that is still open.
            std::optional<drovik::ZipArchive> archive = drovik::ZipArchive::open(archivePath);
            if (!archive) return InstallResult::failure("corrupt", "The downloaded game file could not be opened.");
            std::vector<std::string> kept;
            for (std::string& name : archive->names()) {
                // Only the two trees the game reads are kept. Folder entries such as "assets/" are
                // dropped by the test for a final slash, and a name like "data/../x" by
                // isSafeRelativePath. Such names are skipped quietly and do not fail the
                // installation.
                const bool inTree = (name.size() >= 7 && name.compare(0, 7, "assets/") == 0) ||
                                    (name.size() >= 5 && name.compare(0, 5, "data/") == 0);
                if (inTree && name.back() != '/' && isSafeRelativePath(name)) kept.push_back(std::move(name));
            }
            // What the entries unpack to is known from the index (a read gives exactly that or
            // nothing), so too much is refused before anything is written.
            uint64_t unpackedBytes = 0;
            for (const std::string& name : kept) {
                const uint64_t size = archive->entries().at(name).uncompressedSize;
                unpackedBytes += size;
                // With the default limits, 32 entries of 64 MiB make exactly 2 GiB and pass, and
                // one more byte is refused. A size large enough to wrap the sum already fails the
                // test on the single entry, so the sum can be trusted when it is compared.
                if (size > maxObjectBytes || unpackedBytes > maxUnpackedBytes) {
                    // The archive is closed first, so that the file can be deleted on platforms
                    // that lock open files.
                    archive.reset();
                    std::error_code ignored;
                    fs::remove(archivePath, ignored);
                    return InstallResult::failure(
                        "corrupt", "The downloaded game file unpacks to more than a game's files ever take, so nothing "
                                   "was unpacked.");
                }
            }
            const uint64_t count = kept.size();
            for (uint64_t i = 0; i < count; ++i) {
                // Cancelling takes effect between entries, so an entry once begun is written
                // whole. client.jar stays and serves the next attempt.
                if (cancel.load()) return InstallResult::failure("cancelled", "Cancelled.");
                // The count is of the entries finished before this one. The first report is forced
                // so that the new step shows at once, even right after a download report.
                reporter.report({"extract", "Unpacking the game's files", i, count}, i == 0);
                const std::string& name = kept[i];
                const std::optional<std::vector<uint8_t>> bytes = archive->read(name);
                if (!bytes) return InstallResult::failure("corrupt", "Could not unpack " + name + ".");
                if (writeFileBelow(folder, name, bytes->data(), bytes->size()) != WriteBelow::ok)
                    return InstallResult::failure("disk", "Cannot write " + (folder / name).string() +
                                                              " (is the disk full?).");
            }
            // The entries are written without a sync each: they reach the disk together before
            // the record that says they are there.
            if (!syncBelow(folder))
                return InstallResult::failure("disk", "Cannot write " + folder.string() + " (is the disk full?).");
            // Written only after the sync, so a first unpacking that stops halfway leaves no
            // record and the next call starts it afresh.
            writeFileAtomic(folder / "extracted.json", json{{"files", count}, {"sha1", info.clientSha1}}.dump());
        }  // the archive is released here
    }

    const Expected<uint64_t> assets = installAssets(folder, info, reporter, cancel);
    if (!assets.value) return InstallResult::failure(assets.error.code, assets.error.message);
    if (!tablesCurrent(version)) {
        // This call makes its own reporter on the same callback, so its reports are not measured
        // against the throttle window used here. Its failure is returned as it stands.
        InstallResult tables = installTables(version, progress, cancel);
        if (!tables.installed) return tables;
    }
    // The replace handler matters because dump throws on invalid UTF-8 by default, and the version
    // text and the index checksum come from outside.
    writeFileAtomic(folder / "installed.json", json{{"assetIndexSha1", info.assetIndexSha1},
                                                    {"assets", *assets.value},
                                                    {"clientSha1", info.clientSha1},
                                                    {"id", version}}
                                                   .dump(-1, ' ', false, json::error_handler_t::replace));
    // With extracted.json in place the archive has served its purpose. A failed removal costs only
    // disk space, so it does not fail the installation.
    std::error_code ignored;
    fs::remove(archivePath, ignored);
    // Forced, since otherwise the closing report could fall within 100 ms of the previous one and
    // be dropped.
    reporter.report({"done", "Game files are ready", 1, 1}, true);
    return success();
}

// Also usable without install, which is why it makes the version folder itself. All tables are
// read into memory before the first is written, so an archive that lacks one leaves the tables
// already in the folder untouched.
InstallResult GameFiles::installTables(const std::string& version, const Progress& progress,
                                       const std::atomic<bool>& cancel) const {
    ProgressReporter reporter(progress, clock);
    const fs::path folder = versionDir(version);
    if (!makeVersionFolder(folder)) return InstallResult::failure("disk", "Cannot create " + folder.string() + ".");
    // A source without a published checksum stops here, before any request, because the download
    // could not be verified.
    if (tables.url.compare(0, 8, "https://") != 0 || !isDigestText(tables.sha256, 64))
        return InstallResult::failure("no_tables", "This launcher has no address for Drovik's data tables.");
    const fs::path archivePath = folder / "data-tables.zip";
    if (fileSha256Hex(archivePath) != tables.sha256) {
        const std::string label = "Downloading Drovik's data tables";
        reporter.report({"tables", label, 0, tables.size}, true);
        HttpResponse response;
        static constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(400),
                                                                std::chrono::milliseconds(800),
                                                                std::chrono::milliseconds(1200)};
        // Up to three attempts, each failed one followed by its pause. Success or cancelling
        // leaves the loop without pausing.
        for (const std::chrono::milliseconds pause : kPauses) {
            response = http.download(
                tables.url, archivePath,
                [&](uint64_t done, uint64_t total) {
                    reporter.report({"tables", label, done, total != 0 ? total : tables.size});
                },
                &cancel, DownloadCheck{{}, tables.sha256, downloadCeiling(tables.size, maxArchiveBytes)});
            if (isSuccess(response.status) || cancel.load()) break;
            sleep(pause);
        }
        // Cancelling wins even over a download that has just succeeded. The archive stays on disk,
        // and the checksum test above lets the next call use it.
        if (cancel.load()) return InstallResult::failure("cancelled", "Cancelled.");
        if (isSuccess(response.status)) {
            if (fileSha256Hex(archivePath) != tables.sha256) {
                std::error_code ignored;
                fs::remove(archivePath, ignored);
                return InstallResult::failure("corrupt",
                                              "The downloaded data tables did not match their checksum. Try again.");
            }
        } else {
            const std::string detail =
                response.error.empty() ? "status " + std::to_string(response.status) : response.error;
            return InstallResult::failure(response.status != 0 ? "service" : "network",
                                          "Drovik's data tables could not be downloaded: " + detail + ".");
        }
    }

    std::vector<std::vector<uint8_t>> contents;
    {
        // An archive that cannot be opened is deleted even though its checksum matched; left in
        // place, it would match again on the next call and fail the same way.
        std::optional<drovik::ZipArchive> archive = drovik::ZipArchive::open(archivePath);
        if (!archive) {
            std::error_code ignored;
            fs::remove(archivePath, ignored);
            return InstallResult::failure("corrupt", "The downloaded data tables could not be opened.");
        }
        const uint64_t total = tableFiles().size();
        for (const std::string& name : tableFiles()) {
            // contents.size() doubles as the number of tables read so far, so the reports run from
            // 0 of 12 to 11 of 12, the first one forced.
            reporter.report({"tables", "Unpacking Drovik's data tables", contents.size(), total}, contents.empty());
            std::optional<std::vector<uint8_t>> bytes = archive->read(name);
            if (!bytes) return InstallResult::failure("corrupt", "The data tables download is missing " + name + ".");
            // Appended in the order of tableFiles(), because the writing loop pairs the two lists
            // by index.
            contents.push_back(std::move(*bytes));
        }
    }  // the archive is released before anything is written
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string& name = tableFiles()[i];
        // The message names the path that failed: the ".part" file when the folder or the
        // temporary file could not be made, the final name when the rename failed.
        switch (writeFileBelow(folder, name, contents[i].data(), contents[i].size())) {
        case WriteBelow::ok: break;
        case WriteBelow::folder:
        case WriteBelow::temporary:
            return InstallResult::failure("disk", "Cannot write " + (folder / (name + ".part")).string() +
                                                      " (is the disk full?).");
        case WriteBelow::rename: return InstallResult::failure("disk", "Cannot write " + (folder / name).string() + ".");
        }
    }
    // The tables must be on disk before tables.json vouches for them, since tablesCurrent relies
    // on the checksum recorded there.
    if (!syncBelow(folder))
        return InstallResult::failure("disk", "Cannot write " + folder.string() + " (is the disk full?).");
    writeFileAtomic(folder / "tables.json",
                    json{{"files", contents.size()}, {"sha256", tables.sha256}}.dump(-1, ' ', false,
                                                                                      json::error_handler_t::replace));
    std::error_code ignored;
    fs::remove(archivePath, ignored);
    // The step word stays "tables" because "done" is for install to report, once it has written
    // its own record.
    reporter.report({"tables", "Drovik's data tables are ready", 1, 1}, true);
    return success();
}

}  // namespace launcher
