#pragma once
// Where the launcher's online services are: every host and every value that names a host, with
// their built-in values in one place (service_settings.cpp). Hosts are authorities, "host" or
// "host:port", used as they stand in addresses and matched byte for byte (the Modvane file
// hosts), so tests can serve from 127.0.0.1:port.
//
// The only override at run time: DROVIK_LAUNCHER_SERVICES names a JSON file, an object whose
// members are named as the fields below and hold strings; it is read once, on the first call of
// serviceSettings(). A member that is unknown, not a string, or not a valid value of its kind is
// logged and ignored.
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct ServiceSettings {
    // Halvenor sign-in: the account host of the authorisation, token and desktop redirect
    // addresses, and the sign-in scope.
    std::string halvenorAccountHost;
    std::string signInScope;
    // Halvenor Play and the Zuriredev services: the hosts of the four endpoints (the Halvenor
    // Play site name is the user-authentication host), the two relying parties, the Halvenor
    // Play web site's domain and the application-registration page.
    std::string playAuthHost;
    std::string playRelyingParty;
    std::string pstsHost;
    std::string zuriredevServicesHost;
    std::string zuriredevRelyingParty;
    std::string playWebsiteDomain;
    std::string appRegistrationPage;
    // The skin texture host (the account's avatar).
    std::string skinTextureHost;
    // Didoro's version manifest host and asset object host.
    std::string versionManifestHost;
    std::string assetObjectHost;
    // The Modvane API base address and its two allowed file hosts.
    std::string modvaneApi;
    std::string modvaneFileHost;
    std::string modvaneFileHost2;
    // The data tables archive of the game version: its https address, its SHA-256 (64
    // lower-case digits; empty when none is published, and never all zeros) and its size in
    // bytes (decimal digits).
    std::string dataTablesUrl;
    std::string dataTablesSha256;
    std::string dataTablesSize;
};

// True for a digest of exactly `length` lower-case hexadecimal digits that are not all zeros
// (a placeholder, never a checksum).
bool isDigestText(std::string_view text, size_t length);

// What the launcher does with its services, each needing its own of them: the sign-in (the
// Halvenor, Halvenor Play and Zuriredev hosts), the game's installation (the version manifest
// and asset object hosts) and the mods (the Modvane API and its first file host).
enum class ServiceUse { signIn, install, mods };
// The members of `settings` that `use` needs and that still name a placeholder host (one
// under ".invalid", which never answers), by their names in the services file, in field order.
std::vector<std::string> placeholderServices(const ServiceSettings& settings, ServiceUse use);

// The built-in values.
ServiceSettings builtInServiceSettings();
// The built-in values with the overrides of the text of a DROVIK_LAUNCHER_SERVICES file; each
// refused member is logged.
ServiceSettings applyServiceOverrides(ServiceSettings settings, std::string_view json);
// The launcher's settings: the built-in values with the file's overrides, read once.
const ServiceSettings& serviceSettings();

}  // namespace launcher
