/*
 * Keeps the launcher's settings as one JSON object that is read from and written to disk whole. A
 * change goes through updateSettings, which holds a lock over load, change and save; loadSettings
 * and saveSettings take no lock themselves. The remaining functions only interpret or build values
 * and touch no file.
 */
#include "launcher/launcher_settings.h"

#include <mutex>

#include "launcher/json_read.h"
#include "launcher/json_text.h"
#include "launcher/util.h"

namespace launcher {
namespace {

using json = nlohmann::json;

std::filesystem::path settingsPath() { return homeDir() / "launcher.json"; }

// A local static is made on first use, so the lock is ready even for a caller that runs during
// static initialisation.
std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}


}  // namespace

json loadSettings() {
    std::string text;
    if (!readFile(settingsPath(), text)) return json::object();
    json settings = parseJson(text);
    return settings.is_object() ? settings : json::object();
}

void saveSettings(const json& settings) { writeFileAtomic(settingsPath(), jsonText(settings)); }

// The mutex is not recursive, so `change` must not call updateSettings itself. If `change` throws,
// nothing is saved.
void updateSettings(const std::function<void(json&)>& change) {
    std::lock_guard lock(settingsMutex());
    json settings = loadSettings();
    change(settings);
    saveSettings(settings);
}

bool settingsKeepOpen(const json& settings) {
    const auto it = settings.find("keepOpen");
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

int64_t settingsSetupVersion(const json& settings) {
    const auto it = settings.find("setupVersion");
    if (it == settings.end()) return 0;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // is_number_integer also holds for unsigned values, so those above INT64_MAX are capped before
    // they are read as signed.
    if (it->is_number_integer()) return it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX ? INT64_MAX : it->get<int64_t>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Written as a negation so that NaN fails as well; the bounds lie just inside the int64_t
        // range, which keeps the cast defined.
        if (!(d > -9.2e18 && d < 9.2e18)) return 0;
        return static_cast<int64_t>(d);
    }
    return 0;
}

bool readAccountCheck(const json& settings, json& out, int64_t now) {
    const auto record = settings.find("accountCheck");
    if (record == settings.end() || !record->is_object()) return false;
    const auto profile = record->find("hasProfile");
    if (profile == record->end() || !profile->is_boolean() || !profile->get<bool>()) return false;
    // With `now` at 100000, a record from 13600 is 86400 s old and still passes, while one from
    // 13599 does not. A missing "at" stays 0 and so counts as long expired under a present-day
    // clock.
    int64_t at = 0;
    const auto when = record->find("at");
    if (when != record->end() && when->is_number_integer())
        at = when->is_number_unsigned() && when->get<uint64_t>() > INT64_MAX ? INT64_MAX : when->get<int64_t>();
    // A record from the future passes; the difference is taken without overflow.
    if (now > at && static_cast<uint64_t>(now) - static_cast<uint64_t>(at) > 86400) return false;
    out = json{{"avatar", jsonString(*record, "avatar")},
               {"hasProfile", true},
               {"name", jsonString(*record, "name")},
               {"uuid", jsonString(*record, "uuid")}};
    // `out` is already filled here, so it may have changed even when the result is false.
    return !out["name"].get_ref<const std::string&>().empty();
}

json accountCheckRecord(int64_t now, const std::string& name, const std::string& uuid, bool hasProfile,
                        const std::string& avatar) {
    return json{{"at", now}, {"avatar", avatar}, {"hasProfile", hasProfile}, {"name", name}, {"uuid", uuid}};
}

}  // namespace launcher
