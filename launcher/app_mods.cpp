// The mods side of the App: the mods folder and "mods.json", the installed and refused lists, the
// search and install tasks of the mods thread, and the demo catalogue they use in demo mode.
#include <algorithm>
#include <system_error>

#include "common/archive/mod_jar.h"
#include "launcher/app.h"
#include "launcher/avatar.h"
#include "launcher/json_read.h"
#include "launcher/json_text.h"
#include "launcher/util.h"

namespace launcher {
namespace app_mods {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Three places share this page length: the limit sent to the service, the cut made on a longer
// answer, and the "limit" the demo reports.
constexpr int32_t kPageSize = 20;

// Each piece is stored before the end is tested, so the last name needs no comma after it and the
// result is never empty: "fabric,quilt" gives two names, "" gives one empty name.
std::vector<std::string> splitCategories(const char* text) {
    std::vector<std::string> out;
    std::string_view rest = text;
    for (;;) {
        const size_t comma = rest.find(',');
        out.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        rest.remove_prefix(comma + 1);
    }
}

// The file a "mods.json" member names, when it is one plain name inside the mods folder; a
// "file" with a folder part, "..", or anything the installation would not have written is
// never used, so no record can point outside the folder.
std::optional<std::string> recordedFile(const json& member) {
    if (!member.is_object()) return std::nullopt;
    const auto it = member.find("file");
    if (it == member.end() || !it->is_string()) return std::nullopt;
    const std::string& name = it->get_ref<const std::string&>();
    // The name is compared with its cleaned form instead of being replaced by it. A record whose
    // name would need changing is dropped, because the changed name could belong to some other
    // file in the folder.
    if (name.empty() || safeModFileName(name) != name) return std::nullopt;
    return name;
}

// A file that cannot be read, or whose text is not a JSON object, counts as no records at all.
// Callers can therefore iterate over the result and assign members without checking its type.
json readModsJson() {
    std::string text;
    if (!readFile(modsJsonPath(), text)) return json::object();
    json parsed = parseJson(text);
    return parsed.is_object() ? parsed : json::object();
}

// Keeps the part of each entry before its first space: "fabric >=0.14" becomes "fabric". An entry
// without a space is kept whole, since find then returns npos and substr takes everything.
std::vector<std::string> dependencyIds(const std::vector<std::string>& entries) {
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const std::string& entry : entries) ids.push_back(entry.substr(0, entry.find(' ')));
    return ids;
}

}  // namespace app_mods

using namespace app_mods;

fs::path modsDir() { return homeDir() / "mods"; }
fs::path modsJsonPath() { return homeDir() / "mods.json"; }

// Built once, on the first call, and valid until the program ends, so the reference may be kept.
// Two readers depend on how the rows are written: demoModIcon expects titles to start with "Sample
// ", and demoSearch expects categories joined by commas without spaces.
const std::vector<DemoMod>& demoMods() {
    static const std::vector<DemoMod> rows = {
        {"mock0001", "Sample Lighting",
         "Soft, smooth lighting for caves and nights. A made-up mod, shown in the launcher's demo mode.", "someone", 4200000,
         "#e0a33d", "fabric,neoforge,optimization"},
        {"mock0002", "Sample Minimap", "A small map of what is round you, with waypoints. Made up for the demo mode.",
         "somebody", 2750000, "#3d8fe0", "fabric,forge,utility"},
        {"mock0003", "Sample Zoom", "Hold a key to look far away, with a smooth field of view. Made up for the demo mode.",
         "someone", 1900000, "#9b59e0", "fabric,quilt"},
        {"mock0004", "Sample Inventory Tweaks",
         "Sort the inventory with one click and keep tools stocked. Made up for the demo mode.", "tinker", 980000, "#3dbd6a",
         "neoforge,forge,utility"},
        {"mock0005", "Sample Sounds", "Quieter footsteps and a gentler rain. Made up for the demo mode.", "sound", 410000,
         "#e0603d", "fabric,decoration"},
        {"mock0006", "Sample Fog", "Fog that follows the biome you are in. Made up for the demo mode.", "someone", 233000,
         "#4dc4c4", "fabric,neoforge,quilt"},
        {"mock0007", "Sample Compass", "A compass that points at your spawn and your bed. Made up for the demo mode.",
         "somebody", 87000, "#c4a14d", "forge,utility"},
    };
    return rows;
}

