// What the Modvane client takes from the file hosts: a mod's jar, checked before it takes its
// place in the mods folder, and the icons of a page of hits, fetched by up to six workers.
#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

#include "common/archive/mod_jar.h"
#include "launcher/avatar.h"
#include "launcher/hashes.h"
#include "launcher/http.h"
#include "launcher/modvane.h"
#include "launcher/util.h"

namespace launcher {
namespace modvane_files {

// The shift gives 536,870,912 bytes (512 MiB). It bounds the download when Modvane names no size,
// and the finished file in either case.
constexpr uint64_t kMaxJarBytes = uint64_t{512} << 20;
constexpr size_t kMaxNameBytes = 150;
constexpr size_t kMaxIconBytes = 409600;
// A full cache is emptied whole rather than thinned. A 409,600-byte icon becomes 546,136 base64
// characters, so 400 of the largest hold about 218 MB.
constexpr size_t kMaxIconCache = 400;
constexpr size_t kMaxIconWorkers = 6;

// Windows treats these as devices even with an extension. They are in lower case because
// safeModFileName compares them with a lower-cased stem.
constexpr std::array<std::string_view, 22> kReservedNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// Judges single bytes, so a two-byte UTF-8 letter such as "é" turns into two underscores in
// safeModFileName.
bool keepsByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' ||
           c == '+' || c == '-' || c == '.' || c == '_';
}

// The error_code overload keeps a failed removal from throwing and hiding the result install is
// about to return; a file that is already gone is no error.
void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

ModInstallResult failed(std::string code, std::string message) {
    return ModInstallResult::failure(std::move(code), std::move(message));
}

// substr clamps to the text's length, so a text shorter than the head compares unequal instead of
// reading past its end.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace modvane_files

using namespace modvane_files;

// Reduces a name from the service to one plain file name, or to an empty string, which install
// takes as a refusal. For example "../x/ .Fancy Mod[1].jar. " loses its folders, has the brackets
// replaced and the outer dots and blanks trimmed, and ends as "Fancy Mod_1_.jar".
std::string safeModFileName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string out;
    out.reserve(name.size());
    for (const char c : name) out.push_back(keepsByte(c) ? c : '_');
    const size_t first = out.find_first_not_of(". ");
    if (first == std::string::npos) return {};
    out.erase(0, first);
    // A kept character is known to exist here, so the search cannot fail and the erase starts just
    // behind the last one.
    out.erase(out.find_last_not_of(" .") + 1);
    // The cut takes the front, since the end carries the extension tested next: a 160-byte name
    // loses its first 10 bytes.
    if (out.size() > kMaxNameBytes) out.erase(0, out.size() - kMaxNameBytes);
    if (!hasJarExtension(out)) return {};
    // The stem ends at the first dot, so "CON.fancy.jar" is compared as "con" and comes back as
    // "_CON.fancy.jar".
    const std::string stem = toLower(out.substr(0, out.find('.')));
    if (std::find(kReservedNames.begin(), kReservedNames.end(), stem) != kReservedNames.end()) return "_" + out;
    return out;
}

