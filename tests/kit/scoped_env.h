#pragma once
// Sets environment variables for one test and puts the previous values back afterwards, so that
// tests sharing a process never see each other's settings.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // A null value unsets the variable.
    void set(const char* name, const char* value) {
        remember(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void remember(const char* name) {
        for (const auto& entry : saved_)
            if (entry.first == name) return;
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace drovik::kit
