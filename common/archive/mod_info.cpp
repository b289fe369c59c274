/*
 * Turns the text of three JSON metadata formats into one common ModInfo. Each reader passes its
 * text through parseModJson, which refuses oversized, too deeply nested or malformed input, then
 * picks fields with small helpers that answer a missing key or wrong type with an empty value.
 * Because of that, a reader gives nothing only when the expected object or the mod's id is
 * missing, and readMetadata in the jar reader then tries the next format. The helpers hand out
 * pointers and references into the parsed tree, so the root must outlive them; the strings put
 * into ModInfo are copies.
 */
#include "common/archive/mod_info.h"

#include "common/archive/leading_number.h"
#include "common/archive/mod_json.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace drovik {

using nlohmann::json;

// A plain move would leave the source's strings in an unspecified state and its numbers unchanged,
// so each member is exchanged for an empty value instead. A member added to ModInfo must also be
// added here and to the swaps of the move assignment, or moving silently loses it.
ModInfo::ModInfo(ModInfo&& other) noexcept
    : loader(std::exchange(other.loader, {})),
      id(std::exchange(other.id, {})),
      name(std::exchange(other.name, {})),
      version(std::exchange(other.version, {})),
      description(std::exchange(other.description, {})),
      license(std::exchange(other.license, {})),
      authors(std::exchange(other.authors, {})),
      contributors(std::exchange(other.contributors, {})),
      homepage(std::exchange(other.homepage, {})),
      sources(std::exchange(other.sources, {})),
      issues(std::exchange(other.issues, {})),
      environment(std::exchange(other.environment, {})),
      zuriredevVersion(std::exchange(other.zuriredevVersion, {})),
      dependencies(std::exchange(other.dependencies, {})),
      iconPath(std::exchange(other.iconPath, {})),
      iconPng(std::exchange(other.iconPng, {})),
      path(std::exchange(other.path, {})),
      fileSize(std::exchange(other.fileSize, 0)),
      nestedJarCount(std::exchange(other.nestedJarCount, 0)),
      unreadMetadata(std::exchange(other.unreadMetadata, {})) {}

// The move constructor empties the source into a temporary, which is then swapped in member by
// member. The old contents of this object end up in the temporary and are freed with it, so they
// never reach the source.
ModInfo& ModInfo::operator=(ModInfo&& other) noexcept {
    if (this != &other) {
        ModInfo taken(std::move(other));
        using std::swap;
        swap(loader, taken.loader);
        swap(id, taken.id);
        swap(name, taken.name);
        swap(version, taken.version);
        swap(description, taken.description);
        swap(license, taken.license);
        swap(authors, taken.authors);
        swap(contributors, taken.contributors);
        swap(homepage, taken.homepage);
        swap(sources, taken.sources);
        swap(issues, taken.issues);
        swap(environment, taken.environment);
        swap(zuriredevVersion, taken.zuriredevVersion);
        swap(dependencies, taken.dependencies);
        swap(iconPath, taken.iconPath);
        swap(iconPng, taken.iconPng);
        swap(path, taken.path);
        swap(fileSize, taken.fileSize);
        swap(nestedJarCount, taken.nestedJarCount);
        swap(unreadMetadata, taken.unreadMetadata);
    }
    return *this;
}

std::string dependencyEntry(std::string const& id, std::string const& requirement) {
    if (requirement.empty()) return id;
    return id + " " + requirement;
}

// Counts open brackets in one pass without parsing, skipping strings and comments, whose brackets
// mean nothing. The result is exact up to the limit and stops at limit + 1 beyond it: {"a":[1]}
// gives 2, while "[[[[" with a limit of 2 gives 3. Callers should only compare a larger result
// with the limit.
int jsonNestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A backslash also skips the character after it, so an escaped quote does not end the
            // string. An unterminated string runs to the end of the text, which ends the outer
            // loop too.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 1;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Size and depth are checked before the parser builds anything. A refusal and a syntax error both
// come back as a discarded value, which is not an object, so the readers need no separate error
// check. Comments in the text are accepted, which is why the depth count has to skip them as well.
json parseModJson(std::string const& text) {
    if (text.size() > kMaxModMetadataBytes || jsonNestingDepth(text, kMaxModJsonDepth) > kMaxModJsonDepth)
        return json(json::value_t::discarded);
    return json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
}