std::string demoModIcon(const DemoMod& mod) {
    const std::string title = mod.title;
    // "Sample " is seven characters long, so index 7 is the first letter of the word that tells
    // the mods apart: "Sample Zoom" gives "Z". The size test matters because substr throws when
    // its start lies past the end.
    const std::string letter = title.size() > 7 ? title.substr(7, 1) : std::string();
    const std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">") +
                            "<rect width=\"64\" height=\"64\" rx=\"14\" fill=\"" + mod.colour + "\"/>" +
                            "<text x=\"32\" y=\"44\" font-size=\"34\" font-weight=\"700\" font-family=\"sans-serif\" "
                            "text-anchor=\"middle\" fill=\"#ffffff\">" +
                            letter + "</text></svg>";
    // Base64 spares the SVG's quotes and "#" signs any escaping inside the data address, and the
    // page can draw the icon without a request.
    return "data:image/svg+xml;base64," + base64Encode(svg);
}

json demoSearch(const std::string& query, const std::string& loader, int32_t offset) {
    const std::string q = toLower(query);
    int32_t matches = 0;
    json hits = json::array();
    for (const DemoMod& row : demoMods()) {
        // The query is looked for in title and description together, ignoring case. An empty query
        // lets each row through.
        if (!q.empty() && toLower(std::string(row.title) + " " + row.description).find(q) == std::string::npos) continue;
        // Commas are put round both sides so that only whole names match: "forge" is not found in
        // ",fabric,neoforge,quilt,", though it is part of "neoforge".
        if (!loader.empty() && ("," + std::string(row.categories) + ",").find("," + loader + ",") == std::string::npos) continue;
        // A match is counted before it is skipped, so "total" covers the earlier pages too. With
        // offset 2, the first two matches compare 0 and 1 and are passed over, and the third
        // compares 2 and is listed.
        if (matches++ < offset) continue;
        const std::vector<std::string> categories = splitCategories(row.categories);
        const OptimizationVerdict verdict = drovik::checkOptimizationMod("", row.title, categories, {});
        hits.push_back({{"projectId", row.id},
                        {"slug", ""},
                        {"title", row.title},
                        {"description", row.description},
                        {"author", row.author},
                        {"icon", demoModIcon(row)},
                        {"downloads", row.downloads},
                        {"categories", categories},
                        {"blocked", verdict.flagged},
                        {"blockedReason", verdict.reason}});
    }
    return {{"hits", std::move(hits)}, {"offset", offset}, {"limit", kPageSize}, {"total", matches}, {"query", query}};
}

// Lists the records whose file is still in the mods folder, so a jar deleted by hand drops out
// although "mods.json" still names it. The file itself is not corrected here. Demo mode has no
// records and gives an empty object.
json App::installedMods() {
    json out = json::object();
    if (demoMode()) return out;
    const json record = readModsJson();
    const fs::path folder = modsDir();
    for (auto it = record.begin(); it != record.end(); ++it) {
        const auto file = recordedFile(it.value());
        if (!file) continue;
        std::error_code ec;
        // symlink_status looks at the entry itself and not at what a link points to, so a link
        // whose target is gone still counts as present. The error code keeps a failed look-up from
        // throwing.
        if (fs::exists(fs::symlink_status(folder / *file, ec))) out[it.key()] = it.value();
    }
    return out;
}

// Goes by the jars in the folder, not by "mods.json", so a jar that was copied in by hand is
// checked as well.
json App::blockedMods() {
    json out = json::array();
    if (demoMode()) return out;
    for (const drovik::ModInfo& mod : drovik::scanModFolder(modsDir(), drovik::ModJarDetail::metadata)) {
        // A jar without metadata is listed under its file's stem; it has no id the rule could know.
        const std::string id = mod.loader == "Unknown" ? std::string() : mod.id;
        // A jar gives no categories, so the rule gets an empty list there and the ids of the jar's
        // dependencies instead.
        const OptimizationVerdict verdict = drovik::checkOptimizationMod(id, mod.name, {}, dependencyIds(mod.dependencies));
        if (verdict.flagged) out.push_back({{"file", mod.path.filename().string()}, {"name", mod.name}, {"reason", verdict.reason}});
    }
    return out;
}

