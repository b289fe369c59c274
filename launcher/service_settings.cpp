/*
 * Builds the one set of service addresses the launcher uses, from built-in values and an optional
 * JSON file. A table ties each member's name in that file to its field and its kind of value; both
 * the overrides and the search for placeholder hosts walk this table. The first call of
 * serviceSettings() reads the file, passes its text through applyServiceOverrides and keeps the
 * result for the life of the process. A refused member leaves its field as it was and does not
 * stop the remaining ones.
 */
#include "launcher/service_settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "launcher/util.h"
#include "platform/https.h"

namespace launcher {
namespace {

using json = nlohmann::json;

enum class Kind {
    Host,     // an authority: host or host:port
    Address,  // an https address
    Text,     // any text without control characters
    Sha256,   // 64 lower-case hexadecimal digits, not all zeros
    Count,    // 1 to 19 decimal digits
};

// The pointer to member lets one loop read or write whichever field a row names, on any
// ServiceSettings object.
struct Member {
    const char* name;
    std::string ServiceSettings::*field;
    Kind kind;
};

// Each field of ServiceSettings needs a row here: without one, its name in the file is logged as
// unknown and placeholderServices cannot report it. The row order is also the order of that
// report.
constexpr Member kMembers[] = {
    {"halvenorAccountHost", &ServiceSettings::halvenorAccountHost, Kind::Host},
    {"signInScope", &ServiceSettings::signInScope, Kind::Text},
    {"playAuthHost", &ServiceSettings::playAuthHost, Kind::Host},
    {"playRelyingParty", &ServiceSettings::playRelyingParty, Kind::Text},
    {"pstsHost", &ServiceSettings::pstsHost, Kind::Host},
    {"zuriredevServicesHost", &ServiceSettings::zuriredevServicesHost, Kind::Host},
    {"zuriredevRelyingParty", &ServiceSettings::zuriredevRelyingParty, Kind::Text},
    {"playWebsiteDomain", &ServiceSettings::playWebsiteDomain, Kind::Host},
    {"appRegistrationPage", &ServiceSettings::appRegistrationPage, Kind::Address},
    {"skinTextureHost", &ServiceSettings::skinTextureHost, Kind::Host},
    {"versionManifestHost", &ServiceSettings::versionManifestHost, Kind::Host},
    {"assetObjectHost", &ServiceSettings::assetObjectHost, Kind::Host},
    {"modvaneApi", &ServiceSettings::modvaneApi, Kind::Address},
    {"modvaneFileHost", &ServiceSettings::modvaneFileHost, Kind::Host},
    {"modvaneFileHost2", &ServiceSettings::modvaneFileHost2, Kind::Host},
    {"dataTablesUrl", &ServiceSettings::dataTablesUrl, Kind::Address},
    {"dataTablesSha256", &ServiceSettings::dataTablesSha256, Kind::Sha256},
    {"dataTablesSize", &ServiceSettings::dataTablesSize, Kind::Count},
};

// Decides whether an override may replace a value. An empty Text, Sha256 or Count is refused, so
// the file cannot blank out such a setting.
bool validValue(Kind kind, const std::string& value) {
    switch (kind) {
    case Kind::Host: return drovik::platform::validHostAndPort(value);
    case Kind::Address: return isSafeHttpsUrl(value);
    case Kind::Text:
        if (value.empty()) return false;
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and be refused as control characters.
        for (const char c : value)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        return true;
    case Kind::Sha256: return isDigestText(value, 64);
    case Kind::Count:
        // Nineteen digits stay below 10^19, which fits an unsigned 64-bit number (at most
        // 18,446,744,073,709,551,615); twenty digits might not.
        return !value.empty() && value.size() <= 19 &&
               value.find_first_not_of("0123456789") == std::string::npos;
    }
    return false;
}

// The host of an authority or of an https address, lower-cased, without port or brackets.
std::string hostOf(std::string_view value) {
    constexpr std::string_view kScheme = "https://";
    if (value.substr(0, kScheme.size()) == kScheme) value.remove_prefix(kScheme.size());
    value = value.substr(0, value.find_first_of("/?#"));
    // An IPv6 address has colons of its own, so it is cut at the closing bracket: "[::1]:8080"
    // gives "[::1]", with the brackets kept.
    if (!value.empty() && value.front() == '[') return std::string(value.substr(0, value.find(']') + 1));
    return toLower(std::string(value.substr(0, value.find(':'))));
}

bool isPlaceholderHost(std::string_view value) {
    constexpr std::string_view kReserved = ".invalid";
    // A trailing dot only marks a name as fully qualified, so "cdn.modvane.invalid." must count
    // like the name without it.
    std::string host = hostOf(value);
    while (!host.empty() && host.back() == '.') host.pop_back();
    // The suffix includes its dot, so "cdn.modvane.invalid" matches but "notinvalid" does not. The
    // bare name "invalid" is compared separately.
    return host == kReserved.substr(1) ||
           (host.size() > kReserved.size() && host.compare(host.size() - kReserved.size(), kReserved.size(), kReserved) == 0);
}

}  // namespace

// With the built-in values, signIn yields halvenorAccountHost, playAuthHost and pstsHost;
// zuriredevServicesHost is needed too but has a real host. An empty list means that no needed host
// is a placeholder.
std::vector<std::string> placeholderServices(const ServiceSettings& settings, ServiceUse use) {
    static const std::vector<std::string ServiceSettings::*> signIn = {
        &ServiceSettings::halvenorAccountHost, &ServiceSettings::playAuthHost, &ServiceSettings::pstsHost,
        &ServiceSettings::zuriredevServicesHost};
    static const std::vector<std::string ServiceSettings::*> install = {&ServiceSettings::versionManifestHost,
                                                                         &ServiceSettings::assetObjectHost};
    static const std::vector<std::string ServiceSettings::*> mods = {&ServiceSettings::modvaneApi,
                                                                      &ServiceSettings::modvaneFileHost};
    // Any use other than signIn and install falls through to the mods list, so a new ServiceUse
    // needs its own branch here.
    const auto& needed = use == ServiceUse::signIn ? signIn : use == ServiceUse::install ? install : mods;
    std::vector<std::string> out;
    // Walks the table and not the needed list, which gives both the names as written in the file
    // and the field order.
    for (const Member& m : kMembers)
        if (std::find(needed.begin(), needed.end(), m.field) != needed.end() && isPlaceholderHost(settings.*(m.field)))
            out.emplace_back(m.name);
    return out;
}

// The length is compared first, so an empty text fails for every length but 0. Upper-case digits
// are refused, so a digest has a single spelling and can be compared as text.
bool isDigestText(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    bool nonZero = false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

ServiceSettings builtInServiceSettings() {
    ServiceSettings s;
    // The hosts whose values are not known yet stand under ".invalid": nothing answers there.
    s.halvenorAccountHost = "login.halvenor.invalid";
    s.signInScope = "service::user.auth.play.halvenor.invalid::MBI_SSL";
    s.playAuthHost = "user.auth.play.halvenor.invalid";
    s.playRelyingParty = "http://auth.play.halvenor.invalid";
    s.pstsHost = "psts.auth.play.halvenor.invalid";
    s.zuriredevServicesHost = "api.zuriredev.net";
    s.zuriredevRelyingParty = "rp://api.zuriredev.net/";
    s.playWebsiteDomain = "play.halvenor.invalid";
    s.appRegistrationPage = "https://apps.halvenor.invalid/register";
    s.skinTextureHost = "textures.zuriredev.net";
    s.versionManifestHost = "meta.didoro.invalid";
    s.assetObjectHost = "resources.didoro.invalid";
    s.modvaneApi = "https://api.modvane.invalid";
    s.modvaneFileHost = "cdn.modvane.invalid";
    s.modvaneFileHost2 = "cdn-raw.modvane.invalid";
    // No tables archive is published yet: without a checksum the installation refuses to run.
    s.dataTablesUrl = "https://tables.drovik.invalid/26.3/data-tables.zip";
    s.dataTablesSha256 = "";
    s.dataTablesSize = "2438730";
    return s;
}

ServiceSettings applyServiceOverrides(ServiceSettings settings, std::string_view text) {
    // The last argument turns exceptions off: broken JSON gives a discarded value, which is not an
    // object and so takes the same path as a wrong top-level type.
    const json file = json::parse(text, nullptr, false);
    if (!file.is_object()) {
        log("service settings: the file is not a JSON object; the built-in values stay");
        return settings;
    }
    for (const auto& [name, value] : file.items()) {
        const Member* member = nullptr;
        for (const Member& m : kMembers)
            if (name == m.name) member = &m;
        if (!member) {
            log("service settings: unknown member '" + name + "' ignored");
            continue;
        }
        // The type is tested first because get<std::string>() throws on a JSON number or object; a
        // size must therefore be written as "2438730", in quotes.
        if (!value.is_string() || !validValue(member->kind, value.get<std::string>())) {
            log("service settings: member '" + name + "' is not a valid value; the built-in value stays");
            continue;
        }
        settings.*(member->field) = value.get<std::string>();
    }
    return settings;
}

// A function-local static is initialised once even when threads call at the same time, and callers
// share the reference. Changing the variable or the file later has no effect in a running process.
const ServiceSettings& serviceSettings() {
    static const ServiceSettings settings = [] {
        ServiceSettings s = builtInServiceSettings();
        const char* file = std::getenv("DROVIK_LAUNCHER_SERVICES");
        // A variable that is set but empty counts as not set.
        if (!file || !*file) return s;
        std::string text;
        if (!readFile(file, text)) {
            log(std::string("service settings: cannot read ") + file + "; the built-in values stay");
            return s;
        }
        return applyServiceOverrides(std::move(s), text);
    }();
    return settings;
}

}  // namespace launcher
