#pragma once
// "launcher.json" in the home folder: the few values that outlive a run ("keepOpen",
// "setupVersion", "msClientId", "accountCheck"). Every writer loads the file afresh, changes its
// own key and writes the whole object back, all under one lock of the process, so writers on the
// UI thread and the job thread never lose each other's keys.
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

namespace launcher {

// The file's object; a missing or unreadable file, text that is not JSON and JSON that is not
// an object all give {}. Never throws.
nlohmann::json loadSettings();
// Writes the object whole (the launcher's JSON form) through the atomic write; a failed write is
// ignored.
void saveSettings(const nlohmann::json& settings);
// Loads, runs `change` on the object and saves it, under the settings lock.
void updateSettings(const std::function<void(nlohmann::json&)>& change);

// "keepOpen" as a boolean (true when absent or of another type) and "setupVersion" as a whole
// number (a boolean is 0 or 1, a fraction is cut, anything else is 0).
bool settingsKeepOpen(const nlohmann::json& settings);
int64_t settingsSetupVersion(const nlohmann::json& settings);

// The account check record: accepted when "accountCheck" is an object whose "hasProfile" is
// true, whose "at" (0 when absent or not a whole number) is at most 86400 s before `now`, and
// whose "name" is not empty. `out` then holds {"avatar", "hasProfile": true, "name", "uuid"}
// (strings empty when absent or of another type).
bool readAccountCheck(const nlohmann::json& settings, nlohmann::json& out, int64_t now);
// The record for an account just confirmed at `now`.
nlohmann::json accountCheckRecord(int64_t now, const std::string& name, const std::string& uuid, bool hasProfile,
                                  const std::string& avatar);

}  // namespace launcher
