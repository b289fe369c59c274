/*
 * Two scope guards undo their changes in their destructors, so a test that returns early on a
 * failed assertion is still tidied up. The free functions turn files and folders into strings and
 * vectors that a test can compare directly. Everything here is header-only, hence the inline
 * functions.
 */
#pragma once
// Helpers of the log, crash and folder tests: scratch folders and environment variables that
// are put back afterwards.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace drovik::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp overwrites the six X characters in place, so it needs a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // With an error_code, a failed removal doesn't throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) a variable for the scope.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied before the change below, which may invalidate getenv's pointer; old_ stays empty
        // for an unset variable.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty entry: "a\nb\n" gives two lines, "" none.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace drovik::testing
