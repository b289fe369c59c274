#pragma once
// The options file in memory: an ordered map from key to value text, with typed getters and
// setters, a parser, a serializer and a save that never leaves a half-written file behind.
// Text is bytes; nothing is converted.
#include <filesystem>
#include <map>
#include <string>

namespace drovik {

class OptionsFile {
public:
    // The parsed file, or an empty store when it cannot be opened.
    static OptionsFile load(const std::filesystem::path& path);
    // The same; when a file stands at the path but was not read (larger than an options file can
    // be, no regular file, no access, a read error), `failure` receives why. It is left empty for a
    // file that was read and for a path where there is none.
    static OptionsFile load(const std::filesystem::path& path, std::string& failure);
    // One "key:value" entry per line; malformed lines are skipped, the last of duplicates wins.
    static OptionsFile parse(const std::string& text);

    // Every entry in key order as "key:value\n".
    std::string serialize() const;
    // Writes the text through "<name>.tmp", flushed to disk, then renamed over the target.
    // True when the file now holds that text; on failure the old file is left as it was.
    bool save(const std::filesystem::path& path) const;

    bool contains(const std::string& key) const;

    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, const char* value) { set(key, std::string(value)); }
    void set(const std::string& key, bool value);
    void set(const std::string& key, double value);
    void set(const std::string& key, int value);

    int getInt(const std::string& key, int fallback) const;
    bool getBool(const std::string& key, bool fallback) const;
    double getDouble(const std::string& key, double fallback) const;
    std::string getString(const std::string& key, const std::string& fallback) const;

    const std::map<std::string, std::string>& entries() const { return entries_; }
    bool operator==(const OptionsFile&) const = default;

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace drovik