// Works on a temporary file inside the mods folder itself, so that the closing rename stays on one
// file system and needs no copy. The order matters: size, then checksum, then the jar's contents,
// and only then the final name. Each refusal after the download removes the temporary file first.
ModInstallResult Modvane::install(const ModVersion& version, const std::string& title, const std::filesystem::path& modsFolder,
                                  const std::atomic<bool>* cancel) const {
    namespace fs = std::filesystem;
    // Tested before anything touches the disk or the network; the checksum must be well formed
    // because it is later compared as text.
    if (!isAllowedFileUrl(version.url) || !isSha1Hex(version.sha1))
        return failed("bad_file", "Modvane named a file this launcher will not download.");
    const std::string name = safeModFileName(version.fileName);
    if (name.empty()) return failed("bad_file", "The file's name is not one this launcher will write.");
    std::error_code ec;
    fs::create_directories(modsFolder, ec);
    if (ec) return failed("disk", "The mods folder could not be made: " + ec.message() + ".");

    // The download stops at the size Modvane named (else at the ceiling), so a longer body is
    // never written out whole; the checks below then find no file and refuse it.
    const fs::path temporary = modsFolder / (".drovik-" + randomHex(6) + ".part");
    DownloadCheck ceiling;
    ceiling.maxBytes = version.size ? version.size : kMaxJarBytes;
    const HttpResponse r = http.download(version.url, temporary, {}, cancel, ceiling);
    // A cancelled download is told apart by its error text before the status is looked at. Status
    // 0 means that no HTTP answer came, so the error text is reported instead of a number.
    if (r.status < 200 || r.status > 299) {
        removeQuietly(temporary);
        if (r.error == "cancelled") return failed("cancelled", "The download was cancelled.");
        if (r.status != 0) return failed("http", "The download failed with status " + std::to_string(r.status) + ".");
        return failed("network", "The file could not be downloaded (" + (r.error.empty() ? std::string("no answer") : r.error) + ").");
    }
    const uint64_t size = fs::file_size(temporary, ec);
    // The error is tested first, because file_size returns the largest possible value when it
    // fails. A named size of 0 means unknown, and then only the range from 1 byte to the ceiling
    // applies.
    if (ec || size == 0 || size > kMaxJarBytes || (version.size != 0 && size != version.size)) {
        removeQuietly(temporary);
        return failed("bad_file", "The downloaded file is not the size Modvane named, so it was not installed.");
    }
    // Hashes the file as it lies on disk, and comes before readModJar so that only bytes matching
    // the checksum are parsed as an archive.
    if (fileSha1Hex(temporary) != version.sha1) {
        removeQuietly(temporary);
        return failed("hash_mismatch", "The download does not match Modvane's checksum, so it was not installed.");
    }
    if (const auto info = drovik::readModJar(temporary)) {
        std::vector<std::string> dependencyIds;
        // Keeps the id in front of the first blank: "somelib >=1.2" gives "somelib". An entry
        // without a blank is kept whole, as find then returns npos.
        for (const std::string& entry : info->dependencies) dependencyIds.push_back(entry.substr(0, entry.find(' ')));
        const OptimizationVerdict verdict =
            drovik::checkOptimizationMod(info->id, info->name.empty() ? title : info->name, {}, dependencyIds);
        if (verdict.flagged) {
            removeQuietly(temporary);
            return failed("optimization_mod", verdict.reason);
        }
    }
    // rename(2) replaces a mod of the same name in one step, so a failure keeps the old file.
    fs::rename(temporary, modsFolder / name, ec);
    if (ec) {
        removeQuietly(temporary);
        return failed("disk", "The mod could not be put in the mods folder: " + ec.message() + ".");
    }
    log("installed the mod " + title + " (" + version.versionNumber + ") as " + name);
    ModInstallResult result;
    // Records the name actually written, which can differ from version.fileName.
    result.mod = InstalledMod{version.projectId, title, version.versionNumber, version.loader, name, version.sha1};
    return result;
}

