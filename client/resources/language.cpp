/*
 * Reads JSON language files into one key-to-text table and looks texts up in it. Each copy of a
 * file is streamed into a reader of its own and laid over the table only once it has parsed
 * completely, so load order decides which text wins. That is why English goes in before the chosen
 * language: a key the translation lacks keeps its English text. The list of mod namespaces is
 * shared by the whole process behind a mutex, and a load sees only what was set before it began.
 */
#include "client/resources/language.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

using nlohmann::json;

std::mutex modNamespaceMutex;
std::vector<std::string> modNamespaceList;

// Collects the members of a top-level JSON object, as a streaming parse: a language file is
// held once as text and once as the table, never as a document tree. A member whose value is
// not a string is remembered as such, so that of two members of one name the last decides.
class LanguageFileReader final : public nlohmann::json_sax<json> {
public:
    // An empty optional marks a last value that was not a string. {"a":"x","a":3} ends with "a"
    // empty, so this copy leaves the table's "a" as it was.
    std::unordered_map<std::string, std::optional<std::string>> members;
    bool isObject = false;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    // Depth 1 is directly inside the outermost container; strings nested deeper are dropped.
    bool string(string_t& value) override {
        if (depth == 1) members[key_] = std::move(value);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth == 0) isObject = true;
        return open();
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t& value) override {
        if (depth == 1) key_ = std::move(value);
        return true;
    }
    // Returning false makes sax_parse report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool scalar() {
        if (depth == 1) members[key_] = std::nullopt;
        return true;
    }
    // The member is recorded before the depth rises. In {"a":{"b":"x"}} the outer brace only moves
    // depth 0 to 1, the inner one marks "a" as no string and moves to 2, where "b" is ignored.
    bool open() {
        if (depth == 1) members[key_] = std::nullopt;
        ++depth;
        return true;
    }
    bool close() {
        --depth;
        return true;
    }

    int depth = 0;
    std::string key_;
};

}  // namespace

bool loadLanguageFile(const ResourceManager& resources, std::string_view ns, std::string_view code,
                      Language& into) {
    ResourceLocation location{std::string(ns), "lang/" + std::string(code) + ".json"};
    bool found = false;
    for (const std::string& copy : resources.readAll(location)) {
        LanguageFileReader reader;
        // A malformed copy is skipped as a whole, and so is one that is not an object.
        if (!json::sax_parse(copy, &reader) || !reader.isObject) continue;
        // Set even for an empty object, which therefore counts as a found file.
        found = true;
        if (into.table_.empty()) into.table_.reserve(reader.members.size());
        for (auto& [key, text] : reader.members) {
            if (text) into.table_.insert_or_assign(key, std::move(*text));
        }
    }
    return found;
}

// Results for mod namespaces are dropped, so a mod without this language does not make the load
// fail.
bool loadLanguage(const ResourceManager& resources, std::string_view code, Language& into) {
    bool found = loadLanguageFile(resources, "zuriredev", code, into);
    for (const std::string& ns : Language::modNamespaces()) loadLanguageFile(resources, ns, code, into);
    return found;
}

Language::Language(const ResourceManager& resources, std::string_view code) {
    if (!loadLanguage(resources, "en_us", *this))
        throw std::runtime_error("missing or malformed language file zuriredev:lang/en_us.json");
    if (code == "en_us" || code.empty()) return;
    if (!loadLanguage(resources, code, *this))
        throw std::runtime_error("translation file for " + std::string(code) + " was empty or missing");
}

std::string Language::translate(const std::string& key) const {
    auto it = table_.find(key);
    return it != table_.end() ? it->second : key;
}

// Adds to the existing table without clearing it, and a missing mod file is not an error.
void Language::merge(const ResourceManager& resources, std::string_view code) {
    for (const std::string& ns : modNamespaces()) {
        loadLanguageFile(resources, ns, "en_us", *this);
        if (code != "en_us" && !code.empty()) loadLanguageFile(resources, ns, code, *this);
    }
}

void Language::setModNamespaces(std::vector<std::string> namespaces) {
    std::lock_guard lock(modNamespaceMutex);
    // The old list leaves in the parameter, which is destroyed after the lock is released.
    modNamespaceList.swap(namespaces);
}

std::vector<std::string> Language::modNamespaces() {
    std::lock_guard lock(modNamespaceMutex);
    // Returns a copy made under the lock, so callers can read files while looping without holding
    // it.
    return modNamespaceList;
}

std::string fillFirstPlaceholder(std::string pattern, const std::string& value) {
    size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    pattern.replace(at, 2, value);
    return pattern;
}

// "%s: %s" with "a" and "b" becomes "a: %s", then "a: b".
std::string fillTwoPlaceholders(std::string pattern, const std::string& first, const std::string& second) {
    return fillFirstPlaceholder(fillFirstPlaceholder(std::move(pattern), first), second);
}

ResourceLocation langLocation(std::string_view code) {
    return {"zuriredev", "lang/" + std::string(code) + ".json"};
}

bool sourcesChanged(const ResourceManager& before, const ResourceManager& after, const ResourceLocation& location) {
    return before.sourcesWith(location) != after.sourcesWith(location);
}

bool languageNeedsReload(std::string_view requestedCode, std::string_view loadedCode, const ResourceManager& before,
                         const ResourceManager& after) {
    if (requestedCode != loadedCode) return true;
    // For "en_us" both tests look at the same location.
    return sourcesChanged(before, after, langLocation("en_us")) || sourcesChanged(before, after, langLocation(requestedCode));
}

}  // namespace drovik