// Sleeps in slices so that the flag and the launcher's end are noticed between them, and returns
// false when either cut the wait short. mockSpeed multiplies the time, so a larger value means a
// longer wait: 900 ms at 0.5 is 450 ms, or nine slices of 50.
bool App::demoWait(int ms, int slice, const std::atomic<bool>& flag) {
    int remaining = static_cast<int>(ms * mockSpeed());
    // A very small speed can round the wait down to 0, as 450 * 0.001 does. One millisecond is
    // kept so that the loop still runs once.
    if (remaining <= 0) remaining = 1;
    for (; remaining > 0; remaining -= slice) {
        if (flag || stopping) return false;
        // The last slice is only what is left: 120 ms in slices of 50 sleeps 50, 50 and 20.
        demoSleep(std::min(slice, remaining));
    }
    // Catches a flag that was raised during the last slice, after the loop's own test.
    return !(flag || stopping);
}

bool App::modsMockSleep(int ms) { return demoWait(ms, 50, modsCancel); }

// Answers one search. A newer search changes searchSeq, and this one then answers "superseded" as
// a success, so the page can drop it without showing an error.
void App::searchModsTask(const json& id, int seq, const std::string& query, const std::string& loader, int32_t offset) {
    const json superseded = {{"superseded", true}};
    if (seq != searchSeq || stopping) return respond(id, true, superseded);
    if (demoMode()) {
        if (!modsMockSleep(450)) return;
        return respond(id, true, demoSearch(query, loader, offset));
    }
    SearchQuery q;
    q.query = query;
    q.gameVersion = options.gameVersion;
    q.loader = loader;
    q.offset = offset;
    q.limit = kPageSize;
    // The folder and the record are read before updateState, which keeps the disk work out of the
    // state lock. This also comes before the services are checked, so both lists are refreshed
    // even when the search itself cannot run.
    json installed = installedMods(), blocked = blockedMods();
    updateState([&](json& s) {
        s["mods"]["installed"] = std::move(installed);
        s["mods"]["blocked"] = std::move(blocked);
    });
    if (const Error unset = unsetServices(ServiceUse::mods); unset.failed()) return respond(id, false, errorJson(unset));
    SearchResult found = modvane.search(q);
    if (!found.ok()) return respond(id, false, errorJson(found.error));
    // Tested again because the search may have taken long; an outdated search ends here, before
    // its icons are fetched.
    if (seq != searchSeq || stopping) return respond(id, true, superseded);
    // A page is what was asked for, whatever the answer held.
    if (found.page->hits.size() > size_t(kPageSize)) found.page->hits.resize(kPageSize);
    std::vector<std::string> addresses;
    // The addresses keep the order of the hits, and the loop below pairs icons[i] with hits[i], so
    // the icons must come back one for each address and in the same order.
    for (const ModHit& hit : found.page->hits) addresses.push_back(hit.iconUrl);
    // The icons move into the answer: a page of them is about a megabyte.
    std::vector<std::string> icons = modvane.icons(addresses);
    json hits = json::array();
    for (size_t i = 0; i < found.page->hits.size(); ++i) {
        const ModHit& hit = found.page->hits[i];
        hits.push_back({{"projectId", hit.projectId},
                        {"slug", hit.slug},
                        {"title", hit.title},
                        {"description", hit.description},
                        {"author", hit.author},
                        {"icon", std::move(icons[i])},
                        {"downloads", hit.downloads},
                        {"categories", hit.categories},
                        {"blocked", hit.blocked},
                        {"blockedReason", hit.blockedReason}});
    }
    respond(id, true,
            {{"hits", std::move(hits)},
             {"offset", found.page->offset},
             {"limit", found.page->limit},
             {"total", found.page->totalHits},
             {"query", query}});
}

