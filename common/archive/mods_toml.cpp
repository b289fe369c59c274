#include "common/archive/mods_toml.h"

#include "common/archive/mod_json.h"
#include "common/archive/zip_archive.h"

namespace drovik {

using toml::trimWhitespace;

namespace {

// The range from tab to carriage return covers the five control characters in one test. Plain
// comparisons do not depend on the locale and accept negative char values, which std::isspace does
// not.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result has at least one line, and text ending in a line feed gives a last empty one.
// Carriage returns stay on the lines; the callers' trimming removes them where it matters.
std::vector<std::string> splitLines(std::string const& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
}

// Removes the first and last character of a quoted key or header part.
std::string unquote(std::string text) {
    // The size test leaves a lone quote character as it is, since there is no second character to
    // remove.
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'')) return text.substr(1, text.size() - 2);
    return text;
}

// A multi-line string: raw begins with its three-character delimiter; may take further lines.
std::string multiLineValue(std::string const& raw, std::vector<std::string> const& lines, size_t& next) {
    // On return `next` is the line after the one that closed the string, so the parser does not
    // read the string's own lines as keys or headers. Without a closing delimiter the string takes
    // all remaining lines.
    std::string const delimiter = raw.substr(0, 3);
    std::string collected = raw.substr(3);
    size_t searchFrom = 0;
    size_t found;
    for (;;) {
        found = collected.find(delimiter, searchFrom);
        if (found != std::string::npos || next >= lines.size()) break;
        // Earlier text held no delimiter, so a new one ends in the appended part.
        searchFrom = collected.size() >= 2 ? collected.size() - 2 : 0;
        // splitLines removed the line feed, so it is put back between the joined lines.
        collected += '\n';
        collected += lines[next++];
    }
    std::string value = found == std::string::npos ? collected : collected.substr(0, found);
    // A line break right after the opening delimiter is not part of the value: the lines `"""`,
    // `Hello`, `"""` collect to "\nHello\n" and give "Hello\n".
    if (!value.empty() && value[0] == '\n') value.erase(0, 1);
    if (!value.empty() && value[0] == '\r') value.erase(0, value.size() >= 2 ? 2 : 1);
    return value;
}

// Starts behind the opening quote and ends at the first unescaped one, so a comment after the
// string is dropped. An escaped n or t becomes its control character and another escaped character
// stands for itself: `"a\"b" # x` gives `a"b`.
std::string basicStringValue(std::string const& raw) {
    std::string value;
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') break;
        if (c == '\\' && i + 1 < raw.size()) {
            char escaped = raw[++i];
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
            value += c;
        }
    }
    return value;
}

// A positive result is the number of brackets still open, which the caller adds up over the lines
// of an array.
int bracketBalance(std::string const& text) {
    int balance = 0;
    for (char c : text) {
        if (c == '[') ++balance;
        else if (c == ']') --balance;
    }
    return balance;
}

}  // namespace

