// The asset objects of a version: its index and every object of the game's namespace, fetched by
// eight workers and checked against their SHA-1.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <thread>

#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "launcher/http.h"
#include "launcher/install_io.h"
#include "launcher/util.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr unsigned kAssetWorkers = 8;
const char* const kAssetLabel = "Downloading sounds and languages";

// What the workers of one run share.
struct AssetRun {
    AssetRun(const std::vector<AssetObject>& objects, const fs::path& folder, ProgressReporter& reporter,
             const std::atomic<bool>& cancel)
        : objects(objects), folder(folder), reporter(reporter), cancel(cancel) {}

    const std::vector<AssetObject>& objects;
    const fs::path& folder;
    ProgressReporter& reporter;
    const std::atomic<bool>& cancel;
    // Set when an earlier run stopped before its objects were synced: a present object of the
    // right size is trusted only when its SHA-1 matches too.
    bool verifyPresent = false;
    std::once_flag pendingWritten;
    bool pendingFailed = false;  // written under pendingWritten
    uint64_t bytesTotal = 0;
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<uint32_t> failures{0};
    std::atomic<bool> diskFailed{false};
    std::mutex failureMutex;
    std::string firstFailure;  // "name: reason"
    std::string diskPath;      // the first object whose folder could not be reached

    // Takes back up to `bytes`, never below 0.
    void takeBack(uint64_t bytes) {
        uint64_t current = bytesDone.load();
        while (!bytesDone.compare_exchange_weak(current, current - std::min(current, bytes))) {
        }
    }
};

// The marker in the version folder that objects were written and not yet synced.
constexpr const char* kPendingName = "assets.pending";

void assetWorker(const GameFiles& files, AssetRun& run) {
    const fs::path assets = run.folder / "assets";
    while (true) {
        const size_t i = run.next.fetch_add(1);
        if (i >= run.objects.size() || run.cancel.load()) return;
        const AssetObject& object = run.objects[i];
        const size_t slash = object.name.rfind('/');
        const std::string leaf = object.name.substr(slash + 1);
        const FolderHandle parent = openFolderBelow(run.folder, "assets/" + object.name.substr(0, slash));
        if (!parent) {
            std::lock_guard<std::mutex> lock(run.failureMutex);
            if (!run.diskFailed.exchange(true)) run.diskPath = (assets / object.name).string();
            continue;
        }
        unsigned long long present = 0;
        const int kind = regularFileAt(parent, leaf.c_str(), &present);
        const fs::path file = assets / object.name;
        if (kind == 1 && present == object.size && (!run.verifyPresent || fileSha1Hex(file) == object.hash)) {
            run.bytesDone += object.size;
            continue;
        }
        if (kind != 0) removeAt(parent, leaf.c_str());  // a wrong size or content, a link or a folder

        // Objects are written without a sync each; the marker, synced before the first of them,
        // tells a run after a crash to check what it finds.
        std::call_once(run.pendingWritten, [&] { run.pendingFailed = !writeFileAtomic(run.folder / kPendingName, ""); });
        if (run.pendingFailed) {
            std::lock_guard<std::mutex> lock(run.failureMutex);
            if (!run.diskFailed.exchange(true)) run.diskPath = (run.folder / kPendingName).string();
            continue;
        }
        std::string reason;
        bool complete = false, attempted = false;
        for (int attempt = 0; attempt < 3 && !run.cancel.load(); ++attempt) {
            attempted = true;
            uint64_t counted = 0;
            const HttpResponse response = files.http.download(
                files.assetObjectUrl(object.hash), file,
                [&](uint64_t written, uint64_t) {
                    if (written >= counted) run.bytesDone += written - counted;
                    else run.takeBack(counted - written);
                    counted = written;
                    run.reporter.report({"assets", kAssetLabel, run.bytesDone.load(), run.bytesTotal});
                },
                &run.cancel, DownloadCheck{object.hash, {}, downloadCeiling(object.size, files.maxObjectBytes), false});
            const bool ok = response.status >= 200 && response.status <= 299;
            // The download renames the file into place only once it passed its SHA-1.
            if (ok && regularFileAt(parent, leaf.c_str(), nullptr) == 1) {
                if (object.size > counted) run.bytesDone += object.size - counted;
                complete = true;
                break;
            }
            run.takeBack(counted);
            reason = ok ? "checksum mismatch"
                        : !response.error.empty() ? response.error : "status " + std::to_string(response.status);
            removeAt(parent, leaf.c_str());
            if (attempt == 0) files.sleep(std::chrono::milliseconds(400));
            else if (attempt == 1) files.sleep(std::chrono::milliseconds(800));
        }
        if (complete || !attempted || run.cancel.load()) continue;
        run.failures += 1;
        std::lock_guard<std::mutex> lock(run.failureMutex);
        if (run.firstFailure.empty()) run.firstFailure = object.name + ": " + reason;
    }
}

}  // namespace