namespace {

// Static, so that the reference stays valid after the call.
json const& emptyObject() {
    static json const value = json::object();
    return value;
}

// A null pointer means the key is absent or the value is not an object. A key present with a JSON
// null gives a real pointer, so callers still have to check the type.
json const* member(json const& object, char const* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The string of key in object; empty for a missing key or any other type.
std::string stringOf(json const& object, char const* key) {
    json const* value = member(object, key);
    if (value == nullptr || !value->is_string()) return {};
    return value->get<std::string>();
}

// A version requirement: a text, or the texts of an array joined with " or "; "*" means none.
std::string requirementText(json const& value) {
    std::string result;
    if (value.is_string()) {
        result = value.get<std::string>();
    } else if (value.is_array()) {
        for (json const& element : value) {
            // Elements that are not texts are passed over without leaving a separator: [">=1.0",
            // 5, "2.x"] becomes ">=1.0 or 2.x".
            if (!element.is_string()) continue;
            if (!result.empty()) result += " or ";
            result += element.get<std::string>();
        }
    }
    // Tested after joining, so ["*"] is cleared like "*", but ["*", "1.0"] stays "* or 1.0".
    if (result == "*") result.clear();
    return result;
}

// Takes both spellings of a person, a plain text or an object with a name. Entries of other types
// and objects without a name are dropped; a value that is not an array gives an empty list.
std::vector<std::string> personList(json const& value) {
    std::vector<std::string> people;
    if (!value.is_array()) return people;
    for (json const& element : value) {
        if (element.is_string()) {
            people.push_back(element.get<std::string>());
        } else if (element.is_object()) {
            std::string name = stringOf(element, "name");
            if (!name.empty()) people.push_back(std::move(name));
        }
    }
    return people;
}

std::string licenseOne(json const& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object()) {
        std::string name = stringOf(value, "name");
        return name.empty() ? stringOf(value, "id") : name;
    }
    return {};
}

// Accepts one licence or an array of them. For example, ["MIT", {"id": "Apache-2.0"}] gives "MIT,
// Apache-2.0"; an entry without a usable text adds no separator.
std::string licenseText(json const& value) {
    if (!value.is_array()) return licenseOne(value);
    std::string joined;
    for (json const& element : value) {
        std::string one = licenseOne(element);
        if (one.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += one;
    }
    return joined;
}

// An icon path, or a map from icon size to path of which the largest size wins.
std::string iconOf(json const& value) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object()) return {};
    std::string chosen;
    // Starts below zero so that a key without digits, which reads as 0, can still be chosen when
    // nothing larger exists. Sizes are compared as numbers because keys are visited in text order,
    // where "128" comes before "32". On a tie the first one visited stays.
    int64_t best = -1;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string()) continue;
        int64_t size = leadingNumber(it.key());
        if (size > best) {
            best = size;
            chosen = it.value().get<std::string>();
        }
    }
    return chosen;
}

// Gives a shared JSON null for a missing key, so look-ups can be chained without checks: every
// helper treats null as a wrong type and answers empty.
json const& valueOr(json const& object, char const* key) {
    static json const null;
    json const* value = member(object, key);
    return value == nullptr ? null : *value;
}

void readContact(json const& object, ModInfo& info) {
    json const& contact = valueOr(object, "contact");
    info.homepage = stringOf(contact, "homepage");
    info.sources = stringOf(contact, "sources");
    info.issues = stringOf(contact, "issues");
}

}  // namespace

std::optional<ModInfo> readFabricModJson(std::string const& text) {
    json const root = parseModJson(text);
    if (!root.is_object()) return std::nullopt;
    ModInfo info;
    info.id = stringOf(root, "id");
    if (info.id.empty()) return std::nullopt;
    info.loader = "Fabric";
    info.name = stringOf(root, "name");
    if (info.name.empty()) info.name = info.id;
    info.version = stringOf(root, "version");
    info.description = stringOf(root, "description");
    info.authors = personList(valueOr(root, "authors"));
    info.contributors = personList(valueOr(root, "contributors"));
    info.license = licenseText(valueOr(root, "license"));
    info.iconPath = iconOf(valueOr(root, "icon"));
    std::string environment = stringOf(root, "environment");
    // Any other value, "*" included, leaves the field empty, which stands for both sides.
    if (environment == "client" || environment == "server") info.environment = environment;
    readContact(root, info);
    json const& depends = valueOr(root, "depends");
    if (depends.is_object()) {
        for (auto it = depends.begin(); it != depends.end(); ++it) {
            // The game's own requirement goes to its separate field and the Java requirement is
            // dropped, so the list names only other mods.
            if (it.key() == "zuriredev") {
                info.zuriredevVersion = requirementText(it.value());
            } else if (it.key() != "java") {
                info.dependencies.push_back(dependencyEntry(it.key(), requirementText(it.value())));
            }
        }
    }
    return info;
}