std::string toml::trimWhitespace(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isCSpace(text[begin])) ++begin;
    while (end > begin && isCSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<TomlTable> parseTomlTables(std::string const& text) {
    std::vector<std::string> const lines = splitLines(text);
    // The root table exists before any line is read, so keys above the first header have a place
    // and front() and back() are valid even for empty text.
    std::vector<TomlTable> tables(1);
    size_t next = 0;
    while (next < lines.size()) {
        std::string const t = trimWhitespace(lines[next++]);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // Single and double brackets give the same name: in "[[mods]]" j is 2 and k is 6,
            // which leaves "mods". As "]" also ends the run of "[", k cannot be smaller than j.
            size_t j = t.find_first_not_of('[');
            if (j == std::string::npos) continue;
            size_t k = t.find(']');
            if (k == std::string::npos) continue;
            tables.push_back(TomlTable{trimWhitespace(std::string_view(t).substr(j, k - j)), {}});
            continue;
        }
        // Only the first "=" separates key and value, so a link with "=" in its query stays whole.
        size_t e = t.find('=');
        if (e == std::string::npos) continue;
        std::string key = unquote(trimWhitespace(std::string_view(t).substr(0, e)));
        std::string raw = trimWhitespace(std::string_view(t).substr(e + 1));
        std::string value;
        // The triple quotes must be tested before the single ones, because they begin with the
        // same character and would otherwise read as an empty string.
        if (raw.compare(0, 3, "'''") == 0 || raw.compare(0, 3, "\"\"\"") == 0) {
            value = multiLineValue(raw, lines, next);
        } else if (raw.empty()) {
        } else if (raw[0] == '"') {
            value = basicStringValue(raw);
        } else if (raw[0] == '\'') {
            size_t close = raw.find('\'', 1);
            value = raw.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else if (raw[0] == '[') {
            // Arrays are skipped up to their closing bracket and never stored.
            int balance = bracketBalance(raw);
            // Consuming the lines here keeps array elements from being taken for keys or headers.
            // With `a = [`, `"x",`, `]` the balance goes 1, 1, 0 and parsing resumes after the
            // last line.
            while (balance >= 1 && next < lines.size()) {
                std::string const& line = lines[next++];
                if (line.empty()) continue;
                balance += bracketBalance(line);
            }
            continue;
        } else {
            // A bare value ends at a "#" comment: `true # note` gives "true". Without one, find
            // returns npos and substr takes everything.
            value = trimWhitespace(std::string_view(raw).substr(0, raw.find('#')));
        }
        // A key repeated within one table keeps its last value.
        tables.back().values[std::move(key)] = std::move(value);
    }
    return tables;
}

// A missing key and an empty value look the same to the caller, which the fallbacks in
// readModsToml rely on.
std::string tomlValue(TomlTable const& table, std::string const& key) {
    auto it = table.values.find(key);
    return it == table.values.end() ? std::string() : it->second;
}

std::optional<ModInfo> readModsToml(std::string const& text, std::string_view manifestVersion,
                                    std::string_view loader) {
    // No real mods.toml is this large; a huge one (millions of empty lines) reads as unreadable.
    if (text.size() > kMaxModMetadataBytes) return std::nullopt;
    std::vector<TomlTable> const tables = parseTomlTables(text);
    // `root` and `mods` point into `tables`, which must stay unchanged while they are in use.
    TomlTable const& root = tables.front();
    TomlTable const* mods = nullptr;
    for (TomlTable const& table : tables) {
        if (table.name == "mods" && table.values.count("modId") != 0) {
            mods = &table;
            break;
        }
    }
    if (mods == nullptr) return std::nullopt;

    ModInfo info;
    info.loader = std::string(loader);
    info.id = tomlValue(*mods, "modId");
    info.name = tomlValue(*mods, "displayName");
    if (info.name.empty()) info.name = info.id;
    info.version = tomlValue(*mods, "version");
    // A placeholder anywhere replaces the whole version, not just that part, and an empty manifest
    // version leaves it empty.
    if (info.version.find("${") != std::string::npos) info.version = std::string(manifestVersion);
    info.description = trimWhitespace(tomlValue(*mods, "description"));
    std::string authors = tomlValue(*mods, "authors");
    if (authors.empty()) authors = tomlValue(root, "authors");
    // For "a, b" the first comma is at 1 and the next start is 2; the last piece then ends at size
    // 4, and start 5 ends the loop. Empty pieces, as from a doubled comma, are dropped.
    for (size_t start = 0; start <= authors.size();) {
        size_t comma = authors.find(',', start);
        if (comma == std::string::npos) comma = authors.size();
        std::string piece = trimWhitespace(std::string_view(authors).substr(start, comma - start));
        if (!piece.empty()) info.authors.push_back(std::move(piece));
        start = comma + 1;
    }
    info.license = tomlValue(root, "license");
    info.homepage = tomlValue(*mods, "displayURL");
    info.issues = tomlValue(*mods, "issueTrackerURL");
    if (info.issues.empty()) info.issues = tomlValue(root, "issueTrackerURL");
    info.iconPath = tomlValue(*mods, "logoFile");
    std::string credits = trimWhitespace(tomlValue(*mods, "credits"));
    if (!credits.empty()) info.contributors.push_back(std::move(credits));

    constexpr std::string_view prefix = "dependencies.";
    for (TomlTable const& table : tables) {
        if (table.name.compare(0, prefix.size(), prefix) != 0) continue;
        // The rest of the header names the mod the dependency belongs to, quoted or not:
        // `dependencies."mymod"` gives `mymod`. Tables for other mods in the same jar are skipped.
        std::string owner = unquote(trimWhitespace(std::string_view(table.name).substr(prefix.size())));
        if (owner != info.id) continue;
        std::string depId = tomlValue(table, "modId");
        if (depId.empty()) continue;
        std::string range = tomlValue(table, "versionRange");
        std::string type = tomlValue(table, "type");
        std::string mandatory = tomlValue(table, "mandatory");
        // A dependency counts as required when either key says so, or when both are absent or
        // empty; `mandatory = false` without a type makes it optional.
        bool required = type == "required" || mandatory == "true" || (type.empty() && mandatory.empty());
        // The range for this id goes into its own field, required or not, and does not appear
        // among the dependencies.
        if (depId == "zuriredev") info.zuriredevVersion = range;
        else if (depId != "java" && required) info.dependencies.push_back(dependencyEntry(depId, range));
    }
    return info;
}

std::string readManifestVersion(ZipArchive const& archive) {
    std::optional<std::string> text = archive.readText("META-INF/MANIFEST.MF", kMaxModMetadataBytes);
    if (!text) return {};
    constexpr std::string_view key = "Implementation-Version:";
    size_t at = text->find(key);
    if (at == std::string::npos) return {};
    size_t start = at + key.size();
    // Stopping at either line-end character handles both line-ending styles, and a last line
    // without one runs to the end of the text.
    size_t stop = text->find_first_of("\r\n", start);
    if (stop == std::string::npos) stop = text->size();
    return trimWhitespace(std::string_view(*text).substr(start, stop - start));
}

}  // namespace drovik