// Goes by the leading bytes and not by the server's Content-Type. An empty result means no known
// picture type, and fetchIcons then drops the body.
std::string sniffImageType(std::string_view b) {
    const size_t n = b.size();
    if (n == 0) return {};
    if (n >= 8 && startsWith(b, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (n >= 3 && startsWith(b, "\xff\xd8\xff")) return "image/jpeg";
    if (n >= 6 && (startsWith(b, "GIF87a") || startsWith(b, "GIF89a"))) return "image/gif";
    // RIFF is a general container: bytes 4 to 7 hold its length, and the format's name follows at
    // byte 8.
    if (n >= 12 && startsWith(b, "RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
    if (n < 4) return {};
    // SVG is text without a fixed signature, so an optional byte order mark and blanks are skipped
    // first. A file opening with "<?xml" counts only if "<svg" also appears within these first
    // 1024 bytes, which keeps other XML out.
    const std::string_view head = b.substr(0, std::min<size_t>(n, 1024));
    std::string_view rest = head;
    if (startsWith(rest, "\xef\xbb\xbf")) rest.remove_prefix(3);
    const size_t text = rest.find_first_not_of("\t\n\r ");
    if (text == std::string_view::npos) return {};
    rest.remove_prefix(text);
    if (!startsWith(rest, "<svg") && !startsWith(rest, "<?xml")) return {};
    return head.find("<svg") != std::string_view::npos ? "image/svg+xml" : "";
}

// What the workers of one `icons` call share.
struct Modvane::IconRun {
    const std::vector<std::string>& addresses;
    std::vector<std::string>& results;
    // fetch_add gives each index to exactly one worker. No two of them write the same element of
    // results, so that vector needs no lock.
    std::atomic<size_t> next{0};
};

// Runs on several threads at once until the indexes run out. A refused or failed address leaves
// its result empty and does not stop the others.
void Modvane::fetchIcons(IconRun& run) {
    for (;;) {
        const size_t index = run.next.fetch_add(1);
        if (index >= run.addresses.size()) return;
        const std::string& address = run.addresses[index];
        if (!isAllowedFileUrl(address)) continue;
        {
            // The cache is looked at again because another worker may have stored the same address
            // since icons listed it. The lock ends with this block, so no request is made while
            // holding it.
            const std::lock_guard<std::mutex> lock(iconMutex);
            const auto found = iconCache.find(address);
            if (found != iconCache.end()) {
                run.results[index] = found->second;
                continue;
            }
        }
        const HttpResponse r = http.request("GET", address, {{"Accept", "image/*"}}, {});
        if (r.status < 200 || r.status > 299 || r.body.empty() || r.body.size() > kMaxIconBytes) continue;
        const std::string type = sniffImageType(r.body);
        if (type.empty()) continue;
        std::string picture = "data:" + type + ";base64," + base64Encode(r.body);
        const std::lock_guard<std::mutex> lock(iconMutex);
        // Clearing comes before the insertion, so the new icon survives and the cache never
        // exceeds its limit.
        if (iconCache.size() >= kMaxIconCache) iconCache.clear();
        iconCache.insert_or_assign(address, picture);
        run.results[index] = std::move(picture);
    }
}

std::vector<std::string> Modvane::icons(const std::vector<std::string>& addresses) {
    std::vector<std::string> results(addresses.size());
    // Cached icons and refused addresses are settled here, under one lock; only the rest are
    // handed to the workers, so a page seen before costs no thread.
    std::vector<std::string> misses;
    // Maps each miss back to its place on the page: if only entries 1 and 3 are missing, this
    // holds {1, 3} and fetched[1] later goes to results[3].
    std::vector<size_t> missIndex;
    {
        const std::lock_guard<std::mutex> lock(iconMutex);
        for (size_t i = 0; i < addresses.size(); ++i) {
            if (!isAllowedFileUrl(addresses[i])) continue;
            const auto found = iconCache.find(addresses[i]);
            if (found != iconCache.end()) {
                results[i] = found->second;
                continue;
            }
            misses.push_back(addresses[i]);
            missIndex.push_back(i);
        }
    }
    if (misses.empty()) return results;
    std::vector<std::string> fetched(misses.size());
    IconRun run{misses, fetched};
    if (misses.size() > 1) {
        // The calling thread is one of the workers, so 4 misses start 3 threads and 20 misses
        // start 5.
        const size_t workers = std::min(misses.size(), kMaxIconWorkers);
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        try {
            for (size_t i = 1; i < workers; ++i) threads.emplace_back([this, &run] { fetchIcons(run); });
        } catch (const std::system_error&) {
            // No thread to spare: the workers started so far and this thread share the list.
        }
        fetchIcons(run);
        // The threads hold references to run, misses and fetched on this stack frame, so they must
        // end before those are read or destroyed.
        for (std::thread& t : threads) t.join();
    } else {
        fetchIcons(run);
    }
    for (size_t k = 0; k < misses.size(); ++k) results[missIndex[k]] = std::move(fetched[k]);
    return results;
}

}  // namespace launcher