std::string GameFiles::assetObjectUrl(std::string_view hash) const {
    return "https://" + settings.assetObjectHost + "/" + std::string(hash.substr(0, 2)) + "/" + std::string(hash);
}

Expected<std::vector<AssetObject>> parseAssetIndex(std::string_view text) {
    using Result = Expected<std::vector<AssetObject>>;
    const json index = parseJson(text);
    if (!index.is_object()) return Result::failure("bad_response", "The asset list was not understood.");
    const auto objects = index.find("objects");
    if (objects == index.end() || !objects->is_object())
        return Result::failure("bad_response", "The asset list was not understood.");
    std::vector<AssetObject> list;
    for (const auto& [name, value] : objects->items()) {
        if (name.compare(0, 10, "zuriredev/") != 0 || !isSafeRelativePath(name) || !value.is_object()) continue;
        std::string hash = jsonString(value, "hash");
        if (hash.size() != 40) continue;
        list.push_back({name, std::move(hash), jsonSize(value)});
    }
    std::sort(list.begin(), list.end(), [](const AssetObject& a, const AssetObject& b) { return a.name < b.name; });
    return {std::move(list), {}};
}

Expected<uint64_t> GameFiles::installAssets(const fs::path& folder, const VersionInfo& info,
                                            ProgressReporter& reporter, const std::atomic<bool>& cancel) const {
    using Result = Expected<uint64_t>;
    std::string text;
    if (!readFile(folder / "asset-index.json", text) || sha1Hex(text) != info.assetIndexSha1) {
        reporter.report({"assets", "Reading the list of sounds and languages", 0, 0}, true);
        HttpResponse response = http.get(info.assetIndexUrl);
        if (response.status < 200 || response.status > 299)
            return Result::failure(response.status != 0 ? "service" : "network",
                                   "Could not download the list of sounds and languages.");
        if (sha1Hex(response.body) != info.assetIndexSha1)
            return Result::failure("corrupt", "The list of sounds and languages did not match Didoro's checksum.");
        writeFileAtomic(folder / "asset-index.json", response.body);
        text = std::move(response.body);
    }
    Expected<std::vector<AssetObject>> parsed = parseAssetIndex(text);
    if (!parsed.value) return Result::failure(parsed.error.code, parsed.error.message);
    const std::vector<AssetObject>& objects = *parsed.value;
    // Each ceiling is at most maxObjectBytes and an index holds far fewer than 2^32 objects, so
    // the sum cannot wrap.
    uint64_t mostBytes = 0;
    for (const AssetObject& object : objects) mostBytes += downloadCeiling(object.size, maxObjectBytes);
    if (mostBytes > maxAssetBytes)
        return Result::failure("corrupt", "The list of sounds and languages asks for more than a game's sounds and "
                                          "languages ever take, so nothing was downloaded.");

    const fs::path assets = folder / "assets";
    AssetRun run(objects, folder, reporter, cancel);
    for (const AssetObject& object : objects) run.bytesTotal += object.size;
    std::error_code error;
    run.verifyPresent = fs::exists(fs::symlink_status(folder / kPendingName, error));
    reporter.report({"assets", kAssetLabel, 0, run.bytesTotal}, true);
    {
        std::vector<std::thread> workers;
        workers.reserve(kAssetWorkers);
        for (unsigned i = 0; i < kAssetWorkers; ++i) workers.emplace_back([&] { assetWorker(*this, run); });
        for (std::thread& worker : workers) worker.join();
    }
    // Everything this run wrote reaches the disk at once. Only then does the marker go, and
    // only when every object was looked at (one not reached stays unchecked).
    if (fs::exists(fs::symlink_status(folder / kPendingName, error))) {
        if (!syncBelow(folder))
            return Result::failure("disk", "Cannot write " + assets.string() + " (is the disk full?).");
        if (!cancel.load() && !run.diskFailed.load()) fs::remove(folder / kPendingName, error);
    }
    if (cancel.load()) return Result::failure("cancelled", "Cancelled.");
    if (run.diskFailed.load())
        return Result::failure("disk", "Cannot write " + run.diskPath + " (is the disk full?).");
    if (run.failures.load() > 0)
        return Result::failure("network", std::to_string(run.failures.load()) +
                                              " sound or language files could not be downloaded (" +
                                              run.firstFailure + "). Try again.");
    reporter.report({"assets", kAssetLabel, run.bytesTotal, run.bytesTotal}, true);
    return {objects.size(), {}};
}

}  // namespace launcher