std::optional<ModInfo> readQuiltModJson(std::string const& text) {
    json const root = parseModJson(text);
    // Also covers refused or malformed text, since member gives a null pointer for a root that is
    // not an object.
    json const* loader = member(root, "quilt_loader");
    if (loader == nullptr || !loader->is_object()) return std::nullopt;
    ModInfo info;
    info.id = stringOf(*loader, "id");
    if (info.id.empty()) return std::nullopt;
    json const* metadataMember = member(*loader, "metadata");
    json const& metadata = metadataMember != nullptr ? *metadataMember : emptyObject();

    info.loader = "Quilt";
    info.version = stringOf(*loader, "version");
    info.name = stringOf(metadata, "name");
    if (info.name.empty()) info.name = info.id;
    info.description = stringOf(metadata, "description");
    info.license = licenseText(valueOr(metadata, "license"));
    info.iconPath = iconOf(valueOr(metadata, "icon"));
    // This format maps each contributor's name to a role, so {"Ann": "Owner"} becomes the author
    // "Ann (Owner)". A role that is not a text leaves the name alone. The contributors field of
    // the result stays empty.
    json const& contributors = valueOr(metadata, "contributors");
    if (contributors.is_object()) {
        for (auto it = contributors.begin(); it != contributors.end(); ++it) {
            if (it.value().is_string())
                info.authors.push_back(it.key() + " (" + it.value().get<std::string>() + ")");
            else
                info.authors.push_back(it.key());
        }
    }
    readContact(metadata, info);
    // The dedicated server's name is translated so that both formats yield the same "server".
    std::string environment = stringOf(valueOr(root, "zuriredev"), "environment");
    if (environment == "client") info.environment = "client";
    else if (environment == "dedicated_server") info.environment = "server";

    json const& depends = valueOr(*loader, "depends");
    if (depends.is_array()) {
        for (json const& element : depends) {
            std::string id;
            std::string requirement;
            if (element.is_string()) {
                id = element.get<std::string>();
            } else if (element.is_object()) {
                id = stringOf(element, "id");
                requirement = requirementText(valueOr(element, "versions"));
            }
            // An element that is neither a text nor an object still has an empty id here and is
            // skipped. A plain text element carries an id without a requirement.
            if (id.empty() || id == "java") continue;
            if (id == "zuriredev") info.zuriredevVersion = requirement;
            else info.dependencies.push_back(dependencyEntry(id, requirement));
        }
    }
    return info;
}

std::optional<ModInfo> readMcmodInfo(std::string const& text) {
    json const root = parseModJson(text);
    // The mod may be the root itself, the first element of a root array, or sit under "modList" or
    // "modlist". The pointer narrows step by step; once it is on an array, member finds nothing,
    // so the second look-up leaves it alone. Only the first mod of a list is read.
    json const* mod = &root;
    if (json const* list = member(*mod, "modList")) mod = list;
    if (json const* list = member(*mod, "modlist")) mod = list;
    if (mod->is_array()) {
        if (mod->empty()) return std::nullopt;
        mod = &(*mod)[0];
    }
    if (!mod->is_object()) return std::nullopt;
    ModInfo info;
    info.id = stringOf(*mod, "modid");
    if (info.id.empty()) return std::nullopt;
    info.loader = "Forge (old)";
    info.name = stringOf(*mod, "name");
    if (info.name.empty()) info.name = info.id;
    info.version = stringOf(*mod, "version");
    info.description = stringOf(*mod, "description");
    info.homepage = stringOf(*mod, "url");
    info.iconPath = stringOf(*mod, "logoFile");
    info.zuriredevVersion = stringOf(*mod, "mcversion");
    // The mere presence of "authorList" decides: if it is there but not an array, the authors stay
    // empty and "authors" is not consulted.
    if (json const* authorList = member(*mod, "authorList"))
        info.authors = personList(*authorList);
    else
        info.authors = personList(valueOr(*mod, "authors"));
    // The credits are free text, so they are kept whole as a single contributor entry.
    std::string credits = stringOf(*mod, "credits");
    if (!credits.empty()) info.contributors.push_back(std::move(credits));
    return info;
}

}  // namespace drovik
