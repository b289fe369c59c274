// The Modvane catalogue's requests and the readers of its answers. Answers are parsed without
// exceptions; a key of an unexpected type reads as empty or absent.
#include "launcher/modvane.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include "launcher/http.h"
#include "launcher/json_read.h"
#include "launcher/util.h"

namespace launcher {

using json = nlohmann::json;

namespace modvane_json {

// 512 MiB, or 536870912 bytes. The limit is held against the size an answer states, so a file that
// states none is not stopped by it.
constexpr uint64_t kMaxModFileBytes = uint64_t{512} << 20;
constexpr size_t kMaxQueryBytes = 100;
constexpr size_t kMaxHitCategories = 8;
constexpr size_t kMaxDependencies = 20;
// The search request clamps its limit to 50 with a literal of its own. Raise both together, or the
// readers drop hits that were asked for.
constexpr size_t kMaxPageHits = 50;  // a search asks for at most this many

// Written as plain ranges so that the result depends neither on the locale nor on whether char is
// signed: a byte of a UTF-8 sequence falls in none of them.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// True when the text has 1 to maxBytes bytes and each is an ASCII letter or digit or one that
// extra accepts. Empty text fails, so callers need no separate test for it.
template <typename Extra>
bool allBytes(std::string_view text, size_t maxBytes, Extra extra) {
    if (text.empty() || text.size() > maxBytes) return false;
    for (const char c : text)
        if (!isAsciiAlnum(c) && !extra(c)) return false;
    return true;
}

// The replace handler matters: by default dump throws on text that is not valid UTF-8. Here bad
// bytes become U+FFFD instead. The indent of -1 keeps the result on one line.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The pointer leads into the object, so it holds only while that object lives unchanged. A member
// that is present with a JSON null gives a non-null pointer, which is why callers still test the
// kind.
const json* memberOf(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only the JSON literal true counts; 1 or "true" reads as false.
bool isTrue(const json& object, const char* key) {
    const json* value = memberOf(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A non-negative integer member, or nothing.
std::optional<uint64_t> unsignedMember(const json& object, const char* key) {
    const json* value = memberOf(object, key);
    if (!value) return std::nullopt;
    // Unsigned values are taken first because is_number_integer is also true for them, and one
    // above the int64 maximum would turn negative in the signed test below. A floating value such
    // as 5.0 reads as absent.
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<uint64_t>(value->get<int64_t>());
    return std::nullopt;
}

// "offset", "limit", "total_hits": a number (floating values cut toward zero, values past the
// range at its nearest end) or a boolean as 1 or 0; any other kind reads as absent.
std::optional<int32_t> pageNumber(const json& object, const char* key) {
    const json* value = memberOf(object, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    // Without this test a text or null would come back as a number, and the caller's own fallback
    // for an absent value would not be used.
    if (!value->is_number()) return std::nullopt;
    return jsonInt32(object, key, 0);
}

// Absent, floating or non-numeric counts read as 0, while a negative integer is passed on as it
// is.
int64_t downloadsOf(const json& hit) {
    const json* value = memberOf(hit, "downloads");
    if (!value) return 0;
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        // The cast alone would wrap: 9223372036854775808 would become negative, so it is held at
        // 9223372036854775807.
        return v > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(v);
    }
    return value->is_number_integer() ? value->get<int64_t>() : 0;
}

// max bounds the whole of out, including what earlier calls put there, and distinct compares with
// those entries too. That lets collectCategories merge three arrays through one vector. A null or
// non-array argument adds nothing.
void addStrings(const json* array, std::vector<std::string>& out, size_t max, bool distinct) {
    if (!array || !array->is_array()) return;
    for (const json& element : *array) {
        if (out.size() >= max) return;
        if (!element.is_string()) continue;
        const std::string& text = element.get_ref<const std::string&>();
        if (distinct && std::find(out.begin(), out.end(), text) != out.end()) continue;
        out.push_back(text);
    }
}

HttpHeaders jsonAccept() { return {{"Accept", "application/json"}}; }

// A redirect status that reaches this point counts as a failure, as does status 0, which stands
// for no answer at all.
bool success(const HttpResponse& r) { return r.status >= 200 && r.status <= 299; }

// Result needs a default constructor and an error member. Its optional value stays empty, which is
// what makes ok() false.
template <typename Result>
Result failedWith(Error error) {
    Result r;
    r.error = std::move(error);
    return r;
}

// The id the optimisation rule is given for a project: its slug, else its id.
const std::string& ruleId(const std::string& slug, const std::string& id) { return slug.empty() ? id : slug; }

const char* const kBadProject = "That is not a Modvane project.";
const char* const kNotAMod = "Modvane's answer was not a mod.";

}  // namespace modvane_json

using namespace modvane_json;

// Every distinct string of the three category arrays, first occurrence kept.
std::vector<std::string> collectCategories(const json& value) {
    std::vector<std::string> out;
    for (const char* key : {"categories", "display_categories", "additional_categories"})
        addStrings(memberOf(value, key), out, std::numeric_limits<size_t>::max(), true);
    return out;
}

// Only a non-object gives nothing. An object without an id or title still yields a project with
// those fields empty, and parseProjectsAnswer relies on that when it dereferences the result.
std::optional<ModProject> readProject(const json& value) {
    if (!value.is_object()) return std::nullopt;
    return ModProject{jsonString(value, "id"), jsonString(value, "slug"), jsonString(value, "title"), collectCategories(value)};
}

// The allowed bytes exclude "/", "?", "#" and "%", so an id that passes can be put into a request
// path without escaping.
bool isValidProjectId(std::string_view text) {
    return allBytes(text, 64, [](char c) { return c == '-' || c == '_'; });
}

bool isValidGameVersion(std::string_view text) {
    return allBytes(text, 40, [](char c) { return c == '+' || c == '-' || c == '.' || c == '_'; });
}

// The match is exact, so "Fabric" is unknown and the requests then leave the loader filter out.
bool isKnownLoader(std::string_view text) {
    return text == "fabric" || text == "forge" || text == "quilt" || text == "neoforge";
}

bool isSha1Hex(std::string_view text) {
    if (text.size() != 40) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool hasJarExtension(std::string_view text) {
    // The length test comes first so that size() - 4 cannot wrap around; it also refuses a bare
    // ".jar". "a.JAR" passes.
    return text.size() > 4 && toLower(std::string(text.substr(text.size() - 4))) == ".jar";
}

bool isAllowedFileUrl(std::string_view url, std::string_view fileHost, std::string_view fileHost2) {
    constexpr std::string_view kScheme = "https://";
    // Past 2048 bytes no request is made of it, and its failure would carry it whole into the
    // error and the log.
    if (url.size() <= kScheme.size() || url.size() > 2048 || url.substr(0, kScheme.size()) != kScheme) return false;
    for (const char c : url) {
        // Where char is signed, bytes from 0x80 up are negative and would be refused as control
        // bytes without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || c == '"' || c == '<' || c == '>' || c == '\\') return false;
    }
    const std::string_view rest = url.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 == rest.size() || slash == 0) return false;
    const std::string_view host = rest.substr(0, slash);
    // A host setting left empty matches no address.
    return (!fileHost.empty() && host == fileHost) || (!fileHost2.empty() && host == fileHost2);
}

// Meant for answers that success() refused; the status is not tested again here, so a 200 would be
// worded as a failure too. Status 0 and 429 get codes of their own, and the rest share "http".
Error modvaneFailure(const HttpResponse& response, std::string_view phrase) {
    if (response.status == 0)
        return {"network", "Modvane could not be reached (" + (response.error.empty() ? std::string("no answer") : response.error) + ")."};
    if (response.status == 429) return {"rate_limited", "Modvane asks for a pause: too many requests. Try again in a minute."};
    return {"http", "Modvane answered " + std::string(phrase) + " with status " + std::to_string(response.status) + "."};
}

// Applied both while parsing and in parseSearchAnswer. The parser counts its page by this test, so
// a stricter test in the reader alone would leave pages short.
bool isUsableHit(const json& item) { return isValidProjectId(jsonString(item, "project_id")) && !jsonString(item, "title").empty(); }

// The search answer with at most a page of usable hits in its "hits": the elements past them are
// skipped as they are read, so an answer listing any number of hits costs no more than a page.
json parseSearchPage(std::string_view body) {
    // hitsKey tells whether the latest top-level key was "hits", and inHits whether the parser is
    // inside that key's array. Members of the top object are reported at depth 1 and elements of
    // the array at depth 2.
    bool hitsKey = false, inHits = false;
    size_t kept = 0;
    const json::parser_callback_t bound = [&](int depth, json::parse_event_t event, json& value) {
        using E = json::parse_event_t;
        if (depth == 1) {
            if (event == E::key) hitsKey = value.is_string() && value.get_ref<const std::string&>() == "hits";
            else if (event == E::array_start) {
                inHits = hitsKey;
                // A repeated "hits" key starts a new count, so the second array is not cut short
                // by the first.
                kept = 0;
            } else if (event == E::array_end) inHits = false;
            // Everything at depth 1 is kept, so "offset", "limit" and "total_hits" survive whether
            // they stand before or after the hits.
            return true;
        }
        if (!inHits || depth != 2) return true;
        // Refusing an object at its start keeps it from being built at all. Its members are not
        // known yet, so the count can rise only at its end, once the hit has proved usable.
        if (event == E::object_start) return kept < kMaxPageHits;
        if (event != E::object_end) return false;  // an element that is no object is never a hit
        if (!isUsableHit(value)) return false;
        ++kept;
        return true;
    };
    // With exceptions off, malformed text gives a discarded value. That is no object, so the
    // caller finds no "hits" and reports "bad_reply".
    return json::parse(body, bound, false);
}

SearchResult parseSearchAnswer(std::string_view body) {
    const json answer = parseSearchPage(body);
    const json* hits = memberOf(answer, "hits");
    // An empty array is a good answer: it gives a page without hits, not a failure.
    if (!hits || !hits->is_array()) return SearchResult::failure("bad_reply", "Modvane's answer was not a list of mods.");
    SearchPage page;
    for (const json& item : *hits) {
        if (page.hits.size() >= kMaxPageHits) break;
        if (!isUsableHit(item)) continue;
        ModHit hit;
        hit.projectId = jsonString(item, "project_id");
        hit.title = jsonString(item, "title");
        hit.slug = jsonString(item, "slug");
        hit.description = jsonString(item, "description");
        hit.author = jsonString(item, "author");
        hit.iconUrl = jsonString(item, "icon_url");
        hit.downloads = downloadsOf(item);
        const json* display = memberOf(item, "display_categories");
        // A "display_categories" array wins even when it is empty; "categories" is the fallback
        // only when the former is missing or no array.
        addStrings(display && display->is_array() ? display : memberOf(item, "categories"), hit.categories, kMaxHitCategories,
                   false);
        // The rule gets the categories of all three arrays, not the shortened list kept for
        // display, so a ninth category can still block a hit.
        const OptimizationVerdict verdict =
            drovik::checkOptimizationMod(ruleId(hit.slug, hit.projectId), hit.title, collectCategories(item), {});
        hit.blocked = verdict.flagged;
        hit.blockedReason = verdict.reason;
        page.hits.push_back(std::move(hit));
    }
    // Stands in for counts the answer leaves out: seven hits without "limit" and "total_hits" give
    // 7 for both.
    const auto kept = static_cast<int32_t>(page.hits.size());
    page.offset = pageNumber(answer, "offset").value_or(0);
    page.limit = pageNumber(answer, "limit").value_or(kept);
    page.totalHits = pageNumber(answer, "total_hits").value_or(kept);
    SearchResult result;
    result.page = std::move(page);
    return result;
}

VersionResult parseVersionsAnswer(std::string_view body, const std::string& projectId, std::string_view fileHost,
                                  std::string_view fileHost2) {
    const json answer = parseJson(body);
    if (!answer.is_array()) return VersionResult::failure("bad_reply", "Modvane's answer was not a list of versions.");
    // A file needs a .jar name, an address on an allowed file host and a SHA-1. The code after the
    // choice reads these members without testing them again.
    const auto qualifies = [&](const json& file) {
        if (!file.is_object() || !hasJarExtension(jsonString(file, "filename")) ||
            !isAllowedFileUrl(jsonString(file, "url"), fileHost, fileHost2))
            return false;
        const json* hashes = memberOf(file, "hashes");
        if (!hashes || !isSha1Hex(jsonString(*hashes, "sha1"))) return false;
        const auto size = unsignedMember(file, "size");
        return !size || *size <= kMaxModFileBytes;
    };
    // Two passes in the answer's own order, with no sorting. For a beta followed by a release,
    // both with a good file, the first pass skips the beta and returns the release; the beta is
    // taken only if no release qualifies.
    for (const bool releasesOnly : {true, false}) {
        for (const json& version : answer) {
            if (releasesOnly && jsonString(version, "version_type") != "release") continue;
            const json* files = memberOf(version, "files");
            if (!files || !files->is_array()) continue;
            const json* choice = nullptr;
            for (const json& file : *files) {
                if (!qualifies(file)) continue;
                // The first qualifying file holds the place until a primary one comes, and a
                // primary is never replaced. From a, b (primary), c (primary) the choice is b. The
                // pointer leads into answer, which must outlive it.
                if (!choice || (isTrue(file, "primary") && !isTrue(*choice, "primary"))) choice = &file;
            }
            if (!choice) continue;
            ModVersion chosen;
            chosen.projectId = projectId;
            chosen.versionId = jsonString(version, "id");
            chosen.versionNumber = jsonString(version, "version_number");
            const json* loaders = memberOf(version, "loaders");
            // Only the first loader listed is recorded. The empty test must precede front(), which
            // is undefined on an empty array.
            if (loaders && loaders->is_array() && !loaders->empty() && loaders->front().is_string())
                chosen.loader = loaders->front().get<std::string>();
            chosen.fileName = jsonString(*choice, "filename");
            chosen.url = jsonString(*choice, "url");
            // The inner pointer cannot be null here, since qualifies found "hashes" in this file.
            // Lower case gives the digest one form, as either case is accepted.
            chosen.sha1 = toLower(jsonString(*memberOf(*choice, "hashes"), "sha1"));
            chosen.size = unsignedMember(*choice, "size").value_or(0);
            const json* dependencies = memberOf(version, "dependencies");
            if (dependencies && dependencies->is_array())
                for (const json& dependency : *dependencies) {
                    // Counts the ids accepted so far, so optional or malformed dependencies do not
                    // use up the 20 places.
                    if (chosen.dependencies.size() >= kMaxDependencies) break;
                    std::string id = jsonString(dependency, "project_id");
                    if (jsonString(dependency, "dependency_type") == "required" && isValidProjectId(id))
                        chosen.dependencies.push_back(std::move(id));
                }
            VersionResult result;
            result.version = std::move(chosen);
            return result;
        }
    }
    return VersionResult::failure("no_file", "This mod has no .jar file for this version of Zuriredev.");
}

// Takes both shapes: an array for a request of several projects, a single object for one. Array
// elements that are no objects are skipped, so success may come with an empty list.
ProjectsResult parseProjectsAnswer(std::string_view body) {
    const json answer = parseJson(body);
    std::vector<ModProject> projects;
    if (answer.is_array()) {
        for (const json& element : answer)
            if (auto project = readProject(element)) projects.push_back(std::move(*project));
    } else if (answer.is_object()) {
        projects.push_back(*readProject(answer));
    } else {
        return ProjectsResult::failure("bad_reply", kNotAMod);
    }
    ProjectsResult result;
    result.projects = std::move(projects);
    return result;
}

Modvane::Modvane(HttpClient& http_, std::string baseUrl_, const ServiceSettings& settings)
    : http(http_), baseUrl(std::move(baseUrl_)), fileHost(settings.modvaneFileHost), fileHost2(settings.modvaneFileHost2) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
}

// The launcher:: prefix is required, because inside the class this member's name hides the free
// function of three arguments.
bool Modvane::isAllowedFileUrl(std::string_view url) const { return launcher::isAllowedFileUrl(url, fileHost, fileHost2); }

SearchResult Modvane::search(const SearchQuery& q) const {
    // For version 1.20.1 and fabric this becomes
    // [["project_type:mod"],["versions:1.20.1"],["categories:fabric"]]. An invalid version or
    // unknown loader is left out, which widens the search instead of failing it.
    json facets = json::array({json::array({"project_type:mod"})});
    if (isValidGameVersion(q.gameVersion)) facets.push_back(json::array({"versions:" + q.gameVersion}));
    if (isKnownLoader(q.loader)) facets.push_back(json::array({"categories:" + q.loader}));
    const int32_t limit = q.limit < 1 ? 1 : q.limit > 50 ? 50 : q.limit;
    // The text is cut before encoding, so the limit counts raw bytes and cannot split a percent
    // escape. Without any text there is nothing to rank by relevance, so downloads order the page.
    const std::string query = formEncode({{"query", q.query.substr(0, kMaxQueryBytes)},
                                          {"facets", compact(facets)},
                                          {"limit", std::to_string(limit)},
                                          {"offset", std::to_string(q.offset < 0 ? 0 : q.offset)},
                                          {"index", q.query.empty() ? "downloads" : "relevance"}});
    const HttpResponse r = http.request("GET", baseUrl + "/v2/search?" + query, jsonAccept(), {});
    if (!success(r)) return failedWith<SearchResult>(modvaneFailure(r, "the search"));
    return parseSearchAnswer(r.body);
}

VersionResult Modvane::findVersion(const std::string& projectId, const std::string& gameVersion,
                                   const std::string& loader) const {
    // Must come before the address is built, as the id goes into the path unescaped.
    if (!isValidProjectId(projectId)) return VersionResult::failure("bad_project", kBadProject);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (isValidGameVersion(gameVersion)) pairs.emplace_back("game_versions", compact(json::array({gameVersion})));
    // Without a known loader the request names none, and parseVersionsAnswer does not filter by
    // loader or game version itself.
    if (isKnownLoader(loader)) pairs.emplace_back("loaders", compact(json::array({loader})));
    std::string url = baseUrl + "/v2/project/" + projectId + "/version";
    if (!pairs.empty()) url += "?" + formEncode(pairs);
    const HttpResponse r = http.request("GET", url, jsonAccept(), {});
    if (!success(r)) return failedWith<VersionResult>(modvaneFailure(r, "the versions of the mod"));
    return parseVersionsAnswer(r.body, projectId, fileHost, fileHost2);
}

CheckResult Modvane::checkProject(const std::string& projectId) const {
    if (!isValidProjectId(projectId)) return CheckResult::failure("bad_project", kBadProject);
    const HttpResponse r = http.request("GET", baseUrl + "/v2/project/" + projectId, jsonAccept(), {});
    if (!success(r)) return failedWith<CheckResult>(modvaneFailure(r, "the mod's page"));
    const ProjectsResult read = parseProjectsAnswer(r.body);
    // An empty list is refused here as well, which is what makes front() valid below.
    if (!read.ok() || read.projects->empty()) return CheckResult::failure("bad_reply", kNotAMod);
    const ModProject& project = read.projects->front();
    CheckResult result;
    result.verdict = drovik::checkOptimizationMod(ruleId(project.slug, project.id), project.title, project.categories, {});
    return result;
}

CheckResult Modvane::checkDependencies(const std::vector<std::string>& dependencyIds, const std::string& modTitle) const {
    CheckResult result;
    // Sets an unflagged verdict, so ok() is true and the loop may write through the optional. With
    // no ids this is returned without a request.
    result.verdict = OptimizationVerdict{};
    if (dependencyIds.empty()) return result;
    json ids = json::array();
    for (const std::string& id : dependencyIds) {
        if (ids.size() >= kMaxDependencies) break;
        if (isValidProjectId(id)) ids.push_back(id);
    }
    const HttpResponse r = http.request("GET", baseUrl + "/v2/projects?" + formEncode({{"ids", compact(ids)}}), jsonAccept(), {});
    if (!success(r)) return failedWith<CheckResult>(modvaneFailure(r, "what the mod needs"));
    ProjectsResult read = parseProjectsAnswer(r.body);
    if (!read.ok()) return failedWith<CheckResult>(std::move(read.error));
    // Stops at the first flagged project in the order of the answer, not of dependencyIds, so the
    // reason names one mod even if several are flagged.
    for (const ModProject& project : *read.projects) {
        if (!drovik::checkOptimizationMod(ruleId(project.slug, project.id), project.title, project.categories, {}).flagged)
            continue;
        result.verdict->flagged = true;
        result.verdict->reason = (modTitle.empty() ? std::string("This mod") : modTitle) + " needs " +
                                 (project.title.empty() ? project.slug : project.title) +
                                 ", an optimization mod. Optimization mods are not compatible with Drovik and never will be.";
        return result;
    }
    return result;
}

}  // namespace launcher