// Checks the project, the version's dependencies and the file name before anything is downloaded,
// then installs the jar, removes the project's earlier one and updates "mods.json". Each way out
// goes through finish, which is what clears the busy mark and answers the page.
void App::installModTask(const json& id, const std::string& projectId, const std::string& title, const std::string& loader) {
    // The state is changed before the reply is sent, so the page already has the new lists when
    // the answer arrives. On an error the result is null and is not read.
    const auto finish = [&](const json& result, const Error& error) {
        updateState([&](json& s) {
            json& mods = s["mods"];
            if (mods["busy"].is_object()) mods["busy"].erase(projectId);
            if (!error.failed()) mods["installed"][projectId] = result;
        });
        if (error.failed()) {
            log("the mod " + projectId + " was not installed: " + error.code + ": " + error.message);
            return respond(id, false, errorJson(error));
        }
        respond(id, true,
                {{"projectId", projectId}, {"file", result["file"]}, {"version", result["version"]}, {"loader", result["loader"]}});
    };
    const auto refuse = [&](const std::string& reason) {
        log("the mod " + projectId + " was refused: " + reason);
        finish(nullptr, {"optimization_mod", reason});
    };

    if (demoMode()) {
        if (!modsMockSleep(900)) return finish(nullptr, {"cancelled", "The launcher is closing."});
        // Only a row with this id is put to the rule; an id that is not in the catalogue falls
        // through and is reported as installed. No file is written, the entry lives in the state
        // tree alone.
        for (const DemoMod& row : demoMods()) {
            if (projectId != row.id) continue;
            const OptimizationVerdict verdict = drovik::checkOptimizationMod("", row.title, splitCategories(row.categories), {});
            if (verdict.flagged) return finish(nullptr, {"optimization_mod", verdict.reason});
        }
        return finish({{"title", title},
                       {"version", "1.0.0"},
                       {"file", "sample-" + projectId + "-1.0.0.jar"},
                       {"loader", loader.empty() ? std::string("fabric") : loader}},
                      {});
    }

    if (const Error unset = unsetServices(ServiceUse::mods); unset.failed()) return finish(nullptr, unset);
    const CheckResult project = modvane.checkProject(projectId);
    if (!project.ok()) return finish(nullptr, project.error);
    if (project.verdict->flagged) return refuse(project.verdict->reason);
    const VersionResult version = modvane.findVersion(projectId, options.gameVersion, loader);
    if (!version.ok()) return finish(nullptr, version.error);
    // The dependencies belong to the chosen version, so they can be checked only after findVersion
    // has picked one.
    const CheckResult needs = modvane.checkDependencies(version.version->dependencies, title);
    if (!needs.ok()) return finish(nullptr, needs.error);
    if (needs.verdict->flagged) return refuse(needs.verdict->reason);
    const fs::path folder = modsDir();
    // A jar another project's record names (and that is there) is that project's: replacing it
    // would leave two records of one file, and an update of either would delete the other.
    const std::string target = safeModFileName(version.version->fileName);
    {
        const json record = readModsJson();
        for (auto it = record.begin(); it != record.end(); ++it) {
            std::error_code ec;
            // Three kinds of record are no obstacle: the project's own, as an update may reuse its
            // file name; one that names another file or no usable one; and one whose file is gone
            // from the folder.
            if (it.key() == projectId || recordedFile(it.value()) != target ||
                !fs::exists(fs::symlink_status(folder / target, ec)))
                continue;
            const std::string owner = jsonString(it.value(), "title");
            return finish(nullptr, {"bad_file", "The mod's file is named " + target + ", which " +
                                                    (owner.empty() ? it.key() : owner) +
                                                    ", installed already, uses. Nothing was installed."});
        }
    }
    updateState([&](json& s) { s["mods"]["busy"][projectId] = "Downloading " + version.version->fileName + "\u2026"; });
    const ModInstallResult installed =
        modvane.install(*version.version, title.empty() ? projectId : title, folder, &modsCancel);
    if (!installed.ok()) return finish(nullptr, installed.error);

    const InstalledMod& m = *installed.mod;
    // Read afresh after the download, which may have taken a while, so that the write below starts
    // from the file as it is now.
    json record = readModsJson();
    const json entry = {{"title", m.title}, {"version", m.versionNumber}, {"file", m.fileName}, {"loader", m.loader}};
    const auto old = record.find(projectId);
    if (old != record.end()) {
        // The earlier file of the project goes only now that the new one is in place.
        const auto oldFile = recordedFile(*old);
        // When the new version has the same file name, the install has already put the new jar
        // there, and removing the "old" file would delete it. Only a changed name, say "a-1.0.jar"
        // to "a-1.1.jar", leaves something to remove.
        if (oldFile && *oldFile != m.fileName) {
            std::error_code ignored;
            fs::remove(folder / *oldFile, ignored);
        }
    }
    record[projectId] = entry;
    // The whole object goes back, so the records of the other projects are kept.
    writeFileAtomic(modsJsonPath(), jsonText(record));
    finish(entry, {});
}

}  // namespace launcher
